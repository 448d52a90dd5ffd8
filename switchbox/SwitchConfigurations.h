// The eight numbered contact configurations of a channel, the letters that set them, the relay
// state word and the switch code recorded with them, and which configurations each run mode walks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "switchbox/SwitchRelays.h"

namespace switchbox {

inline constexpr int kConfigurationCount = 8;
inline constexpr bool IsValidConfiguration(int configuration) {
    return configuration >= 1 && configuration <= kConfigurationCount;
}

// Nibble of a channel after configuration n: n - 1, plus 8 (the Hall relay) in a Hall run.
// -1 for a configuration outside 1 to 8.
int ConfigurationNibble(int configuration, bool hall);

// The letters a configuration needs after "Z" (and after the Hall letter in a Hall run), in the
// order they are sent: 90° pattern, 180° pattern, then always the polarity letter last.
// Empty for an invalid channel or configuration.
std::string ConfigurationTableLetters(int channel, int configuration);

// The whole sequence that sets a configuration from scratch: "Z", the channel's Hall letter in a
// Hall run, then the table letters. Empty for an invalid channel or configuration.
std::string ConfigurationLetters(int channel, int configuration, bool hall);

// Relay state word once the sequence has been sent (the other channels are all off after "Z").
// -1 for an invalid channel or configuration.
int ConfigurationStateWord(int channel, int configuration, bool hall);

// Switch code of the raw files: (1 << (12 + c - 1)) + (nibble << 4(c - 1)). -1 when invalid.
int SwitchCode(int channel, int configuration, bool hall);
// "0x" and four upper-case hex digits of SwitchCode; empty when invalid.
std::string SwitchCodeText(int channel, int configuration, bool hall);

// Drive mode set on the bridge channel: 0 "AC", 1 "DC".
inline constexpr int kDriveAC = 0;
inline constexpr int kDriveDC = 1;

// Configurations one measurement walks, in measuring order, with the drive mode of the run.
struct stRUN_CONFIGURATIONS {
    std::span<const int> configurations;
    int driveMode;
};

// van der Pauw modes 0 to 3, Hall modes 0 to 2; nothing for any other mode.
std::optional<stRUN_CONFIGURATIONS> RunConfigurations(bool hall, int mode);

// "van der Pauw (2V)", "Polarity Swap (4V)", "Reversed Leads (8V)", else "Unknown Configuration".
const char* HallModeName(int mode);

}  // namespace switchbox
