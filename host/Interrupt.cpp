#include "host/Interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR2);  // the watcher's own stop request
    return set;
}

void DrainWakeFd(int fd) {
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {}
}
}  // namespace

CInterrupt::CInterrupt() {
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) m_pipe[0] = m_pipe[1] = -1;
}

CInterrupt::~CInterrupt() {
    for (int fd : m_pipe)
        if (fd >= 0) ::close(fd);
}

void CInterrupt::Trigger(int signal) {
    int expected = 0;
    m_signal.compare_exchange_strong(expected, signal == 0 ? -1 : signal);
    if (signal == SIGTERM || signal == SIGHUP) m_ending = true;
    // The event first: a line reader woken by the byte must find the interrupt set, or it takes the
    // byte for one already taken back and waits on. The byte follows at once, and a reader that
    // looks before it arrives has found the event.
    m_event.Set();
    if (m_pipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_pipe[1], &byte, 1);
    }
}

void CSignalWatcher::BlockSignals() {
    sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CSignalWatcher::CSignalWatcher(CInterrupt& interrupt) : m_interrupt(interrupt) {
    BlockSignals();
    m_thread = std::thread([this] { Watch(); });
}

CSignalWatcher::~CSignalWatcher() {
    m_stopping = true;
    pthread_kill(m_thread.native_handle(), SIGUSR2);
    m_thread.join();
}

void CSignalWatcher::Watch() {
    sigset_t set = WatchedSignals();
    int count = 0;
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (m_stopping) return;
        if (sig == SIGUSR2) continue;
        // The console ends only a wait on Ctrl-C and takes the interrupt back: the next press is a
        // first one again, not a step towards quitting.
        if (!m_interrupt.Triggered()) count = 0;
        ++count;
        if (count == 1) {
            static const char text[] = "\nlabora: interrupted, stopping (press Ctrl-C twice more to quit at once)\n";
            [[maybe_unused]] ssize_t n = ::write(2, text, sizeof text - 1);
            m_interrupt.Trigger(sig);
        } else if (count >= 3) {
            static const char text[] = "\nlabora: quitting without UnInstall\n";
            [[maybe_unused]] ssize_t n = ::write(2, text, sizeof text - 1);
            ::_exit(130);
        }
    }
}

CLineReader::CLineReader(int fd, const CInterrupt* interrupt) : m_fd(fd), m_interrupt(interrupt) {}

bool CLineReader::Next(std::string& line) {
    for (;;) {
        if (m_interrupt && m_interrupt->Triggered()) return false;
        size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (m_eof) {
            if (m_buffer.empty()) return false;
            line.swap(m_buffer);
            m_buffer.clear();
            return true;
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_interrupt ? m_interrupt->WakeFd() : -1, POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) {
            // An interrupt taken back (the console's ended wait) leaves its byte behind.
            if (!m_interrupt->Triggered()) DrainWakeFd(m_interrupt->WakeFd());
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0)
                m_eof = true;
            else
                m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
}
