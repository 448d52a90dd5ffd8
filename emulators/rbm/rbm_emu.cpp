// rbm-emu: the RBM bridge module as a CANopen node on a socketcand bus (canbusd), with the sample
// model's films behind its three channels. When the bus server goes, the module waits for it and
// joins it again, as a module stays on its wires while a bus is restarted.
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "emulators/rbm/RbmNode.h"
#include "nodelink/BusAddress.h"
#include "nodelink/CanText.h"

namespace {

// Goes to stdout when help was asked for and to stderr after an unknown option.
void Usage(FILE* to) {
    std::fputs(
        "usage: rbm-emu [options]\n"
        "       rbm-emu --truth MODEL T B\n"
        "The RBM bridge module as CANopen node on a socketcand bus, by default the one canbusd\n"
        "serves; the bus comes from NODELINK_BUS (socketcand:HOST:PORT:BUS, default\n"
        "socketcand:127.0.0.1:29536:can0), as for every program of the CAN side. The first line\n"
        "printed says the node is on the bus.\n"
        "\n"
        "options:\n"
        "  --model FILE         the sample model (default examples/sample-model.txt of the source tree)\n"
        "  --node N             node number 1 to 127 (default 21)\n"
        "  --relays FILE        the switch box's relay word, as rbx200-emu --state-file writes it\n"
        "  --platform FILE      temperature_K, field_Oe and position_deg lines, re-read as they change\n"
        "  --temperature K      temperature without --platform (default 300)\n"
        "  --field OE           field without --platform (default 0)\n"
        "  --position DEG       rotator angle without --platform (default 0)\n"
        "  --speed N            run the module's clock N times faster (conversions, file transfer)\n"
        "  --firmware TEXT      software version text (default \"RBM 4.07\"; not \"RBM...\" = wrong kind)\n"
        "  --serial TEXT        serial number in the information file (default RBM-0421)\n"
        "  --level N            module level, entries of 0x6001 (default 16; 15 or less: no drive mode)\n"
        "  --info-time MS       length of the information-file transfer (default 1000)\n"
        "  --stop-pdo C         channel C never sends its transmit PDO (may be repeated)\n"
        "  --silent             on the bus but never answering: no node\n"
        "  --seed N             noise generator seed (default 1)\n"
        "  --truth MODEL T B    print each channel's true values at T kelvin and B oersted and end:\n"
        "                       channel N rho RH n mu  (ohm-cm, ohm-cm/Oe, 1/cm3, cm2/V-s;\n"
        "                       rho_xx(B) and rho_xy(B) / B of the two-band model)\n"
        "When the bus server closes the connection the module tries to join the bus again every\n"
        "100 ms until it is ended.\n"
        "signals: SIGTERM/SIGINT end it; from SIGUSR1 on, every answer to an SDO segment carries the\n"
        "wrong toggle bit (a faulty module)\n",
        to);
}

// Accepts only a complete, finite number: an empty text, "300K", "inf", "nan" and values out of
// range are refused. v is written even when the result is false, so callers use it only after
// true.
bool ParseDouble(const char* text, double& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text, &end);
    return errno == 0 && end && end != text && *end == 0 && std::isfinite(v);
}

// Base 0 lets the prefix choose the notation: "21" and "0x15" are both 21, while "010" is octal
// and gives 8. Both limits are included, and a value too large for long is caught through errno.
bool ParseInt(const char* text, long min, long max, long& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtol(text, &end, 0);
    return errno == 0 && end && end != text && *end == 0 && v >= min && v <= max;
}

// The result is the exit code of the program: 2 for a bad temperature or field, 1 for a model that
// cannot be used. The numbers are checked before the file is opened, and the bus is not touched.
int Truth(const char* path, const char* tText, const char* bText) {
    rbm::stSAMPLE_MODEL model;
    std::string why;
    double t = 0, b = 0;
    if (!ParseDouble(tText, t) || t <= 0 || !ParseDouble(bText, b)) {
        std::fprintf(stderr, "rbm-emu: --truth needs a temperature above 0 K and a field: %s %s\n", tText, bText);
        return 2;
    }
    if (rbm::ReadSampleModel(path, model, why) != rbm::ModelRead::Ok) {
        std::fprintf(stderr, "rbm-emu: %s\n", why.c_str());
        return 1;
    }
    for (int c = 1; c <= rbm::kChannels; ++c) {
        // The rbm:: prefix is needed to reach the model's function, since this function has the
        // same name.
        const rbm::stTRUTH v = rbm::Truth(model.films[static_cast<std::size_t>(c - 1)], t, b);
        std::printf("channel %d %.9g %.9g %.9g %.9g\n", c, v.resistivity_ohmcm, v.hallCoefficient_ohmcmPerOe,
                    v.density_cm3, v.mobility_cm2Vs);
    }
    return 0;
}

