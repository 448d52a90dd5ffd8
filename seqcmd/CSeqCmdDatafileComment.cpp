#include "seqcmd/CSeqCmdDatafileComment.h"

#include <typeinfo>

#include "core/WriteLog.h"
#include "datafile/RowAppend.h"
#include "seqcmd/SeqCmdContext.h"

CSeqCmdDatafileComment::CSeqCmdDatafileComment(CSeqCmdContext& context) : m_context(context) {
    m_mnemonic = "VDPCO";
    m_displayName = "Datafile Comment";
}

std::string CSeqCmdDatafileComment::CutComment(const std::string& text) {
    std::string cut = text.substr(0, kMaxComment);
    if (const size_t lf = cut.find('\n'); lf != std::string::npos) cut.erase(lf);
    return cut;
}

int CSeqCmdDatafileComment::EditSeqCommand() {
    std::string edited = m_comment;
    if (m_context.Editors()->EditDatafileComment(edited) != kEditorOk) return kEditorCancelled;
    m_comment = datafile::OneLineText(edited.substr(0, kMaxComment));
    return kEditorOk;
}

std::string CSeqCmdDatafileComment::GetEditorString() { return "Datafile Comment: \"" + m_comment + "\""; }

std::string CSeqCmdDatafileComment::GetFileString() { return m_mnemonic + " " + m_comment; }

int CSeqCmdDatafileComment::ParseCommandString(const std::string& line) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        // Only the mnemonic: the line itself is the comment.
        m_comment = CutComment(line);
    } else {
        // A blank that ends the line is the file form of an empty comment ("VDPCO "), so that an
        // empty comment survives saving and loading and runs as an empty row.
        m_comment = CutComment(line.substr(blank + 1));
    }
    return 0;
}

int CSeqCmdDatafileComment::RunSequenceMeasurement(const std::string& params) {
    // Empty parameters come from a line that is only the mnemonic, whose comment is the mnemonic
    // itself. The file line of an empty comment ("VDPCO ") gives them too and so runs as the
    // mnemonic; the editor never stores an empty comment.
    ParseCommandString(params.empty() ? m_mnemonic : m_mnemonic + " " + params);
    if (IDatafileOwner* owner = m_context.Owner()) {
        owner->WriteData(m_comment);
    } else {
        m_context.LogError(2, "CSeqCmdDatafileComment::RunSeqMeasurement", "Unable to add datafile comment.");
    }
    // The data file's append and the log keep the comment on one line.
    WriteLog("Sequence datafile comment: " + datafile::OneLineText(m_comment));
    m_context.SetHoldoffState(-1);
    return 0;
}

void CSeqCmdDatafileComment::CopyParamsFrom(const CSeqCmd_Base& source) {
    if (typeid(source) != typeid(*this)) return;
    m_comment = static_cast<const CSeqCmdDatafileComment&>(source).m_comment;
}
