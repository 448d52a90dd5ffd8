// Relays of the RBX200 switch box: which letter sets or clears which relay, and where each relay sits
// in the 12-bit relay state word. Plain tables, no I/O; shared by the option and box_monitor.
#pragma once

#include <cstdint>
#include <optional>

namespace switchbox {

inline constexpr int kChannelCount = 3;
inline constexpr int kRelayKindCount = 4;
inline constexpr int kRelayCount = kChannelCount * kRelayKindCount;
inline constexpr std::uint32_t kRelayWordMask = 0xFFF;

// Relay kinds within a channel; the value is also the bit within the channel's nibble.
enum RelayKind : int {
    kPolarityReverse = 0,
    kPattern90 = 1,
    kPattern180 = 2,
    kHall = 3,
};

// The letter that clears all twelve relays.
inline constexpr char kAllRelaysOff = 'Z';

inline constexpr bool IsValidChannel(int channel) { return channel >= 1 && channel <= kChannelCount; }
inline constexpr bool IsValidRelayKind(int kind) { return kind >= 0 && kind < kRelayKindCount; }

// Letters come in off/on pairs, numbered kind-major: p = 3k + (c - 1).
inline constexpr int RelayPairNumber(int kind, int channel) { return 3 * kind + (channel - 1); }
inline constexpr char RelayOffLetter(int kind, int channel) {
    return static_cast<char>('A' + 2 * RelayPairNumber(kind, channel));
}
inline constexpr char RelayOnLetter(int kind, int channel) {
    return static_cast<char>('A' + 2 * RelayPairNumber(kind, channel) + 1);
}
// The state word is channel-major: one nibble per channel.
inline constexpr int RelayStateBit(int kind, int channel) {
    const int p = RelayPairNumber(kind, channel);
    return 4 * (p % 3) + p / 3;
}

// Display name of a relay kind: "Polarity Reverse", "Van der Pauw Pattern, 90°", ... (UTF-8);
// nullptr for a kind outside 0 to 3.
const char* RelayName(int kind);

// What a relay letter "A" to "X" does.
struct stRELAY_LETTER {
    int kind;  // 0 to 3
    int channel;  // 1 to 3
    bool on;  // the "on" letter of the pair
    int stateBit;  // bit in the relay state word
};

// Decodes an upper-case relay letter; anything else (including "Z") yields nothing.
std::optional<stRELAY_LETTER> DecodeRelayLetter(int byte);

// Relay set in a state word.
inline constexpr bool RelayIsOn(std::uint32_t word, int kind, int channel) {
    return ((word >> RelayStateBit(kind, channel)) & 1u) != 0;
}

}  // namespace switchbox
