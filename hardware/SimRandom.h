#pragma once
// The simulator's noise source: the portable generator of the C library's reference rand()
// (next = next * 1103515245 + 12345, result (next / 65536) % 32768, seed 1 at start), under a lock
// because measurement and dialog threads read at once. It is kept here instead of calling rand()
// because the noise band is defined for values 0 to 32767, and this platform's rand() spans 0 to
// 2147483647.
#include <cstdint>
#include <mutex>
#include <utility>

class CSimRandom {
public:
    static constexpr int kRandMax = 32767;

    // The next value, 0 to 32767.
    int Next();
    // Two successive values, drawn without another caller in between.
    std::pair<int, int> NextPair();
    void Seed(unsigned seed);

private:
    int NextLocked();

    std::mutex m_lock;
    uint32_t m_next = 1;
};
