#pragma once
// The settings file "<option folder>/system/Resistra.ini". The option reads it and never writes it.
#include <string>

class CHostApp;

// Reads `path` with the settings overlay (interfaces/SettingsOverlay.h) applied.
int ReadSettingsFileInt(const std::string& path, const std::string& section, const std::string& key, int defaultValue);
std::string ReadSettingsFileString(const std::string& path, const std::string& section, const std::string& key,
                                   const std::string& defaultValue, std::size_t maxChars);

// The folder comes from the host link (may be null) as GetOptionDirectory finds it.
std::string SettingsFilePath(CHostApp* host);
int ReadSettingInt(CHostApp* host, const std::string& section, const std::string& key, int defaultValue);
std::string ReadSettingString(CHostApp* host, const std::string& section, const std::string& key,
                              const std::string& defaultValue, std::size_t maxChars);

// Data Map/Checked: lower-cased, blanks removed; "none" 0, "all" 0xFFFF, else a C integer
// (decimal, 0x hex, leading-0 octal). Only the low 16 bits select map entries.
int ParseColumnMask(const std::string& text);
