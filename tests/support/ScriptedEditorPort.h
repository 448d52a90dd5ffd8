#pragma once
// The sequence commands' editors as a test scripts them.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "seqcmd/EditorPort.h"

namespace testing_support {

// Records what each editor was shown and answers from a queue; an empty queue cancels.
class ScriptedEditorPort : public ISeqCmdEditorPort {
public:
    void QueueComment(int result, std::string comment = {});
    void QueueChangeDatafile(int result, stCHANGE_DATAFILE_PARAMS params = {});
    // The answer edits what the sheet was shown through `edit` (on OK).
    void QueueResistMeas(int result, std::function<void(stRESIST_MEAS_PARAMS&)> edit = {});

    int EditDatafileComment(std::string& comment) override;
    int EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) override;
    int EditResistMeas(stRESIST_MEAS_PARAMS& params) override;
    std::vector<stRESIST_MEAS_PARAMS> ResistMeasShown() const;

    std::vector<std::string> CommentsShown() const;
    std::vector<stCHANGE_DATAFILE_PARAMS> ChangeDatafileShown() const;

private:
    mutable std::mutex m_;
    std::deque<std::pair<int, std::string>> m_commentAnswers;
    std::deque<std::pair<int, stCHANGE_DATAFILE_PARAMS>> m_changeAnswers;
    std::vector<std::string> m_commentsShown;
    std::vector<stCHANGE_DATAFILE_PARAMS> m_changeShown;
    std::deque<std::pair<int, std::function<void(stRESIST_MEAS_PARAMS&)>>> m_resistAnswers;
    std::vector<stRESIST_MEAS_PARAMS> m_resistShown;
};

}  // namespace testing_support
