/*
 * Looks up relay names and turns a command letter back into its relay, rejecting out-of-range
 * input.
 */
#include "switchbox/SwitchRelays.h"

namespace switchbox {

const char* RelayName(int kind) {
    static constexpr const char* kNames[kRelayKindCount] = {
        "Polarity Reverse",
        "Van der Pauw Pattern, 90\u00B0",
        "Van der Pauw Pattern, 180\u00B0",
        "Hall",
    };
    return IsValidRelayKind(kind) ? kNames[kind] : nullptr;
}

std::optional<stRELAY_LETTER> DecodeRelayLetter(int byte) {
    if (byte < 'A' || byte > 'X') return std::nullopt;
    // Inverts RelayPairNumber: "H" is 7, so pair 3, kind 1, channel 1, state bit 1, on.
    const int p = (byte - 'A') / 2;
    const int kind = p / 3;
    const int channel = p % 3 + 1;
    return stRELAY_LETTER{kind, channel, ((byte - 'A') & 1) != 0, RelayStateBit(kind, channel)};
}

}  // namespace switchbox
