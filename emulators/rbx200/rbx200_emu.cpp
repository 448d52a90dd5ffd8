// rbx200-emu: the RBX200 switch box on a pseudo-terminal.
//
// Prints the terminal's device path as the first line of standard output, then answers the box's
// protocol until SIGTERM or SIGINT. SIGUSR1 pulls the plug: the terminal closes and the program ends.
// --help also tells how to point the option at it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "emulators/rbx200/CSwitchBoxModel.h"
#include "switchbox/SwitchProtocol.h"

namespace {

// An empty path means the option was not given. The counts are optional because 0 is a real value:
// it takes effect before the first byte arrives.
struct stOPTIONS {
    std::string linkPath;
    std::string logPath;
    std::string statePath;
    std::optional<std::uint64_t> failAfter;
    std::optional<std::uint64_t> muteAfter;
    std::optional<std::uint64_t> disobeyAfter;
    rbx200::stBOX_SETTINGS box;
};

// The stream is a parameter because --help writes to standard output, while an unknown option
// writes to standard error.
void Usage(FILE* to) {
    std::fputs(
        "usage: rbx200-emu [options]\n"
        "The RBX200 switch box on a pseudo-terminal. The first line printed is the terminal's device\n"
        "path (for example /dev/pts/3); then the box answers its protocol until it is ended.\n"
        "\n"
        "options:\n"
        "  --link PATH          also publish the terminal as the symbolic link PATH\n"
        "  --log FILE           append one line per received byte: seconds.microseconds 0xHH char\n"
        "  --state-file FILE    keep the relay word there as 0x%03X, rewritten after every change\n"
        "  --fail-after N       close the terminal and end after N received bytes\n"
        "  --mute-after N       after N received bytes stop acting and answering\n"
        "  --disobey-after N    after N received bytes keep every relay as it is (relay letters\n"
        "                       and Z do nothing) but go on answering, queries included\n"
        "  --temperature C      box temperature (default 24.5)\n"
        "  --voltage V          supply voltage (default 12.02)\n"
        "  --firmware TEXT      firmware revision text\n"
        "  --stuck-relays MASK  relays (state-word bits) whose read-back stays off\n"
        "signals: SIGTERM/SIGINT end, SIGUSR1 vanish (close the terminal and end)\n"
        "\n"
        "with the option:\n"
        "  Put the device path (or the PATH of --link, which stays the same from run to run) in the\n"
        "  option's settings file Resistra.ini, in the system folder of the option's folder (the\n"
        "  folder Resistra beside the host application's folder):\n"
        "\n"
        "    [Switch Box]\n"
        "    Port=/dev/pts/3\n"
        "    Live=1\n"
        "\n"
        "  Port is at most 100 characters. Live=1 makes the option drive this box even when it runs in\n"
        "  simulation; with Live=0 a simulating option never touches the port. The option's serial\n"
        "  library libport.so must be in the same system folder.\n"
        "  The option turns Port into a device like this: a name holding a '/' is used as it stands,\n"
        "  COMn is /dev/ttyS(n-1), any other name is /dev/NAME; a leading \\\\.\\ is dropped:\n"
        "    COM3 -> /dev/ttyS2\n"
        "    \\\\.\\COM1 -> /dev/ttyS0\n"
        "    ttyUSB0 -> /dev/ttyUSB0\n"
        "    /dev/pts/3 -> /dev/pts/3\n"
        "  Start the box first: the option looks for the device when it loads its settings (unless\n"
        "  it simulates) and opens it again at every measurement run.\n",
        to);
}

// Base 0 lets the prefix choose the number base: "0x10" is 16, "010" is 8 and "10" is 10. The
// value is written only on success.
bool ParseCount(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    // strtoull reports overflow only through errno, hence the clearing above. It also accepts a
    // minus sign and wraps the result, so "-1" has to be refused by hand.
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
    value = v;
    return true;
}

// The whole text must be a number: "24.5" passes, "24.5C" and an empty text do not. The value is
// overwritten even on failure, so callers must look at the result first.
bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// Every option except the help ones takes the next argument as its value, and a repeated option
// overrides the earlier one. An empty result makes main end with status 2, the message having been
// printed already.
std::optional<stOPTIONS> ParseOptions(int argc, char** argv) {
    stOPTIONS o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "rbx200-emu: %s needs a value\n", arg.c_str());
            return std::nullopt;
        }
        const char* value = argv[++i];
        std::uint64_t count = 0;
        double number = 0;
        bool ok = true;
        if (arg == "--link") {
            o.linkPath = value;
        } else if (arg == "--log") {
            o.logPath = value;
        } else if (arg == "--state-file") {
            o.statePath = value;
        } else if (arg == "--fail-after") {
            // The count is stored before ok is looked at; this does no harm, as a bad value
            // discards the whole set of options below.
            ok = ParseCount(value, count);
            o.failAfter = count;
        } else if (arg == "--mute-after") {
            ok = ParseCount(value, count);
            o.muteAfter = count;
        } else if (arg == "--disobey-after") {
            ok = ParseCount(value, count);
            o.disobeyAfter = count;
        } else if (arg == "--temperature") {
            ok = ParseNumber(value, number);
            o.box.temperature_C = number;
        } else if (arg == "--voltage") {
            ok = ParseNumber(value, number);
            o.box.supply_V = number;
        } else if (arg == "--firmware") {
            o.box.firmware = value;
        } else if (arg == "--stuck-relays") {
            // The relay word has twelve bits, so 0xFFF is the largest mask; 0x1000 is refused
            // rather than silently trimmed.
            ok = ParseCount(value, count) && count <= 0xFFF;
            o.box.stuckRelays = static_cast<std::uint32_t>(count);
        } else {
            std::fprintf(stderr, "rbx200-emu: unknown option %s\n", arg.c_str());
            Usage(stderr);
            return std::nullopt;
        }
        if (!ok) {
            std::fprintf(stderr, "rbx200-emu: bad value for %s: %s\n", arg.c_str(), value);
            return std::nullopt;
        }
    }
    return o;
}

