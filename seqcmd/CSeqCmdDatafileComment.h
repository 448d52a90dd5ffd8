#pragma once
// VDPCO, "Datafile Comment": running a line appends its comment as a row of its own to the
// option's selected data file, unquoted, so that a sequence can mark what it is doing between
// measurement rows.
#include <cstddef>
#include <string>

#include "seqcmd/CSeqCmd_Base.h"

class CSeqCmdContext;

class CSeqCmdDatafileComment final : public CSeqCmd_Base {
public:
    static constexpr std::size_t kMaxComment = 256;

    explicit CSeqCmdDatafileComment(CSeqCmdContext& context);

    void InitParms() override { m_comment.clear(); }
    int EditSeqCommand() override;
    // "Datafile Comment: \"<comment>\"".
    std::string GetEditorString() override;
    // "VDPCO <comment>".
    std::string GetFileString() override;
    // Takes the text after the first blank (the whole line when no blank is followed by text),
    // cut to 256 characters and at its first line feed. Never rejects a line.
    int ParseCommandString(const std::string& line) override;
    // Appends the comment through the option's WriteData and lowers the hold-off. Empty
    // parameters run as the line of only the mnemonic: its comment is "VDPCO".
    int RunSequenceMeasurement(const std::string& params) override;

    void CopyParamsFrom(const CSeqCmd_Base& source) override;
    CSeqCmd_Base* CreateSameKind() const override { return new CSeqCmdDatafileComment(m_context); }

    const std::string& Comment() const { return m_comment; }

    // The comment rule: at most 256 characters, nothing from the first line feed on.
    static std::string CutComment(const std::string& text);

private:
    CSeqCmdContext& m_context;
    std::string m_comment;
};
