// canbusd: a local CAN bus for the project's CAN side, speaking the socketcand protocol in raw mode.
//
// Every client that opens the bus and enters raw mode receives the frames every other client sends,
// as nodes on a real bus see each other's frames (a sender does not get its own back). Two signals
// make it a broken server for tests: SIGUSR1 puts garbage text before every frame, SIGUSR2 garbles
// every frame.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "nodelink/CanText.h"

namespace {

using nodelink::ClientCommand;
using nodelink::CMessageSplitter;
using nodelink::stCAN_FRAME;
using SteadyClock = std::chrono::steady_clock;

// A client that does not read loses frames beyond this much unsent text, as a slow node would.
constexpr std::size_t kOutputLimit = 1 << 20;
// A new raw-mode client gets no frames until it has sent something or this time has passed: some
// clients read the handshake answers one read each and choke on a frame that joins the last "< ok >".
constexpr auto kRawModeHold = std::chrono::milliseconds(20);
constexpr std::size_t kHeldLimit = 1024;

void Usage(FILE* to) {
    std::fputs(
        "usage: canbusd [options]\n"
        "A local CAN bus: a socketcand server (TCP, raw mode) on which every client sees the frames\n"
        "of the others. The first line printed is the port it listens on.\n"
        "\n"
        "options:\n"
        "  --port N       listen on port N (default 29536; 0 picks a free port)\n"
        "  --listen ADDR  listen on this IPv4 address (default 127.0.0.1)\n"
        "  --bus NAME     the bus name clients open (default can0)\n"
        "  --verbose      report connections and malformed commands on standard error\n"
        "signals: SIGTERM/SIGINT end it; from SIGUSR1 on, a piece of garbage text (stray bytes,\n"
        "malformed, cut and over-long messages) goes before every frame; from SIGUSR2 on, every\n"
        "frame goes out garbled (no client can read it)\n"
        "\n"
        "clients: libNodelink.so and rbm-emu with NODELINK_BUS=socketcand:127.0.0.1:PORT:can0;\n"
        "python3-can with can.Bus(interface='socketcand', host='127.0.0.1', port=PORT, channel='can0').\n",
        to);
}

struct stCLIENT {
    int fd = -1;
    enum class State { NoBus, Bus, Raw } state = State::NoBus;
    CMessageSplitter splitter;
    std::string out;
    bool holding = false;
    SteadyClock::time_point holdUntil;
    std::deque<std::string> held;
    std::size_t dropped = 0;
    bool closing = false;  // close once `out` has gone
    std::string peer;
};

// What a broken server sends, for tests of its clients: none of it is a message a client may take.
enum class Garbage { None, BeforeFrames, InsteadOfFrames };

// The garbage text before a frame, in turns: each reads as nothing to a correct client, and none
// leaves it unable to read the frame after it.
std::string GarbageText(std::size_t turn) {
    static const char* const kTexts[] = {
        "\x01\x7F stray bytes \xFE",
        "<>",
        "< frame >",
        "< frame 195 >",
        "< frame 19G 1700000000.000000 00000000 >",
        "< frame 195 1700000000.000000 0000000 >",
        "< frame 195 1700000000.000000 000000000000000000 >",
        "< frame 195 x.y 00000000 >",
        "< frmae 195 1700000000.000000 00000000 >",
        "< frame 295 1700000000.000000 0000",  // cut: the next "<" starts anew
        "< ok >< hi >",
        "< error 195 1700000000.000000 >",
    };
    constexpr std::size_t kCount = sizeof kTexts / sizeof kTexts[0];
    if (turn % (kCount + 1) == kCount) return "<" + std::string(CMessageSplitter::kMaxMessage + 100, 'x') + ">";
    return kTexts[turn % (kCount + 1)];
}

// A frame's text made unreadable, in turns: its id, its data, its time or its name broken.
std::string Garbled(std::string text, std::size_t turn) {
    // "< frame ID TIME DATA >"
    const std::size_t id = text.find("frame ") + 6;
    const std::size_t time = text.find(' ', id) + 1;
    const std::size_t data = text.find(' ', time) + 1;
    switch (turn % 4) {
        case 0: text[id] = 'G'; break;
        case 1: text[time] = 'x'; break;
        case 2: text.replace(id - 6, 5, "frmae"); break;
        default:
            // An odd count of digits; a frame without data gets a lone one.
            if (text[data] == ' ')
                text.insert(data, "0");
            else
                text.erase(data, 1);
            break;
    }
    return text;
}

class CBus {
public:
    CBus(std::string bus, bool verbose) : m_bus(std::move(bus)), m_verbose(verbose) {}

