#include "hardware/SimRandom.h"

#include <cstdint>
#include <mutex>

namespace sim {
namespace {

std::mutex g_lock;
uint32_t g_next = 1;

int NextLocked() {
    g_next = g_next * 1103515245u + 12345u;
    return static_cast<int>((g_next / 65536u) % 32768u);
}

}  // namespace

int Rand() {
    std::lock_guard<std::mutex> lock(g_lock);
    return NextLocked();
}

std::pair<int, int> RandPair() {
    std::lock_guard<std::mutex> lock(g_lock);
    int first = NextLocked();
    int second = NextLocked();
    return {first, second};
}

void Srand(unsigned seed) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_next = seed;
}

}  // namespace sim
