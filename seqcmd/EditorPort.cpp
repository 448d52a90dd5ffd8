/*
 * Answers each editor request with a notice on standard error and a cancel, leaving the caller's
 * parameters untouched. The resistivity and mobility defaults sit in the port's base class, so a
 * port that lacks those sheets inherits this answer, and the headless port forwards to them.
 */
#include "seqcmd/EditorPort.h"

#include <unistd.h>

namespace {

void NotAvailable(const char* caption) {
    const std::string line = std::string("Resistra: the \"") + caption + "\" editor needs a window system: cancelled\n";
    // The result is dropped on purpose: a failed write does not change the cancel answer.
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

int ISeqCmdEditorPort::EditResistMeas(stRESIST_MEAS_PARAMS& params) {
    NotAvailable(params.caption.c_str());
    return kEditorCancelled;
}

int CHeadlessEditorPort::EditResistMeas(stRESIST_MEAS_PARAMS& params) {
    return ISeqCmdEditorPort::EditResistMeas(params);
}

int ISeqCmdEditorPort::EditMobility(stMOBILITY_PARAMS&) {
    NotAvailable("Mobility");
    return kEditorCancelled;
}

int CHeadlessEditorPort::EditMobility(stMOBILITY_PARAMS& params) { return ISeqCmdEditorPort::EditMobility(params); }
