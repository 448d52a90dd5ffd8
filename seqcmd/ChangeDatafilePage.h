#pragma once
// What the change-datafile editor does, without widgets: the datafile page (dialog 1069) with its
// two radio buttons and "Browse", and the sheet's OK test. The window layer's property sheet binds
// its controls to this object and, on OK, returns Params() through the editor port.
#include <string>

#include "seqcmd/EditorPort.h"

class CSeqCmdContext;

class CChangeDatafilePage {
public:
    static constexpr const char* kSheetCaption = "Change Datafile Sequence";
    static constexpr const char* kNoFileText = "Please select a filename";
    static constexpr const char* kNotDataFileText =
        "Selected file is not in the proper format.\nPlease select a different file.";

    // The page starts with the command's parameters and sets its radio buttons from the file
    // action; the context gives the data file checks and the error log.
    CChangeDatafilePage(CSeqCmdContext& context, stCHANGE_DATAFILE_PARAMS params);

    // "Create New File/Version" (action 0) and "Append to File" (action 1).
    void OnCreateNewClicked();
    void OnAppendClicked();
    // The file selection loop; ends when a file is settled or the file dialog is cancelled.
    void OnBrowse();
    // The sheet's OK: refused with a message box while no file name is set (the focus then goes
    // to "Browse"); true when the sheet may close.
    bool OnSheetOk();

    const stCHANGE_DATAFILE_PARAMS& Params() const { return m_params; }
    bool CreateNewChecked() const { return m_newChecked; }
    bool AppendChecked() const { return m_appendChecked; }
    bool RadiosEnabled() const { return m_radiosEnabled; }
    bool BrowseHasFocus() const { return m_browseFocus; }

private:
    void SetupFileAction();
    void ShowNew(bool enabled);
    void ShowAppend();

    CSeqCmdContext& m_context;
    stCHANGE_DATAFILE_PARAMS m_params;
    bool m_newChecked = false;
    bool m_appendChecked = false;
    bool m_radiosEnabled = false;
    bool m_browseFocus = false;
};
