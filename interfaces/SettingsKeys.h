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

namespace settings {

enum class eKIND {
    Integer,  // a decimal integer
    Number,  // a decimal number (the quality thresholds and uncertainty terms)
    Text
};

enum class eEFFECT {
    NextInstall,  // read at Install: a change waits for the next Install
    AtOnce  // the settings window hands a saved change to the installed option
};

// A named value of an integer key (Datafile/UOM: 0 CGS, 1 SI).
struct stCHOICE {
    int value;
    std::string_view label;
};

struct stKEY {
    std::string_view section;
    std::string_view key;
    eKIND kind;
    // Integer and Number: the default; Text: unused.
    double defaultNumber;
    std::string_view defaultText;  // Text keys
    // False for a key whose default is no fixed value (Debug/NewFW: the hardware's module level).
    bool hasDefault;
    // Integer and Number: the allowed range; Text: the allowed length in characters.
    double minimum, maximum;
    std::span<const stCHOICE> choices;  // when not empty, the only allowed integers
    eEFFECT effect;
    bool inWindow;  // the settings window edits it
    std::string_view label;  // the settings window's caption
    std::string_view help;  // one sentence for the default file's comment and the documentation
};

// The key by name; nullptr when the table has none. Sections and keys match without regard to case.
const stKEY* FindKey(std::string_view section, std::string_view key);
// Every key, in the file's order.
std::span<const stKEY> AllKeys();

// The default as the file writes it ("21", "0.03", "COM3"); empty without a default.
std::string DefaultText(const stKEY& key);
// What the window accepts, as its messages and the documentation say it: "1 to 63",
// "0 (CGS) or 1 (SI)", "a number from 0 to 1", "1 to 99 characters".
std::string AllowedText(const stKEY& key);
// "next Install" or "at once".
std::string_view EffectText(eEFFECT effect);

// The default of an Integer or Number key as the reader needs it.
constexpr int DefaultInt(const stKEY& key) { return static_cast<int>(key.defaultNumber); }

namespace detail {
inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();
inline constexpr double kIntMin = std::numeric_limits<int>::min();
inline constexpr double kIntMax = std::numeric_limits<int>::max();
inline constexpr stCHOICE kOffOn[] = {{0, "off"}, {1, "on"}};
inline constexpr stCHOICE kUnitSystems[] = {{0, "CGS"}, {1, "SI"}};

constexpr stKEY Integer(std::string_view section, std::string_view key, int def, double lo, double hi, eEFFECT effect,
                        bool inWindow, std::string_view label, std::string_view help) {
    return {section, key, eKIND::Integer, static_cast<double>(def), {}, true, lo, hi, {}, effect, inWindow,
            label,   help};
}
constexpr stKEY Choice(std::string_view section, std::string_view key, int def, std::span<const stCHOICE> choices,
                       eEFFECT effect, bool inWindow, std::string_view label, std::string_view help) {
    return {section,
            key,
            eKIND::Integer,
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
constexpr stKEY Number(std::string_view section, std::string_view key, double def, double lo, double hi,
                       std::string_view label, std::string_view help) {
    return {section, key, eKIND::Number, def, {}, true, lo, hi, {}, eEFFECT::AtOnce, true, label, help};
}
constexpr stKEY Text(std::string_view section, std::string_view key, std::string_view def, std::size_t minChars,
                     std::size_t maxChars, bool inWindow, std::string_view label, std::string_view help) {
    return {section,
            key,
            eKIND::Text,
            0.0,
            def,
            true,
            static_cast<double>(minChars),
            static_cast<double>(maxChars),
            {},
            eEFFECT::NextInstall,
            inWindow,
            label,
            help};
}
}  // namespace detail

using detail::kNoLimit;
using eEFFECT::AtOnce;
using eEFFECT::NextInstall;

inline constexpr stKEY kCanSimulation = detail::Integer(
    "CAN", "Simulation", 0, detail::kIntMin, detail::kIntMax, NextInstall, false, "Simulation",
    "Non-zero raises the simulation flag: the switch box link stays simulated unless Live is set and the data "
    "map is skipped; the host's own request alone decides between the bridge module and its simulator.");
inline constexpr stKEY kCanNode = detail::Integer("CAN", "Node", 21, 1, 63, NextInstall, true, "CAN node",
                                                  "CAN node of the bridge module; a value outside 1 to 63 leaves 21.");
inline constexpr stKEY kCanMemNode = detail::Integer("CAN", "MemNode", 0, detail::kIntMin, detail::kIntMax, NextInstall,
                                                     false, "Memory node", "Memory node.");
inline constexpr stKEY kDebugTrace =
    detail::Integer("DEBUG", "trace", 0, detail::kIntMin, detail::kIntMax, NextInstall, false, "Trace bits",
                    "Trace bits of the option log: 1 basic, 2 detailed runs, 4 mobility and IV detail.");
inline constexpr stKEY kDebugRetro = detail::Integer("DEBUG", "retro", 0, detail::kIntMin, detail::kIntMax, NextInstall,
                                                     false, "Retro", "Exactly 1 sets the retro flag.");
inline constexpr stKEY kDebugNewFw = {"Debug",
                                      "NewFW",
                                      eKIND::Integer,
                                      0.0,
                                      {},
                                      false,
                                      detail::kIntMin,
                                      detail::kIntMax,
                                      {},
                                      NextInstall,
                                      false,
                                      "Module level",
                                      "Module level of the bridge module (16 or more knows the drive mode); "
                                      "the default is the level the hardware reports."};
inline constexpr stKEY kSwitchBoxPort =
    detail::Text("Switch Box", "Port", "COM3", 1, 99, true, "Switch box port",
                 "Serial port of the switch box: COMn (COM1 is /dev/ttyS0), a device name under /dev, or a path.");
inline constexpr stKEY kSwitchBoxLive =
    detail::Choice("Switch Box", "Live", 0, detail::kOffOn, NextInstall, true, "Switch box live",
                   "Non-zero makes the switch box link real even when the option simulates.");
inline constexpr stKEY kDataMapFile = detail::Text("Data Map", "File", "", 0, 999, false, "Data map file",
                                                   "Data map file, read only when the option does not simulate.");
inline constexpr stKEY kDataMapChecked =
    detail::Text("Data Map", "Checked", "", 0, 999, false, "Data map columns",
                 "Map entries written as data columns: none, all, or a bit mask (decimal, 0x hexadecimal, 0 octal).");
inline constexpr stKEY kDatafileUom = detail::Choice("Datafile", "UOM", 0, detail::kUnitSystems, NextInstall, true,
                                                     "Units", "1 selects SI units; any other value keeps CGS.");
inline constexpr stKEY kMeasureRawDataMode = detail::Integer(
    "Measure", "RawDataMode", 0, 0, 7, AtOnce, true, "Raw data mode",
    "Raw data bits that ticking \"Log Raw Data\" adds to 1 (summary rows): 2 every reading, 4 marker rows.");

// [Quality]: the thresholds of the checks in <data file>.quality.csv.
inline constexpr stKEY kQualityReciprocity =
    detail::Number("Quality", "Reciprocity", 0.03, 0, kNoLimit, "Reciprocity",
                   "Relative difference of reciprocal configurations that flags reciprocity.");
inline constexpr stKEY kQualityReversal =
    detail::Number("Quality", "Reversal", 0.03, 0, kNoLimit, "Reversal",
                   "Relative difference of the two current polarities that flags reversal.");
inline constexpr stKEY kQualityGeometry =
    detail::Number("Quality", "Geometry", 2.0, 0, kNoLimit, "Geometry", "Ra/Rb (or Rb/Ra) that flags geometry.");
inline constexpr stKEY kQualityHallOffset =
    detail::Number("Quality", "HallOffset", 1.0, 0, kNoLimit, "Hall offset",
                   "Misalignment offset over the Hall resistance that flags hall_offset.");
inline constexpr stKEY kQualityHallAgreement =
    detail::Number("Quality", "HallAgreement", 0.03, 0, kNoLimit, "Hall agreement",
                   "Relative difference of the two Hall pairs that flags hall_agreement.");
inline constexpr stKEY kQualityThermoelectric =
    detail::Number("Quality", "Thermoelectric", 0.1, 0, kNoLimit, "Thermoelectric",
                   "Thermoelectric voltage over the signal that flags thermoelectric.");
inline constexpr stKEY kQualityNoise = detail::Number("Quality", "Noise", 0.01, 0, kNoLimit, "Noise",
                                                      "Relative standard error of a configuration that flags noise.");
inline constexpr stKEY kQualityIvLinearity = detail::Number("Quality", "IvLinearity", 0.9999, 0, 1, "IV linearity",
                                                            "The IV curve's R-squared below which it is flagged.");
inline constexpr stKEY kQualityFieldCurvature =
    detail::Number("Quality", "FieldCurvature", 5.0, 0, kNoLimit, "Field curvature",
                   "The field fit's quadratic term, in standard uncertainties, that flags two_carriers.");
// [Uncertainty]: relative standard uncertainties (k = 1) of the type B terms; 0 switches a term off.
inline constexpr stKEY kUncertaintyThickness = detail::Number("Uncertainty", "Thickness", 0.02, 0, 1, "Thickness",
                                                              "Relative standard uncertainty of the thickness.");
inline constexpr stKEY kUncertaintyField = detail::Number("Uncertainty", "Field", 0.005, 0, 1, "Field",
                                                          "Relative standard uncertainty of the field calibration.");
inline constexpr stKEY kUncertaintyCurrent = detail::Number(
    "Uncertainty", "Current", 0.002, 0, 1, "Current", "Relative standard uncertainty of the current calibration.");

}  // namespace settings
