/*
 * Updates the shadow without a lock: a failed exchange reloads word, so the byte is reapplied to
 * the newest state.
 */
#include "switchbox/RelayState.h"

#include "switchbox/SwitchProtocol.h"

namespace switchbox {

void CRelayShadow::Apply(int byte) {
    std::uint32_t word = m_word.load();
    while (!m_word.compare_exchange_weak(word, ApplySwitchCommand(word, byte))) {}
}

}  // namespace switchbox
