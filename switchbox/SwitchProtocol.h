// The RBX200's serial command set: one ASCII byte per command, no framing. A reader takes what has
// arrived after a fixed wait, so each command carries the wait and the most it may read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "switchbox/SwitchRelays.h"

namespace switchbox {

// Line settings of the box.
inline constexpr int kBaudRate = 9600;
inline constexpr int kDataBits = 8;
inline constexpr char kParity = 'N';
inline constexpr int kStopBits = 1;

// The line settings as the serial library's open text spells them: "baud=9600 data=8 parity=N stop=1".
std::string LineSettingsText();

enum class BoxCommandKind {
    SetRelay,  // "A" to "X"
    AllRelaysOff,  // "Z"
    QuerySetState,  // lower case of an off letter
    QueryMonitorState,  // lower case of an on letter
    ShortChannel,  // "1", "2", "3"
    ShortAll,  // "+"
    ActivateAll,  // "-"
    OptoTest,  // "4"
    StatusReport,  // "5"
    Uptime,  // "6"
    Temperature,  // "7" (°C)
    SupplyVoltage,  // "8" (V)
    FirmwareRevision,  // "%"
    LightCodeListing,  // "?"
    CommandSetListing,  // "!"
};

struct stBOX_COMMAND {
    char byte;
    BoxCommandKind kind;
    int channel;  // 1 to 3 for relay letters, relay queries and shorts; 0 otherwise
    int relayKind;  // 0 to 3 for relay letters and relay queries; -1 otherwise
    int replyChars;  // most characters a reader takes; 0 = nothing is read
    int replyWait_ms;  // wait between sending and reading; 0 when nothing is read
    bool drainFirst;  // wait replyWait_ms and read (and drop) one character before sending
    int settle_ms;  // further wait after the reply, before the next command
};

inline constexpr int kQueryWait_ms = 300;
inline constexpr int kListingWait_ms = 900;

// The whole command set, in the order "A".."Z", "a".."x", "1".."4", "+", "-", "5".."8", "%", "?", "!".
std::span<const stBOX_COMMAND> BoxCommands();

// The command a byte stands for; nothing for a byte the box does not know.
std::optional<stBOX_COMMAND> FindBoxCommand(int byte);

// Query letters of a relay.
inline constexpr char RelaySetStateQuery(int kind, int channel) {
    return static_cast<char>(RelayOffLetter(kind, channel) - 'A' + 'a');
}
inline constexpr char RelayMonitorStateQuery(int kind, int channel) {
    return static_cast<char>(RelayOnLetter(kind, channel) - 'A' + 'a');
}

// A relay query answer means "on" only when it is exactly "1"; anything else, nothing included, is off.
inline constexpr bool RelayAnswerIsOn(std::string_view answer) { return answer == "1"; }

// The relay shadow after one command byte: "Z" clears the whole word, "A" to "X" clear or set their
// relay's bit, every other value leaves the word as it was.
std::uint32_t ApplySwitchCommand(std::uint32_t word, int byte);

}  // namespace switchbox
