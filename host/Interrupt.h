#pragma once
// Ctrl-C and termination requests: the signals are blocked in every thread and taken by one
// watcher thread, which sets an event (the sequence runner waits on it) and wakes the console's
// line reader through a pipe.
#include <atomic>
#include <string>
#include <thread>

#include "platform/Sync.h"

class CInterrupt {
public:
    CInterrupt();
    ~CInterrupt();
    CInterrupt(const CInterrupt&) = delete;
    CInterrupt& operator=(const CInterrupt&) = delete;

    void Trigger(int signal = 0);
    bool Triggered() const { return event_.IsSet(); }
    int Signal() const { return signal_.load(); }
    plat::Event& Event() { return event_; }
    // Becomes readable once triggered.
    int WakeFd() const { return pipe_[0]; }

private:
    plat::Event event_{true, false};
    std::atomic<int> signal_{0};
    int pipe_[2] = {-1, -1};
};

class CSignalWatcher {
public:
    // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread; threads started later inherit the
    // mask, so the watcher is the only thread that takes them. Call first thing in main.
    static void BlockSignals();
    explicit CSignalWatcher(CInterrupt& interrupt);
    ~CSignalWatcher();
    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

private:
    void Watch();
    CInterrupt& interrupt_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Line reader on a file descriptor that gives up when the interrupt is triggered.
class CLineReader {
public:
    CLineReader(int fd, const CInterrupt* interrupt);
    // False at the end of the input or on an interrupt; a last line without a line end counts.
    bool Next(std::string& line);

private:
    int fd_;
    const CInterrupt* interrupt_;
    std::string buffer_;
    bool eof_ = false;
};