    void SetGarbage(Garbage garbage) { m_garbage = garbage; }

    void Accept(int listenFd) {
        for (;;) {
            sockaddr_in addr{};
            socklen_t len = sizeof addr;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            stCLIENT& c = m_clients.emplace_back();
            c.fd = fd;
            char text[INET_ADDRSTRLEN] = "?";
            ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
            c.peer = std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
            if (m_verbose) std::fprintf(stderr, "canbusd: %s connected\n", c.peer.c_str());
            Write(c, "< hi >");
        }
    }

    void Read(stCLIENT& c) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                Drop(c);
                return;
            }
            c.splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            while (auto message = c.splitter.Next()) Handle(c, *message);
            if (c.fd < 0) return;
        }
    }

    void Flush(stCLIENT& c) {
        while (!c.out.empty() && c.fd >= 0) {
            const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                Drop(c);
                return;
            }
            c.out.erase(0, static_cast<std::size_t>(n));
        }
        if (c.closing && c.out.empty()) Drop(c);
    }

    // Ends holds that have run out; the time until the next one does (-1: none pending).
    int Tick() {
        const auto now = SteadyClock::now();
        int wait = -1;
        for (stCLIENT& c : m_clients) {
            if (!c.holding || c.fd < 0) continue;
            if (now >= c.holdUntil) {
                Release(c);
            } else {
                const int ms =
                    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(c.holdUntil - now).count()) +
                    1;
                wait = wait < 0 ? ms : std::min(wait, ms);
            }
        }
        return wait;
    }

    void Sweep() {
        m_clients.remove_if([](const stCLIENT& c) { return c.fd < 0; });
    }
    std::list<stCLIENT>& Clients() { return m_clients; }

private:
    void Handle(stCLIENT& c, const std::string& message) {
        if (c.closing) return;
        if (c.holding) Release(c);  // it has read our "< ok >" if it speaks again
        const nodelink::stCLIENT_COMMAND command = nodelink::ParseClientCommand(message);
        switch (command.kind) {
            case ClientCommand::Echo: Write(c, "< echo >"); return;
            case ClientCommand::Open:
                if (c.state != stCLIENT::State::NoBus) break;
                if (command.bus != m_bus) {
                    Write(c, "< error could not open bus >");
                    c.closing = true;
                    Flush(c);
                    return;
                }
                c.state = stCLIENT::State::Bus;
                Write(c, "< ok >");
                return;
            case ClientCommand::RawMode:
                if (c.state != stCLIENT::State::Bus) break;
                c.state = stCLIENT::State::Raw;
                Write(c, "< ok >");
                c.holding = true;
                c.holdUntil = SteadyClock::now() + kRawModeHold;
                return;
            case ClientCommand::Send:
                if (c.state != stCLIENT::State::Raw) break;
                Broadcast(c, command.frame);
                return;
            case ClientCommand::BadSend:
                if (c.state != stCLIENT::State::Raw) break;
                // As the daemon does: a malformed send is only noted, never answered.
                if (m_verbose)
                    std::fprintf(stderr, "canbusd: %s sent a malformed frame: %s\n", c.peer.c_str(), message.c_str());
                return;
            case ClientCommand::Unknown: break;
        }
        Write(c, "< error unknown command >");
    }

    void Broadcast(const stCLIENT& from, const stCAN_FRAME& frame) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // One blank before each frame: allowed between messages, and it spares a client that drops
        // the character after the last whole message of a read when the next one was split.
        std::string text = " " + nodelink::FormatFrame(frame, now.tv_sec, now.tv_nsec / 1000);
        if (m_garbage == Garbage::BeforeFrames) text = GarbageText(m_garbageTurn++) + text;
        if (m_garbage == Garbage::InsteadOfFrames) text = Garbled(text, m_garbageTurn++);
        for (stCLIENT& c : m_clients) {
            if (&c == &from || c.fd < 0 || c.closing || c.state != stCLIENT::State::Raw) continue;
            if (c.holding) {
                if (c.held.size() < kHeldLimit) c.held.push_back(text);
                continue;
            }
            if (c.out.size() > kOutputLimit) {
                ++c.dropped;
                continue;
            }
            c.out += text;
            Flush(c);
        }
    }

    void Release(stCLIENT& c) {
        c.holding = false;
        for (const std::string& text : c.held) c.out += text;
        c.held.clear();
        Flush(c);
    }

    // Each handshake answer goes out in a write of its own.
    void Write(stCLIENT& c, const std::string& text) {
        c.out += text;
        Flush(c);
    }

    void Drop(stCLIENT& c) {
        if (c.fd < 0) return;
        if (m_verbose)
            std::fprintf(stderr, "canbusd: %s left (%zu frames dropped for it)\n", c.peer.c_str(), c.dropped);
        ::close(c.fd);
        c.fd = -1;
    }

    const std::string m_bus;
    const bool m_verbose;
    std::list<stCLIENT> m_clients;
    Garbage m_garbage = Garbage::None;
    std::size_t m_garbageTurn = 0;
};

