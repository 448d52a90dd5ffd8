/*
 * Receive looks each byte up in the shared protocol table and acts on the kind of command found:
 * it changes the relay word, the shorted channels or the opto-test flag, or it builds a reply. The
 * relay word is computed by the protocol's own function, and monitor queries read that same word
 * with the stuck relays masked out. Text replies pass through Fit, so none is longer than the
 * table allows for its command.
 */
#include "emulators/rbx200/CSwitchBoxModel.h"

#include <algorithm>
#include <cstdio>

#include "switchbox/SwitchProtocol.h"

namespace rbx200 {

using switchbox::BoxCommandKind;

namespace {

// The format must take exactly one double. The result is cut at 31 characters, so an extreme value
// cannot overrun the buffer; "%.1f" with 24.5 gives "24.5".
std::string Format(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Keeps a reply within what the protocol lets a reader take.
std::string Fit(std::string text, int replyChars) {
    // replyChars must not be negative: the cast would make it a huge size and nothing would be
    // cut.
    if (text.size() > static_cast<std::size_t>(replyChars)) text.resize(static_cast<std::size_t>(replyChars));
    return text;
}

// The relay letters come from the protocol functions, so the listing follows the table by itself.
// The names do not: kKinds is indexed by relay kind and needs one entry for each of the
// kRelayKindCount kinds, in the protocol's order.
std::string BuildCommandSetListing() {
    // ASCII only: the box's firmware knows no other characters.
    static const char* const kKinds[] = {"polarity reverse", "van der Pauw 90 deg pattern",
                                         "van der Pauw 180 deg pattern", "Hall"};
    std::string text = "RBX200 command set\r\n";
    for (int kind = 0; kind < switchbox::kRelayKindCount; ++kind) {
        for (int channel = 1; channel <= switchbox::kChannelCount; ++channel) {
            char line[128];
            // The longest line stays under 100 characters. A kind name long enough to pass 127
            // would cost the line its CR LF.
            std::snprintf(line, sizeof line,
                          "%c / %c   channel %d %s off / on;  %c / %c   query set / monitor state\r\n",
                          switchbox::RelayOffLetter(kind, channel), switchbox::RelayOnLetter(kind, channel), channel,
                          kKinds[kind], switchbox::RelaySetStateQuery(kind, channel),
                          switchbox::RelayMonitorStateQuery(kind, channel));
            text += line;
        }
    }
    text +=
        "Z       all relays off (default state)\r\n"
        "1 2 3   short channel 1, 2, 3\r\n"
        "+       short all three channels\r\n"
        "-       make all three channels active\r\n"
        "4       opto-test\r\n"
        "5       status report\r\n"
        "6       uptime\r\n"
        "7       box temperature (C)\r\n"
        "8       supply voltage (V)\r\n"
        "%       firmware revision\r\n"
        "?       LED light codes\r\n"
        "!       this listing\r\n"
        "Relay queries answer 1 (on) or 0 (off).\r\n";
    return text;
}

}  // namespace

CSwitchBoxModel::CSwitchBoxModel(stBOX_SETTINGS settings) : m_settings(std::move(settings)) {
    // Bits outside the relay word are dropped, so a stray bit in the settings cannot linger in the
    // mask.
    m_settings.stuckRelays &= switchbox::kRelayWordMask;
}

// The range test must come first: channel 0 would shift by a negative count, which is undefined.
// Channel 3 tests bit 2, the value 4.
bool CSwitchBoxModel::Shorted(int channel) const {
    return switchbox::IsValidChannel(channel) && (m_shorted & (1u << (channel - 1))) != 0;
}

// Whole seconds are split into days and a 24-hour clock: 90061000 ms is 90061 s, which gives "1d
// 01:01:01". Days stop at 99999, which limits the text to 15 characters, while the clock part goes
// on turning.
std::string CSwitchBoxModel::UptimeText(std::uint64_t uptime_ms) {
    const std::uint64_t s = uptime_ms / 1000;
    const std::uint64_t days = std::min<std::uint64_t>(s / 86400, 99999);
    char text[40];
    std::snprintf(text, sizeof text, "%llud %02u:%02u:%02u", static_cast<unsigned long long>(days),
                  static_cast<unsigned>(s / 3600 % 24), static_cast<unsigned>(s / 60 % 60),
                  static_cast<unsigned>(s % 60));
    return text;
}

// Shorted channels show as their digit and the others as a dash, so channels 1 and 3 give "1-3".
// The set word and the read-back stand side by side: with relays 0x005 and stuck relays 0x004 the
// read-back is 0x001.
std::string CSwitchBoxModel::StatusReport(std::uint64_t uptime_ms) const {
    std::string shorts;
    for (int channel = 1; channel <= switchbox::kChannelCount; ++channel) {
        shorts += Shorted(channel) ? static_cast<char>('0' + channel) : '-';
    }
    char text[200];
    std::snprintf(text, sizeof text, "RBX200 OK relays=0x%03X readback=0x%03X shorted=%s opto-test=%s up %s",
                  static_cast<unsigned>(m_relays), static_cast<unsigned>(MonitorRelays()), shorts.c_str(),
                  m_optoTest ? "done" : "no", UptimeText(uptime_ms).c_str());
    return text;
}

const std::string& CSwitchBoxModel::LightCodeListing() {
    static const std::string text =
        "RBX200 LED light codes\r\n"
        "green steady          power on, all channels active\r\n"
        "green flash           command received\r\n"
        "yellow steady         at least one channel shorted\r\n"
        "yellow blinking       opto-test running\r\n"
        "red steady            supply voltage out of range\r\n"
        "red blinking          box temperature too high\r\n"
        "red/green alternating firmware update mode\r\n";
    return text;
}

// Built on the first call and kept, so the returned reference stays good and later calls cost
// nothing.
const std::string& CSwitchBoxModel::CommandSetListing() {
    static const std::string text = BuildCommandSetListing();
    return text;
}

// Commands that only change state return an empty string, which the caller can append like any
// other reply. The uptime matters only to the status and uptime commands.
std::string CSwitchBoxModel::Receive(unsigned char byte, std::uint64_t uptime_ms) {
    if (m_muted) return {};
    const auto command = switchbox::FindBoxCommand(byte);
    if (!command) return {};
    switch (command->kind) {
        case BoxCommandKind::SetRelay:
        case BoxCommandKind::AllRelaysOff:
            // The disobeying test sits here and not at the top, so queries, shorts and the
            // opto-test still work while the relays stay put.
            if (!m_disobeying) m_relays = switchbox::ApplySwitchCommand(m_relays, byte);
            return {};
        case BoxCommandKind::QuerySetState:
            return switchbox::RelayIsOn(m_relays, command->relayKind, command->channel) ? "1" : "0";
        case BoxCommandKind::QueryMonitorState:
            // A stuck relay that has been set on answers 1 to the set-state query but 0 here.
            return switchbox::RelayIsOn(MonitorRelays(), command->relayKind, command->channel) ? "1" : "0";
        // Shorts add up: channel 1 and then channel 2 gives 0x3, and repeating a channel changes
        // nothing.
        case BoxCommandKind::ShortChannel: m_shorted |= 1u << (command->channel - 1); return {};
        case BoxCommandKind::ShortAll: m_shorted = 0x7; return {};
        case BoxCommandKind::ActivateAll: m_shorted = 0; return {};
        // The test counts as done at once, and no command clears the flag again.
        case BoxCommandKind::OptoTest: m_optoTest = true; return {};
        case BoxCommandKind::StatusReport: return Fit(StatusReport(uptime_ms), command->replyChars);
        case BoxCommandKind::Uptime: return Fit(UptimeText(uptime_ms), command->replyChars);
        case BoxCommandKind::Temperature: return Fit(Format("%.1f", m_settings.temperature_C), command->replyChars);
        case BoxCommandKind::SupplyVoltage: return Fit(Format("%.2f", m_settings.supply_V), command->replyChars);
        case BoxCommandKind::FirmwareRevision: return Fit(m_settings.firmware, command->replyChars);
        case BoxCommandKind::LightCodeListing: return Fit(LightCodeListing(), command->replyChars);
        case BoxCommandKind::CommandSetListing: return Fit(CommandSetListing(), command->replyChars);
    }
    return {};
}

}  // namespace rbx200
