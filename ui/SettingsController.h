#pragma once
// The settings window's rules, without widgets: which keys it shows, what each field holds, and
// what "Save" does (check every changed field, write the file only when all are allowed, hand the
// changes that take effect at once to the option, say which wait for the next Install).
#include <functional>
#include <string>
#include <vector>

#include "core/SettingsFile.h"

namespace ui {

class CSettingsController {
public:
    static constexpr const char* kTitle = "Resistra Settings";

    // `path`: the option's Resistra.ini. `applyAtOnce` runs after a save that changed a key taking
    // effect at once (the option reads those keys again).
    CSettingsController(std::string path, std::function<void()> applyAtOnce);

    // Reads the file again; the fields take its values. False with Message() saying why.
    bool Load();
    bool Loaded() const { return m_loaded; }
    const std::string& Path() const { return m_file.Path(); }

    // The keys the window edits, in the file's order.
    const std::vector<const stSETTING_KEY*>& Keys() const { return m_keys; }
    // A field's text: the file's value (or the default) until the user edits it.
    std::string Field(const stSETTING_KEY& key) const;
    void Edit(const stSETTING_KEY& key, const std::string& text);
    // For a key with named values: each value's text and the label a list shows. A value the file
    // holds that is none of them comes last, so that the list can show what the file has.
    std::vector<std::pair<std::string, std::string>> Choices(const stSETTING_KEY& key) const;
    // The text beside a field: what is allowed and when a change takes effect.
    std::string Note(const stSETTING_KEY& key) const;
    // The fields whose text differs from the file's value.
    bool HasEdits() const;

    struct stSAVE {
        bool written = false;
        const stSETTING_KEY* refused = nullptr;  // the first field refused, for the focus
    };
    // Checks every edited field; when all are allowed, writes them and reports. Message() then says
    // what happened: the refusals (one line each, nothing written), why the file could not be
    // written, or what was saved and which changes wait for the next Install.
    stSAVE Save();
    const std::string& Message() const { return m_message; }

private:
    std::size_t Index(const stSETTING_KEY& key) const;

    std::function<void()> m_applyAtOnce;
    std::string m_path;
    CSettingsFile m_file;
    bool m_loaded = false;
    std::vector<const stSETTING_KEY*> m_keys;
    std::vector<std::string> m_fields;  // per key of m_keys
    std::string m_message;
};

}  // namespace ui
