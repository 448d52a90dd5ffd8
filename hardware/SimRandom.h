#pragma once
// The simulator's noise source: the portable generator of the C library's reference rand()
// (next = next * 1103515245 + 12345, result (next / 65536) % 32768, seed 1 at start), one state per
// process under a lock, as rand() is. It is kept here instead of calling rand() because the noise
// band is defined for values 0 to 32767, and this platform's rand() spans 0 to 2147483647.
#include <utility>

namespace sim {

constexpr int kRandMax = 32767;

// The next value, 0 to 32767.
int Rand();
// Two successive values, drawn without another caller in between.
std::pair<int, int> RandPair();
void Srand(unsigned seed);

}  // namespace sim
