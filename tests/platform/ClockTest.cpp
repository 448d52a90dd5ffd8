#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/Clock.h"
#include "tests/platform/PlatformTestSupport.h"

namespace plat {
namespace {

using namespace std::chrono_literals;

TEST(InstantClock, SleepRecordsTheWaitAndAdvancesTickAndTimeOfDay) {
    InstantClock clock(1767225600, 5000);
    clock.Sleep(400);
    clock.Sleep(400);
    EXPECT_EQ(clock.Now(), 1767225600);  // 800 ms: still the same second
    clock.Sleep(400);
    EXPECT_EQ(clock.Now(), 1767225601);
    EXPECT_EQ(clock.TickCount(), 6200u);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{400, 400, 400}));
    EXPECT_EQ(clock.TotalSleptMs(), 1200u);

    clock.TimedOut(2000);
    clock.Advance(50);  // not a wait
    auto waits = clock.Waits();
    ASSERT_EQ(waits.size(), 4u);
    EXPECT_EQ(waits[3].kind, InstantClock::WaitKind::TimedOut);
    EXPECT_EQ(waits[3].ms, 2000u);
    EXPECT_EQ(waits[3].thread, std::this_thread::get_id());
    EXPECT_EQ(clock.TotalSleptMs(), 1200u);
    EXPECT_EQ(clock.TickCount(), 8250u);
    clock.ClearWaits();
    EXPECT_TRUE(clock.Waits().empty());
}

TEST(InstantClock, TickCounterWrapsAndDifferencesStayRight) {
    InstantClock clock;
    clock.SetTick(0xFFFFFF00u);
    uint32_t before = clock.TickCount();
    clock.Sleep(0x200);
    EXPECT_EQ(clock.TickCount(), 0x100u);
    EXPECT_EQ(clock.TickCount() - before, 0x200u);
}

TEST(InstantClock, RealTimeoutIsShortForFiniteWaitsAndUnlimitedForInfinite) {
    InstantClock clock;
    EXPECT_EQ(clock.RealTimeout(INFINITE), std::chrono::nanoseconds::max());
    EXPECT_LE(clock.RealTimeout(60000), 2ms);
    EXPECT_GT(clock.RealTimeout(60000), 0ns);
    EXPECT_EQ(clock.RealTimeout(0), 0ns);
    clock.SetRealWait(5ms);
    EXPECT_EQ(clock.RealTimeout(60000), 5ms);
}

TEST(InstantClock, TimersFireInOrderOnTheSleepingThreadAtTheirDueTicks) {
    InstantClock clock(0, 0);
    std::vector<std::pair<char, uint32_t>> fired;
    std::vector<std::thread::id> threads;
    clock.AddTimer(100, [&] {
        fired.push_back({'A', clock.TickCount()});
        threads.push_back(std::this_thread::get_id());
    });
    clock.AddTimer(250, [&] { fired.push_back({'B', clock.TickCount()}); });
    clock.Sleep(500);
    std::vector<std::pair<char, uint32_t>> expected = {{'A', 100}, {'A', 200}, {'B', 250}, {'A', 300},
                                                       {'A', 400}, {'A', 500}, {'B', 500}};
    EXPECT_EQ(fired, expected);
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(clock.TickCount(), 500u);
}

TEST(InstantClock, TimerCallbackMaySleepAndRemoveItself) {
    InstantClock clock(0, 0);
    int calls = 0;
    int id = 0;
    id = clock.AddTimer(10, [&] {
        ++calls;
        clock.Sleep(1);  // re-entering the clock from a callback
        if (calls == 3) clock.RemoveTimer(id);
    });
    clock.Sleep(1000);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(clock.TickCount(), 1000u + 3u);
}

TEST(InstantClock, RemoveTimerWaitsForACallbackRunningOnAnotherThread) {
    InstantClock clock(0, 0);
    std::promise<void> entered, release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> first{true};
    int id = clock.AddTimer(10, [&, releaseFuture] {
        if (first.exchange(false)) {
            entered.set_value();
            releaseFuture.wait();
        }
    });
    std::thread sleeper([&] { clock.Sleep(10); });
    entered.get_future().wait();
    std::atomic<bool> removed{false};
    std::atomic<pid_t> removerTid{0};
    std::thread remover([&] {
        removerTid = gettid();
        clock.RemoveTimer(id);
        removed = true;
    });
    // The remover blocks inside RemoveTimer for as long as the callback runs.
    EXPECT_TRUE(plat_test::WaitUntilBlocked(removerTid));
    EXPECT_FALSE(removed.load());
    release.set_value();
    remover.join();
    sleeper.join();
    EXPECT_TRUE(removed.load());
}

