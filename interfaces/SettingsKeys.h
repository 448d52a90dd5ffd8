#pragma once
// Every key of the option's settings file Resistra.ini, in one table: its section, name, kind,
// default, the values the settings window accepts and when a change takes effect. The option's
// readers take their defaults from here, the host writes its commented default file from it, and
// the settings window edits the keys it marks. A reader is more lenient than the window: it keeps
// the file's own rules (any non-zero Live is on, a Node outside 1 to 63 leaves 21), while the
// window writes only values inside the allowed range.
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>

enum class SettingKind {
    Integer,  // a decimal integer
    Number,  // a decimal number (the quality thresholds and uncertainty terms)
    Text
};

enum class SettingEffect {
    NextInstall,  // read at Install: a change waits for the next Install
    AtOnce  // the settings window hands a saved change to the installed option
};

// A named value of an integer key (Datafile/UOM: 0 CGS, 1 SI).
struct stSETTING_CHOICE {
    int value;
    std::string_view label;
};

struct stSETTING_KEY {
    std::string_view section;
    std::string_view key;
    SettingKind kind;
    // Integer and Number: the default; Text: unused.
    double defaultNumber;
    std::string_view defaultText;  // Text keys
    // False for a key whose default is no fixed value (Debug/NewFW: the hardware's module level).
    bool hasDefault;
    // Integer and Number: the allowed range; Text: the allowed length in characters.
    double minimum, maximum;
    std::span<const stSETTING_CHOICE> choices;  // when not empty, the only allowed integers
    SettingEffect effect;
    bool inWindow;  // the settings window edits it
    std::string_view label;  // the settings window's caption
    std::string_view help;  // one sentence for the default file's comment and the documentation
};

// The key by name; nullptr when the table has none. Sections and keys match without regard to case.
const stSETTING_KEY* FindSettingKey(std::string_view section, std::string_view key);
// Every key, in the file's order.
std::span<const stSETTING_KEY> AllSettingKeys();

// The default as the file writes it ("21", "0.03", "COM3"); empty without a default.
std::string SettingDefaultText(const stSETTING_KEY& key);
// What the window accepts, as its messages and the documentation say it: "1 to 63",
// "0 (CGS) or 1 (SI)", "a number from 0 to 1", "1 to 99 characters".
std::string SettingAllowedText(const stSETTING_KEY& key);
// "next Install" or "at once".
std::string_view SettingEffectText(SettingEffect effect);

// The default of an Integer or Number key as the reader needs it.
constexpr int SettingDefaultInt(const stSETTING_KEY& key) { return static_cast<int>(key.defaultNumber); }

// Helpers of the table below.
inline constexpr double kSettingNoLimit = std::numeric_limits<double>::infinity();
inline constexpr double kSettingIntMin = std::numeric_limits<int>::min();
inline constexpr double kSettingIntMax = std::numeric_limits<int>::max();
inline constexpr stSETTING_CHOICE kSettingOffOn[] = {{0, "off"}, {1, "on"}};
inline constexpr stSETTING_CHOICE kSettingUnitSystems[] = {{0, "CGS"}, {1, "SI"}};

constexpr stSETTING_KEY IntegerSettingKey(std::string_view section, std::string_view key, int def, double lo, double hi,
                                          SettingEffect effect, bool inWindow, std::string_view label,
                                          std::string_view help) {
    return {section, key, SettingKind::Integer, static_cast<double>(def), {}, true, lo, hi, {}, effect, inWindow,
            label,   help};
}
constexpr stSETTING_KEY ChoiceSettingKey(std::string_view section, std::string_view key, int def,
                                         std::span<const stSETTING_CHOICE> choices, SettingEffect effect, bool inWindow,
                                         std::string_view label, std::string_view help) {
    return {section,
            key,
            SettingKind::Integer,
            static_cast<double>(def),
            {},
            true,
            static_cast<double>(choices.front().value),
            static_cast<double>(choices.back().value),
            choices,
            effect,
            inWindow,
            label,
            help};
}
constexpr stSETTING_KEY NumberSettingKey(std::string_view section, std::string_view key, double def, double lo,
                                         double hi, std::string_view label, std::string_view help) {
    return {section, key, SettingKind::Number, def, {}, true, lo, hi, {}, SettingEffect::AtOnce, true, label, help};
}
constexpr stSETTING_KEY TextSettingKey(std::string_view section, std::string_view key, std::string_view def,
                                       std::size_t minChars, std::size_t maxChars, bool inWindow,
                                       std::string_view label, std::string_view help) {
    return {section,
            key,
            SettingKind::Text,
            0.0,
            def,
            true,
            static_cast<double>(minChars),
            static_cast<double>(maxChars),
            {},
            SettingEffect::NextInstall,
            inWindow,
            label,
            help};
}

