#include "core/Settings.h"

#include <cstdlib>

#include "core/Paths.h"
#include "platform/Profile.h"
#include "platform/Strings.h"

std::string SettingsFilePath(CHostApp* host) { return GetOptionDirectory(host) + "/system/Resistra.ini"; }

int ReadSettingInt(CHostApp* host, const std::string& section, const std::string& key, int defaultValue) {
    return plat::GetPrivateProfileInt(section, key, defaultValue, SettingsFilePath(host));
}

std::string ReadSettingString(CHostApp* host, const std::string& section, const std::string& key,
                              const std::string& defaultValue, std::size_t maxChars) {
    return plat::GetPrivateProfileString(section, key, defaultValue, maxChars, SettingsFilePath(host));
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
