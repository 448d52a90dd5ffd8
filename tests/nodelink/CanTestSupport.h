// Test helpers for the CAN side: a canbusd (or other emulator) child process, and a bare
// socketcand client that plays a node or a second master.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nodelink/CanText.h"

// Runs a program as a child process and reads its output line by line, starts canbusd that way to
// learn its port, and speaks socketcand to it over loopback TCP. CanBus owns the process and gives
// out the address text; Peer connects to the port, does the handshake, then turns frames into text
// and received text into frames. Bytes read past the wanted line or message stay buffered for the
// next call. Waits for output or messages run against a steady-clock deadline, while Rest and Wait
// block until the child closes its output or ends.
extern char** environ;

namespace cantest {

using nodelink::stCAN_FRAME;
using SteadyClock = std::chrono::steady_clock;

// A program whose first line of output is what the test needs (canbusd's port), ended by SIGTERM.
class ChildProcess {
public:
    // `args` is taken by value because argv points into its strings, which have to stay alive and
    // unmoved until posix_spawn returns.
    ChildProcess(const std::string& program, std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // `env` entries replace the inherited ones of the same name.
        std::vector<std::string> envText = env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            // The name and its '=' are compared together: for "PORT=1" the first five characters
            // must match, so an inherited "PORTS=2" is kept.
            for (const std::string& x : env)
                replaced = replaced || entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
            if (!replaced) envText.push_back(entry);
        }
        // The pointers are gathered once envText is complete, since a later push_back could move
        // the strings they point into.
        std::vector<char*> envp;
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the program; the copy made on its standard output
        // does not carry the flag. If no pipe can be made, m_pid and m_out stay -1, Line gives ""
        // and Stop does nothing.
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // posix_spawn returns its error and may leave any value in m_pid, so a failure puts back
        // the -1 that Stop and Wait test for.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held the write end, reading would never meet the end of the output
        // after the child has gone.
        close(out[1]);
        m_out = out[0];
    }
    ~ChildProcess() {
        Stop();
        if (m_out >= 0) close(m_out);
    }
    // A copy would stop the same process and close the same descriptor a second time.
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, within the bound ("" when none came).
    std::string Line(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        const auto deadline = SteadyClock::now() + bound;
        // Polling in slices of 50 ms lets the deadline be checked while the child is silent, so
        // the bound can be overrun by about one slice.
        while (m_text.find('\n') == std::string::npos && SteadyClock::now() < deadline && m_out >= 0) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0) break;
            m_text.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t nl = m_text.find('\n');
        // An unfinished line stays in m_text, where a later Line or Rest finds it.
        if (nl == std::string::npos) return "";
        std::string line = m_text.substr(0, nl);
        m_text.erase(0, nl + 1);
        return line;
    }
    // The rest of the output once the program has ended by itself.
    std::string Rest() {
        char buffer[4096];
        // Blocks until end of file, which needs the write end closed. The result begins with text
        // that Line had read but not yet returned, and m_text is not emptied.
        for (ssize_t n; m_out >= 0 && (n = read(m_out, buffer, sizeof buffer)) > 0;)
            m_text.append(buffer, static_cast<std::size_t>(n));
        return m_text;
    }
    pid_t Pid() const { return m_pid; }
    // Blocks until the child ends. Gives its exit code, or 128 plus the signal number, so SIGTERM
    // (15) gives 143; -1 means there was no child left to wait for.
    int Wait() {
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) {
            // Once reaped, the process number may be used again by the system, so Stop must not
            // signal it.
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return -1;
    }
    // Asks with SIGTERM, looks for the end every 2 ms for up to 5 s, then uses SIGKILL. The child
    // is reaped either way, and a second call returns at once.
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
        while (SteadyClock::now() < deadline) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