// The outside world: fixed values, or files the switch box emulator and the host keep.
struct stSOURCES {
    // An empty path means that the option was not given, and the fixed values then stand.
    std::string relaysPath;
    std::string platformPath;
    rbm::stSURROUNDINGS fixed;
};

// Opens the files afresh on every call, so a change shows at the next look without any watching. A
// file that is missing or empty leaves the fixed values in place; for the relay word that is 0, as
// no option sets it.
rbm::stSURROUNDINGS Look(const stSOURCES& s) {
    rbm::stSURROUNDINGS around = s.fixed;
    if (!s.relaysPath.empty()) {
        std::ifstream in(s.relaysPath);
        std::string word;
        // The word is read as hexadecimal and cut to its 12 relay bits: "1A3F" gives 0xA3F.
        if (in >> word) around.relayWord = static_cast<std::uint32_t>(std::strtoul(word.c_str(), nullptr, 16)) & 0xFFF;
    }
    if (!s.platformPath.empty()) {
        std::ifstream in(s.platformPath);
        std::string key;
        double value;
        // Keys may come in any order, an unknown key with a number is passed over, and the last of
        // several equal keys counts. Reading ends at the first pair that does not parse, so keys
        // after it keep their fixed values.
        while (in >> key >> value) {
            if (key == "temperature_K")
                around.temperature_K = value;
            else if (key == "field_Oe")
                around.field_Oe = value;
            else if (key == "position_deg")
                around.position_deg = value;
        }
    }
    return around;
}

// Returns a connected socket that the caller must close, or -1 with the reason in why.
int ConnectBus(const nodelink::stBUS_ADDRESS& address, std::string& why) {
    addrinfo hints{};
    // Takes IPv4 and IPv6 addresses alike, so one host name may yield several candidates for the
    // loop below.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0) {
        why = "cannot resolve " + address.host;
        return -1;
    }
    int fd = -1;
    // Tries the addresses in turn and ends at the first that connects. A failed one sets fd back
    // to -1, which is what keeps the loop going.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            // Taken before the close, which may change errno.
            why = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        why = "cannot connect to " + nodelink::DescribeBus(address) + ": " + why;
        return -1;
    }
    // Without this, TCP may hold back a small message while an earlier one is unacknowledged,
    // which would delay single CAN frames.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The result is dropped because a lost connection is noticed on the receiving side, by recv in
// JoinBus or in the main loop. MSG_NOSIGNAL keeps a write to a closed socket from raising SIGPIPE.
void SendText(int fd, const std::string& text) { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Connects and enters raw mode (splitter emptied first): the socket, or -1 with why set.
int JoinBus(const nodelink::stBUS_ADDRESS& address, nodelink::CMessageSplitter& splitter, std::string& why) {
    const int fd = ConnectBus(address, why);
    if (fd < 0) return -1;
    // Half a message left from a broken connection would otherwise be joined to the first bytes of
    // the new one.
    splitter.Reset();
    // Waits up to 5 s for the next message and is true only if it is of the given kind; any other
    // message fails at once rather than being skipped.
    auto expect = [&](nodelink::ServerMessage kind) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            // The splitter is asked before the socket, since one recv may have brought several
            // messages and the next may already be here.
            if (auto m = splitter.Next()) return nodelink::ParseServerMessage(*m).kind == kind;
            pollfd p{fd, POLLIN, 0};
            // A timeout and an interrupted poll are treated alike: the loop goes round until the
            // deadline ends it.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
        return false;
    };
    // The handshake runs strictly in turn: greeting, open, ok, rawmode, ok. Once one step fails,
    // ok stays false and the later steps neither send nor wait.
    bool ok = expect(nodelink::ServerMessage::Hi);
    if (ok) SendText(fd, "< open " + address.bus + " >");
    ok = ok && expect(nodelink::ServerMessage::Ok);
    if (ok) SendText(fd, "< rawmode >");
    ok = ok && expect(nodelink::ServerMessage::Ok);
    if (!ok) {
        why = "the bus server at " + nodelink::DescribeBus(address) + " did not take us onto bus " + address.bus;
        ::close(fd);
        return -1;
    }
    return fd;
}

