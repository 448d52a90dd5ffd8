// VDPDF and VDPCO lines through the installed option's automation methods, as the host drives
// them: line objects, loading, running on the prototype, and the rows that land in data files.
#include <filesystem>

#include "tests/datafile_mgmt/OptionFixture.h"
#include "tests/support/ScriptedEditorPort.h"

namespace {

namespace fs = std::filesystem;
using dm_test::OptionTest;
using dm_test::SampleSet;
using testing_support::ReadFile;

// Drives the option as the host does, with a command ID and an integer handle for each line object
// and no direct access to the command classes.
class CommandsInOption : public OptionTest {
protected:
    // The ID is read from the prototype, so the tests depend on no fixed number.
    int Id(CmdKind kind) { return option->Commands().Prototype(kind)->CommandId(); }
    // A line object of the kind holding `line`; 0 when the line was rejected.
    int Load(CmdKind kind, const std::string& line) {
        // The last argument is the handle of an object to copy from; 0 asks for a new line with
        // default values.
        const int handle = option->GetClassItem(Id(kind), 0, 0);
        EXPECT_NE(handle, 0);
        // ParseCommandString returns 0 on success, while callers of Load test for a handle that is
        // not 0, so the result is turned round here.
        return option->ParseCommandString(Id(kind), handle, line) == 0 ? handle : 0;
    }
};

// Here a real file is written. Loading the line is enough to create it; no run is needed.
TEST_F(CommandsInOption, LoadingALineForAMissingFileCreatesIt) {
    const int line = Load(CmdKind::VDPDF, "VDPDF \"" + Data("fresh.dat") + "\" 0");
    ASSERT_NE(line, 0);
    datafile::stDATAFILE_DESC read;
    // The new file is read back through the option's own check, which proves that the header
    // written for it is one the option accepts.
    ASSERT_EQ(opt->CheckDatafile(Data("fresh.dat"), read), DatafileCheckResult::Valid);
    EXPECT_EQ(read.title, "Default Title");
    EXPECT_EQ(option->GetEditorString(Id(CmdKind::VDPDF), line),
              "New Datafile \"" + Data("fresh.dat") + "\" \"Default Title\"");
    EXPECT_EQ(option->GetToolbarString(Id(CmdKind::VDPDF), line), "Change Datafile");
    // A copy made from it holds the same line.
    const int copy = option->GetClassItem(Id(CmdKind::VDPDF), 0, line);
    EXPECT_EQ(option->GetFileString(Id(CmdKind::VDPDF), copy), option->GetFileString(Id(CmdKind::VDPDF), line));
}

// A run is given an ID and parameters but no handle, and works on the prototype of that kind. The
// loaded line must therefore still name a.dat after a run that switched to b.dat.
TEST_F(CommandsInOption, RunningAVdpdfLineChangesThePrototypeNotTheLineObject) {
    WriteDatafile(Data("a.dat"), SampleSet("A", "a", 1, "", 1, "", 1));
    // The data row ends in 4 and MeasureId() must be 4 after the switch, so appending goes on from
    // what the file already holds.
    WriteDatafile(Data("b.dat"), SampleSet("B", "b", 2, "", 1, "", 1), {",1,300,0,0,4"});
    const std::string lineA = "VDPDF \"" + Data("a.dat") + "\" 1";
    const int line = Load(CmdKind::VDPDF, lineA);
    ASSERT_NE(line, 0);
    const int id = Id(CmdKind::VDPDF);
    EXPECT_EQ(option->RunSequenceMeasurement(id, "\"" + Data("b.dat") + "\" 1"), 0);

    EXPECT_EQ(option->GetFileString(id, line), lineA);
    EXPECT_EQ(option->GetFileString(id, option->Commands().PrototypeHandle(CmdKind::VDPDF)),
              "VDPDF \"" + Data("b.dat") + "\" 1");
    EXPECT_EQ(opt->GetDatafile(), Data("b.dat"));
    EXPECT_EQ(opt->Samples().title, "B");
    EXPECT_EQ(opt->MeasureId(), 4);
    EXPECT_EQ(host->Holdoff(), -1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Since b.dat exists, action 0 makes the run start b_00001.dat beside it. The three comments go
// into the new file, the empty one as "VDPCO", and b.dat gets no rows.
TEST_F(CommandsInOption, ASequenceStartsANewVersionAndCommentsLandInIt) {
    WriteDatafile(Data("b.dat"), SampleSet("B film", "b", 0.2, "", 1, "", 1));
    const int df = Id(CmdKind::VDPDF), co = Id(CmdKind::VDPCO);
    ASSERT_NE(Load(CmdKind::VDPDF, "VDPDF \"" + Data("b.dat") + "\" 0"), 0);
    ASSERT_NE(Load(CmdKind::VDPCO, "VDPCO Start, 300 K"), 0);
    // The mark is set after both loads, so the log lines counted below come from the runs alone.
    MarkLog();
    option->RunSequenceMeasurement(df, "\"" + Data("b.dat") + "\" 0");
    option->RunSequenceMeasurement(co, "Start, 300 K");
    option->RunSequenceMeasurement(co, "");
    option->RunSequenceMeasurement(co, "Done");

    EXPECT_EQ(opt->GetDatafile(), Data("b_00001.dat"));
    EXPECT_EQ(DataRows(Data("b_00001.dat")), (std::vector<std::string>{"Start, 300 K", "VDPCO", "Done"}));
    EXPECT_EQ(DataRows(Data("b.dat")), std::vector<std::string>{});
    const std::vector<std::string> log = NewLog();
    // The switch and its samples take entries 0 to 3 and the three comments 4 to 6. Entry 0 names
    // the file that was asked for, b.dat, not the version b_00001.dat that was made.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0], "Sequence Changing Datafile to: " + Data("b.dat"));
    EXPECT_EQ(log[1], "  Sample[1]: b  thickness 0.200000");
    EXPECT_EQ(log[4], "Sequence datafile comment: Start, 300 K");
    EXPECT_EQ(log[5], "Sequence datafile comment: VDPCO");
    EXPECT_EQ(host->Holdoff(), -1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// A file with a header that is not the option's own is refused twice: Load gives 0, and the run
// parses its parameters again and finds the same fault. That makes two equal reasons, followed by
// the run's own message.
TEST_F(CommandsInOption, AForeignFileIsRejectedAtLoadAndRefusedAtRun) {
    testing_support::WriteFile(Data("foreign.dat"), "[Header]\r\n[Data]\r\n");
    EXPECT_EQ(Load(CmdKind::VDPDF, "VDPDF \"" + Data("foreign.dat") + "\" 1"), 0);
    option->RunSequenceMeasurement(Id(CmdKind::VDPDF), "\"" + Data("foreign.dat") + "\" 1");
    // The load and the run's own parse each say why the file is refused.
    const std::string why =
        "2|CChangeDatafileSeqCmd::ParseCommandString|Not a data file of this option: " + Data("foreign.dat") +
        " (the header has no \"BYAPP\" line)";
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            why, why, "2|CSeqCmdChangeDatafile::RunSequenceMeasurement|Unable to change datafile."}));
    EXPECT_EQ(opt->GetDatafile(), "");
    // The refused file must keep its exact content: it counts as foreign, not as missing, so
    // nothing may be created over it.
    EXPECT_EQ(ReadFile(Data("foreign.dat")), "[Header]\r\n[Data]\r\n");
    EXPECT_EQ(host->Holdoff(), -1);
}

// A new line writes itself with only the folder, so that text has to load again without an error.
// Otherwise a sequence saved before a file was chosen could not be read back.
TEST_F(CommandsInOption, ALineWithOnlyTheFolderHasNoFileYetAndItsRunSaysSo) {
    const int id = Id(CmdKind::VDPDF);
    const int fresh = option->GetClassItem(id, 0, 0);
    const std::string folderOnly = "VDPDF \"" + tree.DataDir() + "/\" 1";
    ASSERT_EQ(option->GetFileString(id, fresh), folderOnly);

    // Loading it checks no folder for a data file signature and creates nothing.
    const int line = Load(CmdKind::VDPDF, folderOnly);
    ASSERT_NE(line, 0);
    EXPECT_EQ(option->GetEditorString(id, line), "Change Datafile \"" + tree.DataDir() + "/\" \"\"");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(tree.DataDir()));

    // A line that named a file and now names only the folder forgets the file's title.
    WriteDatafile(Data("a.dat"), SampleSet("A", "a", 1, "", 1, "", 1));
    const int named = Load(CmdKind::VDPDF, "VDPDF \"" + Data("a.dat") + "\" 0");
    // Parsing goes into the same line object again, so a title left over from a.dat would show in
    // the editor text.
    ASSERT_EQ(option->ParseCommandString(id, named, "VDPDF \"" + tree.DataDir() + "/\" 0"), 0);
    EXPECT_EQ(option->GetEditorString(id, named), "New Datafile \"" + tree.DataDir() + "/\" \"\"");

    // Its run switches nothing, says why and releases the hold-off.
    host->ClearCalls();
    // A current data file is set first, to show that the run without a file leaves it in use.
    opt->SetDatafile(Data("a.dat"));
    EXPECT_EQ(option->RunSequenceMeasurement(id, "\"" + tree.DataDir() + "/\" 1"), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"2|CSeqCmdChangeDatafile::RunSequenceMeasurement|Unable to change "
                                                 "datafile: no file chosen."});
    EXPECT_EQ(opt->GetDatafile(), Data("a.dat"));
    EXPECT_EQ(host->Holdoff(), -1);
}

