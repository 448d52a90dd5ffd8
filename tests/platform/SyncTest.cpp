/*
 * Checks events, critical sections and threads, first under a simulated clock and then under the
 * real one. With the simulated clock a timed-out wait returns at once, moves virtual time forward
 * and is logged, so tests can assert how long a wait would have lasted. The tests on real time
 * start threads and use WaitUntilBlocked to make sure a waiter is truly asleep before an event is
 * set. Loops that wait for progress carry a deadline, so a lost wake-up shows as a failed check.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "tests/platform/PlatformTestSupport.h"

namespace plat {
namespace {

using namespace std::chrono_literals;

// Installs a simulated clock starting at zero for the length of one test. Members are built in
// declaration order, so m_clock must stay above m_scope, which takes it as its argument.
class SyncInstant : public ::testing::Test {
protected:
    std::shared_ptr<InstantClock> m_clock = std::make_shared<InstantClock>(0, 0);
    ScopedClock m_scope{m_clock};
};

TEST_F(SyncInstant, ManualEventStaysSetAutoEventIsTakenByOneWait) {
    struct Case {
        bool manual;
        WaitResult second;
    } cases[] = {{true, WaitResult::Signalled}, {false, WaitResult::Timeout}};
    for (const auto& c : cases) {
        // A manual event stays set after the first wait, so the second succeeds too. An automatic
        // one is cleared by the first wait and the second times out.
        Event e(c.manual);
        e.Set();
        EXPECT_EQ(e.Wait(1000), WaitResult::Signalled) << c.manual;
        EXPECT_EQ(e.IsSet(), c.manual);
        EXPECT_EQ(e.Wait(1000), c.second) << c.manual;
        e.Reset();
        EXPECT_EQ(e.Wait(0), WaitResult::Timeout);
    }
    // The first argument selects an automatic event, the second its initial state, so one wait
    // succeeds without any Set.
    Event initially(false, true);
    EXPECT_EQ(initially.Wait(0), WaitResult::Signalled);
    EXPECT_FALSE(initially.IsSet());
}

TEST_F(SyncInstant, TimeoutIsRecordedAndAdvancesVirtualTimeWithoutRealWaiting) {
    Event e(true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(e.Wait(60000), WaitResult::Timeout);
    // Measured on the real steady clock: the 60000 ms pass only in virtual time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(m_clock->TickCount(), 60000u);
    auto waits = m_clock->Waits();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].kind, InstantClock::WaitKind::TimedOut);
    EXPECT_EQ(waits[0].ms, 60000u);
}

TEST_F(SyncInstant, ZeroTimeoutPollsWithoutRecordingAWait) {
    Event e(true);
    // A poll must leave no trace in the clock, or code that polls in a loop would move virtual
    // time.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(e.Wait(0), WaitResult::Timeout);
    EXPECT_TRUE(m_clock->Waits().empty());
    EXPECT_EQ(m_clock->TickCount(), 0u);
}

TEST_F(SyncInstant, WaitForAnyReportsTheFirstSignalledAndTakesOnlyThatOne) {
    Event a(false), b(false), c(false);
    b.Set();
    c.Set();
    int index = -1;
    // b and c are both set. The lowest index wins, so this call takes b and gives 1, the next
    // takes c and gives 2, and the third finds nothing and resets the index to -1.
    EXPECT_EQ(WaitForAny({&a, &b, &c}, 500, &index), WaitResult::Signalled);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(b.IsSet());
    EXPECT_TRUE(c.IsSet());
    EXPECT_EQ(WaitForAny({&a, &b, &c}, 500, &index), WaitResult::Signalled);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(WaitForAny({&a, &b, &c}, 500, &index), WaitResult::Timeout);
    EXPECT_EQ(index, -1);
    // Only the third call had to wait; the two that found a set event at once are not logged.
    EXPECT_EQ(m_clock->Waits().size(), 1u);
}

TEST_F(SyncInstant, InvalidWaitsFail) {
    Event a(true);
    // An empty list and a null entry are reported as Failed, which keeps them apart from a
    // timeout.
    EXPECT_EQ(WaitForAny({}, 100), WaitResult::Failed);
    EXPECT_EQ(WaitForAny({&a, nullptr}, 100), WaitResult::Failed);
}

TEST_F(SyncInstant, TryEnterForGivesUpAfterItsClockTimeout) {
    CriticalSection cs;
    // Success means this thread now owns the section, and the Leave further down gives it back.
    EXPECT_TRUE(cs.TryEnterFor(300));  // free: no wait
    EXPECT_TRUE(m_clock->Waits().empty());
    std::promise<void> held, done;
    std::thread owner([&] {
        cs.Enter();
        held.set_value();
        done.get_future().wait();
        cs.Leave();
    });
    // Must come before waiting on held: the owner thread signals held only after its Enter
    // succeeds, so both threads would otherwise wait for each other.
    cs.Leave();
    held.get_future().wait();
    EXPECT_FALSE(cs.TryEnterFor(300));
    ASSERT_EQ(m_clock->Waits().size(), 1u);
    EXPECT_EQ(m_clock->Waits()[0].ms, 300u);
    // A zero timeout tries once and fails while the other thread still holds the section.
    EXPECT_FALSE(cs.TryEnterFor(0));
    done.set_value();
    owner.join();
    EXPECT_TRUE(cs.TryEnterFor(0));
    cs.Leave();
}

// Real clock: waits end when another thread sets the event.
TEST(SyncReal, InfiniteWaitEndsWhenAnotherThreadSets) {
    Event a(true), b(false);
    // Zero until the main thread stores its id just before waiting; the setter thread may start
    // earlier and look at it while it is still 0.
    std::atomic<pid_t> waiter{0};
    std::atomic<bool> waiterBlocked{false};
    std::thread setter([&] {
        waiterBlocked = plat_test::WaitUntilBlocked(waiter);  // set only once the wait really waits
        b.Set();
    });
    int index = -1;
    waiter = gettid();
    // The first event is never set, so the wait can end only through b, at index 1.
    EXPECT_EQ(WaitForAny({&a, &b}, INFINITE, &index), WaitResult::Signalled);
    EXPECT_EQ(index, 1);
    setter.join();
    EXPECT_TRUE(waiterBlocked.load());
}

TEST(SyncReal, OneSetOfAnAutoEventReleasesExactlyOneWaiter) {
    Event e(false);
    std::atomic<int> released{0};
    std::atomic<pid_t> tids[3] = {0, 0, 0};
    std::atomic<bool> done[3] = {false, false, false};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&, i] {
            tids[i] = gettid();
            EXPECT_EQ(e.Wait(INFINITE), WaitResult::Signalled);
            // Set before the counter goes up, so once released reaches the expected value, the
            // flags of the threads counted are visible to the check below.
            done[i] = true;
            ++released;
        });
    // All three must be asleep before the first Set; otherwise a late thread could take the event
    // without ever having been a blocked waiter.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(plat_test::WaitUntilBlocked(tids[i])) << i;
    for (int expected = 1; expected <= 3; ++expected) {
        e.Set();
        auto until = std::chrono::steady_clock::now() + 5s;
        while (released.load() < expected && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(released.load(), expected);
        // No second waiter slipped through: every other one is still blocked in its wait.
        for (int i = 0; i < 3; ++i) {
            // After the first Set one thread is done and two must still be blocked, after the
            // second only one, and after the third none.
            if (!done[i]) {
                EXPECT_TRUE(plat_test::WaitUntilBlocked(tids[i])) << i;
            }
        }
        EXPECT_EQ(released.load(), expected);
    }
    for (auto& t : waiters) t.join();
    EXPECT_FALSE(e.IsSet());
}

TEST(SyncReal, FiniteWaitLastsAboutItsTimeout) {
    Event e(true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(e.Wait(20), WaitResult::Timeout);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound sits 1 ms under the requested 20 ms, and the upper one is wide enough for a
    // loaded machine.
    EXPECT_GE(elapsed, 19ms);
    EXPECT_LT(elapsed, 2s);
}

TEST(SyncReal, ManySettersAndWaitersStayConsistent) {
    Event ev[4] = {Event(false), Event(false), Event(false), Event(false)};
    std::atomic<int> taken{0};
    constexpr int kSets = 400;
    std::thread setters[2];
    for (auto& s : setters)
        s = std::thread([&] {
            // Each of the two threads makes 200 calls spread over the four events, 50 per event,
            // which gives 400 sets in total.
            for (int i = 0; i < kSets / 2; ++i) ev[i % 4].Set();
        });
    std::thread waiters[2];
    std::atomic<bool> stop{false};
    for (auto& w : waiters)
        w = std::thread([&] {
            while (!stop) {
                int idx;
                // The 5 ms timeout brings an idle waiter back to the loop condition, so it notices
                // stop even when no event is set any more.
                if (WaitForAny({&ev[0], &ev[1], &ev[2], &ev[3]}, 5, &idx) == WaitResult::Signalled) ++taken;
            }
        });
    for (auto& s : setters) s.join();
    // The waiters drain what is left before they are stopped.
    const auto until = std::chrono::steady_clock::now() + 5s;
    auto anySet = [&] { return ev[0].IsSet() || ev[1].IsSet() || ev[2].IsSet() || ev[3].IsSet(); };
    while (anySet() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    stop = true;
    for (auto& w : waiters) w.join();
    // Sets may coalesce on an already set event, so only bounds can be checked.
    EXPECT_GE(taken.load(), 1);
    // An automatic event is taken by one wait per set, so more successes than sets would mean that
    // one signal was handed out twice.
    EXPECT_LE(taken.load(), kSets);
    for (auto& e : ev) EXPECT_FALSE(e.IsSet());
}

TEST(Thread, RunsJoinsAndSurvivesAnException) {
    Thread t;
    EXPECT_FALSE(t.Running());
    std::promise<void> go;
    auto goFuture = go.get_future();
    // The body blocks on the future, which keeps the thread alive until Running has been checked.
    t.Start([&] { goFuture.wait(); });
    EXPECT_TRUE(t.Running());
    go.set_value();
    t.Join();
    EXPECT_FALSE(t.Running());
    EXPECT_FALSE(t.Joinable());

    testing::internal::CaptureStderr();
    // The same Thread object is started again after Join. The exception has to be caught inside
    // the thread and its text written to stderr, since one leaving a thread function would end the
    // process.
    t.Start([] { throw std::runtime_error("boom"); });
    t.Join();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
    EXPECT_FALSE(t.Running());
}

TEST(Thread, BelowNormalRaisesTheNiceValueOfThatThreadOnly) {
    int outside = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // Nice values run from -20 to 19, so -100 can only mean that the thread body never stored one.
    std::atomic<int> inside{-100};
    Thread t;
    t.Start([&] { inside = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }, ThreadPriority::BelowNormal);
    t.Join();
    // 19 is the highest nice value; a process already there cannot be lowered further.
    if (outside < 19) {
        EXPECT_GT(inside.load(), outside);
    }
    // On Linux the nice value belongs to a single thread, which is why the thread id is passed.
    // The calling thread must keep its own.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), outside);
}

}  // namespace
}  // namespace plat
