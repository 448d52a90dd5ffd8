#pragma once
// The port through which the change-datafile and comment commands show their modal editors. The
// window layer installs the dialogs; without one, a headless port says on standard error that the
// editor needs a window system and answers Cancel, so that nothing blocks unseen. Tests script
// the answers.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datafile/DataFileRecords.h"

// The parameters the change-datafile editor shows and returns.
struct stCHANGE_DATAFILE_PARAMS {
    std::string folder;    // without a trailing "/" once a file was chosen
    std::string fileName;  // without folder
    std::string title;     // shown, never stored in the sequence
    int fileAction = 1;    // 1 append ("Change Datafile"), 0 new file or version ("New Datafile")
    resistra::stDATAFILE_DESC samples;
};

// Results of both editors.
constexpr int kEditorOk = 0;
constexpr int kEditorCancelled = 1;

class ISeqCmdEditorPort {
public:
    virtual ~ISeqCmdEditorPort() = default;
    // "Datafile Comment Sequence": the comment in, on OK the edited comment out. 0 OK, 1 cancelled
    // (the comment is then unchanged).
    virtual int EditDatafileComment(std::string& comment) = 0;
    // "Change Datafile Sequence": the parameters in, on OK the edited ones out. 0 OK, 1 cancelled
    // (the parameters are then unchanged).
    virtual int EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) = 0;
};

class CHeadlessEditorPort : public ISeqCmdEditorPort {
public:
    int EditDatafileComment(std::string& comment) override;
    int EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) override;
};

// Records what each editor was shown and answers from a queue; an empty queue cancels.
class CScriptedEditorPort : public ISeqCmdEditorPort {
public:
    void QueueComment(int result, std::string comment = {});
    void QueueChangeDatafile(int result, stCHANGE_DATAFILE_PARAMS params = {});

    int EditDatafileComment(std::string& comment) override;
    int EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) override;

    std::vector<std::string> CommentsShown() const;
    std::vector<stCHANGE_DATAFILE_PARAMS> ChangeDatafileShown() const;

private:
    mutable std::mutex m_;
    std::deque<std::pair<int, std::string>> commentAnswers_;
    std::deque<std::pair<int, stCHANGE_DATAFILE_PARAMS>> changeAnswers_;
    std::vector<std::string> commentsShown_;
    std::vector<stCHANGE_DATAFILE_PARAMS> changeShown_;
};

// Shared, so that a port replaced meanwhile stays alive for a caller still using it.
std::shared_ptr<ISeqCmdEditorPort> GetSeqCmdEditorPort();
// nullptr restores the headless port.
void SetSeqCmdEditorPort(std::shared_ptr<ISeqCmdEditorPort> port);