TEST(InstantClock, ConcurrentSleepersAddUpTheirTime) {
    InstantClock clock(0, 0);
    std::atomic<int> ticks{0};
    clock.AddTimer(7, [&] { ++ticks; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                clock.Sleep(2);
                (void)clock.TickCount();
                (void)clock.Now();
            }
        });
    for (auto& t : threads) t.join();
    clock.Advance(0);  // a timer busy on one thread while another passed it catches up here
    EXPECT_EQ(clock.TickCount(), 2000u);
    EXPECT_EQ(clock.Waits().size(), 1000u);
    // Every due time up to 2000 ms has fired once, whichever thread got there.
    EXPECT_EQ(ticks.load(), 2000 / 7);
}

// Counts callbacks and lets a test wait (really) until enough have happened.
struct Counter {
    std::mutex m;
    std::condition_variable cv;
    int n = 0;
    void Hit() {
        std::lock_guard<std::mutex> lk(m);
        ++n;
        cv.notify_all();
    }
    bool WaitFor(int atLeast) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, 5s, [&] { return n >= atLeast; });
    }
    int Get() {
        std::lock_guard<std::mutex> lk(m);
        return n;
    }
};

TEST(RealClock, TimerRunsPeriodicallyAndStopsWhenRemoved) {
    Counter c, witness;  // outlive the clock, whose timers call them until it is gone
    RealClock clock;
    int id = clock.AddTimer(2, [&] { c.Hit(); });
    clock.AddTimer(2, [&] { witness.Hit(); });
    ASSERT_TRUE(c.WaitFor(3));
    clock.RemoveTimer(id);
    int after = c.Get();
    // A timer of the same period that keeps running shows the removed one had its chances.
    ASSERT_TRUE(witness.WaitFor(witness.Get() + 5));
    EXPECT_EQ(c.Get(), after);
    clock.RemoveTimer(id);  // twice is harmless
}

TEST(RealClock, TimerMayRemoveItselfFromItsCallback) {
    Counter c, witness;  // outlive the clock, whose timers call them until it is gone
    RealClock clock;
    std::atomic<int> id{0};
    std::promise<void> idSet;
    auto idReady = idSet.get_future().share();
    id = clock.AddTimer(1, [&, idReady] {
        idReady.wait();
        clock.RemoveTimer(id);  // must not wait for itself
        c.Hit();
    });
    idSet.set_value();
    ASSERT_TRUE(c.WaitFor(1));
    clock.AddTimer(1, [&] { witness.Hit(); });
    ASSERT_TRUE(witness.WaitFor(5));
    EXPECT_EQ(c.Get(), 1);
}

TEST(RealClock, DestructionStopsRunningTimers) {
    Counter c, witness;
    RealClock other;
    other.AddTimer(1, [&] { witness.Hit(); });
    {
        RealClock clock;
        clock.AddTimer(1, [&] { c.Hit(); });
        ASSERT_TRUE(c.WaitFor(1));
    }
    int after = c.Get();
    // Another clock's timer of the same period keeps running meanwhile.
    ASSERT_TRUE(witness.WaitFor(witness.Get() + 5));
    EXPECT_EQ(c.Get(), after);
}

TEST(RealClock, TimeoutsAndScaling) {
    RealClock real;
    EXPECT_EQ(real.RealTimeout(INFINITE), std::chrono::nanoseconds::max());
    EXPECT_EQ(real.RealTimeout(150), 150ms);
    std::time_t wall = std::time(nullptr);
    EXPECT_LE(std::llabs(static_cast<long long>(real.Now() - wall)), 1);

    ScaledClock fast(20.0);
    EXPECT_EQ(fast.RealTimeout(1000), 50ms);
    EXPECT_EQ(fast.RealTimeout(INFINITE), std::chrono::nanoseconds::max());
    uint32_t t0 = fast.TickCount();
    auto r0 = std::chrono::steady_clock::now();
    fast.Sleep(200);  // 10 ms of real time
    auto realElapsed = std::chrono::steady_clock::now() - r0;
    EXPECT_GE(realElapsed, 9ms);
    EXPECT_LT(realElapsed, 150ms);
    EXPECT_GE(fast.TickCount() - t0, 195u);
}

