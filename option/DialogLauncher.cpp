#include "option/DialogLauncher.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<IDialogLauncher> g_launcher;

void NotAvailable(const std::string& dialog) {
    std::fprintf(stderr, "Resistra: the %s dialog needs a window system\n", dialog.c_str());
}
}  // namespace

void CHeadlessDialogLauncher::OpenDatafileComment(CResistOption&, const std::string&) { NotAvailable("datafile comment"); }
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
void CHeadlessDialogLauncher::CloseAll(CResistOption&) {}

std::shared_ptr<IDialogLauncher> GetDialogLauncher() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_launcher) g_launcher = std::make_shared<CHeadlessDialogLauncher>();
    return g_launcher;
}

void SetDialogLauncher(std::shared_ptr<IDialogLauncher> launcher) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_launcher = std::move(launcher);
}
