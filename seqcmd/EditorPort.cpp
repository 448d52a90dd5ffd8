#include "seqcmd/EditorPort.h"

#include <unistd.h>

namespace {

std::mutex g_mutex;
std::shared_ptr<ISeqCmdEditorPort> g_port;

void NotAvailable(const char* caption) {
    const std::string line = std::string("Resistra: the \"") + caption + "\" editor needs a window system: cancelled\n";
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
}

}  // namespace

int CHeadlessEditorPort::EditDatafileComment(std::string&) {
    NotAvailable("Datafile Comment Sequence");
    return kEditorCancelled;
}

int CHeadlessEditorPort::EditChangeDatafile(stCHANGE_DATAFILE_PARAMS&) {
    NotAvailable("Change Datafile Sequence");
    return kEditorCancelled;
}

void CScriptedEditorPort::QueueComment(int result, std::string comment) {
    std::lock_guard<std::mutex> lk(m_);
    commentAnswers_.emplace_back(result, std::move(comment));
}

void CScriptedEditorPort::QueueChangeDatafile(int result, stCHANGE_DATAFILE_PARAMS params) {
    std::lock_guard<std::mutex> lk(m_);
    changeAnswers_.emplace_back(result, std::move(params));
}

int CScriptedEditorPort::EditDatafileComment(std::string& comment) {
    std::lock_guard<std::mutex> lk(m_);
    commentsShown_.push_back(comment);
    if (commentAnswers_.empty()) return kEditorCancelled;
    auto [result, text] = std::move(commentAnswers_.front());
    commentAnswers_.pop_front();
    if (result == kEditorOk) comment = std::move(text);
    return result;
}

int CScriptedEditorPort::EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) {
    std::lock_guard<std::mutex> lk(m_);
    changeShown_.push_back(params);
    if (changeAnswers_.empty()) return kEditorCancelled;
    auto [result, edited] = std::move(changeAnswers_.front());
    changeAnswers_.pop_front();
    if (result == kEditorOk) params = std::move(edited);
    return result;
}

std::vector<std::string> CScriptedEditorPort::CommentsShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return commentsShown_;
}

std::vector<stCHANGE_DATAFILE_PARAMS> CScriptedEditorPort::ChangeDatafileShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return changeShown_;
}

std::shared_ptr<ISeqCmdEditorPort> GetSeqCmdEditorPort() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_port) g_port = std::make_shared<CHeadlessEditorPort>();
    return g_port;
}

void SetSeqCmdEditorPort(std::shared_ptr<ISeqCmdEditorPort> port) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_port = std::move(port);
}