bool ParsePort(const char* text, int& port) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || !end || *end || end == text || v < 0 || v > 65535) return false;
    port = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 29536;
    std::string address = "127.0.0.1";
    std::string bus = "can0";
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--port" && hasValue) {
            if (!ParsePort(argv[++i], port)) {
                std::fprintf(stderr, "canbusd: --port takes a number from 0 to 65535, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (arg == "--listen" && hasValue) {
            address = argv[++i];
        } else if (arg == "--bus" && hasValue) {
            bus = argv[++i];
            if (!nodelink::IsValidBusName(bus)) {
                std::fprintf(stderr, "canbusd: \"%s\" cannot be a bus name\n", bus.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "canbusd: unknown or incomplete option \"%s\"\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }

    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        std::fprintf(stderr, "canbusd: \"%s\" is no IPv4 address\n", address.c_str());
        return 2;
    }
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd, 64) != 0) {
        std::fprintf(stderr, "canbusd: cannot listen on %s:%d: %s\n", address.c_str(), port, std::strerror(errno));
        return 1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    ::signal(SIGPIPE, SIG_IGN);

    CBus canBus(bus, verbose);
    std::vector<pollfd> fds;
    std::vector<stCLIENT*> owners;
    for (;;) {
        const int wait = canBus.Tick();
        canBus.Sweep();
        fds.assign({{listenFd, POLLIN, 0}, {signalFd, POLLIN, 0}});
        owners.assign(2, nullptr);
        for (stCLIENT& c : canBus.Clients()) {
            fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
            owners.push_back(&c);
        }
        if (::poll(fds.data(), fds.size(), wait) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "canbusd: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[1].revents) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
                (info.ssi_signo == SIGUSR1 || info.ssi_signo == SIGUSR2)) {
                canBus.SetGarbage(info.ssi_signo == SIGUSR1 ? Garbage::BeforeFrames : Garbage::InsteadOfFrames);
                if (verbose) std::fprintf(stderr, "canbusd: sending garbage from now on\n");
                continue;
            }
            if (verbose) std::fprintf(stderr, "canbusd: ending\n");
            break;
        }
        if (fds[0].revents & POLLIN) canBus.Accept(listenFd);
        for (std::size_t i = 2; i < fds.size(); ++i) {
            stCLIENT& c = *owners[i];
            if (c.fd < 0) continue;
            if (fds[i].revents & POLLOUT) canBus.Flush(c);
            if (c.fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) canBus.Read(c);
        }
    }
    return 0;
}
