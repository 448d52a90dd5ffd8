#include "core/Settings.h"

#include <cstdlib>

#include "core/Paths.h"
#include "core/SettingsFile.h"
#include "interfaces/InstallTree.h"
#include "interfaces/SettingsOverlay.h"
#include "platform/Profile.h"
#include "platform/Strings.h"

std::string SettingsFilePath(CHostApp* host) {
    return GetOptionDirectory(host) + "/" + kSystemFolder + "/" + kSettingsFile;
}

namespace {
// The overlay file when it is set and holds the key.
std::string OverlayHolding(const std::string& section, const std::string& key) {
    const char* overlay = std::getenv(kSettingsOverlayVariable);
    if (!overlay || !*overlay) return {};
    // No value the profile reader returns contains a newline, so this default marks a missing key.
    constexpr const char* kAbsent = "\n";
    return plat::GetPrivateProfileString(section, key, kAbsent, 2, overlay) == kAbsent ? std::string() : overlay;
}
}  // namespace

bool SettingsOverlayHolds(const std::string& section, const std::string& key) {
    return !OverlayHolding(section, key).empty();
}

int ReadSettingsFileInt(const std::string& path, const std::string& section, const std::string& key, int defaultValue) {
    const std::string overlay = OverlayHolding(section, key);
    return plat::GetPrivateProfileInt(section, key, defaultValue, overlay.empty() ? path : overlay);
}

std::string ReadSettingsFileString(const std::string& path, const std::string& section, const std::string& key,
                                   const std::string& defaultValue, std::size_t maxChars) {
    const std::string overlay = OverlayHolding(section, key);
    return plat::GetPrivateProfileString(section, key, defaultValue, maxChars, overlay.empty() ? path : overlay);
}

int ReadSettingInt(CHostApp* host, const std::string& section, const std::string& key, int defaultValue) {
    return ReadSettingsFileInt(SettingsFilePath(host), section, key, defaultValue);
}

std::string ReadSettingString(CHostApp* host, const std::string& section, const std::string& key,
                              const std::string& defaultValue, std::size_t maxChars) {
    return ReadSettingsFileString(SettingsFilePath(host), section, key, defaultValue, maxChars);
}

namespace {
std::string ViewText(std::string_view s) { return std::string(s); }
}  // namespace

int ReadSettingsFileInt(const std::string& path, const stSETTING_KEY& key) {
    return ReadSettingsFileInt(path, ViewText(key.section), ViewText(key.key), SettingDefaultInt(key));
}

std::string ReadSettingsFileString(const std::string& path, const stSETTING_KEY& key) {
    return ReadSettingsFileString(path, ViewText(key.section), ViewText(key.key), ViewText(key.defaultText),
                                  static_cast<std::size_t>(key.maximum));
}

int ReadSettingInt(CHostApp* host, const stSETTING_KEY& key) {
    return ReadSettingsFileInt(SettingsFilePath(host), key);
}

int ReadSettingInt(CHostApp* host, const stSETTING_KEY& key, int defaultValue) {
    return ReadSettingInt(host, ViewText(key.section), ViewText(key.key), defaultValue);
}

std::string ReadSettingString(CHostApp* host, const stSETTING_KEY& key) {
    return ReadSettingsFileString(SettingsFilePath(host), key);
}

double ReadSettingNumber(CHostApp* host, const stSETTING_KEY& key, std::string* refusal) {
    const std::string text = ReadSettingString(host, ViewText(key.section), ViewText(key.key), "", 100);
    if (text.empty()) return key.defaultNumber;
    if (const std::optional<double> v = ParseSettingNumber(key, text)) return *v;
    if (refusal) *refusal = CheckSettingValue(key, text);
    return key.defaultNumber;
}

int ParseColumnMask(const std::string& text) {
    std::string s;
    for (char c : plat::ToLower(text))
        if (c != ' ') s += c;
    if (s == "none") return 0;
    if (s == "all") return 0xFFFF;
    long value = std::strtol(s.c_str(), nullptr, 0);
    return static_cast<int>(value & 0xFFFF);
}
