/*
 * Hands out and takes back the flag under a mutex locked just for each look or change, so TryTake
 * does not wait for a holder to finish.
 */
#include "measure/BusyFlag.h"

CBusyToken& CBusyToken::operator=(CBusyToken&& other) noexcept {
    if (this != &other) {
        // Overwriting m_flag without this would leave the old flag held for good.
        Release();
        m_flag = other.m_flag;
        other.m_flag = nullptr;
    }
    return *this;
}

void CBusyToken::Release() {
    if (!m_flag) return;
    m_flag->Give();
    m_flag = nullptr;
}

CBusyToken CBusyFlag::TryTake() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_held) return CBusyToken();
    m_held = true;
    return CBusyToken(this);
}

bool CBusyFlag::IsHeld() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_held;
}

void CBusyFlag::Give() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_held = false;
}
