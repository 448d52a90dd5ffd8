/*
 * Keeps a line's parameter text so it can be saved again, while refusing to load or run it.
 * Parsing and running both store the text first, then log the refusal and return 1.
 */
#include "seqcmd/PendingCommands.h"

#include <typeinfo>

#include "seqcmd/SeqCmdContext.h"

CPendingSeqCmd::CPendingSeqCmd(CSeqCmdContext& context, const char* className, const char* mnemonic,
                               const char* displayName)
    : m_context(context), m_className(className) {
    m_mnemonic = mnemonic;
    m_displayName = displayName;
}

std::string CPendingSeqCmd::GetFileString() {
    return m_paramsText.empty() ? m_mnemonic : m_mnemonic + " " + m_paramsText;
}

int CPendingSeqCmd::ParseCommandString(const std::string& line) {
    // Splits at the first blank: "ABC 1 2" keeps "1 2", and a line without a blank keeps nothing.
    size_t blank = line.find(' ');
    m_paramsText = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    ReportUnsupported("ParseCommandString", m_mnemonic);
    return 1;
}

int CPendingSeqCmd::RunSequenceMeasurement(const std::string& params) {
    m_paramsText = params;
    ReportUnsupported("RunSequenceMeasurement", m_mnemonic);
    m_context.SetHoldoffState(-1);
    return 1;
}

void CPendingSeqCmd::CopyParamsFrom(const CSeqCmd_Base& source) {
    // Compares the objects' actual classes, so text passes only between objects of the same
    // derived class.
    if (typeid(source) != typeid(*this)) return;
    m_paramsText = static_cast<const CPendingSeqCmd&>(source).m_paramsText;
}

void CPendingSeqCmd::ReportUnsupported(const char* operation, const std::string& mnemonic) const {
    m_context.LogError(2, std::string(m_className) + "::" + operation,
                       mnemonic + " lines are not supported by this build");
}
