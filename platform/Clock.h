#pragma once
// The one clock service: tick counter, Sleep, time of day and periodic timers.
// Production uses RealClock; tests install an InstantClock that records every wait and
// advances virtual time instead of sleeping; a demo may install a ScaledClock.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

class Clock {
public:
    virtual ~Clock() = default;
    // 32-bit millisecond count from a monotonic source; differences wrap as unsigned.
    virtual uint32_t TickCount() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Wall-clock time, seconds since 1970-01-01 UTC.
    virtual std::time_t Now() = 0;
    // Real time that a blocking wait with this time-out should last; INFINITE gives
    // nanoseconds::max() (no limit).
    virtual std::chrono::nanoseconds RealTimeout(uint32_t ms) = 0;
    // A blocking wait with this time-out ran out without being signalled (zero-time polls are
    // not reported).
    virtual void TimedOut(uint32_t ms) { (void)ms; }
    // Periodic callback; runs on a clock-owned thread (real and scaled clocks) or, on the
    // instant clock, on whichever thread advances virtual time. Returns an id for RemoveTimer.
    virtual int AddTimer(uint32_t period_ms, std::function<void()> fn) = 0;
    // Stops the timer; returns after any running call of its callback has finished.
    virtual void RemoveTimer(int id) = 0;
};

// The process-wide clock (a RealClock until SetClock installs another).
Clock& GetClock();
// Installs a clock for the whole process. Earlier clocks stay alive until process exit so that a
// thread still holding a reference never dangles.
void SetClock(std::shared_ptr<Clock> clock);

// Shorthands for GetClock().
uint32_t GetTickCount();
void Sleep(uint32_t ms);
std::time_t Now();
// Local broken-down time of t (thread-safe).
std::tm LocalTime(std::time_t t);

// Where the real and scaled clocks take real time from: the steady clock, or in a test a source
// whose sleeps overshoot by a known amount.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    // Returns at `deadline` or later.
    virtual void SleepUntil(std::chrono::steady_clock::time_point deadline) = 0;
};

// Sleep waits to a deadline on the clock's time line, so that what each sleep overshoots does not
// add up over a run: a Sleep made on the same thread within 1 ms of the previous Sleep's deadline
// starts where that one should have ended plus the time the thread spent between them (the
// overshoot is taken back, the thread's own work is not); after a longer pause it starts now.
class RealClock : public Clock {
public:
    RealClock();
    ~RealClock() override;
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    std::time_t Now() override;
    std::chrono::nanoseconds RealTimeout(uint32_t ms) override;
    int AddTimer(uint32_t period_ms, std::function<void()> fn) override;
    void RemoveTimer(int id) override;

protected:
    // For ScaledClock; a null source is the steady clock.
    RealClock(double speed, std::shared_ptr<TimeSource> source);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Real time running `speed` times faster: Sleep(1000) at speed 10 takes 100 ms, the tick counter
// and the time of day advance ten times as fast.
class ScaledClock : public RealClock {
public:
    explicit ScaledClock(double speed, std::shared_ptr<TimeSource> source = nullptr);
};

// Virtual time: Sleep returns at once after advancing the virtual tick counter and the time of
// day, firing any timers that fall due (on the sleeping thread). Every wait is recorded. Each Sleep,
// TimedOut or Advance moves time by exactly its own amount, so with several threads (or a Sleep in
// a timer callback) virtual time is the sum of all of them.
class InstantClock : public Clock {
public:
    enum class WaitKind { Sleep, TimedOut };
    struct Wait {
        WaitKind kind;
        uint32_t ms;
        std::thread::id thread;
    };

    explicit InstantClock(std::time_t start = 1767225600 /* 2026-01-01 00:00:00 UTC */, uint32_t startTick = 1000);
    ~InstantClock() override;

    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    std::time_t Now() override;
    std::chrono::nanoseconds RealTimeout(uint32_t ms) override;  // a short real wait, never INFINITE->0
    void TimedOut(uint32_t ms) override;
    int AddTimer(uint32_t period_ms, std::function<void()> fn) override;
    void RemoveTimer(int id) override;

    // Moves virtual time forward without recording a wait (fires due timers).
    void Advance(uint32_t ms);
    void SetNow(std::time_t t);
    void SetTick(uint32_t tick);
    // Real time a finite blocking wait lasts before it counts as timed out (default 2 ms).
    void SetRealWait(std::chrono::nanoseconds wait);

    std::vector<Wait> Waits() const;
    // Just the milliseconds of the Sleep calls, in order.
    std::vector<uint32_t> Sleeps() const;
    // Sum of the Sleep calls (time-outs not included).
    uint64_t TotalSleptMs() const;
    void ClearWaits();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Installs a clock for the lifetime of the object and restores the previous one afterwards.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> m_previous;
};

}  // namespace plat
