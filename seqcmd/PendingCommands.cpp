#include "seqcmd/PendingCommands.h"

#include <typeinfo>

#include "core/CHostApp.h"
#include "option/OptionGlobals.h"

namespace {
void LowerHoldoff() {
    if (g_pHostApp) g_pHostApp->SetHoldoffState(-1);
}
}  // namespace

CPendingSeqCmd::CPendingSeqCmd(const char* className, const char* mnemonic, const char* displayName)
    : m_className(className) {
    m_mnemonic = mnemonic;
    m_displayName = displayName;
}

std::string CPendingSeqCmd::GetFileString() {
    return m_paramsText.empty() ? m_mnemonic : m_mnemonic + " " + m_paramsText;
}

int CPendingSeqCmd::ParseCommandString(const std::string& line) {
    size_t blank = line.find(' ');
    m_paramsText = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    ReportUnsupported("ParseCommandString", m_mnemonic);
    return 1;
}

int CPendingSeqCmd::RunSequenceMeasurement(const std::string& params) {
    m_paramsText = params;
    ReportUnsupported("RunSequenceMeasurement", m_mnemonic);
    LowerHoldoff();
    return 1;
}

void CPendingSeqCmd::CopyParamsFrom(const CSeqCmd_Base& source) {
    if (typeid(source) != typeid(*this)) return;
    m_paramsText = static_cast<const CPendingSeqCmd&>(source).m_paramsText;
}

void CPendingSeqCmd::ReportUnsupported(const char* operation, const std::string& mnemonic) const {
    if (!g_pHostApp) return;
    g_pHostApp->LogError(2, std::string(m_className) + "::" + operation, mnemonic + " lines are not supported by this build");
}

CSeqCmdResistMeas::CSeqCmdResistMeas(int hall)
    : CPendingSeqCmd("CSeqCmdResistMeas", hall ? "VDPHA" : "VDPRE", hall ? "Single Hall Effect" : "Single Resistivity"),
      m_hall(hall ? 1 : 0) {}

int CSeqCmdResistMeas::RunResistMeas(const std::string& params, int hall) {
    m_paramsText = params;
    ReportUnsupported("RunResistMeas", hall ? "VDPHA" : "VDPRE");
    LowerHoldoff();
    return 0;
}

CSeqCmdMobiltyMeas::CSeqCmdMobiltyMeas() : CPendingSeqCmd("CSeqCmdMobiltyMeas", "VDPMO", "Mobility") {}
