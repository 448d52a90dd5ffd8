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
    datafile::stDATAFILE_DESC samples;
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

// The mobility study's parameters, as its three-page property sheet ("Mobility": "Setttings",
// "Resisivity", "Hall Effect") shows and returns them. Channel arrays are channels 1..3.
struct stMOBILITY_PARAMS {
    int channel_mask = 1;  // bit c-1: channel c
    int selection = 7;  // bit 0 resistivity, bit 1 Hall, bit 2 mobility (runs as 7)
    int res_readings = 5;
    std::array<float, 3> res_excitation_uA{100.0f, 0.0f, 0.0f};
    std::array<int, 3> res_mode{0, 0, 0};
    int res_iv = 0;  // 0 none, 1 before the resistivity step
    int hall_readings = 5;
    std::array<float, 3> hall_excitation_uA{100.0f, 0.0f, 0.0f};
    std::array<int, 3> hall_mode{0, 0, 0};
    int hall_iv = 0;  // 0 none, 1 before the first Hall step, 2 before every Hall step
    int initial_only = 0;
    double initial_field_Oe = 30000.0;
    double final_field_Oe = 90000.0;
    int field_points = 5;
    float settling_s = 0.0f;
    int spacing = 0;  // 0 Linear, 1 Log(H), 2 H squared, 3 H one half, 4 1/H
    float reserved_value = 0.0f;  // stored and copied, not used
    int reserved_number = 0;
    std::array<float, 3> iv_final_uA{100.0f, 0.0f, 0.0f};
    std::array<int, 3> iv_steps{10, 0, 0};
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
    // The mobility property sheet: 0 OK (the edited values out), 1 cancelled (unchanged). A port
    // without this sheet answers as the headless one does.
    virtual int EditMobility(stMOBILITY_PARAMS& params);
};

class CHeadlessEditorPort : public ISeqCmdEditorPort {
public:
    int EditDatafileComment(std::string& comment) override;
    int EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) override;
    int EditResistMeas(stRESIST_MEAS_PARAMS& params) override;
    int EditMobility(stMOBILITY_PARAMS& params) override;
};
