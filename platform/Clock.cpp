/*
 * Supplies process-wide time through one replaceable clock: the free functions for ticks, sleeping
 * and wall time go to the clock in the slot, a real one by default. RealClock reads a steady time
 * source, scales elapsed time by a speed factor and gives each timer its own thread. InstantClock
 * keeps virtual time under one mutex: sleeps and timeouts are recorded, then handed to Advance,
 * which moves the time and runs due timer callbacks on the calling thread. Both run callbacks
 * outside their locks, so a callback may call back into the clock.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>

#include "platform/detail/ServiceSlot.h"

namespace plat {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::steady_clock;
using std::chrono::system_clock;

namespace {

detail::ServiceSlot<Clock>& Slot() {
    // Never destroyed: threads may still read the clock during static destruction.
    static auto* slot = new detail::ServiceSlot<Clock>([] { return std::make_shared<RealClock>(); });
    return *slot;
}

void RunCallback(const std::function<void()>& fn) {
    // A timer callback that throws must not take its thread (and the process) down.
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "timer callback threw: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "timer callback threw\n");
    }
}

}  // namespace

Clock& GetClock() { return Slot().Get(); }
void SetClock(std::shared_ptr<Clock> clock) { Slot().Set(std::move(clock)); }

uint32_t GetTickCount() { return GetClock().TickCount(); }
void Sleep(uint32_t ms) { GetClock().Sleep(ms); }
std::time_t Now() { return GetClock().Now(); }

// localtime_r fills the caller's own buffer, so threads do not share a result as they would with
// localtime.
std::tm LocalTime(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// The previous clock is taken before the new one goes in, and holding it here keeps it alive.
// Nested scopes must end in reverse order, or an older clock is put back too early.
ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) : m_previous(Slot().Current()) { SetClock(std::move(clock)); }
ScopedClock::~ScopedClock() { SetClock(m_previous); }

// ---- real and scaled time ---------------------------------------------------------------------

namespace {
// Shared by the clock's map and the timer's thread. The mutex guards stop; period and fn are set
// before the thread starts and not changed afterwards.
struct RealTimer {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    nanoseconds period{};
    std::function<void()> fn;
    std::thread thread;
};

class SteadySource : public TimeSource {
public:
    steady_clock::time_point Now() override { return steady_clock::now(); }
    void SleepUntil(steady_clock::time_point deadline) override { std::this_thread::sleep_until(deadline); }
};

// The previous Sleep of this thread: on which clock, its deadline and when it returned.
struct LastSleep {
    // 0 means no earlier sleep, since clock serials start at 1.
    uint64_t clock = 0;
    steady_clock::time_point deadline;
    steady_clock::time_point woke;
};
thread_local LastSleep t_lastSleep;

// A serial, unlike an address, is not reused when a clock is destroyed and another one is made.
std::atomic<uint64_t> g_clockSerial{0};

// How long after a deadline a Sleep still continues that deadline's time line.
constexpr nanoseconds kContinueWithin = milliseconds(1);
}  // namespace

struct RealClock::Impl {
    double speed = 1.0;
    std::shared_ptr<TimeSource> source;
    uint64_t serial = ++g_clockSerial;
    steady_clock::time_point startSteady;
    system_clock::time_point startWall = system_clock::now();
    uint32_t startTick = 0;
    std::mutex m;
    std::map<int, std::shared_ptr<RealTimer>> timers;
    int nextId = 1;

    // Turns clock milliseconds into real time: 50 ms at speed 10 is 5,000,000 ns, or 5 ms.
    nanoseconds Real(uint32_t ms) const {
        return nanoseconds(static_cast<int64_t>(static_cast<double>(ms) * 1e6 / speed));
    }
    void Stop(const std::shared_ptr<RealTimer>& t) {
        {
            // Setting stop under the mutex keeps the notification from falling between the
            // thread's test of stop and its wait.
            std::lock_guard<std::mutex> lk(t->m);
            t->stop = true;
        }
        t->cv.notify_all();
        if (!t->thread.joinable()) return;
        // Removed from inside its own callback: the thread ends once the callback returns and
        // keeps the timer alive through its own reference.
        if (t->thread.get_id() == std::this_thread::get_id())
            t->thread.detach();
        else
            t->thread.join();
    }
};

RealClock::RealClock() : RealClock(1.0, nullptr) {}

RealClock::RealClock(double speed, std::shared_ptr<TimeSource> source) : m_impl(std::make_unique<Impl>()) {
    // A zero, negative or NaN speed becomes 1.0, which also keeps Real from dividing by zero.
    m_impl->speed = speed > 0 ? speed : 1.0;
    m_impl->source = source ? std::move(source) : std::make_shared<SteadySource>();
    m_impl->startSteady = m_impl->source->Now();
    m_impl->startTick =
        static_cast<uint32_t>(duration_cast<milliseconds>(m_impl->startSteady.time_since_epoch()).count());
}

RealClock::~RealClock() {
    std::map<int, std::shared_ptr<RealTimer>> timers;
    {
        std::lock_guard<std::mutex> lk(m_impl->m);
        // The timers are moved out under the lock but stopped after it is released, because a
        // callback that a join waits for may itself need this lock.
        timers.swap(m_impl->timers);
    }
    for (auto& [id, t] : timers) m_impl->Stop(t);
}

uint32_t RealClock::TickCount() {
    auto now = m_impl->source->Now();
    if (m_impl->speed == 1.0) return static_cast<uint32_t>(duration_cast<milliseconds>(now.time_since_epoch()).count());
    double elapsed_ms = static_cast<double>(duration_cast<nanoseconds>(now - m_impl->startSteady).count()) / 1e6;
    // 250 real ms at speed 4 add 1000 ticks. Going through 64 bits makes the count wrap at 2^32
    // instead of overflowing the conversion from double.
    return m_impl->startTick + static_cast<uint32_t>(static_cast<uint64_t>(elapsed_ms * m_impl->speed));
}

void RealClock::Sleep(uint32_t ms) {
    if (ms == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    const steady_clock::time_point now = m_impl->source->Now();
    steady_clock::time_point start = now;
    LastSleep& last = t_lastSleep;
    // A sleep that follows closely takes off the previous one's late wake-up but keeps the work
    // done in between. With a deadline at 100.0 ms, a wake-up at 100.1 and a call at 100.3, start
    // is 100.2, so Sleep(10) at speed 1 aims at 110.2.
    if (last.clock == m_impl->serial && now >= last.deadline && now - last.deadline < kContinueWithin)
        start = now - (last.woke - last.deadline);
    const steady_clock::time_point deadline = start + m_impl->Real(ms);
    if (deadline > now) m_impl->source->SleepUntil(deadline);
    // The maximum keeps woke from lying before the deadline, so the lateness taken off next time
    // cannot be negative.
    last = {m_impl->serial, deadline, std::max(deadline, m_impl->source->Now())};
}

std::time_t RealClock::Now() {
    // At normal speed this follows changes to the system clock; a scaled clock counts on from the
    // wall time at its construction.
    if (m_impl->speed == 1.0) return system_clock::to_time_t(system_clock::now());
    auto elapsed = m_impl->source->Now() - m_impl->startSteady;
    auto scaled = duration_cast<system_clock::duration>(std::chrono::duration<double, std::nano>(
        static_cast<double>(duration_cast<nanoseconds>(elapsed).count()) * m_impl->speed));
    return system_clock::to_time_t(m_impl->startWall + scaled);
}

nanoseconds RealClock::RealTimeout(uint32_t ms) {
    // Stands for no limit; adding it to a current time point would overflow.
    if (ms == INFINITE) return nanoseconds::max();
    return m_impl->Real(ms);
}

int RealClock::AddTimer(uint32_t period_ms, std::function<void()> fn) {
    auto t = std::make_shared<RealTimer>();
    // The 100 microsecond floor keeps the period above zero, which the division in the timer loop
    // needs: 1 ms at speed 100 would be 10 microseconds and is raised to 100.
    t->period = std::max(m_impl->Real(period_ms), nanoseconds(std::chrono::microseconds(100)));
    t->fn = std::move(fn);
    int id;
    {
        std::lock_guard<std::mutex> lk(m_impl->m);
        id = m_impl->nextId++;
        m_impl->timers[id] = t;
        // Started under the lock so that RemoveTimer never sees a timer without its thread.
        t->thread = std::thread([t] {
            // Timers wait on the steady clock itself, so a time source passed to the constructor
            // steers Sleep and TickCount but not the timers.
            auto next = steady_clock::now() + t->period;
            std::unique_lock<std::mutex> lk(t->m);
            while (!t->stop) {
                if (t->cv.wait_until(lk, next, [&] { return t->stop; })) break;
                // Held during the callback, this lock would deadlock a callback that removes its
                // own timer, as Stop takes it too.
                lk.unlock();
                RunCallback(t->fn);
                lk.lock();
                next += t->period;
                auto now = steady_clock::now();
                if (next <= now) {
                    // Missed periods are skipped, not made up in a burst.
                    auto missed = (now - next) / t->period + 1;
                    // With a period of 10 ms, next at 30 and now at 47, missed is 17 / 10 + 1 = 2
                    // and next becomes 50, still on the original grid.
                    next += missed * t->period;
                }
            }
        });
    }
    return id;
}

// An unknown id is ignored. Otherwise the call waits for a running callback to finish, except from
// inside that callback, so the caller must not hold a lock the callback needs.
void RealClock::RemoveTimer(int id) {
    std::shared_ptr<RealTimer> t;
    {
        std::lock_guard<std::mutex> lk(m_impl->m);
        auto it = m_impl->timers.find(id);
        if (it == m_impl->timers.end()) return;
        t = it->second;
        m_impl->timers.erase(it);
    }
    m_impl->Stop(t);
}

ScaledClock::ScaledClock(double speed, std::shared_ptr<TimeSource> source) : RealClock(speed, std::move(source)) {}

// ---- virtual time -----------------------------------------------------------------------------

namespace {
struct VirtualTimer {
    uint32_t period_ms = 1;
    uint64_t due = 0;  // virtual ms since the clock was made
    std::function<void()> fn;
    bool running = false;
    std::thread::id runner;
};
}  // namespace

struct InstantClock::Impl {
    mutable std::mutex m;
    std::condition_variable idle;  // a timer callback finished
    // Timers are due by this count alone; tick and now_ms advance with it but can be set
    // separately without shifting a timer.
    uint64_t virt = 0;
    uint32_t tick = 0;
    int64_t now_ms = 0;
    nanoseconds realWait = milliseconds(2);
    std::vector<Wait> waits;
    std::map<int, std::shared_ptr<VirtualTimer>> timers;
    int nextId = 1;

    // Needs m held. Time does not go back: a target already passed is ignored.
    void MoveTo(uint64_t target) {
        if (target <= virt) return;
        uint64_t delta = target - virt;
        virt = target;
        tick += static_cast<uint32_t>(delta);
        now_ms += static_cast<int64_t>(delta);
    }

    // Every call moves time by exactly its own `ms`, whatever other threads or a nested Sleep in
    // a callback add meanwhile, so that virtual time is the sum of all waits.
    void Advance(uint64_t ms) {
        // From time 0, Advance(10) with a 4 ms timer runs it at 4 and at 8, leaves it due at 12
        // and ends at 10.
        std::unique_lock<std::mutex> lk(m);
        uint64_t remaining = ms;
        for (;;) {
            std::shared_ptr<VirtualTimer> best;
            // A timer already running on another thread is not entered twice; it catches up on a
            // later advance.
            for (auto& [id, t] : timers)
                if (!t->running && t->due <= virt + remaining && (!best || t->due < best->due)) best = t;
            if (!best) break;
            // An overdue timer runs at the current time and uses up none of the remaining wait.
            if (best->due > virt) {
                remaining -= best->due - virt;
                MoveTo(best->due);
            }
            // The next due time and the running mark are set before unlocking, so a Sleep inside
            // the callback does not enter this timer again.
            best->due += best->period_ms;
            best->running = true;
            best->runner = std::this_thread::get_id();
            lk.unlock();
            RunCallback(best->fn);
            lk.lock();
            best->running = false;
            idle.notify_all();
        }
        MoveTo(virt + remaining);
    }
};

InstantClock::InstantClock(std::time_t start, uint32_t startTick) : m_impl(std::make_unique<Impl>()) {
    m_impl->tick = startTick;
    m_impl->now_ms = static_cast<int64_t>(start) * 1000;
}

InstantClock::~InstantClock() = default;

uint32_t InstantClock::TickCount() {
    std::lock_guard<std::mutex> lk(m_impl->m);
    return m_impl->tick;
}

void InstantClock::Sleep(uint32_t ms) {
    {
        std::lock_guard<std::mutex> lk(m_impl->m);
        m_impl->waits.push_back({WaitKind::Sleep, ms, std::this_thread::get_id()});
    }
    m_impl->Advance(ms);
}

std::time_t InstantClock::Now() {
    std::lock_guard<std::mutex> lk(m_impl->m);
    int64_t ms = m_impl->now_ms;
    // Rounds down for times before the epoch as well: -1 ms gives -(1000 / 1000) = -1, not 0.
    return static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

nanoseconds InstantClock::RealTimeout(uint32_t ms) {
    if (ms == INFINITE) return nanoseconds::max();
    std::lock_guard<std::mutex> lk(m_impl->m);
    // A 5000 ms timeout costs at most realWait, 2 ms by default, of real time; TimedOut is what
    // moves virtual time by the full 5000.
    return std::min<nanoseconds>(m_impl->realWait, milliseconds(ms));
}

void InstantClock::TimedOut(uint32_t ms) {
    {
        std::lock_guard<std::mutex> lk(m_impl->m);
        m_impl->waits.push_back({WaitKind::TimedOut, ms, std::this_thread::get_id()});
    }
    m_impl->Advance(ms);
}

int InstantClock::AddTimer(uint32_t period_ms, std::function<void()> fn) {
    auto t = std::make_shared<VirtualTimer>();
    // A period of 0 would leave the due time in place and keep Advance looping forever.
    t->period_ms = std::max<uint32_t>(period_ms, 1);
    t->fn = std::move(fn);
    std::lock_guard<std::mutex> lk(m_impl->m);
    t->due = m_impl->virt + t->period_ms;
    int id = m_impl->nextId++;
    m_impl->timers[id] = std::move(t);
    return id;
}

void InstantClock::RemoveTimer(int id) {
    std::unique_lock<std::mutex> lk(m_impl->m);
    auto it = m_impl->timers.find(id);
    if (it == m_impl->timers.end()) return;
    auto t = it->second;
    // Once erased, the timer cannot be picked by Advance again, so only a callback already running
    // is left to wait for.
    m_impl->timers.erase(it);
    // From inside its own callback the call returns at once (waiting would wait for itself).
    if (t->running && t->runner != std::this_thread::get_id()) m_impl->idle.wait(lk, [&] { return !t->running; });
}

// Moves time and runs timers like a sleep, but leaves no entry in the recorded waits.
void InstantClock::Advance(uint32_t ms) { m_impl->Advance(ms); }

void InstantClock::SetNow(std::time_t t) {
    // Changes wall time only; ticks and timer due times stay as they are.
    std::lock_guard<std::mutex> lk(m_impl->m);
    m_impl->now_ms = static_cast<int64_t>(t) * 1000;
}

void InstantClock::SetTick(uint32_t tick) {
    std::lock_guard<std::mutex> lk(m_impl->m);
    m_impl->tick = tick;
}

void InstantClock::SetRealWait(nanoseconds wait) {
    std::lock_guard<std::mutex> lk(m_impl->m);
    m_impl->realWait = std::max(wait, nanoseconds(0));
}

std::vector<InstantClock::Wait> InstantClock::Waits() const {
    std::lock_guard<std::mutex> lk(m_impl->m);
    return m_impl->waits;
}

// Leaves out the timeouts, which Waits returns along with the sleeps.
std::vector<uint32_t> InstantClock::Sleeps() const {
    std::lock_guard<std::mutex> lk(m_impl->m);
    std::vector<uint32_t> r;
    for (const Wait& w : m_impl->waits)
        if (w.kind == WaitKind::Sleep) r.push_back(w.ms);
    return r;
}

uint64_t InstantClock::TotalSleptMs() const {
    std::lock_guard<std::mutex> lk(m_impl->m);
    uint64_t sum = 0;
    for (const Wait& w : m_impl->waits)
        if (w.kind == WaitKind::Sleep) sum += w.ms;
    return sum;
}

// Forgets the record only; virtual time and timers go on unchanged.
void InstantClock::ClearWaits() {
    std::lock_guard<std::mutex> lk(m_impl->m);
    m_impl->waits.clear();
}

}  // namespace plat