inline constexpr stSETTING_KEY kKeyCanSimulation = IntegerSettingKey(
    "CAN", "Simulation", 0, kSettingIntMin, kSettingIntMax, SettingEffect::NextInstall, false, "Simulation",
    "Non-zero raises the simulation flag: the switch box link stays simulated unless Live is set and the data "
    "map is skipped; the host's own request alone decides between the bridge module and its simulator.");
inline constexpr stSETTING_KEY kKeyCanNode =
    IntegerSettingKey("CAN", "Node", 21, 1, 63, SettingEffect::NextInstall, true, "CAN node",
                      "CAN node of the bridge module; a value outside 1 to 63 leaves 21.");
inline constexpr stSETTING_KEY kKeyCanMemNode =
    IntegerSettingKey("CAN", "MemNode", 0, kSettingIntMin, kSettingIntMax, SettingEffect::NextInstall, false,
                      "Memory node", "Memory node.");
inline constexpr stSETTING_KEY kKeyDebugTrace = IntegerSettingKey(
    "DEBUG", "trace", 0, kSettingIntMin, kSettingIntMax, SettingEffect::NextInstall, false, "Trace bits",
    "Trace bits of the option log: 1 basic, 2 detailed runs, 4 mobility and IV detail.");
inline constexpr stSETTING_KEY kKeyDebugRetro =
    IntegerSettingKey("DEBUG", "retro", 0, kSettingIntMin, kSettingIntMax, SettingEffect::NextInstall, false, "Retro",
                      "Exactly 1 sets the retro flag.");
inline constexpr stSETTING_KEY kKeyDebugNewFw = {"Debug",
                                                 "NewFW",
                                                 SettingKind::Integer,
                                                 0.0,
                                                 {},
                                                 false,
                                                 kSettingIntMin,
                                                 kSettingIntMax,
                                                 {},
                                                 SettingEffect::NextInstall,
                                                 false,
                                                 "Module level",
                                                 "Module level of the bridge module (16 or more knows the drive mode); "
                                                 "the default is the level the hardware reports."};
inline constexpr stSETTING_KEY kKeySwitchBoxPort =
    TextSettingKey("Switch Box", "Port", "COM3", 1, 99, true, "Switch box port",
                   "Serial port of the switch box: COMn (COM1 is /dev/ttyS0), a device name under /dev, or a path.");
inline constexpr stSETTING_KEY kKeySwitchBoxLive =
    ChoiceSettingKey("Switch Box", "Live", 0, kSettingOffOn, SettingEffect::NextInstall, true, "Switch box live",
                     "Non-zero makes the switch box link real even when the option simulates.");
inline constexpr stSETTING_KEY kKeySwitchBoxVerify = ChoiceSettingKey(
    "Switch Box", "Verify", 0, kSettingOffOn, SettingEffect::NextInstall, false, "Switch box read-back",
    "Non-zero reads the channel's relays back from the box after each configuration and fails a "
    "configuration whose relays differ.");
inline constexpr stSETTING_KEY kKeyDataMapFile =
    TextSettingKey("Data Map", "File", "", 0, 999, false, "Data map file",
                   "Data map file, read only when the option does not simulate.");
