/*
 * Keeps the state behind the datafile page: the parameters being edited, the two radio buttons and
 * the focus request. The file action decides the radios at construction, clicks change both
 * together, and browsing settles a file through the data file owner, which checks or creates it.
 * The OK test then looks only at whether a file name is set.
 */
#include "seqcmd/ChangeDatafilePage.h"

#include "platform/Ports.h"
#include "seqcmd/SeqCmdContext.h"

CChangeDatafilePage::CChangeDatafilePage(CSeqCmdContext& context, stCHANGE_DATAFILE_PARAMS params)
    : m_context(context), m_params(std::move(params)) {
    // Reads the file action from m_params, so it runs after the parameters have been moved in.
    SetupFileAction();
}

void CChangeDatafilePage::SetupFileAction() {
    switch (m_params.fileAction) {
        case 0: ShowNew(true); break;
        case 1: ShowAppend(); break;
        // An unknown action is logged and kept in the parameters; with both radios disabled and
        // unchecked, a successful browse sets a known one.
        default:
            m_context.LogError(2, "CLogTaigaSeqGenDlg::SetupFileAction", "Unknown file action encountered");
            m_newChecked = m_appendChecked = false;
            m_radiosEnabled = false;
            break;
    }
}

// Changes just the radios; the callers keep m_params.fileAction in step.
void CChangeDatafilePage::ShowNew(bool enabled) {
    m_newChecked = true;
    m_appendChecked = false;
    m_radiosEnabled = enabled;
}

// A file that does not exist yet can only be appended to once created: both radios are disabled.
void CChangeDatafilePage::ShowAppend() {
    m_newChecked = false;
    m_appendChecked = true;
    m_radiosEnabled = false;
}

void CChangeDatafilePage::OnCreateNewClicked() {
    m_params.fileAction = 0;
    m_newChecked = true;
    m_appendChecked = false;
}

void CChangeDatafilePage::OnAppendClicked() {
    m_params.fileAction = 1;
    m_newChecked = false;
    m_appendChecked = true;
}

void CChangeDatafilePage::OnBrowse() {
    m_browseFocus = false;
    IDatafileOwner* owner = m_context.Owner();
    if (!owner) return;
    // An empty name, a foreign file, a cancelled sample dialog or a failed creation shows the file
    // dialog again; cancelling the file dialog leaves the loop.
    for (;;) {
        plat::FileDialogRequest request;
        request.open = true;
        request.title = "Select a Data File";
        request.filter = "Data Files (*.dat)|*.dat|All Files (*.*)|*.*|";
        request.defaultExtension = "dat";
        request.initialFolder = m_params.folder;
        request.initialName = m_params.fileName.empty() ? "*.dat" : m_params.fileName;
        request.flags = plat::OFN_HIDEREADONLY;  // no read-only check box
        const std::optional<std::string> chosen = plat::GetFileDialogPort().Show(request);
        if (!chosen) return;
        if (chosen->empty()) continue;

        // Works on a copy, so the page's samples change only once a file is settled.
        datafile::stDATAFILE_DESC samples = m_params.samples;
        const DatafileCheckResult check = owner->CheckDatafile(*chosen, samples);
        if (check == DatafileCheckResult::Foreign) {
            plat::MessageBox(kNotDataFileText, kSheetCaption, plat::MB_OK | plat::MB_ICONWARNING);
            continue;
        }
        // An existing data file preselects a new version but leaves both radios usable. A missing
        // one is created here first, so appending is the one choice left.
        if (check == DatafileCheckResult::Valid) {
            m_params.fileAction = 0;
            ShowNew(true);
        } else {
            m_params.fileAction = 1;
            ShowAppend();
            if (owner->EditNewFileSamples(samples) != SampleDialogResult::Ok) continue;
            if (owner->CreateDatafile(*chosen, samples) == DatafileCreateResult::Failed) continue;
        }
        // Splits at the last slash: "/data/run1.dat" gives folder "/data" and name "run1.dat", and
        // a bare name gives an empty folder.
        const size_t slash = chosen->rfind('/');
        m_params.folder = slash == std::string::npos ? std::string() : chosen->substr(0, slash);
        m_params.fileName = slash == std::string::npos ? *chosen : chosen->substr(slash + 1);
        m_params.samples = samples;
        m_params.title = samples.title;
        return;
    }
}

bool CChangeDatafilePage::OnSheetOk() {
    if (!m_params.fileName.empty()) return true;
    plat::MessageBox(kNoFileText, kSheetCaption, plat::MB_OK);
    m_browseFocus = true;
    return false;
}
