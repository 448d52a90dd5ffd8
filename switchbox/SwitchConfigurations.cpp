/*
 * Derives everything about a numbered configuration from one nibble, the number less one, whose
 * bits are the channel's relays. The letters to send, the state word and the switch code all come
 * from it, so what is sent and what is recorded agree. Invalid input gives -1 or an empty string,
 * which the later steps pass on. A separate table lists the configurations each run mode walks.
 */
#include "switchbox/SwitchConfigurations.h"

#include <array>
#include <cstdio>

namespace switchbox {

int ConfigurationNibble(int configuration, bool hall) {
    if (!IsValidConfiguration(configuration)) return -1;
    // Configuration 8 in a Hall run gives 7 | 8 = 0xF, all four relays on.
    return (configuration - 1) | (hall ? 1 << kHall : 0);
}

std::string ConfigurationTableLetters(int channel, int configuration) {
    if (!IsValidChannel(channel) || !IsValidConfiguration(configuration)) return {};
    // Configuration 6 gives nibble 5, binary 101: the 180° letter goes out first, then the
    // polarity-on letter. Configuration 1 gives 0, so only the polarity-off letter is sent.
    const int nibble = configuration - 1;
    std::string letters;
    if (nibble & (1 << kPattern90)) letters += RelayOnLetter(kPattern90, channel);
    if (nibble & (1 << kPattern180)) letters += RelayOnLetter(kPattern180, channel);
    // The polarity letter always goes out, last, so the pair ends in a known state.
    letters += (nibble & (1 << kPolarityReverse)) ? RelayOnLetter(kPolarityReverse, channel)
                                                  : RelayOffLetter(kPolarityReverse, channel);
    return letters;
}

std::string ConfigurationLetters(int channel, int configuration, bool hall) {
    const std::string table = ConfigurationTableLetters(channel, configuration);
    // A valid configuration has at least its polarity letter, so an empty table can only mean
    // invalid input. Without this test a lone "Z" would be returned and switch everything off.
    if (table.empty()) return {};
    std::string letters(1, kAllRelaysOff);
    if (hall) letters += RelayOnLetter(kHall, channel);
    return letters + table;
}

int ConfigurationStateWord(int channel, int configuration, bool hall) {
    if (!IsValidChannel(channel) || !IsValidConfiguration(configuration)) return -1;
    return ConfigurationNibble(configuration, hall) << (4 * (channel - 1));
}

int SwitchCode(int channel, int configuration, bool hall) {
    const int word = ConfigurationStateWord(channel, configuration, hall);
    if (word < 0) return -1;
    // The channel's marker bit lies above the 12-bit state word, so the addition cannot carry.
    // Channel 2, configuration 8 with Hall gives 0x2000 + 0xF0 = 0x20F0.
    return (1 << (12 + channel - 1)) + word;
}

std::string SwitchCodeText(int channel, int configuration, bool hall) {
    const int code = SwitchCode(channel, configuration, hall);
    if (code < 0) return {};
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%04X", static_cast<unsigned>(code));
    return text.data();
}

namespace {

struct stRUN_ROW {
    bool hall;
    int mode;
    std::span<const int> configurations;
    int driveMode;
};

// These arrays have static storage, so the spans handed out by RunConfigurations stay valid after
// it returns.
constexpr int kVdp0[] = {1, 3};
constexpr int kVdp1[] = {1, 3, 5, 7};
constexpr int kVdp2[] = {1, 3};
constexpr int kVdp3[] = {1, 2, 3, 4};
constexpr int kHall0[] = {1};
constexpr int kHall1[] = {1, 8};
// As nibbles 0, 7, 4 and 3: within each successive pair all three non-Hall relays change over.
constexpr int kHall2[] = {1, 8, 5, 4};

constexpr stRUN_ROW kRunRows[] = {
    {false, 0, kVdp0, kDriveAC}, {false, 1, kVdp1, kDriveAC}, {false, 2, kVdp2, kDriveDC}, {false, 3, kVdp3, kDriveDC},
    {true, 0, kHall0, kDriveAC}, {true, 1, kHall1, kDriveAC}, {true, 2, kHall2, kDriveAC},
};

}  // namespace

std::optional<stRUN_CONFIGURATIONS> RunConfigurations(bool hall, int mode) {
    for (const stRUN_ROW& row : kRunRows) {
        if (row.hall == hall && row.mode == mode) return stRUN_CONFIGURATIONS{row.configurations, row.driveMode};
    }
    return std::nullopt;
}

const char* HallModeName(int mode) {
    switch (mode) {
        case 0: return "van der Pauw (2V)";
        case 1: return "Polarity Swap (4V)";
        case 2: return "Reversed Leads (8V)";
        default: return "Unknown Configuration";
    }
}

}  // namespace switchbox