// An SDO segment's answer (upload segment, download segment acknowledgement) with its toggle bit
// turned over; every other frame as it is.
nodelink::stCAN_FRAME WithWrongToggle(nodelink::stCAN_FRAME frame, std::uint8_t node) {
    // The top three bits of the first byte are the SDO command: 0 and 1 are the segment answers,
    // and bit 4 is their toggle. For node 21 the answers have id 0x595; a first byte of 0x20
    // becomes 0x30, while 0x43, 0x60 and an abort's 0x80 belong to commands 2, 3 and 4 and pass
    // unchanged.
    if (frame.id == 0x580u + node && frame.length > 0 && (frame.data[0] >> 5) <= 1) frame.data[0] ^= 0x10;
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    rbm::stNODE_SETTINGS settings;
    stSOURCES sources;
    std::string modelPath = RBM_DEFAULT_MODEL;
    double speed = 1.0;
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when the option is the last argument; options that need a value are stopped below
        // before it is used.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        double d = 0;
        // Prints the complaint and yields exit code 2, so that each check can return its result
        // directly.
        auto bad = [&](const char* what) {
            std::fprintf(stderr, "rbm-emu: %s %s\n", arg.c_str(), what);
            return 2;
        };
        // Options without a value, and --truth with its three, have to be handled before the
        // general test for a value.
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--truth") {
            // All three arguments must exist: with --truth as argument 1, argc has to be at least
            // 5.
            if (i + 3 >= argc) return bad("needs MODEL T B");
            return Truth(argv[i + 1], argv[i + 2], argv[i + 3]);
        }
        if (arg == "--silent") {
            silent = true;
            continue;
        }
        if (!value) return bad("needs a value");
        // Steps over the value, so that the loop does not take it for the next option.
        ++i;
        if (arg == "--model")
            modelPath = value;
        else if (arg == "--relays")
            sources.relaysPath = value;
        else if (arg == "--platform")
            sources.platformPath = value;
        else if (arg == "--firmware")
            settings.software = value;
        else if (arg == "--serial")
            settings.serial = value;
        else if (arg == "--node") {
            if (!ParseInt(value, 1, 127, n)) return bad("takes a node number from 1 to 127");
            settings.node = static_cast<std::uint8_t>(n);
        } else if (arg == "--level") {
            if (!ParseInt(value, 0, 255, n)) return bad("takes a number from 0 to 255");
            settings.level = static_cast<std::uint8_t>(n);
        } else if (arg == "--seed") {
            if (!ParseInt(value, 0, 0x7FFFFFFF, n)) return bad("takes a number");
            settings.seed = static_cast<std::uint32_t>(n);
        } else if (arg == "--stop-pdo") {
            if (!ParseInt(value, 1, 3, n)) return bad("takes a channel from 1 to 3");
            // Channels count from 1 on the command line and from 0 in the array.
            settings.pdoStopped[static_cast<std::size_t>(n - 1)] = true;
        } else if (arg == "--info-time") {
            if (!ParseDouble(value, d) || d < 0) return bad("takes milliseconds");
            settings.infoTime_ms = d;
        } else if (arg == "--speed") {
            // The factor must be above 0, because the main loop divides by it to find its waiting
            // time.
            if (!ParseDouble(value, d) || d <= 0) return bad("takes a factor above 0");
            speed = d;
        } else if (arg == "--temperature") {
            if (!ParseDouble(value, d) || d <= 0) return bad("takes kelvin above 0");
            sources.fixed.temperature_K = d;
        } else if (arg == "--field") {
            if (!ParseDouble(value, d)) return bad("takes oersted");
            sources.fixed.field_Oe = d;
        } else if (arg == "--position") {
            if (!ParseDouble(value, d)) return bad("takes degrees");
            sources.fixed.position_deg = d;
        } else {
            std::fprintf(stderr, "rbm-emu: unknown option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }

    rbm::stSAMPLE_MODEL model;
    std::string why;
    // Arguments, model and bus address are all checked before the bus is joined, so a wrong setup
    // never shows up there as a node.
    if (rbm::ReadSampleModel(modelPath, model, why) != rbm::ModelRead::Ok) {
        std::fprintf(stderr, "rbm-emu: %s\n", why.c_str());
        return 1;
    }
    nodelink::stBUS_ADDRESS address;
    const char* busText = std::getenv("NODELINK_BUS");
    // getenv returns null for an unset variable, which must not reach a std::string, so an empty
    // text is passed instead.
    if (nodelink::ParseBusAddress(busText ? busText : "", address, why) != nodelink::BusAddressResult::Ok) {
        std::fprintf(stderr, "rbm-emu: NODELINK_BUS=%s\n", why.c_str());
        return 2;
    }
    if (address.kind != nodelink::BusKind::Socketcand) {
        std::fprintf(stderr, "rbm-emu: only a socketcand bus can carry the emulated module\n");
        return 2;
    }
    // Blocked before the bus is joined, so that a signal sent meanwhile waits for the loop.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    // A signalfd delivers only signals that are blocked; unblocked, SIGUSR1 and the others would
    // take their default action and end the process.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    ::signal(SIGPIPE, SIG_IGN);

    nodelink::CMessageSplitter splitter;
    int fd = JoinBus(address, splitter, why);
    // A failure to join at the start ends the program, whereas a connection lost later is retried
    // without end.
    if (fd < 0) {
        std::fprintf(stderr, "rbm-emu: %s\n", why.c_str());
        return 1;
    }
    // Set by SIGUSR1 and not cleared again, so further signals of that kind change nothing.
    bool wrongToggle = false;

    // Counted on the module's clock: at --speed 10 a conversion takes 10 ms of real time.
    settings.readingPeriod_ms = 100.0;
    rbm::CRbmNode node(settings, model);
    const auto start = std::chrono::steady_clock::now();
    // The module's time: real milliseconds since the start times the speed. The steady clock keeps
    // it from jumping when the system time is set.
    auto now_ms = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() * speed;
    };
    if (!silent) SendText(fd, " " + nodelink::FormatSend(node.BootUp()));
    std::printf("rbm-emu: node %d on %s%s\n", settings.node, nodelink::DescribeBus(address).c_str(),
                silent ? " (silent)" : "");
    // Output to a pipe or file is buffered, so without the flush a program waiting for this line
    // would not see it yet.
    std::fflush(stdout);

    // Each round handles one concern first and starts over if it applies: a signal, then a lost
    // bus. Only then come the received frames and, last, the conversions that are due.
    for (;;) {
        const double due = node.NextDue_ms() - now_ms();
        // due is in module time and poll needs real time. With 35 ms due at speed 10, 3.5 is cut
        // to 3 and becomes 4; the extra millisecond avoids waking too early and spinning. Off the
        // bus the wait is 100 ms, the pause between attempts to join.
        const int wait_ms = fd < 0 ? 100 : due <= 0 ? 0 : static_cast<int>(due / speed) + 1;
        // poll ignores an entry with a negative descriptor, so while off the bus only the signals
        // can wake it early.
        pollfd fds[2] = {{fd, POLLIN, 0}, {signalFd, POLLIN, 0}};
        // After an interrupted poll the revents fields still hold their initial 0, so the round
        // goes on as after a timeout.
        if (::poll(fds, 2, wait_ms) < 0 && errno != EINTR) break;
        if (fds[1].revents) {
            signalfd_siginfo info{};
            const bool read = ::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
            // SIGTERM, SIGINT and a failed read all leave the loop; only SIGUSR1 lets it go on.
            if (!read || info.ssi_signo != SIGUSR1) break;
            wrongToggle = true;
            continue;
        }
        if (fd < 0) {
            // Off the bus: the module keeps its state and tries again.
            fd = JoinBus(address, splitter, why);
            if (fd >= 0) std::fprintf(stderr, "rbm-emu: back on %s\n", nodelink::DescribeBus(address).c_str());
            continue;
        }
        if (fds[0].revents) {
            char buffer[8192];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // 0 means that the server closed the connection and a negative value is an error; both
            // lead to joining again.
            if (got <= 0) {
                std::fprintf(stderr, "rbm-emu: the bus server closed the connection; joining again\n");
                ::close(fd);
                // -1 is the mark for being off the bus, which the wait, the poll and the join step
                // above all go by.
                fd = -1;
                continue;
            }
            splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            // The files may have changed since the last conversion; what is asked now is answered
            // with what is outside now.
            if (!silent) node.Observe(Look(sources));
            // The answers to everything received in this round are gathered and sent in one go, in
            // the order of the requests.
            std::string out;
            while (auto m = splitter.Next()) {
                const auto message = nodelink::ParseServerMessage(*m);
                // A silent module still takes its messages out of the splitter, so that they do
                // not pile up there.
                if (message.kind != nodelink::ServerMessage::Frame || silent) continue;
                for (const auto& answer : node.OnFrame(message.frame, now_ms()))
                    out += nodelink::FormatSend(wrongToggle ? WithWrongToggle(answer, settings.node) : answer);
            }
            if (!out.empty()) SendText(fd, out);
        }
        if (node.NextDue_ms() <= now_ms() && !silent) {
            std::string out;
            // PDOs are sent as they are; the wrong toggle bit concerns only SDO answers.
            for (const auto& pdo : node.Advance(now_ms(), Look(sources))) out += nodelink::FormatSend(pdo);
            if (!out.empty()) SendText(fd, out);
        } else if (silent && node.NextDue_ms() <= now_ms()) {
            // The conversions run even when silent and their PDOs are dropped. Otherwise the due
            // time would stay in the past, the wait would be 0 and the loop would spin.
            node.Advance(now_ms(), Look(sources));
        }
    }
    // The loop may have been left while off the bus, with no socket to close.
    if (fd >= 0) ::close(fd);
    return 0;
}
