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
}  // namespace

CInterrupt::CInterrupt() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
}

CInterrupt::~CInterrupt() {
    for (int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

void CInterrupt::Trigger(int signal) {
    int expected = 0;
    signal_.compare_exchange_strong(expected, signal == 0 ? -1 : signal);
    event_.Set();
    if (pipe_[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(pipe_[1], &byte, 1);
    }
}

void CSignalWatcher::BlockSignals() {
    sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CSignalWatcher::CSignalWatcher(CInterrupt& interrupt) : interrupt_(interrupt) {
    BlockSignals();
    thread_ = std::thread([this] { Watch(); });
}

CSignalWatcher::~CSignalWatcher() {
    stopping_ = true;
    pthread_kill(thread_.native_handle(), SIGUSR2);
    thread_.join();
}

void CSignalWatcher::Watch() {
    sigset_t set = WatchedSignals();
    int count = 0;
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (stopping_) return;
        if (sig == SIGUSR2) continue;
        ++count;
        if (count == 1) {
            static const char text[] = "\nlabora: interrupted, stopping (press Ctrl-C twice more to quit at once)\n";
            [[maybe_unused]] ssize_t n = ::write(2, text, sizeof text - 1);
            interrupt_.Trigger(sig);
        } else if (count >= 3) {
            static const char text[] = "\nlabora: quitting without UnInstall\n";
            [[maybe_unused]] ssize_t n = ::write(2, text, sizeof text - 1);
            ::_exit(130);
        }
    }
}

CLineReader::CLineReader(int fd, const CInterrupt* interrupt) : fd_(fd), interrupt_(interrupt) {}

bool CLineReader::Next(std::string& line) {
    for (;;) {
        if (interrupt_ && interrupt_->Triggered()) return false;
        size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (eof_) {
            if (buffer_.empty()) return false;
            line.swap(buffer_);
            buffer_.clear();
            return true;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {interrupt_ ? interrupt_->WakeFd() : -1, POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) continue;  // the interrupt check at the top ends the loop
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0)
                eof_ = true;
            else
                buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
}
