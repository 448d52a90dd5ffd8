#include "nodelink/Transport.h"

#include <fcntl.h>
#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "nodelink/CanText.h"

namespace nodelink {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// What makes a waiting Receive return early: an eventfd polled beside the connection.
class CWaker {
public:
    CWaker() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~CWaker() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CWaker(const CWaker&) = delete;
    CWaker& operator=(const CWaker&) = delete;
    void Wake() {
        const std::uint64_t one = 1;
        if (m_fd >= 0) (void)!::write(m_fd, &one, sizeof one);
    }
    // Waits for `fd` to be readable: 1 readable, 0 timed out, -2 woken, -1 error (errno).
    int Wait(int fd, int timeout_ms) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_fd, POLLIN, 0}};
        const int ready = ::poll(p, m_fd >= 0 ? 2 : 1, timeout_ms);
        if (ready <= 0) return ready;
        if (p[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(m_fd, &count, sizeof count);
            return -2;
        }
        return 1;
    }

private:
    int m_fd;
};

bool SendAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;  // a server that reads nothing for a second
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class CSocketcandTransport : public ITransport {
public:
    explicit CSocketcandTransport(const stBUS_ADDRESS& address) : m_address(address) {}
    ~CSocketcandTransport() override { Close(); }

    bool Open(int timeout_ms, std::string& why) override {
        Close();
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        const std::string where = m_address.host + ":" + std::to_string(m_address.port);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(m_address.host.c_str(), std::to_string(m_address.port).c_str(), &hints, &found);
        if (rc != 0) {
            why = "cannot resolve the bus server's host " + m_address.host + ": " + ::gai_strerror(rc);
            return false;
        }
        int fd = -1;
        std::string last = "no address";
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
                last = std::strerror(errno);
                ::close(fd);
                fd = -1;
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            if (::poll(&p, 1, RemainingMs(deadline)) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
                err != 0) {
                last = err ? std::strerror(err) : "timed out";
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd < 0) {
            why = "cannot connect to the bus server at " + where + ": " + last;
            return false;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_splitter.Reset();
        m_frames.clear();

        // < hi >, < open BUS > < ok >, < rawmode > < ok >
        auto expect = [&](ServerMessage wanted, const std::string& step) {
            for (;;) {
                std::string message;
                const Io io = NextMessage(fd, message, RemainingMs(deadline), why);
                if (io == Io::Timeout) {
                    why = "the bus server at " + where + " did not answer " + step;
                    return false;
                }
                if (io == Io::Lost) {
                    why = "the bus server at " + where + " closed the connection at " + step;
                    return false;
                }
                const stSERVER_MESSAGE m = ParseServerMessage(message);
                if (m.kind == wanted) return true;
                if (m.kind == ServerMessage::Frame) continue;
                why = "the bus server at " + where + " answered " + step + " with \"" + message + "\"";
                return false;
            }
        };
        const bool ok = expect(ServerMessage::Hi, "the connection") && SendAll(fd, "< open " + m_address.bus + " >") &&
                        expect(ServerMessage::Ok, "the opening of bus " + m_address.bus) &&
                        SendAll(fd, "< rawmode >") && expect(ServerMessage::Ok, "raw mode");
        if (!ok) {
            if (why.empty()) why = "the bus server at " + where + " stopped reading";
            ::close(fd);
            return false;
        }
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_fd = fd;
        return true;
    }

    Io Send(const stCAN_FRAME& frame) override {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_fd < 0) return Io::Lost;
        return SendAll(m_fd, FormatSend(frame)) ? Io::Ok : Io::Lost;
    }

    Io Receive(stCAN_FRAME& frame, int timeout_ms, std::string& why) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (!m_frames.empty()) {
                frame = m_frames.front();
                m_frames.pop_front();
                return Io::Ok;
            }
            std::string message;
            const Io io = NextMessage(m_fd, message, RemainingMs(deadline), why);
            if (io != Io::Ok) return io;
            const stSERVER_MESSAGE m = ParseServerMessage(message);
            if (m.kind == ServerMessage::Frame) {
                m_frames.push_back(m.frame);
            } else if (m.kind == ServerMessage::Unknown) {
                ReportOddText(message);
            }
        }
    }

    void Interrupt() override { m_waker.Wake(); }

    void Close() override {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    // Garbage is reported, a few times, so that a broken server shows without flooding the log.
    void ReportOddText(const std::string& text) {
        if (m_oddReports >= 3) return;
        ++m_oddReports;
        std::fprintf(stderr, "nodelink: the bus server sent \"%.80s\", which is no socketcand message; ignored\n",
                     text.c_str());
    }

    // Only the thread that receives reads (and replaces) the connection, so `fd` needs no lock here.
    Io NextMessage(int fd, std::string& message, int timeout_ms, std::string& why) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (auto m = m_splitter.Next()) {
                message = *m;
                return Io::Ok;
            }
            if (fd < 0) return Io::Lost;
            const int ready = m_waker.Wait(fd, RemainingMs(deadline));
            if (ready < 0 && ready != -2 && errno == EINTR) continue;
            if (ready == 0 || ready == -2) return Io::Timeout;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                why = n == 0 ? "the bus server closed the connection" : Errno("reading from the bus server");
                return Io::Lost;
            }
            const std::size_t garbageBefore = m_splitter.Garbage();
            m_splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            if (m_splitter.Garbage() != garbageBefore) ReportOddText(std::string(buffer, static_cast<std::size_t>(n)));
        }
    }

    stBUS_ADDRESS m_address;
    int m_fd = -1;
    std::mutex m_sendLock;
    CMessageSplitter m_splitter;
    std::deque<stCAN_FRAME> m_frames;
    int m_oddReports = 0;
    CWaker m_waker;
};

