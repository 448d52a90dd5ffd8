#include "tests/support/ScriptedEditorPort.h"

namespace testing_support {

void ScriptedEditorPort::QueueComment(int result, std::string comment) {
    std::lock_guard<std::mutex> lk(m_);
    commentAnswers_.emplace_back(result, std::move(comment));
}

void ScriptedEditorPort::QueueChangeDatafile(int result, stCHANGE_DATAFILE_PARAMS params) {
    std::lock_guard<std::mutex> lk(m_);
    changeAnswers_.emplace_back(result, std::move(params));
}

int ScriptedEditorPort::EditDatafileComment(std::string& comment) {
    std::lock_guard<std::mutex> lk(m_);
    commentsShown_.push_back(comment);
    if (commentAnswers_.empty()) return kEditorCancelled;
    auto [result, text] = std::move(commentAnswers_.front());
    commentAnswers_.pop_front();
    if (result == kEditorOk) comment = std::move(text);
    return result;
}

int ScriptedEditorPort::EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) {
    std::lock_guard<std::mutex> lk(m_);
    changeShown_.push_back(params);
    if (changeAnswers_.empty()) return kEditorCancelled;
    auto [result, edited] = std::move(changeAnswers_.front());
    changeAnswers_.pop_front();
    if (result == kEditorOk) params = std::move(edited);
    return result;
}

std::vector<std::string> ScriptedEditorPort::CommentsShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return commentsShown_;
}

std::vector<stCHANGE_DATAFILE_PARAMS> ScriptedEditorPort::ChangeDatafileShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return changeShown_;
}

}  // namespace testing_support
