#include "option/SeqCmdHost.h"

#include "core/CHostApp.h"
#include "core/Paths.h"
#include "option/OptionGlobals.h"

void COptionSeqCmdHost::LogError(int level, const std::string& source, const std::string& message) {
    if (g_pHostApp) g_pHostApp->LogError(level, source, message);
}

void COptionSeqCmdHost::SetHoldoffState(int state) {
    if (g_pHostApp) g_pHostApp->SetHoldoffState(state);
}

std::string COptionSeqCmdHost::DataFolder() const { return GetDataDirectory(g_pHostApp); }