// The terminal keeps the box's line settings (the protocol table's), raw. The flags below spell out
// 8 data bits, no parity and 1 stop bit, so a change of the table must show up here.
static_assert(switchbox::kDataBits == 8 && switchbox::kParity == 'N' && switchbox::kStopBits == 1,
              "SetBoxLine's flags no longer match the box's line settings");

// termios takes its own speed constants and not plain numbers, so a new baud rate in the table
// needs a new constant here. The assertion stops the build until that is done.
constexpr speed_t BoxSpeed() {
    static_assert(switchbox::kBaudRate == 9600, "BoxSpeed has no termios speed for the box's baud rate");
    return B9600;
}

// The current settings are read first and then altered, so fields not named here keep their
// values. On failure errno is still set for the caller's message.
bool SetBoxLine(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    // Raw mode also turns echo off. With echo on, the terminal would send the box's own replies
    // back to the master side, where they would be taken for commands.
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | CS8;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // A blocking read returns as soon as one byte is there, with no time limit.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, BoxSpeed());
    cfsetospeed(&t, BoxSpeed());
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// The word goes to a temporary file that is then renamed over the real one, so a reader sees
// either the old word or the new one and never a half-written file.
bool WriteStateFile(const std::string& path, std::uint32_t relays) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "0x%03X\n", static_cast<unsigned>(relays));
    // Buffered output may fail only when the file is closed, so the rename depends on fclose. If
    // it fails, the previous state file stays in place.
    const bool ok = std::fclose(f) == 0;
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

// Each line is flushed at once, so a reader following the log sees a byte as soon as it is
// handled. Unprintable bytes show as a dot: 0x0D ends in ".", 0x21 in "!".
void LogByte(FILE* log, unsigned char byte) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(log, "%lld.%06ld 0x%02X %c\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000L,
                 static_cast<unsigned>(byte), std::isprint(byte) ? static_cast<char>(byte) : '.');
    std::fflush(log);
}