class CSocketcanTransport : public ITransport {
public:
    explicit CSocketcanTransport(const stBUS_ADDRESS& address) : m_address(address) {}
    // On a socket of the caller's, which Open keeps; Close closes it.
    CSocketcanTransport(int fd, const std::string& name) : m_fd(fd), m_given(true) { m_address.bus = name; }
    ~CSocketcanTransport() override { Close(); }

    bool Open(int timeout_ms, std::string& why) override {
        (void)timeout_ms;
        if (m_given) {
            if (m_fd >= 0) return true;
            why = "the socket of CAN interface " + m_address.bus + " is closed";
            return false;
        }
        Close();
        const int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
        if (fd < 0) {
            why = Errno("this kernel offers no SocketCAN socket");
            return false;
        }
        ifreq ifr{};
        std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", m_address.bus.c_str());
        if (::ioctl(fd, SIOCGIFINDEX, &ifr) != 0) {
            why = Errno(("no CAN interface " + m_address.bus).c_str());
            ::close(fd);
            return false;
        }
        sockaddr_can addr{};
        addr.can_family = AF_CAN;
        addr.can_ifindex = ifr.ifr_ifindex;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            why = Errno(("cannot bind to CAN interface " + m_address.bus).c_str());
            ::close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }

    Io Send(const stCAN_FRAME& frame) override {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_fd < 0) return Io::Lost;
        can_frame f{};
        f.can_id = frame.id | (frame.extended ? CAN_EFF_FLAG : 0u);
        f.can_dlc = frame.length;
        std::memcpy(f.data, frame.data.data(), 8);
        return ::write(m_fd, &f, sizeof f) == static_cast<ssize_t>(sizeof f) ? Io::Ok : Io::Lost;
    }

    Io Receive(stCAN_FRAME& frame, int timeout_ms, std::string& why) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (m_fd < 0) return Io::Lost;
            const int ready = m_waker.Wait(m_fd, RemainingMs(deadline));
            if (ready < 0 && ready != -2 && errno == EINTR) continue;
            if (ready == 0 || ready == -2) return Io::Timeout;
            can_frame f{};
            const ssize_t n = ::read(m_fd, &f, sizeof f);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n != static_cast<ssize_t>(sizeof f)) {
                if (n >= 0) errno = n == 0 ? ENOTCONN : EMSGSIZE;
                why = Errno(("reading CAN interface " + m_address.bus).c_str());
                return Io::Lost;
            }
            if (f.can_id & (CAN_RTR_FLAG | CAN_ERR_FLAG)) continue;
            frame.extended = (f.can_id & CAN_EFF_FLAG) != 0;
            frame.id = f.can_id & (frame.extended ? CAN_EFF_MASK : CAN_SFF_MASK);
            frame.length = f.can_dlc > 8 ? 8 : f.can_dlc;
            std::memcpy(frame.data.data(), f.data, 8);
            return Io::Ok;
        }
    }

    void Interrupt() override { m_waker.Wake(); }

    void Close() override {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    stBUS_ADDRESS m_address;
    int m_fd = -1;
    bool m_given = false;
    std::mutex m_sendLock;
    CWaker m_waker;
};

}  // namespace

std::unique_ptr<ITransport> MakeTransport(const stBUS_ADDRESS& address) {
    if (address.kind == BusKind::Socketcan) return std::make_unique<CSocketcanTransport>(address);
    return std::make_unique<CSocketcandTransport>(address);
}

std::unique_ptr<ITransport> MakeSocketcanTransportOnSocket(int fd, const std::string& name) {
    return std::make_unique<CSocketcanTransport>(fd, name);
}

}  // namespace nodelink
