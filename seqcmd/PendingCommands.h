#pragma once
// The sequence command kinds whose real commands this build does not have yet (VDPRE, VDPHA,
// VDPMO). Each command has its kind's mnemonic and display name and makes objects of its own
// kind. It keeps the text after the mnemonic of the last line it was given verbatim, so a host
// that saves its sequence loses nothing, but it refuses to load or run a line and says so in the
// host's error log.
#include <string>

#include "seqcmd/CSeqCmd_Base.h"
#include "seqcmd/IResistRunner.h"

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

// VDPRE (Hall flag 0) and VDPHA (Hall flag 1).
class CSeqCmdResistMeas final : public CPendingSeqCmd, public IResistRunner {
public:
    CSeqCmdResistMeas(CSeqCmdContext& context, int hall);
    CSeqCmd_Base* CreateSameKind() const override { return new CSeqCmdResistMeas(m_context, m_hall); }
    int HallFlag() const { return m_hall; }
    // Reports the refusal under the mnemonic of `hall` and lowers the hold-off; returns 0.
    int RunResistMeas(const std::string& params, int hall) override;

private:
    int m_hall;
};

// VDPMO
class CSeqCmdMobiltyMeas final : public CPendingSeqCmd {
public:
    explicit CSeqCmdMobiltyMeas(CSeqCmdContext& context);
    CSeqCmd_Base* CreateSameKind() const override { return new CSeqCmdMobiltyMeas(m_context); }
};
