#pragma once
// The settings overlay: when $RESISTRA_SETTINGS_OVERLAY names an ini file, a key present there wins
// over the same key of the option's settings file. The host writes one to point a run at emulated
// hardware without changing Resistra.ini; the option reads it with every setting.
constexpr const char* kSettingsOverlayVariable = "RESISTRA_SETTINGS_OVERLAY";

// The switch box keys the host sets there.
constexpr const char* kSwitchBoxSection = "Switch Box";
constexpr const char* kSwitchBoxPortKey = "Port";  // serial device
constexpr const char* kSwitchBoxLiveKey = "Live";  // non-zero: a real link even when the option simulates
