#include "core/TimeStamp.h"

#include <atomic>
#include <mutex>

#include "platform/Clock.h"

namespace {
std::mutex g_mutex;
std::atomic<bool> g_started{false};
uint32_t g_base = 0;
uint32_t g_tick0 = 0;
}  // namespace

uint32_t TimeStampBase(std::time_t t) {
    std::tm local = plat::LocalTime(t);
    std::tm start{};
    start.tm_year = local.tm_year;
    start.tm_mon = 0;
    start.tm_mday = 0;  // day 0 of January: the midnight that starts December 31 of the year before
    start.tm_isdst = -1;
    std::time_t m = std::mktime(&start);
    return static_cast<uint32_t>(t - m);
}

double TimeStamp() {
    if (!g_started.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_started.load(std::memory_order_relaxed)) {
            g_base = TimeStampBase(plat::Now());
            g_tick0 = plat::GetTickCount();
            g_started.store(true, std::memory_order_release);
        }
    }
    uint32_t elapsed = plat::GetTickCount() - g_tick0;
    return g_base + elapsed / 1000.0;
}

void ResetTimeStampForTests() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_started.store(false, std::memory_order_release);
}
