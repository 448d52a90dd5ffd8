// libport.so against pseudo-terminals: one pair made here, one made by socat.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "port/port.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

struct PortApi {
    void* handle = nullptr;
    int (*open)(const char*) = nullptr;
    int (*close)() = nullptr;
    int (*send)(int) = nullptr;
    int (*read)() = nullptr;
};

PortApi& Api() {
    static PortApi api = [] {
        PortApi a;
        a.handle = dlopen(PORT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (a.handle) {
            a.open = reinterpret_cast<int (*)(const char*)>(dlsym(a.handle, "OPENCOM"));
            a.close = reinterpret_cast<int (*)()>(dlsym(a.handle, "CLOSECOM"));
            a.send = reinterpret_cast<int (*)(int)>(dlsym(a.handle, "SENDBYTE"));
            a.read = reinterpret_cast<int (*)()>(dlsym(a.handle, "READBYTE"));
        }
        return a;
    }();
    return api;
}

// Reads from a descriptor until `count` bytes arrived or the time-out passed.
std::string ReadFd(int fd, std::size_t count, int timeout_ms = 2000) {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (data.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

void WriteFd(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        ASSERT_GT(n, 0) << strerror(errno);
        done += static_cast<std::size_t>(n);
    }
}

int CountOpenFds() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

// A pseudo-terminal pair; the test keeps the master, the library opens the slave by path.
class PtyPair {
public:
    PtyPair() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            char name[128];
            if (ptsname_r(m_master, name, sizeof name) == 0) m_slave = name;
        }
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return m_master >= 0 && !m_slave.empty(); }
    int master() const { return m_master; }
    const std::string& slave() const { return m_slave; }
    void CloseMaster() {
        if (m_master >= 0) close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

class PortSerial : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Api().handle, nullptr) << dlerror();
        ASSERT_TRUE(Api().open && Api().close && Api().send && Api().read) << "entry point missing";
        ASSERT_TRUE(m_pty.ok());
    }
    void TearDown() override {
        if (Api().close) Api().close();
    }
    std::string Mode(const std::string& settings = " baud=9600 data=8 parity=N stop=1") const {
        return m_pty.slave() + ":" + settings;
    }
    PtyPair m_pty;
};

TEST_F(PortSerial, OpenSetsRawLineSettings) {
    // A pseudo-terminal always keeps 8 data bits without parity; PARODD and the rest are stored.
    struct Row {
        const char* settings;
        speed_t speed;
        bool odd;
        bool twoStops;
    };
    const Row rows[] = {
        {" baud=9600 data=8 parity=N stop=1", B9600, false, false},
        {"", B9600, false, false},
        {" STOP=2 parity=e data=7 Baud=19200", B19200, false, true},
        {" parity=O baud=115200", B115200, true, false},
    };
    // A descriptor opened before the library's open stays usable to read back the line settings.
    const int probe = open(m_pty.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings);
        ASSERT_EQ(Api().open(Mode(row.settings).c_str()), 0) << strerror(errno);
        termios t{};
        ASSERT_EQ(tcgetattr(probe, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), row.speed);
        EXPECT_EQ(cfgetispeed(&t), row.speed);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, row.odd);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, row.twoStops);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(Api().close(), 0);
    }
    close(probe);
}

TEST_F(PortSerial, EveryByteValueGoesOutAndComesInUnchanged) {
    ASSERT_EQ(Api().open(Mode().c_str()), 0) << strerror(errno);
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // Success must never look like the failure answer, byte 0 included.
        const int result = Api().send(b);
        EXPECT_NE(result, b) << "byte " << b;
        EXPECT_EQ(result, PORT_SENT);
        all.push_back(static_cast<char>(b));
    }
    // Raw line: no CR added before LF, no XON/XOFF or signal characters swallowed.
    EXPECT_EQ(ReadFd(m_pty.master(), 256), all);
    EXPECT_EQ(ReadFd(m_pty.master(), 1, 100), "");

    WriteFd(m_pty.master(), all);
    for (int b = 0; b < 256; ++b) ASSERT_EQ(Api().read(), b);
    EXPECT_EQ(Api().read(), -1);
}

TEST_F(PortSerial, ReadTimesOutWithMinusOne) {
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    EXPECT_EQ(Api().read(), -1);
    WriteFd(m_pty.master(), "1");
    EXPECT_EQ(Api().read(), '1');
    EXPECT_EQ(Api().read(), -1);
}

