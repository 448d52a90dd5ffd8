// libport.so: the serial helper library over POSIX termios. One port per process, guarded by a lock.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "port/ModeString.h"
#include "port/port.h"

#define PORT_API extern "C" __attribute__((visibility("default")))

namespace {

struct stSPEED {
    int baud;
    speed_t code;
};
constexpr stSPEED kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(int baud, speed_t& code) {
    for (const stSPEED& s : kSpeeds) {
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    }
    return false;
}

// Closes the descriptor without disturbing the errno the caller is about to report.
void CloseKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

bool ConfigureLine(int fd, const port::stLINE_SETTINGS& s) {
    speed_t speed{};
    if (!SpeedCode(s.baud, speed)) {
        errno = EINVAL;
        return false;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    switch (s.dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
    }
    switch (s.parity) {
        case 'E': t.c_cflag |= PARENB; break;
        case 'O': t.c_cflag |= PARENB | PARODD; break;
        case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 'S': t.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    if (s.parity != 'N') t.c_iflag |= INPCK;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.ctsFlow) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (s.xonXoff) t.c_iflag |= IXON | IXOFF;
    // Reads are timed by poll, so the driver returns whatever is there at once.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
    // Modem lines are best effort: a pseudo-terminal has none.
    int bits = 0;
    if (s.dtr) {
        bits = TIOCM_DTR;
        ::ioctl(fd, *s.dtr ? TIOCMBIS : TIOCMBIC, &bits);
    }
    if (s.rts) {
        bits = TIOCM_RTS;
        ::ioctl(fd, *s.rts ? TIOCMBIS : TIOCMBIC, &bits);
    }
    // Stale input goes; output is left alone, since on a pseudo-terminal flushing it would drop
    // bytes an earlier session wrote that the other side has not read yet.
    ::tcflush(fd, TCIFLUSH);
    return true;
}

class CSerialPort {
public:
    ~CSerialPort() { Close(); }

    int Open(const char* mode) {
        std::lock_guard lock(m_mutex);
        CloseLocked();
        if (mode == nullptr) {
            errno = EINVAL;
            return -1;
        }
        const auto settings = port::ParseModeString(mode);
        if (!settings) {
            errno = EINVAL;
            return -1;
        }
        const int fd = ::open(settings->device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        if (!::isatty(fd)) {
            CloseKeepingErrno(fd);
            errno = ENOTTY;
            return -1;
        }
        // The exclusive flag does not bind the super-user, so an advisory lock on the device keeps a
        // second program (box_monitor, another host) off the line whoever runs it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno == EWOULDBLOCK ? EBUSY : errno;
            CloseKeepingErrno(fd);
            errno = cause;
            return -1;
        }
        // The line is ours alone while open: further opens of the device fail with EBUSY.
        if (::ioctl(fd, TIOCEXCL) != 0 || !ConfigureLine(fd, *settings)) {
            CloseKeepingErrno(fd);
            return -1;
        }
        m_fd = fd;
        return 0;
    }

    int Close() {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) {
            errno = EBADF;
            return -1;
        }
        CloseLocked();
        return 0;
    }

    int Send(int byte) {
        if (byte < 0 || byte > 255) {
            errno = EINVAL;
            return byte;
        }
        const unsigned char data = static_cast<unsigned char>(byte);
        const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_WRITE_TIMEOUT_MS);
        for (;;) {
            Line line;
            {
                std::lock_guard lock(m_mutex);
                if (m_fd < 0) {
                    errno = EBADF;
                    return byte;
                }
                const ssize_t n = ::write(m_fd, &data, 1);
                if (n == 1) return PORT_SENT;
                if (n < 0 && errno != EINTR && errno != EAGAIN) return byte;
                line = {m_fd, m_generation};
            }
            if (!Wait(line, POLLOUT, deadline)) return byte;
        }
    }

    int Read() {
        // With VMIN = VTIME = 0 a read of an empty line returns 0 at once, so poll does the waiting.
        const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_READ_TIMEOUT_MS);
        bool readable = false;
        for (;;) {
            Line line;
            {
                std::lock_guard lock(m_mutex);
                if (m_fd < 0) {
                    errno = EBADF;
                    return -1;
                }
                unsigned char data = 0;
                const ssize_t n = ::read(m_fd, &data, 1);
                if (n == 1) return data;
                if (n < 0 && errno != EINTR && errno != EAGAIN) return -1;
                if (n == 0 && readable) {
                    // Readable yet empty: the other side has hung up.
                    errno = EIO;
                    return -1;
                }
                line = {m_fd, m_generation};
            }
            if (!Wait(line, POLLIN, deadline)) return -1;
            readable = true;
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Line {
        int fd = -1;
        unsigned generation = 0;
    };

    void CloseLocked() {
        if (m_fd >= 0) {
            // The exclusive flag outlives this descriptor when someone else keeps the line open.
            ::ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
            m_fd = -1;
            ++m_generation;
        }
    }

    // Waits unlocked, so that a reader blocked here never holds up a writer. A close or reopen
    // meanwhile changes the generation; the descriptor number may then belong to someone else and
    // is not touched again. False on time-out, hang-up or when the port changed.
    bool Wait(const Line& line, short events, Clock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                errno = ETIMEDOUT;
                return false;
            }
            pollfd p{line.fd, events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR) continue;
            {
                std::lock_guard lock(m_mutex);
                if (m_generation != line.generation || m_fd < 0) {
                    errno = EBADF;
                    return false;
                }
            }
            if (r < 0) return false;
            if (r == 0) {
                errno = ETIMEDOUT;
                return false;
            }
            if (p.revents & events) return true;
            errno = EIO;  // hung up or broken
            return false;
        }
    }

    std::mutex m_mutex;
    int m_fd = -1;
    unsigned m_generation = 0;
};

CSerialPort& Port() {
    static CSerialPort port;
    return port;
}

}  // namespace

PORT_API int OPENCOM(const char* mode) { return Port().Open(mode); }
PORT_API int CLOSECOM(void) { return Port().Close(); }
PORT_API int SENDBYTE(int byte) { return Port().Send(byte); }
PORT_API int READBYTE(void) { return Port().Read(); }