// A comment line without text takes the mnemonic as its comment, so it is written as "VDPCO VDPCO"
// and still means the same when read back.
TEST_F(CommandsInOption, ALineOfOnlyTheMnemonicIsItsOwnCommentEverywhere) {
    WriteDatafile(Data("c.dat"), SampleSet("C", "c", 1, "", 1, "", 1));
    // Comments are written to the option's current data file, so one has to be chosen before the
    // runs.
    ASSERT_EQ(opt->ChangeDatafile(Data("c.dat")), DatafileChangeResult::Changed);
    const int co = Id(CmdKind::VDPCO);
    const int line = Load(CmdKind::VDPCO, "VDPCO");
    ASSERT_NE(line, 0);
    EXPECT_EQ(option->GetEditorString(co, line), "Datafile Comment: \"VDPCO\"");
    EXPECT_EQ(option->GetFileString(co, line), "VDPCO VDPCO");

    // The host runs the loaded line less its mnemonic, and the saved file line less its mnemonic
    // and blank: both write the comment the editor shows.
    MarkLog();
    option->RunSequenceMeasurement(co, "");
    option->RunSequenceMeasurement(co, "VDPCO");
    EXPECT_EQ(DataRows(Data("c.dat")), (std::vector<std::string>{"VDPCO", "VDPCO"}));
    EXPECT_EQ(NewLog(),
              (std::vector<std::string>{"Sequence datafile comment: VDPCO", "Sequence datafile comment: VDPCO"}));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// GetClassItem accepts a source of any kind, but the parameters are copied only if both objects
// are of the same class. Otherwise the new line is still made, with the defaults of the kind asked
// for.
TEST_F(CommandsInOption, ACopySourceOfAnotherClassLeavesTheNewLineAtItsDefaults) {
    WriteDatafile(Data("a.dat"), SampleSet("A", "a", 1, "", 1, "", 1));
    const int df = Id(CmdKind::VDPDF), co = Id(CmdKind::VDPCO), re = Id(CmdKind::VDPRE), ha = Id(CmdKind::VDPHA),
              mo = Id(CmdKind::VDPMO);
    const int dfLine = Load(CmdKind::VDPDF, "VDPDF \"" + Data("a.dat") + "\" 0");
    const int coLine = Load(CmdKind::VDPCO, "VDPCO note");
    ASSERT_NE(dfLine, 0);
    ASSERT_NE(coLine, 0);
    const int reLine = option->GetClassItem(re, 0, 0);
    ASSERT_EQ(option->ParseCommandString(re, reLine, "VDPRE 30 1 50 1 0 100 0 0 100 0"), 0);

    struct Case {
        int kind, source;
        std::string fileLine;
    };
    // VDPRE and VDPHA share a class, so the values 30 1 50 and so on move over under the new
    // mnemonic. VDPMO is of another class and shows its own defaults although its source is the
    // same VDPRE line.
    const std::vector<Case> cases = {
        {co, dfLine, "VDPCO "},
        {df, coLine, "VDPDF \"" + tree.DataDir() + "/\" 1"},
        {mo, reLine, "VDPMO 1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0"},
        {co, reLine, "VDPCO "},
        // The same class: copied, also into the other kind that class serves.
        {co, coLine, "VDPCO note"},
        {df, dfLine, "VDPDF \"" + Data("a.dat") + "\" 0"},
        {ha, reLine, "VDPHA 30 1 50 1 0 100 0 0 100 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileLine);
        const int created = option->GetClassItem(c.kind, 0, c.source);
        ASSERT_NE(created, 0);
        // The ID must be that of the kind asked for, not that of the copy source.
        EXPECT_EQ(option->Commands().Find(created)->CommandId(), c.kind);
        EXPECT_EQ(option->GetFileString(c.kind, created), c.fileLine);
    }
    // The toolbar text also follows the new kind, even though the values came from a VDPRE line.
    EXPECT_EQ(option->GetToolbarString(ha, option->GetClassItem(ha, 0, reLine)), "Single Hall Effect");
}

// The owner that line objects reach through the context is the option itself. The context lends it
// only until the option is uninstalled.
TEST_F(CommandsInOption, LineObjectsShareTheOptionsContextWhichLendsTheOwnerOnlyWhileInstalled) {
    EXPECT_EQ(option->SeqCmdContext().Owner(), static_cast<IDatafileOwner*>(opt));
    const int df = option->GetClassItem(Id(CmdKind::VDPDF), 0, 0);
    EXPECT_EQ(option->GetFileString(Id(CmdKind::VDPDF), df), "VDPDF \"" + tree.DataDir() + "/\" 1");

    // The editors set on the option's context are the ones a line object shows.
    auto editors = std::make_shared<testing_support::ScriptedEditorPort>();
    option->SeqCmdContext().SetEditors(editors);
    const int co = Load(CmdKind::VDPCO, "VDPCO before");
    // The answer is queued before the edit. The editor must be shown the line's present text,
    // "before", and OK must put "after" in its place.
    editors->QueueComment(kEditorOk, "after");
    EXPECT_EQ(option->EditSeqCommand(Id(CmdKind::VDPCO), co), 0);
    EXPECT_EQ(option->GetFileString(Id(CmdKind::VDPCO), co), "VDPCO after");
    EXPECT_EQ(editors->CommentsShown(), std::vector<std::string>{"before"});

    // UnInstall returns 1 here, and from then on the context has no owner, though it can still be
    // used to take the editors out again.
    ASSERT_EQ(option->UnInstall(), 1);
    EXPECT_EQ(option->SeqCmdContext().Owner(), nullptr);
    option->SeqCmdContext().SetEditors(nullptr);
}

}  // namespace