// Real time that moves only when slept on or worked through; every sleep ends `overshoot` late.
class OvershootingSource : public TimeSource {
public:
    explicit OvershootingSource(std::chrono::nanoseconds overshoot) : m_overshoot(overshoot) {}
    std::chrono::steady_clock::time_point Now() override { return m_now; }
    void SleepUntil(std::chrono::steady_clock::time_point deadline) override {
        m_now = std::max(m_now, deadline) + m_overshoot;
    }
    void Work(std::chrono::nanoseconds d) { m_now += d; }
    std::chrono::nanoseconds Elapsed() const { return m_now - kStart; }

private:
    static constexpr std::chrono::steady_clock::time_point kStart{std::chrono::hours(1000)};
    std::chrono::steady_clock::time_point m_now = kStart;
    std::chrono::nanoseconds m_overshoot;
};

TEST(ScaledClock, TheOvershootOfItsSleepsDoesNotGrowWithTheirNumber) {
    for (int waits : {1, 10, 1000}) {
        auto source = std::make_shared<OvershootingSource>(300us);
        ScaledClock clock(200.0, source);
        const uint32_t tick0 = clock.TickCount();
        for (int i = 0; i < waits; ++i) clock.Sleep(200);  // 1 ms of real time each
        EXPECT_EQ(source->Elapsed(), waits * 1ms + 300us) << waits << " waits";
        // The platform's time keeps to the same line: 200 ms a wait plus one overshoot.
        EXPECT_EQ(clock.TickCount() - tick0, static_cast<uint32_t>(waits * 200 + 60)) << waits << " waits";
    }
}

TEST(ScaledClock, WorkBetweenTwoSleepsIsNotTakenFromTheNextAndALongPauseStartsAfresh) {
    struct stCASE {
        const char* what;
        std::chrono::nanoseconds work;
        std::chrono::nanoseconds elapsed;
    } cases[] = {
        // The second sleep starts where the first should have ended plus the work.
        {"no work", 0us, 1ms + 1ms + 300us},
        {"short work", 500us, 1ms + 500us + 1ms + 300us},
        // 300 us overshoot and 800 us of work end the time line: both overshoots count.
        {"a pause beyond 1 ms", 800us, 1ms + 300us + 800us + 1ms + 300us},
    };
    for (const stCASE& c : cases) {
        auto source = std::make_shared<OvershootingSource>(300us);
        ScaledClock clock(200.0, source);
        clock.Sleep(200);
        source->Work(c.work);
        clock.Sleep(200);
        EXPECT_EQ(source->Elapsed(), c.elapsed) << c.what;
    }
}

TEST(ScaledClock, SleepsOnAnotherThreadKeepTheirOwnTimeLine) {
    auto source = std::make_shared<OvershootingSource>(300us);
    ScaledClock clock(200.0, source);
    clock.Sleep(200);
    std::thread([&] { clock.Sleep(200); }).join();  // starts now: its own overshoot
    clock.Sleep(200);  // 1.6 ms after this thread's deadline: a fresh start
    EXPECT_EQ(source->Elapsed(), 3 * (1ms + 300us));
}

TEST(ClockService, ScopedClockInstallsAndRestoresAndOldClocksStayUsable) {
    Clock& before = GetClock();
    auto instant = std::make_shared<InstantClock>(0, 77);
    {
        ScopedClock scope(instant);
        EXPECT_EQ(&GetClock(), instant.get());
        EXPECT_EQ(GetTickCount(), 77u);
        Sleep(23);
        EXPECT_EQ(instant->Sleeps(), std::vector<uint32_t>{23});
        EXPECT_EQ(Now(), 0);
    }
    EXPECT_EQ(&GetClock(), &before);
    Clock& held = GetClock();
    SetClock(std::make_shared<InstantClock>());
    instant.reset();
    (void)held.TickCount();  // a reference taken earlier never dangles
    SetClock(nullptr);
    EXPECT_NE(dynamic_cast<RealClock*>(&GetClock()), nullptr);
}

TEST(ClockService, LocalTimeFollowsTheTimeZone) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        int hour;
        int mday;
    } cases[] = {{"UTC0", 23, 31}, {"CET-1", 0, 1}, {"EST5", 18, 31}};
    for (const auto& c : cases) {
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        std::tm tm = LocalTime(1767225599);  // 2025-12-31 23:59:59 UTC
        EXPECT_EQ(tm.tm_hour, c.hour) << c.tz;
        EXPECT_EQ(tm.tm_mday, c.mday) << c.tz;
        EXPECT_EQ(tm.tm_min, 59) << c.tz;
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace plat