// canbusd on a free port (or a given one).
class CanBus {
public:
    explicit CanBus(int port = 0, std::vector<std::string> extra = {})
        : m_process(CANBUSD_PATH, [&] {
              std::vector<std::string> a = {"--port", std::to_string(port)};
              a.insert(a.end(), extra.begin(), extra.end());
              return a;
          }()) {
        // Waits up to 10 s for the line with the port, so the port is known once the constructor
        // returns; no line gives -1, which tests check for.
        const std::string line = m_process.Line();
        m_port = line.empty() ? -1 : std::stoi(line);
    }
    int Port() const { return m_port; }
    std::string Address(const std::string& bus = "can0") const {
        return "socketcand:127.0.0.1:" + std::to_string(m_port) + ":" + bus;
    }
    void Stop() { m_process.Stop(); }

private:
    ChildProcess m_process;
    int m_port = -1;
};

// The caller owns the returned descriptor; -1 means nothing accepted the connection.
inline int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    // Without TCP_NODELAY the small messages could be held back and gathered, which would upset
    // the timing of the tests.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A bare socketcand client: text in, messages out.
class Peer {
public:
    Peer() = default;
    explicit Peer(int port, const std::string& bus = "can0") { Open(port, bus); }
    ~Peer() {
        if (m_fd >= 0) close(m_fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Connects, opens the bus and enters raw mode; false when any step is not answered as expected.
    bool Open(int port, const std::string& bus = "can0") {
        m_fd = Connect(port);
        if (m_fd < 0) return false;
        m_handshake.clear();
        // The empty step sends nothing and just waits for the greeting "< hi >"; "open" and
        // "rawmode" are each sent after the previous answer has come, and each needs "< ok >".
        for (const char* step : {"", "open", "rawmode"}) {
            if (*step) SendText(*step == 'o' ? "< open " + bus + " >" : "< rawmode >");
            const auto m = Message();
            if (!m) return false;
            // Stored before it is compared, so Handshake() also shows the answer that made Open
            // fail.
            m_handshake.push_back(*m);
            if (m_handshake.back() != (*step ? "< ok >" : "< hi >")) return false;
        }
        return true;
    }
    const std::vector<std::string>& Handshake() const { return m_handshake; }
    int Fd() const { return m_fd; }

    // MSG_NOSIGNAL turns a write to a closed connection into an ignored error, where SIGPIPE would
    // end the whole test program.
    void SendText(const std::string& text) const { (void)::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL); }
    void Send(const stCAN_FRAME& f) const { SendText(nodelink::FormatSend(f)); }

    // No value stands for a timeout, a closed connection and a receive error alike.
    std::optional<std::string> Message(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        const auto deadline = SteadyClock::now() + bound;
        for (;;) {
            // One recv may bring several messages, so those already split are handed out before
            // the socket is polled; otherwise poll could wait while a message lies ready.
            if (auto m = m_splitter.Next()) return m;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            m_splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
    // The next frame (other messages skipped).
    std::optional<stCAN_FRAME> Frame(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        // One deadline covers the whole search, so a run of skipped messages does not extend it.
        // With no time left, Message still hands out what is already buffered.
        const auto deadline = SteadyClock::now() + bound;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            const auto m = Message(left.count() > 0 ? left : std::chrono::milliseconds(0));
            if (!m) return std::nullopt;
            const auto parsed = nodelink::ParseServerMessage(*m);
            if (parsed.kind == nodelink::ServerMessage::Frame) return parsed.frame;
        }
    }

private:
    int m_fd = -1;
    nodelink::CMessageSplitter m_splitter;
    std::vector<std::string> m_handshake;
};

// At most eight bytes are copied, the size of a CAN data field, but `length` takes the full count,
// so callers pass eight or fewer.
inline stCAN_FRAME MakeFrame(std::uint32_t id, std::vector<std::uint8_t> bytes, bool extended = false) {
    stCAN_FRAME f;
    f.id = id;
    f.extended = extended;
    f.length = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) f.data[i] = bytes[i];
    return f;
}

}  // namespace cantest
