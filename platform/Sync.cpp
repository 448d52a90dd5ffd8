#include "platform/Sync.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/Clock.h"

namespace plat {

namespace {

// One blocked WaitForAny call. Events it waits on hold it in their waiter lists; Set wakes it and
// the waiting thread re-examines every event (an auto-reset event may have been taken meanwhile).
struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
};

}  // namespace

struct Event::Impl {
    std::mutex m;
    bool manual = true;
    bool set = false;
    std::vector<std::shared_ptr<Waiter>> waiters;

    // Under m: takes the signal if there is one.
    bool TryTakeLocked() {
        if (!set) return false;
        if (!manual) set = false;
        return true;
    }
};

Event::Event(bool manualReset, bool initiallySet) : m_impl(std::make_shared<Impl>()) {
    m_impl->manual = manualReset;
    m_impl->set = initiallySet;
}

Event::~Event() = default;

void Event::Set() {
    std::lock_guard<std::mutex> lk(m_impl->m);
    m_impl->set = true;
    for (auto& w : m_impl->waiters) {
        std::lock_guard<std::mutex> wl(w->m);
        w->woken = true;
        w->cv.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> lk(m_impl->m);
    m_impl->set = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lk(m_impl->m);
    return m_impl->set;
}

WaitResult Event::Wait(uint32_t timeout_ms) { return WaitForAny({this}, timeout_ms, nullptr); }

WaitResult WaitForAny(std::initializer_list<Event*> events, uint32_t timeout_ms, int* index) {
    if (index) *index = -1;
    if (events.size() == 0) return WaitResult::Failed;
    std::vector<std::shared_ptr<Event::Impl>> impls;
    impls.reserve(events.size());
    for (Event* e : events) {
        if (!e || !e->m_impl) return WaitResult::Failed;
        impls.push_back(e->m_impl);
    }

    auto tryTake = [&]() -> int {
        for (size_t i = 0; i < impls.size(); ++i) {
            std::lock_guard<std::mutex> lk(impls[i]->m);
            if (impls[i]->TryTakeLocked()) return static_cast<int>(i);
        }
        return -1;
    };
    auto signalled = [&](int i) {
        if (index) *index = i;
        return WaitResult::Signalled;
    };

    if (int i = tryTake(); i >= 0) return signalled(i);
    // A zero time-out is a poll, not a wait: nothing is recorded with the clock.
    if (timeout_ms == 0) return WaitResult::Timeout;

    Clock& clock = GetClock();
    const auto real = clock.RealTimeout(timeout_ms);
    const bool unlimited =
        real == std::chrono::nanoseconds::max() || real > std::chrono::hours(24 * 365);  // would overflow a time point
    const auto deadline = unlimited ? std::chrono::steady_clock::time_point::max()
                                    : std::chrono::steady_clock::now() +
                                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(real);

    auto waiter = std::make_shared<Waiter>();
    for (;;) {
        // Register with every event, taking a signal found on the way.
        int taken = -1;
        size_t registered = 0;
        for (; registered < impls.size(); ++registered) {
            std::lock_guard<std::mutex> lk(impls[registered]->m);
            if (impls[registered]->TryTakeLocked()) {
                taken = static_cast<int>(registered);
                break;
            }
            impls[registered]->waiters.push_back(waiter);
        }
        bool timedOut = false;
        if (taken < 0) {
            std::unique_lock<std::mutex> wl(waiter->m);
            if (unlimited)
                waiter->cv.wait(wl, [&] { return waiter->woken; });
            else
                timedOut = !waiter->cv.wait_until(wl, deadline, [&] { return waiter->woken; });
            waiter->woken = false;
        }
        for (size_t i = 0; i < registered; ++i) {
            std::lock_guard<std::mutex> lk(impls[i]->m);
            auto& ws = impls[i]->waiters;
            ws.erase(std::remove(ws.begin(), ws.end(), waiter), ws.end());
        }
        if (taken >= 0) return signalled(taken);
        if (int i = tryTake(); i >= 0) return signalled(i);
        if (timedOut) {
            clock.TimedOut(timeout_ms);
            return WaitResult::Timeout;
        }
    }
}

bool CriticalSection::TryEnterFor(uint32_t timeout_ms) {
    if (m_.try_lock()) return true;
    if (timeout_ms == 0) return false;
    Clock& clock = GetClock();
    const auto real = clock.RealTimeout(timeout_ms);
    if (real == std::chrono::nanoseconds::max()) {
        m_.lock();
        return true;
    }
    if (m_.try_lock_for(real)) return true;
    clock.TimedOut(timeout_ms);
    return false;
}

Thread::~Thread() {
    if (!m_t.joinable()) return;
    if (m_t.get_id() == std::this_thread::get_id())
        m_t.detach();
    else
        m_t.join();
}

void Thread::Start(std::function<void()> fn, ThreadPriority priority) {
    Join();
    auto running = std::make_shared<std::atomic<bool>>(true);
    m_running = running;
    m_t = std::thread([fn = std::move(fn), running, priority] {
        if (priority == ThreadPriority::BelowNormal) {
            // Best effort: a nice step of 2 on this thread only. Failure leaves normal priority.
            const id_t tid = static_cast<id_t>(gettid());
            errno = 0;
            int current = getpriority(PRIO_PROCESS, tid);
            if (errno == 0) (void)setpriority(PRIO_PROCESS, tid, std::min(current + 2, 19));
        }
        try {
            fn();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "worker thread ended by an exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "worker thread ended by an exception\n");
        }
        running->store(false, std::memory_order_release);
    });
}

void Thread::Join() {
    if (m_t.joinable() && m_t.get_id() != std::this_thread::get_id()) m_t.join();
}

bool Thread::Running() const { return m_running && m_running->load(std::memory_order_acquire); }

}  // namespace plat
