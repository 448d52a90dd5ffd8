/*
 * Plays the user's side of two dialogs. A test queues answers first, the code under test then
 * calls the port methods, and the test finally reads back what was shown. Answers leave their
 * queue in the order they were added. In both classes one mutex guards the queue and the records,
 * and the getters return copies, so a test thread can look on while another thread runs a dialog.
 */
#include "tests/support/ScriptedDialogs.h"

#include "option/CResistOption.h"

void CScriptedSampleDialog::QueueNewFile(std::optional<datafile::stDATAFILE_DESC> answer) {
    std::lock_guard<std::mutex> lk(m_);
    m_answers.push_back(std::move(answer));
}

// Changes only the flag and logs no event, so a test can start with an open dialog and still see
// an empty Events() list.
void CScriptedSampleDialog::SetEditOpen(bool open) {
    std::lock_guard<std::mutex> lk(m_);
    m_editOpen = open;
}

std::optional<datafile::stDATAFILE_DESC> CScriptedSampleDialog::RunNewFile(const datafile::stDATAFILE_DESC& prefill) {
    std::lock_guard<std::mutex> lk(m_);
    m_events.push_back("new-file");
    // Recorded before the queue is checked, so a call that ends in Cancel still shows up in
    // Prefills().
    m_prefills.push_back(prefill);
    if (m_answers.empty()) return std::nullopt;
    auto answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

bool CScriptedSampleDialog::IsEditOpen(CResistOption&) {
    std::lock_guard<std::mutex> lk(m_);
    return m_editOpen;
}

void CScriptedSampleDialog::OpenEdit(CResistOption& option) {
    // Copied before m_ is locked, so no option code runs while the mutex is held.
    const datafile::stDATAFILE_DESC shown = option.Samples();
    std::lock_guard<std::mutex> lk(m_);
    m_events.push_back("open");
    m_editShown.push_back(shown);
    m_editOpen = true;
}

void CScriptedSampleDialog::CloseEdit(CResistOption&) {
    std::lock_guard<std::mutex> lk(m_);
    m_events.push_back("close");
    m_editOpen = false;
}

std::vector<std::string> CScriptedSampleDialog::Events() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_events;
}

std::vector<datafile::stDATAFILE_DESC> CScriptedSampleDialog::Prefills() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_prefills;
}

std::vector<datafile::stDATAFILE_DESC> CScriptedSampleDialog::EditShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_editShown;
}

void CScriptedTitleDialog::QueueAnswer(datafile::TitleDialogResult result, std::string text) {
    std::lock_guard<std::mutex> lk(m_);
    m_answers.emplace_back(result, std::move(text));
}

datafile::TitleDialogResult CScriptedTitleDialog::Ask(std::string& title) {
    std::lock_guard<std::mutex> lk(m_);
    m_shown.push_back(title);
    if (m_answers.empty()) return datafile::TitleDialogResult::NoTitle;
    // The pair is moved into a local copy; a reference to front() would dangle after pop_front().
    auto [result, text] = std::move(m_answers.front());
    m_answers.pop_front();
    // Text queued with another result is dropped and the caller's title stays as it was.
    if (result == datafile::TitleDialogResult::Ok) title = std::move(text);
    return result;
}

std::vector<std::string> CScriptedTitleDialog::Shown() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_shown;
}
