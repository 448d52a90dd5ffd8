#include "core/TimeStamp.h"

#include "platform/Clock.h"

uint32_t COptionClock::Base(std::time_t t) {
    std::tm local = plat::LocalTime(t);
    std::tm start{};
    start.tm_year = local.tm_year;
    start.tm_mon = 0;
    start.tm_mday = 0;  // day 0 of January: the midnight that starts December 31 of the year before
    start.tm_isdst = -1;
    std::time_t m = std::mktime(&start);
    return static_cast<uint32_t>(t - m);
}

double COptionClock::Now() {
    if (!m_started.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started.load(std::memory_order_relaxed)) {
            m_base = Base(plat::Now());
            m_tick0 = plat::GetTickCount();
            m_started.store(true, std::memory_order_release);
        }
    }
    uint32_t elapsed = plat::GetTickCount() - m_tick0;
    return m_base + elapsed / 1000.0;
}

COptionClock& OptionClock() {
    // Never destroyed: measurement threads may still stamp rows while the process exits.
    static auto* clock = new COptionClock();
    return *clock;
}
