#pragma once
// The port through which the sequence commands show their modal editors. The
// window layer installs the dialogs in the commands' context; without them, a headless port says
// on standard error that the editor needs a window system and answers Cancel, so that nothing
// blocks unseen.
#include <array>
#include <string>
#include <vector>

#include "datafile/DataFileRecords.h"

// The parameters the change-datafile editor shows and returns.
struct stCHANGE_DATAFILE_PARAMS {
    std::string folder;  // without a trailing "/" once a file was chosen
    std::string fileName;  // without folder
    std::string title;  // shown, never stored in the sequence
    int fileAction = 1;  // 1 append ("Change Datafile"), 0 new file or version ("New Datafile")
    resistra::stDATAFILE_DESC samples;
};

// The parameters the resistivity/Hall editor (one page, "Measure") shows and returns, with what
// the page offers: its caption, the mode names of the command's kind and the drive range text.
struct stRESIST_MEAS_PARAMS {
    struct stCHANNEL {
        int enabled = 0;
        float excitation_uA = 100.0f;
        int mode = 0;  // index into modeNames
    };
    std::string caption;  // "Resistivity" or "Hall Effect"
    std::vector<std::string> modeNames;
    std::string rangeText;  // "0.01 to 8000"
    int readings = 25;
    std::array<stCHANNEL, 3> channels;
};

// Results of the editors.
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
    // The resistivity/Hall property sheet: 0 OK (the edited values out), 1 cancelled (unchanged).
    // A port without this sheet answers as the headless one does.
    virtual int EditResistMeas(stRESIST_MEAS_PARAMS& params);
};

class CHeadlessEditorPort : public ISeqCmdEditorPort {
public:
    int EditDatafileComment(std::string& comment) override;
    int EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) override;
    int EditResistMeas(stRESIST_MEAS_PARAMS& params) override;
};