// Owns the terminal pair, the published link and the log, and joins them to the box model in a
// single-threaded poll loop. Whichever way Run ends, Vanish gives these resources back, at the
// latest from the destructor.
class CEmulator {
public:
    // m_box reads m_options after the move, so m_options must stay declared before it.
    explicit CEmulator(stOPTIONS options) : m_options(std::move(options)), m_box(m_options.box) {}
    ~CEmulator() { Vanish(); }

    // The result is the exit status: 0 after a signal or a reached --fail-after, 1 after a
    // failure. The path is printed only once the terminal, log and state file are ready, so
    // whoever reads it can connect at once. Early returns leave the cleaning up to the destructor.
    int Run() {
        if (!OpenTerminal()) return 1;
        if (!m_options.logPath.empty()) {
            m_log = std::fopen(m_options.logPath.c_str(), "a");
            if (!m_log) return Fail("cannot open log " + m_options.logPath);
        }
        if (!m_options.statePath.empty() && !WriteStateFile(m_options.statePath, m_box.Relays())) {
            return Fail("cannot write state file " + m_options.statePath);
        }
        // Limits of zero are applied here because ReadBytes checks its limits only after a byte
        // has been handled.
        if (m_options.muteAfter && *m_options.muteAfter == 0) m_box.SetMuted(true);
        if (m_options.disobeyAfter && *m_options.disobeyAfter == 0) m_box.SetDisobeying(true);
        std::printf("%s\n", m_slavePath.c_str());
        // Standard output is buffered when it goes to a pipe; without the flush a program waiting
        // for the path would wait on.
        std::fflush(stdout);
        if (m_options.failAfter && *m_options.failAfter == 0) return 0;

        sigset_t signals;
        sigemptyset(&signals);
        for (int s : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&signals, s);
        // A signalfd delivers only signals that are blocked, which main has seen to before this
        // object exists.
        const int sigfd = signalfd(-1, &signals, SFD_CLOEXEC);
        if (sigfd < 0) return Fail("signalfd");

        int rc = 0;
        for (bool running = true; running;) {
            // POLLOUT is asked for only while a reply is waiting. A terminal with room is always
            // writable, so asking every time would make the loop spin.
            pollfd p[2] = {{m_master, static_cast<short>(POLLIN | (m_pending.empty() ? 0 : POLLOUT)), 0},
                           {sigfd, POLLIN, 0}};
            // Nothing is timed here; the time-out only bounds each wait.
            const int r = poll(p, 2, 1000);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                rc = Fail("poll");
                break;
            }
            if (p[1].revents & POLLIN) {
                signalfd_siginfo info{};
                // Any of the three signals ends the loop in the same way; which one it was makes
                // no difference here.
                if (read(sigfd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) running = false;
            }
            if (running && (p[0].revents & POLLIN)) running = ReadBytes();
            if (running && !m_pending.empty() && (p[0].revents & POLLOUT)) FlushPending();
            // Our own slave descriptor keeps the terminal from hanging up; a hang-up means it is gone.
            if (running && (p[0].revents & (POLLERR | POLLNVAL))) {
                rc = Fail("terminal lost");
                break;
            }
        }
        close(sigfd);
        Vanish();
        return rc;
    }

private:
    // Returns 1 so that Run can pass it on as the exit status. OpenTerminal writes "Fail(...) ==
    // 0" to turn the same call into false.
    int Fail(const std::string& what) {
        std::fprintf(stderr, "rbx200-emu: %s: %s\n", what.c_str(), std::strerror(errno));
        return 1;
    }

