#pragma once
// Editing Resistra.ini for the settings window. The file is kept as its lines: a change rewrites
// the value of the key's line in place (or adds the line to its section, or the section at the
// end), so comments, blank lines, unknown keys and other sections stay as they are. Values are
// found as the option's reader finds them (sections and keys without regard to case, the first
// matching key wins, blanks and matching quotes around a value dropped).
#include <optional>
#include <string>
#include <vector>

#include "interfaces/SettingsKeys.h"

// Empty when `text` is a value the key allows; otherwise the refusal, naming the key, the value and
// what is allowed: "[CAN] Node=64 is not allowed: 1 to 63".
std::string CheckSettingValue(const stSETTING_KEY& key, const std::string& text);
// A Number key's value, when CheckSettingValue allows it.
std::optional<double> ParseSettingNumber(const stSETTING_KEY& key, const std::string& text);

class CSettingsFile {
public:
    // Reads `path`; a missing file reads as an empty one (every key at its default). False, with the
    // reason in `error`, when the path is no regular file or cannot be read.
    bool Load(const std::string& path, std::string* error);
    const std::string& Path() const { return m_path; }

    // True when the file has a line for the key.
    bool Holds(const stSETTING_KEY& key) const;
    // What the option reads for the key: the file's value, or the default when the file has none.
    std::string Value(const stSETTING_KEY& key) const;
    // The value as it was loaded (or last saved).
    std::string LoadedValue(const stSETTING_KEY& key) const;

    // Takes a new value (blanks around it dropped). A refused value changes nothing; the result is
    // then CheckSettingValue's message, else empty. Setting the value the key has already changes nothing.
    std::string Set(const stSETTING_KEY& key, const std::string& text);
    // The keys whose value differs from the loaded one, in the table's order.
    std::vector<const stSETTING_KEY*> Changed() const;
    // The file's text as Save would write it.
    std::string Text() const;

    // Writes the whole file through a temporary file beside it and a rename, so that a reader sees
    // the old file or the new one, never a part. Writes nothing and says why when the file changed on
    // disk since it was loaded or when any step fails. After a save the written values are the
    // loaded ones.
    bool Save(std::string* error);

private:
    // The index of the key's line, or -1.
    int FindLine(const stSETTING_KEY& key) const;
    void InsertLine(std::size_t at, const std::string& line);

    std::string m_path;
    std::optional<std::string> m_loadedText;  // nullopt: there was no file
    std::vector<std::string> m_lines;  // without their line ends
    std::vector<std::string> m_ends;  // each line's own end: CR LF, LF, or none for a last line
    std::string m_lineEnd = "\r\n";
    std::vector<std::string> m_loadedValues;  // per key of AllSettingKeys()
};
