#pragma once
// The option clock: seconds since the local midnight that starts December 31 of the previous year,
// advanced by the millisecond tick counter from the first reading on, so that a change of the wall
// clock during a run never moves a time stamp.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

class COptionClock {
public:
    // Seconds; the first call fixes the base from the wall clock and the tick counter.
    double Now();

    // The base the first call computes for wall time t: t minus mktime(year of t, January, day 0).
    static uint32_t Base(std::time_t t);

private:
    std::mutex m_mutex;
    std::atomic<bool> m_started{false};
    uint32_t m_base = 0;
    uint32_t m_tick0 = 0;
};

// The process's option clock: every "Time" value the option writes comes from it.
COptionClock& OptionClock();
inline double TimeStamp() { return OptionClock().Now(); }
inline uint32_t TimeStampBase(std::time_t t) { return COptionClock::Base(t); }
