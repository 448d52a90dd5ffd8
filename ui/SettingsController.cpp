/*
 * Holds the text fields of a settings window between the settings file and the user. m_keys and
 * m_fields run in parallel, one text for each key shown in the window. Load fills the fields from
 * the file, Edit changes only the text in memory, and Save checks the edits, writes them and calls
 * the apply callback where a changed key takes effect at once. Save does nothing until a Load has
 * succeeded.
 */
#include "ui/SettingsController.h"

#include "core/Settings.h"

namespace ui {

namespace {
std::string KeyText(const stSETTING_KEY& key) { return "[" + std::string(key.section) + "] " + std::string(key.key); }

// As the file takes a value: without the blanks around it.
std::string Trimmed(const std::string& text) {
    // For " 12\t" first is 1 and the last non-blank is at 2, so the length is 2 + 1 - 1 = 2.
    // All-blank text returns early, before the length is computed from npos.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}
}  // namespace

CSettingsController::CSettingsController(std::string path, std::function<void()> applyAtOnce)
    : m_applyAtOnce(std::move(applyAtOnce)), m_path(std::move(path)) {
    // Only the addresses are stored, so the list behind AllSettingKeys must outlive the
    // controller.
    for (const stSETTING_KEY& key : AllSettingKeys())
        if (key.inWindow) m_keys.push_back(&key);
    m_fields.resize(m_keys.size());
}

bool CSettingsController::Load() {
    std::string error;
    // Reading into a local keeps m_file and the fields untouched when the load fails; only the
    // message and m_loaded change.
    CSettingsFile file;
    if (!file.Load(m_path, &error)) {
        m_message = error;
        return m_loaded = false;
    }
    m_file = std::move(file);
    for (std::size_t i = 0; i < m_keys.size(); ++i) m_fields[i] = m_file.Value(*m_keys[i]);
    m_message.clear();
    return m_loaded = true;
}

// Compares section and name besides the address, so a copy of a key is found too. An unknown key
// gives the size of the list, which Field and Edit treat as out of range: one returns empty text,
// the other does nothing.
std::size_t CSettingsController::Index(const stSETTING_KEY& key) const {
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == &key || (m_keys[i]->section == key.section && m_keys[i]->key == key.key)) return i;
    return m_keys.size();
}

std::string CSettingsController::Field(const stSETTING_KEY& key) const {
    const std::size_t i = Index(key);
    return i < m_fields.size() ? m_fields[i] : std::string();
}

void CSettingsController::Edit(const stSETTING_KEY& key, const std::string& text) {
    if (const std::size_t i = Index(key); i < m_fields.size()) m_fields[i] = text;
}

std::vector<std::pair<std::string, std::string>> CSettingsController::Choices(const stSETTING_KEY& key) const {
    std::vector<std::pair<std::string, std::string>> choices;
    const std::string inFile = m_loaded ? m_file.Value(key) : SettingDefaultText(key);
    bool listed = false;
    for (const stSETTING_CHOICE& c : key.choices) {
        choices.emplace_back(std::to_string(c.value), std::string(c.label));
        listed = listed || choices.back().first == inFile;
    }
    // Keeps a file value outside the listed choices selectable. The match is by text, so "01" is
    // not the choice 1 and gets its own entry.
    if (!key.choices.empty() && !listed) choices.emplace_back(inFile, inFile + " (as the file has it)");
    return choices;
}

std::string CSettingsController::Note(const stSETTING_KEY& key) const {
    std::string note = SettingAllowedText(key);
    note += key.effect == SettingEffect::AtOnce ? "; takes effect at once" : "; takes effect at the next Install";
    if (SettingsOverlayHolds(std::string(key.section), std::string(key.key)))
        note += "; this run reads it from the settings overlay";
    return note;
}

// Compares the raw text, so "12 " counts as an edit of "12" although Save checks it without the
// blank.
bool CSettingsController::HasEdits() const {
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_fields[i] != m_file.Value(*m_keys[i])) return true;
    return false;
}

CSettingsController::stSAVE CSettingsController::Save() {
    stSAVE result;
    if (!m_loaded) return result;
    std::string refusals;
    // Only edited fields are checked, so an unacceptable value already in the file does not block
    // saving the others. Every refusal goes into the message, while result.refused keeps the first
    // key.
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_fields[i] == m_file.Value(*m_keys[i])) continue;
        const std::string why = CheckSettingValue(*m_keys[i], Trimmed(m_fields[i]));
        if (why.empty()) continue;
        refusals += "\n" + why;
        if (!result.refused) result.refused = m_keys[i];
    }
    if (!refusals.empty()) {
        m_message = "Nothing was saved." + refusals;
        return result;
    }
    // Reached only when no edit was refused, so a refusal leaves m_file and the fields as they
    // were.
    for (std::size_t i = 0; i < m_keys.size(); ++i) m_file.Set(*m_keys[i], m_fields[i]);
    const std::vector<const stSETTING_KEY*> changed = m_file.Changed();
    if (changed.empty()) {
        m_message = "Nothing to save: every field holds the file's value.";
        return result;
    }
    std::string error;
    if (!m_file.Save(&error)) {
        m_message = error;
        return result;
    }
    result.written = true;
    std::string later, now;
    for (const stSETTING_KEY* key : changed) {
        std::string& list = key->effect == SettingEffect::AtOnce ? now : later;
        list += (list.empty() ? "" : ", ") + KeyText(*key) + "=" + m_file.Value(*key);
    }
    // Runs after the file is written, so a callback that reads the file finds the new values.
    if (!now.empty() && m_applyAtOnce) m_applyAtOnce();
    m_message = "Saved to " + m_file.Path() + ".";
    if (!later.empty()) m_message += "\nAt the next Install: " + later + ".";
    if (!now.empty()) m_message += "\nIn effect now: " + now + ".";
    // Rereads the fields so that they show the text m_file holds, after which HasEdits is false.
    for (std::size_t i = 0; i < m_keys.size(); ++i) m_fields[i] = m_file.Value(*m_keys[i]);
    return result;
}

}  // namespace ui
