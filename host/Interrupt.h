#pragma once
// Ctrl-C and termination requests: the signals are blocked in every thread and taken by one
// watcher thread, which sets an event (the sequence runner waits on it) and wakes the console's
// line reader through a pipe. The console takes an interrupt back (resets the event) once it has
// ended a wait with it, so that Ctrl-C during a wait ends only the wait.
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
    // A termination request (SIGTERM, SIGHUP) stays triggered even when the console takes the
    // event back after a wait: it ends the session, not only the wait.
    bool Triggered() const { return m_event.IsSet() || m_ending.load(); }
    int Signal() const { return m_signal.load(); }
    plat::Event& Event() { return m_event; }
    // Becomes readable once triggered.
    int WakeFd() const { return m_pipe[0]; }

private:
    plat::Event m_event{true, false};
    std::atomic<int> m_signal{0};
    std::atomic<bool> m_ending{false};
    int m_pipe[2] = {-1, -1};
};

class CSignalWatcher {
public:
    // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread; threads started later inherit the
    // mask, so the watcher is the only thread that takes them. Call first thing in main.
    // The first signal triggers the interrupt; the third while it is still set quits at once.
    static void BlockSignals();
    explicit CSignalWatcher(CInterrupt& interrupt);
    ~CSignalWatcher();
    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

private:
    void Watch();
    CInterrupt& m_interrupt;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// Line reader on a file descriptor that gives up when the interrupt is triggered.
class CLineReader {
public:
    CLineReader(int fd, const CInterrupt* interrupt);
    // False at the end of the input or on an interrupt; a last line without a line end counts.
    bool Next(std::string& line);

private:
    int m_fd;
    const CInterrupt* m_interrupt;
    std::string m_buffer;
    bool m_eof = false;
};
