#include "tests/support/ScriptedDialogs.h"

#include "option/CResistOption.h"

void CScriptedSampleDialog::QueueNewFile(std::optional<resistra::stDATAFILE_DESC> answer) {
    std::lock_guard<std::mutex> lk(m_);
    m_answers.push_back(std::move(answer));
}

void CScriptedSampleDialog::SetEditOpen(bool open) {
    std::lock_guard<std::mutex> lk(m_);
    m_editOpen = open;
}

std::optional<resistra::stDATAFILE_DESC> CScriptedSampleDialog::RunNewFile(const resistra::stDATAFILE_DESC& prefill) {
    std::lock_guard<std::mutex> lk(m_);
    m_events.push_back("new-file");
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
    const resistra::stDATAFILE_DESC shown = option.Samples();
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

std::vector<resistra::stDATAFILE_DESC> CScriptedSampleDialog::Prefills() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_prefills;
}

std::vector<resistra::stDATAFILE_DESC> CScriptedSampleDialog::EditShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_editShown;
}

void CScriptedTitleDialog::QueueAnswer(resistra::TitleDialogResult result, std::string text) {
    std::lock_guard<std::mutex> lk(m_);
    m_answers.emplace_back(result, std::move(text));
}

resistra::TitleDialogResult CScriptedTitleDialog::Ask(std::string& title) {
    std::lock_guard<std::mutex> lk(m_);
    m_shown.push_back(title);
    if (m_answers.empty()) return resistra::TitleDialogResult::NoTitle;
    auto [result, text] = std::move(m_answers.front());
    m_answers.pop_front();
    if (result == resistra::TitleDialogResult::Ok) title = std::move(text);
    return result;
}

std::vector<std::string> CScriptedTitleDialog::Shown() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_shown;
}
