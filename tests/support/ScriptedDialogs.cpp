#include "tests/support/ScriptedDialogs.h"

#include "option/CResistOption.h"

void CScriptedSampleDialog::QueueNewFile(std::optional<resistra::stDATAFILE_DESC> answer) {
    std::lock_guard<std::mutex> lk(m_);
    answers_.push_back(std::move(answer));
}

void CScriptedSampleDialog::SetEditOpen(bool open) {
    std::lock_guard<std::mutex> lk(m_);
    editOpen_ = open;
}

std::optional<resistra::stDATAFILE_DESC> CScriptedSampleDialog::RunNewFile(const resistra::stDATAFILE_DESC& prefill) {
    std::lock_guard<std::mutex> lk(m_);
    events_.push_back("new-file");
    prefills_.push_back(prefill);
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

bool CScriptedSampleDialog::IsEditOpen(CResistOption&) {
    std::lock_guard<std::mutex> lk(m_);
    return editOpen_;
}

void CScriptedSampleDialog::OpenEdit(CResistOption& option) {
    const resistra::stDATAFILE_DESC shown = option.Samples();
    std::lock_guard<std::mutex> lk(m_);
    events_.push_back("open");
    editShown_.push_back(shown);
    editOpen_ = true;
}

void CScriptedSampleDialog::CloseEdit(CResistOption&) {
    std::lock_guard<std::mutex> lk(m_);
    events_.push_back("close");
    editOpen_ = false;
}

std::vector<std::string> CScriptedSampleDialog::Events() const {
    std::lock_guard<std::mutex> lk(m_);
    return events_;
}

std::vector<resistra::stDATAFILE_DESC> CScriptedSampleDialog::Prefills() const {
    std::lock_guard<std::mutex> lk(m_);
    return prefills_;
}

std::vector<resistra::stDATAFILE_DESC> CScriptedSampleDialog::EditShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return editShown_;
}

void CScriptedTitleDialog::QueueAnswer(resistra::TitleDialogResult result, std::string text) {
    std::lock_guard<std::mutex> lk(m_);
    answers_.emplace_back(result, std::move(text));
}

resistra::TitleDialogResult CScriptedTitleDialog::Ask(std::string& title) {
    std::lock_guard<std::mutex> lk(m_);
    shown_.push_back(title);
    if (answers_.empty()) return resistra::TitleDialogResult::NoTitle;
    auto [result, text] = std::move(answers_.front());
    answers_.pop_front();
    if (result == resistra::TitleDialogResult::Ok) title = std::move(text);
    return result;
}

std::vector<std::string> CScriptedTitleDialog::Shown() const {
    std::lock_guard<std::mutex> lk(m_);
    return shown_;
}
