#pragma once
// The stand-in for a sequence command kind whose real command a build does not have. It has its
// kind's mnemonic and display name and makes objects of its own kind. It keeps the text after the mnemonic of
// the last line it was given verbatim, so a host that saves its sequence loses nothing, but it refuses to load or run a
// line and says so in the host's error log.
#include <string>

#include "seqcmd/CSeqCmd_Base.h"

class CSeqCmdContext;

class CPendingSeqCmd : public CSeqCmd_Base {
public:
    void InitParms() override { m_paramsText.clear(); }
    // The mnemonic, then a blank and the kept text when there is any.
    std::string GetFileString() override;
    // Keeps the text after the first word, then rejects the line (1).
    int ParseCommandString(const std::string& line) override;
    // Keeps the parameters, reports the refusal and lowers the host's hold-off (the work ends here).
    int RunSequenceMeasurement(const std::string& params) override;
    void CopyParamsFrom(const CSeqCmd_Base& source) override;

    const std::string& ParamsText() const { return m_paramsText; }
    const char* ClassName() const { return m_className; }

protected:
    CPendingSeqCmd(CSeqCmdContext& context, const char* className, const char* mnemonic, const char* displayName);
    // LogError(2, "<class>::<operation>", "<mnemonic> lines are not supported by this build").
    void ReportUnsupported(const char* operation, const std::string& mnemonic) const;

    CSeqCmdContext& m_context;
    std::string m_paramsText;

private:
    const char* m_className;
};