    // The slave can be opened only after grantpt and unlockpt. A failure half-way leaves what is
    // already open in the members, where Vanish finds it.
    bool OpenTerminal() {
        // Non-blocking, so neither an empty nor a full terminal can hold up the loop and with it
        // the handling of signals.
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return Fail("posix_openpt") == 0;
        char name[256];
        if (ptsname_r(m_master, name, sizeof name) != 0) return Fail("ptsname") == 0;
        m_slavePath = name;
        // Held open for the emulator's whole life, so that clients may close and reopen the line freely.
        m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0 || !SetBoxLine(m_slave)) return Fail("cannot set up " + m_slavePath) == 0;
        if (!m_options.linkPath.empty()) {
            struct stat st {};
            // Only a symbolic link is replaced, such as one left by an earlier run; lstat finds it
            // even if its target is gone. An ordinary file at that path stays, and symlink then
            // fails.
            if (lstat(m_options.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(m_options.linkPath.c_str());
            if (symlink(name, m_options.linkPath.c_str()) != 0) return Fail("cannot link " + m_options.linkPath) == 0;
            // Set only once the link is this program's own, since Vanish deletes the path when it
            // is set.
            m_linked = true;
        }
        return true;
    }

    // False once the emulator is to end.
    bool ReadBytes() {
        unsigned char buffer[256];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        // Having nothing to read, or being interrupted, keeps the emulator going; end of file or
        // another error ends it.
        if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
        for (ssize_t i = 0; i < n; ++i) {
            const unsigned char byte = buffer[i];
            ++m_received;
            if (m_log) LogByte(m_log, byte);
            // Comparing the word before and after means that a repeated letter, which moves no
            // relay, does not rewrite the state file.
            const std::uint32_t before = m_box.Relays();
            m_pending += m_box.Receive(byte, UptimeMs());
            if (m_box.Relays() != before && !m_options.statePath.empty())
                WriteStateFile(m_options.statePath, m_box.Relays());
            // The limits come after the byte's own handling: with --mute-after 3 the third byte is
            // still answered and the fourth is not.
            if (m_options.muteAfter && m_received >= *m_options.muteAfter) m_box.SetMuted(true);
            if (m_options.disobeyAfter && m_received >= *m_options.disobeyAfter) m_box.SetDisobeying(true);
            if (m_options.failAfter && m_received >= *m_options.failAfter) {
                // Replies already earned are sent before the terminal closes. Bytes left in the
                // buffer are dropped: with --fail-after 2, a read of five bytes handles two.
                FlushPending();
                return false;
            }
        }
        FlushPending();
        return true;
    }

    // A write may take only part of the text. What was taken is removed from the front, so replies
    // keep their order across calls.
    void FlushPending() {
        while (!m_pending.empty()) {
            const ssize_t n = write(m_master, m_pending.data(), m_pending.size());
            if (n <= 0) break;  // full: the rest waits for POLLOUT
            m_pending.erase(0, static_cast<std::size_t>(n));
        }
    }

    // The steady clock is used so that setting the system time does not make the box's uptime
    // jump.
    std::uint64_t UptimeMs() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
    }

    // Every resource is marked as gone once released, so the second call, from the destructor,
    // does nothing. The link goes first, so that no client finds it pointing at a closed terminal.
    void Vanish() {
        if (m_linked) unlink(m_options.linkPath.c_str());
        m_linked = false;
        if (m_slave >= 0) close(m_slave);
        if (m_master >= 0) close(m_master);
        m_slave = m_master = -1;
        if (m_log) std::fclose(m_log);
        m_log = nullptr;
    }

    stOPTIONS m_options;
    rbx200::CSwitchBoxModel m_box;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::string m_slavePath;
    int m_master = -1;
    int m_slave = -1;
    bool m_linked = false;
    FILE* m_log = nullptr;
    // Counts every byte read, including unknown ones and those a muted box ignores.
    std::uint64_t m_received = 0;
    std::string m_pending;
};

}  // namespace

int main(int argc, char** argv) {
    const auto options = ParseOptions(argc, argv);
    if (!options) return 2;
    // Blocked before anything else, so a signal that comes early is taken by the signalfd.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&signals, s);
    // The set must match the one in Run: a signal missing here would act by its default and end
    // the program without removing the link.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    // If the reader of standard output has gone, the write fails instead of killing the program.
    signal(SIGPIPE, SIG_IGN);
    CEmulator emulator(*options);
    return emulator.Run();
}
