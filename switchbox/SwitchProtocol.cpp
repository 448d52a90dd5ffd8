/*
 * Holds the box's command set as a table built once, and the rule for how a sent byte changes the
 * relay state word. Upper-case letters set relays and their lower-case counterparts query them, so
 * both groups are generated from the same letter decoding. The state rule works on a passed-in
 * word and keeps no state itself, which lets a caller repeat it in a compare-and-exchange loop.
 */
#include "switchbox/SwitchProtocol.h"

#include <vector>

namespace switchbox {

namespace {

std::vector<stBOX_COMMAND> BuildCommands() {
    std::vector<stBOX_COMMAND> commands;
    // Set commands answer nothing; only the wait after them tells the sender the relay has moved.
    for (char letter = 'A'; letter <= 'X'; ++letter) {
        // Dereferenced unchecked, so DecodeRelayLetter must know every letter from A to X; the
        // query loop below relies on the same.
        const stRELAY_LETTER relay = *DecodeRelayLetter(letter);
        commands.push_back({letter, BoxCommandKind::SetRelay, relay.channel, relay.kind, 0, 0, false, 0});
    }
    commands.push_back({kAllRelaysOff, BoxCommandKind::AllRelaysOff, 0, -1, 0, 0, false, 0});
    for (char letter = 'A'; letter <= 'X'; ++letter) {
        const stRELAY_LETTER relay = *DecodeRelayLetter(letter);
        // Keeps the letter's position in the alphabet, so 'C' becomes 'c'.
        const char query = static_cast<char>(letter - 'A' + 'a');
        // The two queries of a relay share its letter pair: the lower-case on letter asks for the
        // monitor state, the lower-case off letter for the set state.
        if (relay.on) {
            // The read-back first drops whatever a previous command left in the receive buffer.
            commands.push_back(
                {query, BoxCommandKind::QueryMonitorState, relay.channel, relay.kind, 1, kQueryWait_ms, true, 0});
        } else {
            commands.push_back(
                {query, BoxCommandKind::QuerySetState, relay.channel, relay.kind, 1, kQueryWait_ms, false, 0});
        }
    }
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        // Channels 1 to 3 become the digits '1' to '3'. A fourth channel would collide with '4',
        // which is the opto test.
        commands.push_back(
            {static_cast<char>('0' + channel), BoxCommandKind::ShortChannel, channel, -1, 0, 0, false, 0});
    }
    commands.push_back({'4', BoxCommandKind::OptoTest, 0, -1, 0, 0, false, 0});
    commands.push_back({'+', BoxCommandKind::ShortAll, 0, -1, 0, 0, false, 0});
    commands.push_back({'-', BoxCommandKind::ActivateAll, 0, -1, 0, 0, false, 0});
    commands.push_back({'5', BoxCommandKind::StatusReport, 0, -1, 150, kQueryWait_ms, false, 0});
    commands.push_back({'6', BoxCommandKind::Uptime, 0, -1, 20, kQueryWait_ms, false, kQueryWait_ms});
    commands.push_back({'7', BoxCommandKind::Temperature, 0, -1, 15, kQueryWait_ms, false, kQueryWait_ms});
    commands.push_back({'8', BoxCommandKind::SupplyVoltage, 0, -1, 20, kQueryWait_ms, false, kQueryWait_ms});
    commands.push_back({'%', BoxCommandKind::FirmwareRevision, 0, -1, 15, kQueryWait_ms, false, kQueryWait_ms});
    commands.push_back({'?', BoxCommandKind::LightCodeListing, 0, -1, 2000, kListingWait_ms, false, 0});
    commands.push_back({'!', BoxCommandKind::CommandSetListing, 0, -1, 6000, kListingWait_ms, false, 0});
    return commands;
}

const std::vector<stBOX_COMMAND>& Commands() {
    // Initialised once, even with concurrent first callers, and not changed afterwards, so the
    // span from BoxCommands stays valid.
    static const std::vector<stBOX_COMMAND> commands = BuildCommands();
    return commands;
}

}  // namespace

std::span<const stBOX_COMMAND> BoxCommands() { return Commands(); }

std::optional<stBOX_COMMAND> FindBoxCommand(int byte) {
    for (const stBOX_COMMAND& command : Commands()) {
        // The cast makes the table byte non-negative, so a negative argument or one above 255
        // matches nothing.
        if (static_cast<unsigned char>(command.byte) == byte) return command;
    }
    return std::nullopt;
}

std::string LineSettingsText() {
    return "baud=" + std::to_string(kBaudRate) + " data=" + std::to_string(kDataBits) +
           " parity=" + std::string(1, kParity) + " stop=" + std::to_string(kStopBits);
}

std::uint32_t ApplySwitchCommand(std::uint32_t word, int byte) {
    // Must come before the letter decoding, because this byte clears all channels at once and not
    // a single bit.
    if (byte == kAllRelaysOff) return 0;
    const std::optional<stRELAY_LETTER> relay = DecodeRelayLetter(byte);
    // A byte that decodes to no relay leaves the word as it was.
    if (!relay) return word;
    const std::uint32_t bit = 1u << relay->stateBit;
    // Setting or clearing is idempotent: sending the same letter twice gives the same word as
    // sending it once, and the other relays' bits are kept.
    return relay->on ? (word | bit) : (word & ~bit);
}

}  // namespace switchbox
