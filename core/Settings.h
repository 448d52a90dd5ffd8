#pragma once
// The settings file "<option folder>/system/Resistra.ini". The option reads it; only the settings
// window writes it (core/SettingsFile.h). Every key, with its default, is in interfaces/SettingsKeys.h.
#include <string>

#include "interfaces/SettingsKeys.h"

class CHostApp;

// True when $RESISTRA_SETTINGS_OVERLAY names a file that holds the key: the option reads it from there.
bool SettingsOverlayHolds(const std::string& section, const std::string& key);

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
// The same through the key table: its section, name, default and (Text) length.
int ReadSettingsFileInt(const std::string& path, const stSETTING_KEY& key);
std::string ReadSettingsFileString(const std::string& path, const stSETTING_KEY& key);
int ReadSettingInt(CHostApp* host, const stSETTING_KEY& key);
// For a key without a fixed default (Debug/NewFW).
int ReadSettingInt(CHostApp* host, const stSETTING_KEY& key, int defaultValue);
std::string ReadSettingString(CHostApp* host, const stSETTING_KEY& key);
// A Number key: its default when the file has no value. A value the key does not allow keeps the
// default too, and `refusal` gets the settings window's message for it.
double ReadSettingNumber(CHostApp* host, const stSETTING_KEY& key, std::string* refusal);

int ParseColumnMask(const std::string& text);
