#pragma once
// VDPRE ("Single Resistivity", Hall flag 0) and VDPHA ("Single Hall Effect", Hall flag 1): one
// class for both mnemonics. A line object keeps one line's parameters for the editor and the
// sequence file; running a line hands the host's text to the option's engine, which parses it
// with its own format, so the stored parameters are never what runs.
#include <array>
#include <string>

#include "seqcmd/CSeqCmd_Base.h"
#include "seqcmd/IResistRunner.h"

class CSeqCmdContext;

class CSeqCmdResistMeas final : public CSeqCmd_Base, public IResistRunner {
public:
    static constexpr int kDefaultReadings = 25;
    static constexpr float kDefaultExcitation_uA = 100.0f;

    struct stCHANNEL {
        int enabled = 0;
        float excitation_uA = kDefaultExcitation_uA;
        int mode = 0;
    };

    CSeqCmdResistMeas(CSeqCmdContext& context, int hall);

    void InitParms() override;
    // The property sheet through the context's editor port.
    int EditSeqCommand() override;
    // "Single Resistivity Ch1 100uA quick Ch2 Off Ch3 Off"; the display name and " OFF" when no
    // channel is enabled.
    std::string GetEditorString() override;
    // "VDPRE 25 1 100 0 0 100 0 0 100 0".
    std::string GetFileString() override;
    // Skips the mnemonic, then the ten numbers; 1 (parameters unchanged) when any is missing.
    int ParseCommandString(const std::string& line) override;
    void CopyParamsFrom(const CSeqCmd_Base& source) override;
    CSeqCmd_Base* CreateSameKind() const override { return new CSeqCmdResistMeas(m_context, m_hall); }

    // Starts the engine's run with the Hall flag of the line's kind; when the engine refuses the
    // text no worker will lower the host's hold-off, so this does. Always 0.
    int RunResistMeas(const std::string& params, int hall) override;

    int HallFlag() const { return m_hall; }
    int Readings() const { return m_readings; }
    const std::array<stCHANNEL, 3>& Channels() const { return m_channels; }

    // The editor-line mode name; "mode N" for a value outside the tables.
    static std::string ModeLineText(bool hall, int mode);

private:
    CSeqCmdContext& m_context;
    int m_hall;
    int m_readings = kDefaultReadings;
    std::array<stCHANNEL, 3> m_channels{};
};
