#pragma once
// The relay state word as the rest of the option reads it. The box acknowledges nothing, so the
// shadow of what was sent is all there is; the installation holds one, because whichever link or
// thread switches, every reader (the display, the raw files, the simulator) must see the same relays.
#include <atomic>
#include <cstdint>

namespace switchbox {

// What a reader of the relays is given: the 12-bit relay state word (layout in SwitchRelays.h).
// Called from measurement threads and the simulator's tick, so an implementation must be safe there.
class IRelayState {
public:
    virtual ~IRelayState() = default;
    virtual std::uint32_t RelayWord() const = 0;
};

// The shadow the switch box link fills as it sends; lock-free.
class CRelayShadow final : public IRelayState {
public:
    std::uint32_t RelayWord() const override { return m_word.load(); }
    // The word after one command byte (see ApplySwitchCommand); concurrent senders never lose a change.
    void Apply(int byte);

private:
    std::atomic<std::uint32_t> m_word{0};
};

}  // namespace switchbox
