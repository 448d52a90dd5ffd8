#include "interfaces/SettingsKeys.h"

#include <cmath>
#include <cstdio>

namespace settings {

namespace {

// The file's order: the sections as the default file lays them out.
constexpr stKEY kKeys[] = {
    kCanSimulation,
    kCanNode,
    kCanMemNode,
    kDebugTrace,
    kDebugRetro,
    kDebugNewFw,
    kSwitchBoxPort,
    kSwitchBoxLive,
    kDataMapFile,
    kDataMapChecked,
    kDatafileUom,
    kMeasureRawDataMode,
    kQualityReciprocity,
    kQualityReversal,
    kQualityGeometry,
    kQualityHallOffset,
    kQualityHallAgreement,
    kQualityThermoelectric,
    kQualityNoise,
    kQualityIvLinearity,
    kQualityFieldCurvature,
    kUncertaintyThickness,
    kUncertaintyField,
    kUncertaintyCurrent,
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string NumberText(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

}  // namespace

const stKEY* FindKey(std::string_view section, std::string_view key) {
    for (const stKEY& k : kKeys)
        if (EqualNoCase(k.section, section) && EqualNoCase(k.key, key)) return &k;
    return nullptr;
}

std::span<const stKEY> AllKeys() { return kKeys; }

std::string DefaultText(const stKEY& key) {
    if (!key.hasDefault) return {};
    switch (key.kind) {
        case eKIND::Integer: return std::to_string(DefaultInt(key));
        case eKIND::Number: return NumberText(key.defaultNumber);
        case eKIND::Text: return std::string(key.defaultText);
    }
    return {};
}

std::string AllowedText(const stKEY& key) {
    if (!key.choices.empty()) {
        std::string text;
        for (std::size_t i = 0; i < key.choices.size(); ++i) {
            if (i > 0) text += i + 1 == key.choices.size() ? " or " : ", ";
            text += std::to_string(key.choices[i].value) + " (" + std::string(key.choices[i].label) + ")";
        }
        return text;
    }
    switch (key.kind) {
        case eKIND::Integer:
            if (key.minimum <= detail::kIntMin && key.maximum >= detail::kIntMax) return "any integer";
            return NumberText(key.minimum) + " to " + NumberText(key.maximum);
        case eKIND::Number:
            if (std::isinf(key.maximum)) return "a number of " + NumberText(key.minimum) + " or more";
            return "a number from " + NumberText(key.minimum) + " to " + NumberText(key.maximum);
        case eKIND::Text:
            if (key.minimum <= 0) return "up to " + NumberText(key.maximum) + " characters";
            return NumberText(key.minimum) + " to " + NumberText(key.maximum) + " characters";
    }
    return {};
}

std::string_view EffectText(eEFFECT effect) { return effect == eEFFECT::AtOnce ? "at once" : "next Install"; }

}  // namespace settings
