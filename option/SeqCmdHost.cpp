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

void COptionSeqCmdHost::GetField(double* oersted, int* status) {
    if (g_pHostApp) g_pHostApp->GetField(oersted, status);
}

void COptionSeqCmdHost::SetField(double oersted, double rate) {
    if (g_pHostApp) g_pHostApp->SetField(oersted, rate);
}

double COptionSeqCmdHost::MaxField() const { return g_pHostApp ? g_pHostApp->m_maxField_Oe : 0.0; }

double COptionSeqCmdHost::FieldRate() const { return g_pHostApp ? g_pHostApp->m_fieldRate_OePerSec : 0.0; }