TEST_F(PortSerial, OpenDropsInputThatArrivedBefore) {
    const int probe = open(m_pty.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    WriteFd(m_pty.master(), "stale");
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    EXPECT_EQ(Api().read(), -1);
    close(probe);
}

TEST_F(PortSerial, OpenFailuresReportNonZeroAndKeepErrno) {
    testing_support::TempDir tmp("port-test");
    const std::string dir = tmp.Path();
    const std::string file = dir + "/plain";
    std::ofstream(file) << "not a terminal";
    struct Row {
        std::string mode;
        int error;
    };
    const Row rows[] = {
        {dir + "/missing: baud=9600 data=8 parity=N stop=1", ENOENT},
        {file + ": baud=9600", ENOTTY},
        {m_pty.slave() + ": baud=abc", EINVAL},
        {m_pty.slave() + ": baud=12345", EINVAL},
        {m_pty.slave() + ": stop=1.5", EINVAL},
        {m_pty.slave() + ": color=red", EINVAL},
        {"", EINVAL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        errno = 0;
        EXPECT_NE(Api().open(row.mode.c_str()), 0);
        EXPECT_EQ(errno, row.error);
        // Nothing was left open.
        EXPECT_EQ(Api().send('A'), 'A');
    }
    errno = 0;
    EXPECT_NE(Api().open(nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(PortSerial, CallsWithoutAnOpenPort) {
    for (int b : {0, int{'A'}, int{'Z'}, 255}) EXPECT_EQ(Api().send(b), b);
    EXPECT_EQ(Api().read(), -1);
    EXPECT_NE(Api().close(), 0);
}

TEST_F(PortSerial, ValuesOutsideAByteAreNotSent) {
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    for (int v : {-1, 256, 'A' + 256, -200}) EXPECT_EQ(Api().send(v), v);
    EXPECT_EQ(ReadFd(m_pty.master(), 1, 100), "");
}

TEST_F(PortSerial, ReadWaitsForALateByte) {
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        WriteFd(m_pty.master(), "7");
    });
    // A read that does not wait would come back empty thousands of times before the byte arrives.
    int timeouts = 0;
    int b = -1;
    while (b < 0 && timeouts < 1000) {
        b = Api().read();
        if (b < 0) ++timeouts;
    }
    late.join();
    EXPECT_EQ(b, '7');
    EXPECT_LE(timeouts, 5);
}

TEST_F(PortSerial, SendFailsOnceTheOtherSideHungUp) {
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    ASSERT_EQ(Api().send('A'), PORT_SENT);
    m_pty.CloseMaster();
    for (int b : {int{'B'}, 0}) {
        errno = 0;
        EXPECT_EQ(Api().send(b), b);
        EXPECT_NE(errno, 0);
    }
    EXPECT_EQ(Api().read(), -1);
}

TEST_F(PortSerial, SendFailsWhenThePeerStopsReading) {
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    int result = PORT_SENT;
    int sent = 0;
    // The terminal buffer fills up; then the write times out instead of blocking for ever.
    while (result == PORT_SENT && sent < 1'000'000) {
        result = Api().send('x');
        ++sent;
    }
    EXPECT_EQ(result, 'x');
    EXPECT_LT(sent, 1'000'000);
}

TEST_F(PortSerial, ReopeningLeaksNoDescriptors) {
    PtyPair other;
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    const int before = CountOpenFds();
    for (int i = 0; i < 50; ++i) {
        // A second open replaces the first port: bytes go to the new line only.
        ASSERT_EQ(Api().open((other.slave() + ":").c_str()), 0);
        ASSERT_EQ(Api().open(Mode().c_str()), 0);
    }
    EXPECT_EQ(CountOpenFds(), before);
    ASSERT_EQ(Api().open((other.slave() + ":").c_str()), 0);
    ASSERT_EQ(Api().send('Q'), PORT_SENT);
    EXPECT_EQ(ReadFd(other.master(), 1), "Q");
    EXPECT_EQ(ReadFd(m_pty.master(), 1, 100), "");
    EXPECT_EQ(Api().close(), 0);
    EXPECT_EQ(CountOpenFds(), before - 1);
}

TEST_F(PortSerial, LineIsExclusiveOnlyWhileOpen) {
    // A descriptor of our own reads the terminal's exclusive flag (the super-user is not bound by it,
    // so the flag itself is what is checked).
    const int probe = open(m_pty.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    int exclusive = -1;
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    if (geteuid() != 0) {
        errno = 0;
        const int fd = open(m_pty.slave().c_str(), O_RDWR | O_NOCTTY);
        EXPECT_LT(fd, 0);
        EXPECT_EQ(errno, EBUSY);
        if (fd >= 0) close(fd);
    }
    // Someone else still holds the line, so the flag must be cleared, not left to the last close.
    ASSERT_EQ(Api().close(), 0);
    ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(probe);
}

// The exclusive flag does not stop the super-user; the advisory lock does, for everyone: a second
// opener of the device is refused with EBUSY, and the lock goes with the close.
TEST_F(PortSerial, ASecondOpenerIsRefusedEvenForTheSuperUser) {
    const int other = open(m_pty.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    errno = 0;
    EXPECT_EQ(Api().open(Mode().c_str()), -1);
    EXPECT_EQ(errno, EBUSY);
    ASSERT_EQ(flock(other, LOCK_UN), 0);
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ASSERT_EQ(Api().close(), 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

TEST_F(PortSerial, ReaderAndWriterThreadsShareThePort) {
    ASSERT_EQ(Api().open(Mode().c_str()), 0);
    constexpr int kBytes = 200;
    std::atomic<int> received{0};
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received < kBytes && std::chrono::steady_clock::now() < deadline) {
            if (Api().read() >= 0) ++received;
        }
    });
    // The master echoes what the writer sends, so both directions run at once.
    for (int i = 0; i < kBytes; ++i) {
        ASSERT_EQ(Api().send('a' + i % 26), PORT_SENT);
        const std::string echo = ReadFd(m_pty.master(), 1);
        ASSERT_EQ(echo.size(), 1u);
        WriteFd(m_pty.master(), echo);
    }
    reader.join();
    EXPECT_EQ(received, kBytes);
}

// A pair of linked pseudo-terminals made by socat: the library on one end, the test on the other.
class SocatPair {
public:
    SocatPair() {
        if (access("/usr/bin/socat", X_OK) != 0 && system("command -v socat >/dev/null 2>&1") != 0) return;
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        const char* argv[] = {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", nullptr};
        const int rc = posix_spawnp(&m_pid, "socat", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        if (rc != 0) {
            m_pid = -1;
            close(err[0]);
            return;
        }
        m_available = true;
        // socat announces each end as "... PTY is /dev/pts/N", then "starting data transfer loop".
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m_ends.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{err[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(err[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            std::size_t eol;
            while ((eol = text.find('\n')) != std::string::npos) {
                const std::string line = text.substr(0, eol);
                text.erase(0, eol + 1);
                const std::size_t at = line.find("PTY is ");
                if (at != std::string::npos) m_ends.push_back(line.substr(at + 7));
            }
        }
        close(err[0]);
    }
    ~SocatPair() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    bool available() const { return m_available; }
    const std::vector<std::string>& ends() const { return m_ends; }

private:
    pid_t m_pid = -1;
    bool m_available = false;
    std::vector<std::string> m_ends;
};

TEST(PortSocat, BytesCrossALinkedPairBothWays) {
    ASSERT_NE(Api().handle, nullptr) << dlerror();
    SocatPair socat;
    if (!socat.available()) GTEST_SKIP() << "socat is not installed";
    ASSERT_EQ(socat.ends().size(), 2u);
    const int peer = open(socat.ends()[1].c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(peer, 0) << strerror(errno);
    ASSERT_EQ(Api().open((socat.ends()[0] + ": baud=9600 data=8 parity=N stop=1").c_str()), 0) << strerror(errno);

    const std::string out = std::string("ZVJPC\0\n\r\x11\x13\xff", 11);
    for (char c : out) ASSERT_EQ(Api().send(static_cast<unsigned char>(c)), PORT_SENT);
    EXPECT_EQ(ReadFd(peer, out.size()), out);

    WriteFd(peer, std::string("1\0\xfe", 3));
    std::string in;
    for (int i = 0; i < 3; ++i) {
        // socat relays in its own time; a few read time-outs are allowed before the bytes arrive.
        int b = -1;
        for (int tries = 0; tries < 20 && b < 0; ++tries) b = Api().read();
        ASSERT_GE(b, 0);
        in.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(in, std::string("1\0\xfe", 3));
    EXPECT_EQ(Api().close(), 0);
    close(peer);
}

}  // namespace