inline constexpr stSETTING_KEY kKeyDataMapChecked =
    TextSettingKey("Data Map", "Checked", "", 0, 999, false, "Data map columns",
                   "Map entries written as data columns: none, all, or a bit mask (decimal, 0x hexadecimal, 0 octal).");
inline constexpr stSETTING_KEY kKeyDatafileUom =
    ChoiceSettingKey("Datafile", "UOM", 0, kSettingUnitSystems, SettingEffect::NextInstall, true, "Units",
                     "1 selects SI units; any other value keeps CGS.");
inline constexpr stSETTING_KEY kKeyMeasureRawDataMode = IntegerSettingKey(
    "Measure", "RawDataMode", 0, 0, 7, SettingEffect::AtOnce, true, "Raw data mode",
    "Raw data bits that ticking \"Log Raw Data\" adds to 1 (summary rows): 2 every reading, 4 marker rows.");

// [Quality]: the thresholds of the checks in <data file>.quality.csv.
inline constexpr stSETTING_KEY kKeyQualityReciprocity =
    NumberSettingKey("Quality", "Reciprocity", 0.03, 0, kSettingNoLimit, "Reciprocity",
                     "Relative difference of reciprocal configurations that flags reciprocity.");
inline constexpr stSETTING_KEY kKeyQualityReversal =
    NumberSettingKey("Quality", "Reversal", 0.03, 0, kSettingNoLimit, "Reversal",
                     "Relative difference of the two current polarities that flags reversal.");
inline constexpr stSETTING_KEY kKeyQualityGeometry = NumberSettingKey(
    "Quality", "Geometry", 2.0, 0, kSettingNoLimit, "Geometry", "Ra/Rb (or Rb/Ra) that flags geometry.");
inline constexpr stSETTING_KEY kKeyQualityHallOffset =
    NumberSettingKey("Quality", "HallOffset", 1.0, 0, kSettingNoLimit, "Hall offset",
                     "Misalignment offset over the Hall resistance that flags hall_offset.");
inline constexpr stSETTING_KEY kKeyQualityHallAgreement =
    NumberSettingKey("Quality", "HallAgreement", 0.03, 0, kSettingNoLimit, "Hall agreement",
                     "Relative difference of the two Hall pairs that flags hall_agreement.");
inline constexpr stSETTING_KEY kKeyQualityThermoelectric =
    NumberSettingKey("Quality", "Thermoelectric", 0.1, 0, kSettingNoLimit, "Thermoelectric",
                     "Thermoelectric voltage over the signal that flags thermoelectric.");
inline constexpr stSETTING_KEY kKeyQualityNoise =
    NumberSettingKey("Quality", "Noise", 0.01, 0, kSettingNoLimit, "Noise",
                     "Relative standard error of a configuration that flags noise.");
inline constexpr stSETTING_KEY kKeyQualityIvLinearity = NumberSettingKey(
    "Quality", "IvLinearity", 0.9999, 0, 1, "IV linearity", "The IV curve's R-squared below which it is flagged.");
inline constexpr stSETTING_KEY kKeyQualityFieldCurvature =
    NumberSettingKey("Quality", "FieldCurvature", 5.0, 0, kSettingNoLimit, "Field curvature",
                     "The field fit's quadratic term, in standard uncertainties, that flags two_carriers.");
// [Uncertainty]: relative standard uncertainties (k = 1) of the type B terms; 0 switches a term off.
inline constexpr stSETTING_KEY kKeyUncertaintyThickness = NumberSettingKey(
    "Uncertainty", "Thickness", 0.02, 0, 1, "Thickness", "Relative standard uncertainty of the thickness.");
inline constexpr stSETTING_KEY kKeyUncertaintyField = NumberSettingKey(
    "Uncertainty", "Field", 0.005, 0, 1, "Field", "Relative standard uncertainty of the field calibration.");
inline constexpr stSETTING_KEY kKeyUncertaintyCurrent = NumberSettingKey(
    "Uncertainty", "Current", 0.002, 0, 1, "Current", "Relative standard uncertainty of the current calibration.");
