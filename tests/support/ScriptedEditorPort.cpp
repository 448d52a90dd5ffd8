/*
 * Plays the user of three command editors. The test queues a result with the new contents, and
 * each Edit call records its input, takes the oldest answer from its own queue and changes the
 * caller's data only on kEditorOk. The three queues are independent, so the order between
 * different editors does not matter.
 */
#include "tests/support/ScriptedEditorPort.h"

namespace testing_support {

void ScriptedEditorPort::QueueComment(int result, std::string comment) {
    std::lock_guard<std::mutex> lk(m_);
    m_commentAnswers.emplace_back(result, std::move(comment));
}

void ScriptedEditorPort::QueueChangeDatafile(int result, stCHANGE_DATAFILE_PARAMS params) {
    std::lock_guard<std::mutex> lk(m_);
    m_changeAnswers.emplace_back(result, std::move(params));
}

int ScriptedEditorPort::EditDatafileComment(std::string& comment) {
    std::lock_guard<std::mutex> lk(m_);
    // Recorded before any change, so CommentsShown() holds the text the editor opened with, even
    // for a cancelled call.
    m_commentsShown.push_back(comment);
    if (m_commentAnswers.empty()) return kEditorCancelled;
    auto [result, text] = std::move(m_commentAnswers.front());
    m_commentAnswers.pop_front();
    if (result == kEditorOk) comment = std::move(text);
    return result;
}

int ScriptedEditorPort::EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) {
    std::lock_guard<std::mutex> lk(m_);
    m_changeShown.push_back(params);
    if (m_changeAnswers.empty()) return kEditorCancelled;
    auto [result, edited] = std::move(m_changeAnswers.front());
    m_changeAnswers.pop_front();
    if (result == kEditorOk) params = std::move(edited);
    return result;
}

std::vector<std::string> ScriptedEditorPort::CommentsShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_commentsShown;
}

std::vector<stCHANGE_DATAFILE_PARAMS> ScriptedEditorPort::ChangeDatafileShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_changeShown;
}

// The answer is a function rather than a whole parameter set, so a test can change one field and
// keep the rest of what was shown.
void ScriptedEditorPort::QueueResistMeas(int result, std::function<void(stRESIST_MEAS_PARAMS&)> edit) {
    std::lock_guard<std::mutex> lock(m_);
    m_resistAnswers.emplace_back(result, std::move(edit));
}

int ScriptedEditorPort::EditResistMeas(stRESIST_MEAS_PARAMS& params) {
    std::lock_guard<std::mutex> lock(m_);
    m_resistShown.push_back(params);
    if (m_resistAnswers.empty()) return kEditorCancelled;
    auto [result, edit] = std::move(m_resistAnswers.front());
    m_resistAnswers.pop_front();
    // The function runs while m_ is held, so it must not call back into this port: std::mutex is
    // not recursive. An empty function is skipped, since calling it would throw, and OK then
    // leaves the parameters unchanged.
    if (result == kEditorOk && edit) edit(params);
    return result;
}

std::vector<stRESIST_MEAS_PARAMS> ScriptedEditorPort::ResistMeasShown() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_resistShown;
}

}  // namespace testing_support
