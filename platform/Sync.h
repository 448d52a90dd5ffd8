#pragma once
// Events, locks and threads, with every time-out going through the clock service.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

enum class WaitResult { Signalled, Timeout, Failed };

// Manual-reset or auto-reset event.
class Event {
public:
    Event(bool manualReset, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits up to timeout_ms (plat::INFINITE for no limit). An auto-reset event is cleared by a
    // successful wait.
    WaitResult Wait(uint32_t timeout_ms);

    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// Waits until any of the events is set; `index` receives the position of the signalled one.
WaitResult WaitForAny(std::initializer_list<Event*> events, uint32_t timeout_ms, int* index = nullptr);

// A lock that can also be tried with a time-out.
class CriticalSection {
public:
    void Enter() { m_.lock(); }
    void Leave() { m_.unlock(); }
    // Tries for up to timeout_ms of clock time.
    bool TryEnterFor(uint32_t timeout_ms);
    // For std::lock_guard / std::unique_lock.
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

private:
    std::timed_mutex m_;
};

enum class ThreadPriority { Normal, BelowNormal };

// A joinable worker thread. The destructor joins.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Joins a previous run first. An exception leaving fn is reported on stderr and ends the thread.
    void Start(std::function<void()> fn, ThreadPriority priority = ThreadPriority::Normal);
    void Join();
    bool Running() const;
    bool Joinable() const { return m_t.joinable(); }

private:
    std::thread m_t;
    std::shared_ptr<std::atomic<bool>> m_running;
};

}  // namespace plat
