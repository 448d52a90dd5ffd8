// VDPCO on its own: what a loaded line keeps as the comment, the file and editor lines, the run
// through the option's WriteData, and the editor port.
#include "core/WriteLog.h"
#include "seqcmd/CSeqCmdDatafileComment.h"
#include "tests/option/LogLines.h"
#include "tests/seqcmd/SeqCmdFixture.h"

namespace {

using seqcmd_test::SeqCmdTest;

// Drives the VDPCO command alone on the fixture's context by loading text, running it and
// answering for its editor, then reads back the comment, the rows given to the owner, the recorded
// host calls and the log. The log path is set by a free function and not on an object, so the
// constructor points it into the fixture's tree and the destructor clears it while that tree still
// exists. Rows and host calls pile up in the fixture, so the test with several runs clears them
// between cases.
class DatafileCommentCmd : public SeqCmdTest {
protected:
    DatafileCommentCmd() { SetLogFilePath(tree.LogPath()); }
    ~DatafileCommentCmd() override { SetLogFilePath(""); }
};

TEST_F(DatafileCommentCmd, ALoadedLineKeepsTheTextAfterTheFirstBlank) {
    struct Case {
        std::string line, comment;
    };
    // Two limits apply, the first line end and 256 characters. In the last case a cut by length
    // alone would keep the 250 c, the line end and five d, so only the stop at the line end gives
    // the 250.
    const std::vector<Case> cases = {
        {"VDPCO Cooling to 10 K", "Cooling to 10 K"},
        {"VDPCO a, b, c", "a, b, c"},
        {"VDPCO  leading blank", " leading blank"},
        {"VDPCO ", ""},
        {"VDPCO", "VDPCO"},  // only the mnemonic: it is the comment
        {"vdpco x", "x"},
        {"VDPCO first line\nsecond line", "first line"},
        {"VDPCO " + std::string(300, 'c'), std::string(256, 'c')},
        {"VDPCO " + std::string(250, 'c') + "\n" + std::string(10, 'd'), std::string(250, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CSeqCmdDatafileComment cmd(context);
        EXPECT_EQ(cmd.ParseCommandString(c.line), 0);
        EXPECT_EQ(cmd.Comment(), c.comment);
        EXPECT_EQ(cmd.GetFileString(), "VDPCO " + c.comment);
        EXPECT_EQ(cmd.GetEditorString(), "Datafile Comment: \"" + c.comment + "\"");
        // What GetFileString wrote loads back unchanged.
        CSeqCmdDatafileComment again(context);
        // A line that was only the mnemonic is written as "VDPCO VDPCO", so reloading takes the
        // word after the blank and the comment stays VDPCO.
        again.ParseCommandString(cmd.GetFileString());
        EXPECT_EQ(again.Comment(), cmd.Comment());
    }
    CSeqCmdDatafileComment cmd(context);
    EXPECT_EQ(cmd.GetToolbarString(), "Datafile Comment");
    // The blank stays after an empty comment; without it the line would load back with VDPCO as
    // its text.
    EXPECT_EQ(cmd.GetFileString(), "VDPCO ");
    cmd.ParseCommandString("VDPCO text");
    cmd.InitParms();
    EXPECT_EQ(cmd.Comment(), "");
}

TEST_F(DatafileCommentCmd, RunAppendsTheCommentUnquotedLogsItAndReleasesTheHoldoff) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Field sweep, 0 to 9 T, 300 K", "Field sweep, 0 to 9 T, 300 K"},
        // Empty parameters are those of a line that is only the mnemonic.
        {"", "VDPCO"},
        {"\nsecond line", ""},
        {"two\nlines", "two"},
    };
    for (const auto& [params, row] : cases) {
        SCOPED_TRACE(params);
        host->ClearCalls();
        owner.rows.clear();
        CSeqCmdDatafileComment cmd(context);
        EXPECT_EQ(cmd.RunSequenceMeasurement(params), 0);
        EXPECT_EQ(owner.rows, std::vector<std::string>{row});
        // The log is not emptied between cases, so only its last line belongs to this run.
        EXPECT_EQ(testing_support::LogTexts(tree.LogPath()).back(), "Sequence datafile comment: " + row);
        EXPECT_EQ(host->CallNames(), std::vector<std::string>{"SetHoldoffState"});
        EXPECT_EQ(host->Holdoff(), -1);
    }
}

TEST_F(DatafileCommentCmd, RunWithoutTheOptionReportsItStillLogsAndReleases) {
    // With no owner there is nowhere to put the row, yet the log line and the holdoff call must
    // still follow the error.
    context.ClearOwner(&owner);
    CSeqCmdDatafileComment cmd(context);
    cmd.RunSequenceMeasurement("lost comment");
    EXPECT_EQ(Errors(),
              std::vector<std::string>{"CSeqCmdDatafileComment::RunSeqMeasurement|Unable to add datafile comment."});
    EXPECT_EQ(testing_support::LogTexts(tree.LogPath()).back(), "Sequence datafile comment: lost comment");
    EXPECT_EQ(host->CallNames().back(), "SetHoldoffState");
}

TEST_F(DatafileCommentCmd, TheEditorPortReplacesOrKeepsTheComment) {
    CSeqCmdDatafileComment cmd(context);
    cmd.ParseCommandString("VDPCO before");
    editors->QueueComment(kEditorCancelled, "ignored");
    EXPECT_EQ(cmd.EditSeqCommand(), 1);
    EXPECT_EQ(cmd.Comment(), "before");
    editors->QueueComment(kEditorOk, std::string(300, 'e'));
    EXPECT_EQ(cmd.EditSeqCommand(), 0);
    EXPECT_EQ(cmd.Comment(), std::string(256, 'e'));
    // Both openings were given "before", so the cancelled one had left the command's text alone.
    EXPECT_EQ(editors->CommentsShown(), (std::vector<std::string>{"before", "before"}));
    context.SetEditors(nullptr);
    EXPECT_EQ(cmd.EditSeqCommand(), 1);
    EXPECT_EQ(cmd.Comment(), std::string(256, 'e'));

    std::unique_ptr<CSeqCmd_Base> copy(cmd.CreateSameKind());
    copy->CopyParamsFrom(cmd);
    EXPECT_EQ(copy->GetFileString(), cmd.GetFileString());
}

}  // namespace
