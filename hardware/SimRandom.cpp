/*
 * Steps one shared generator state; the public methods take the lock, and NextLocked expects it
 * held.
 */
#include "hardware/SimRandom.h"

int CSimRandom::NextLocked() {
    m_next = m_next * 1103515245u + 12345u;
    return static_cast<int>((m_next / 65536u) % 32768u);
}

int CSimRandom::Next() {
    std::lock_guard<std::mutex> lock(m_lock);
    return NextLocked();
}

std::pair<int, int> CSimRandom::NextPair() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Calling Next here would lock the non-recursive mutex twice.
    const int first = NextLocked();
    const int second = NextLocked();
    return {first, second};
}

void CSimRandom::Seed(unsigned seed) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_next = seed;
}
