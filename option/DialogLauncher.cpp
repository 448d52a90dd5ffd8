/*
 * Turns each request to open a dialog into one line on standard error, keeping no state between
 * calls.
 */
#include "option/DialogLauncher.h"

#include <cstdio>

namespace {
void NotAvailable(const std::string& dialog) {
    std::fprintf(stderr, "Resistra: the %s dialog needs a window system\n", dialog.c_str());
}
}  // namespace

void CHeadlessDialogLauncher::OpenDatafileComment(CResistOption&, const std::string&) {
    NotAvailable("datafile comment");
}
// The caller's title names the dialog in the message; the Hall flag and the caption have no effect
// here.
void CHeadlessDialogLauncher::OpenQuickMeasure(CResistOption&, bool, const std::string& title, const std::string&) {
    NotAvailable(title);
}
void CHeadlessDialogLauncher::OpenSampleProperties(CResistOption&) { NotAvailable("sample properties"); }
bool CHeadlessDialogLauncher::RunSampleInstall(CResistOption&) {
    NotAvailable("sample install");
    return false;
}
void CHeadlessDialogLauncher::OpenIvCurve(CResistOption&) { NotAvailable("IV curve"); }
void CHeadlessDialogLauncher::OpenSwitchTest(CResistOption&) { NotAvailable("switch test"); }
void CHeadlessDialogLauncher::OpenSettings(CResistOption&) { NotAvailable("settings"); }
// Has nothing to destroy, since no method here creates a dialog.
void CHeadlessDialogLauncher::CloseAll(CResistOption&) {}
