#include "interfaces/SettingsKeys.h"

#include <cmath>
#include <cstdio>

namespace {

// The file's order: the sections as the default file lays them out.
constexpr stSETTING_KEY kKeys[] = {
    kKeyCanSimulation,
    kKeyCanNode,
    kKeyCanMemNode,
    kKeyDebugTrace,
    kKeyDebugRetro,
    kKeyDebugNewFw,
    kKeySwitchBoxPort,
    kKeySwitchBoxLive,
    kKeySwitchBoxVerify,
    kKeyDataMapFile,
    kKeyDataMapChecked,
    kKeyDatafileUom,
    kKeyMeasureRawDataMode,
    kKeyQualityReciprocity,
    kKeyQualityReversal,
    kKeyQualityGeometry,
    kKeyQualityHallOffset,
    kKeyQualityHallAgreement,
    kKeyQualityThermoelectric,
    kKeyQualityNoise,
    kKeyQualityIvLinearity,
    kKeyQualityFieldCurvature,
    kKeyUncertaintyThickness,
    kKeyUncertaintyField,
    kKeyUncertaintyCurrent,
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

const stSETTING_KEY* FindSettingKey(std::string_view section, std::string_view key) {
    for (const stSETTING_KEY& k : kKeys)
        if (EqualNoCase(k.section, section) && EqualNoCase(k.key, key)) return &k;
    return nullptr;
}

std::span<const stSETTING_KEY> AllSettingKeys() { return kKeys; }

std::string SettingDefaultText(const stSETTING_KEY& key) {
    if (!key.hasDefault) return {};
    switch (key.kind) {
        case SettingKind::Integer: return std::to_string(SettingDefaultInt(key));
        case SettingKind::Number: return NumberText(key.defaultNumber);
        case SettingKind::Text: return std::string(key.defaultText);
    }
    return {};
}

std::string SettingAllowedText(const stSETTING_KEY& key) {
    if (!key.choices.empty()) {
        std::string text;
        for (std::size_t i = 0; i < key.choices.size(); ++i) {
            if (i > 0) text += i + 1 == key.choices.size() ? " or " : ", ";
            text += std::to_string(key.choices[i].value) + " (" + std::string(key.choices[i].label) + ")";
        }
        return text;
    }
    switch (key.kind) {
        case SettingKind::Integer:
            if (key.minimum <= kSettingIntMin && key.maximum >= kSettingIntMax) return "any integer";
            return NumberText(key.minimum) + " to " + NumberText(key.maximum);
        case SettingKind::Number:
            if (std::isinf(key.maximum)) return "a number of " + NumberText(key.minimum) + " or more";
            return "a number from " + NumberText(key.minimum) + " to " + NumberText(key.maximum);
        case SettingKind::Text:
            if (key.minimum <= 0) return "up to " + NumberText(key.maximum) + " characters";
            return NumberText(key.minimum) + " to " + NumberText(key.maximum) + " characters";
    }
    return {};
}

std::string_view SettingEffectText(SettingEffect effect) {
    return effect == SettingEffect::AtOnce ? "at once" : "next Install";
}
