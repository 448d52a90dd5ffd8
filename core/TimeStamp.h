#pragma once
// The option clock: seconds since the local midnight that starts December 31 of the previous year,
// advanced by the millisecond tick counter from the first call on.
#include <cstdint>
#include <ctime>

double TimeStamp();

// The base the first call computes for wall time t: t minus mktime(year of t, January, day 0).
uint32_t TimeStampBase(std::time_t t);

// Forgets the base so that the next call starts afresh (tests only).
void ResetTimeStampForTests();
