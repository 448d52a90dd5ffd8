// VDPDF on its own: the line formats, the parser's rules, loading a missing file, the editor port,
// the run through the option's two changes and the hold-off release.
#include <sys/stat.h>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "seqcmd/CSeqCmdChangeDatafile.h"
#include "seqcmd/CSeqCmdDatafileComment.h"
#include "tests/seqcmd/SeqCmdFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace {

using seqcmd_test::SeqCmdTest;
using seqcmd_test::Set;

using ChangeDatafileCmd = SeqCmdTest;

// A new command has the data folder but an empty file name, so its full path is the folder plus
// "/" and its file line closes the quote right after that slash. The same form is read back as a
// line of only a folder, so this default can be saved and loaded.
TEST_F(ChangeDatafileCmd, ANewObjectPointsAtTheDataFolderAndAppends) {
    CSeqCmdChangeDatafile cmd(context);
    EXPECT_EQ(cmd.GetToolbarString(), "Change Datafile");
    EXPECT_EQ(cmd.Mnemonic(), "VDPDF");
    EXPECT_EQ(cmd.FileAction(), 1);
    EXPECT_EQ(cmd.Folder(), tree.DataDir());
    EXPECT_EQ(cmd.FullPath(), tree.DataDir() + "/");
    EXPECT_EQ(cmd.GetFileString(), "VDPDF \"" + tree.DataDir() + "/\" 1");
    EXPECT_EQ(cmd.GetEditorString(), "Change Datafile \"" + tree.DataDir() + "/\" \"\"");
    // The default samples have no name and 1.0 for both numbers. A later parse of a line with only
    // a folder has to return to these values.
    for (const auto& s : cmd.SampleSet().samples) {
        EXPECT_EQ(s.name, "");
        EXPECT_EQ(s.second, 1.0);
        EXPECT_EQ(s.thickness_mm, 1.0);
    }
    // InitParms on an object in its first state must keep append (1) and log nothing.
    cmd.InitParms();
    EXPECT_EQ(cmd.FileAction(), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Each row is parsed, written and parsed again, and the second writing must equal the first.
// Actions above 1 are brought to 1 (5 and 99999999999 both give 1) and a missing action also gives
// 1, but negative numbers stay: -7 is written back as -7.
TEST_F(ChangeDatafileCmd, ParsedLinesWriteBackAsTheirFileLine) {
    struct Case {
        const char* line;
        const char* fileLine;  // nullptr: the line itself
        const char* folder;
        const char* name;
        int action;
    };
    // Rows with nullptr are already in the written form: mnemonic in capitals, single blanks, the
    // path in quotes and a plain number. The other rows each depart from that form in some way and
    // are brought back to it.
    const Case cases[] = {
        {"VDPDF \"/data/run7.dat\" 1", nullptr, "/data", "run7.dat", 1},
        {"VDPDF \"/data/run7.dat\" 0", nullptr, "/data", "run7.dat", 0},
        {"VDPDF \"/data/my runs/a b.dat\" 0", nullptr, "/data/my runs", "a b.dat", 0},
        {"VDPDF \"/data/run7.dat\" -1", nullptr, "/data", "run7.dat", -1},
        {"VDPDF \"/data/run7.dat\" 5", "VDPDF \"/data/run7.dat\" 1", "/data", "run7.dat", 1},
        {"vdpdf \"/data/run7.dat\" 0", "VDPDF \"/data/run7.dat\" 0", "/data", "run7.dat", 0},
        {"VDPDF /data/run7.dat", "VDPDF \"/data/run7.dat\" 1", "/data", "run7.dat", 1},
        {"VDPDF /data/run7.dat 0", "VDPDF \"/data/run7.dat\" 0", "/data", "run7.dat", 0},
        {"VDPDF \"/data/run7.dat\"", "VDPDF \"/data/run7.dat\" 1", "/data", "run7.dat", 1},
        {"VDPDF   \"/data/run7.dat\"   0  ", "VDPDF \"/data/run7.dat\" 0", "/data", "run7.dat", 0},
        {"VDPDF /data/run7.dat +0", "VDPDF \"/data/run7.dat\" 0", "/data", "run7.dat", 0},
        {"VDPDF /data/run7.dat -7", "VDPDF \"/data/run7.dat\" -7", "/data", "run7.dat", -7},
        {"VDPDF /data/run7.dat 99999999999", "VDPDF \"/data/run7.dat\" 1", "/data", "run7.dat", 1},
        // Words after the action are not read.
        {"VDPDF \"/data/run7.dat\" 0 later", "VDPDF \"/data/run7.dat\" 0", "/data", "run7.dat", 0},
        {"VDPDF \"/a/b/c.d/e.dat\" 1", nullptr, "/a/b/c.d", "e.dat", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CSeqCmdChangeDatafile cmd(context);
        // The file is registered as valid before the parse, because a path the fake owner does not
        // know counts as missing and would be created instead. The key is put together from the
        // expected folder and name.
        owner.files[std::string(c.folder) + "/" + c.name] = {DatafileCheckResult::Valid, Set("From file")};
        EXPECT_EQ(cmd.ParseCommandString(c.line), 0);
        EXPECT_EQ(cmd.Folder(), c.folder);
        EXPECT_EQ(cmd.FileName(), c.name);
        EXPECT_EQ(cmd.FileAction(), c.action);
        EXPECT_EQ(cmd.GetFileString(), c.fileLine ? c.fileLine : c.line);
        // The file line loads again into the same parameters.
        CSeqCmdChangeDatafile again(context);
        EXPECT_EQ(again.ParseCommandString(cmd.GetFileString()), 0);
        EXPECT_EQ(again.GetFileString(), cmd.GetFileString());
    }
    // An action that was changed to 1 is not reported: no row may leave an entry in the log.
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// What a refused line leaves behind depends on where the parser stops. A wrong mnemonic or an
// action that is no number leaves the old folder and name in place. A bad path or a foreign file
// is found after the new path has replaced them, and an open quote leaves both empty.
TEST_F(ChangeDatafileCmd, RejectedLines) {
    struct Case {
        const char* line;
        std::vector<std::string> errors;
        const char* folder;  // after the rejection
        const char* name;
    };
    // Errors() gives each entry as source, "|" and message. The parser logs under this class name
    // while the run logs under CSeqCmdChangeDatafile, and the tests compare both word for word.
    const std::string src = "CChangeDatafileSeqCmd::ParseCommandString|";
    // A path needs a named folder before its last slash. "a.dat" has no slash and "/a.dat" only
    // the leading one, so both are invalid: the folder becomes empty and the whole text stays as
    // the name.
    const std::vector<Case> cases = {
        {"VDPCO \"/data/a.dat\" 1", {src + "Incorrect command mnemonic"}, "/keep", "keep.dat"},
        {"VDPDFX \"/data/a.dat\" 1", {src + "Incorrect command mnemonic"}, "/keep", "keep.dat"},
        {"VDPDF \"a.dat\" 1", {src + "Invalid File path: a.dat"}, "", "a.dat"},
        {"VDPDF \"/a.dat\" 1", {src + "Invalid File path: /a.dat"}, "", "/a.dat"},
        {"VDPDF", {src + "Invalid File path: "}, "", ""},
        // A file that is no data file of this option: refused, and the owner's reason is logged
        // (the reasons themselves come from the data file header's check).
        {"VDPDF \"/data/foreign.dat\" 1",
         {src + "Not a data file of this option: /data/foreign.dat (why /data/foreign.dat)"},
         "/data",
         "foreign.dat"},
        // The action word is never part of the file name: an open quote rejects the line.
        {"VDPDF \"/data/x y.dat 0", {src + "Unterminated quote in file path: \"/data/x y.dat 0"}, "", ""},
        {"VDPDF \"", {src + "Unterminated quote in file path: \""}, "", ""},
        // Without quotes the path ends at the first blank: the rest of the name is no action, and
        // the line is refused before a file named after the first part is made. The parameters
        // stay as they were.
        {"VDPDF /data/film Y.dat 0",
         {src + "File action \"Y.dat\" after the path /data/film is not a number; put a path with blanks in "
                "double quotes"},
         "/keep",
         "keep.dat"},
        {"VDPDF /data/my runs/a b.dat 1",
         {src + "File action \"runs/a\" after the path /data/my is not a number; put a path with blanks in "
                "double quotes"},
         "/keep",
         "keep.dat"},
        {"VDPDF \"/data/a.dat\" 1.5",
         {src + "File action \"1.5\" after the path /data/a.dat is not a number (0 new file, 1 append)"},
         "/keep",
         "keep.dat"},
        {"VDPDF \"/data/a.dat\" 0x1",
         {src + "File action \"0x1\" after the path /data/a.dat is not a number (0 new file, 1 append)"},
         "/keep",
         "keep.dat"},
        {"VDPDF \"/data/a.dat\" -",
         {src + "File action \"-\" after the path /data/a.dat is not a number (0 new file, 1 append)"},
         "/keep",
         "keep.dat"},
    };
    // The fake owner's reason for a foreign file reads "why" and the path; the parser puts it in
    // brackets after its own message.
    owner.files["/data/foreign.dat"] = {DatafileCheckResult::Foreign, {}};
    owner.files["/keep/keep.dat"] = {DatafileCheckResult::Valid, Set("K")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Clearing here lets each row compare the whole error list with its own expected lines.
        host->ClearCalls();
        CSeqCmdChangeDatafile cmd(context);
        // A good file is loaded first, so the folder and name checked below show whether the
        // refused line kept the old parameters or replaced them.
        ASSERT_EQ(cmd.ParseCommandString("VDPDF \"/keep/keep.dat\" 1"), 0);
        owner.calls.clear();
        owner.created.clear();
        EXPECT_EQ(cmd.ParseCommandString(c.line), 1);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(cmd.Folder(), c.folder);
        EXPECT_EQ(cmd.FileName(), c.name);
        // No refused line may have made a file on the way. For "/data/film Y.dat" this means that
        // no file "/data/film" appears.
        EXPECT_TRUE(owner.created.empty());
    }
    // A file that cannot be made, and one that cannot be checked without the option: rejected
    // with the reason.
    host->ClearCalls();
    // The path below is not registered, so the parse gets past the check to the creation, which
    // now fails.
    owner.createResult = DatafileCreateResult::Failed;
    CSeqCmdChangeDatafile unwritable(context);
    EXPECT_EQ(unwritable.ParseCommandString("VDPDF \"/nowhere/new.dat\" 1"), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{src + "Could not create the data file /nowhere/new.dat"});
    host->ClearCalls();
    // Without an owner nothing can check the file, so even the registered /keep/keep.dat is
    // refused. This step comes last because the context has no owner from here on.
    context.ClearOwner(&owner);
    CSeqCmdChangeDatafile cmd(context);
    EXPECT_EQ(cmd.ParseCommandString("VDPDF \"/keep/keep.dat\" 1"), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{src + "No option to check the data file /keep/keep.dat"});
}

// A path that ends in a slash names a folder and no file. Such a line is accepted without a call
// to the owner, so it also loads when there is none.
TEST_F(ChangeDatafileCmd, ALineOfOnlyAFolderChoosesNoFileAndAsksTheOptionNothing) {
    owner.files["/data/a.dat"] = {DatafileCheckResult::Valid, Set("A", "a", 2)};
    struct Case {
        const char* line;
        const char* fileLine;
        int action;
    };
    const Case cases[] = {
        {"VDPDF \"/data/\" 1", "VDPDF \"/data/\" 1", 1},
        {"VDPDF \"/data/\" 0", "VDPDF \"/data/\" 0", 0},
        {"VDPDF /data/", "VDPDF \"/data/\" 1", 1},
    };
    // The pass with the owner has to come first: ClearOwner is not undone inside the loop.
    for (bool withOwner : {true, false}) {
        if (!withOwner) context.ClearOwner(&owner);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            owner.calls.clear();
            CSeqCmdChangeDatafile cmd(context);
            // Only an owner lets a named file load first. In that pass the command starts with
            // title "A" and thickness 2, which the folder line must remove; in the other pass it
            // starts from its defaults.
            if (withOwner) {
                ASSERT_EQ(cmd.ParseCommandString("VDPDF \"/data/a.dat\" 1"), 0);
            }
            // Drops the calls made by the first load, so the check below counts only those of the
            // folder line.
            owner.calls.clear();
            EXPECT_EQ(cmd.ParseCommandString(c.line), 0);
            EXPECT_EQ(owner.calls, std::vector<std::string>{});
            EXPECT_EQ(cmd.Folder(), "/data");
            EXPECT_EQ(cmd.FileName(), "");
            EXPECT_EQ(cmd.FileAction(), c.action);
            EXPECT_EQ(cmd.GetFileString(), c.fileLine);
            // The file the line named before leaves with it: no title, the default samples.
            EXPECT_EQ(cmd.Title(), "");
            EXPECT_EQ(cmd.SampleSet().samples[0].name, "");
            EXPECT_EQ(cmd.SampleSet().samples[0].thickness_mm, 1.0);
        }
    }
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Loading first asks the owner to check the file. A valid file gives its title and samples to the
// command, a missing one is created at once, and a failed creation refuses the line.
TEST_F(ChangeDatafileCmd, LoadingTakesTheSamplesOfAValidFileAndCreatesAMissingOne) {
    owner.files["/data/valid.dat"] = {DatafileCheckResult::Valid, Set("Valid title", "film", 0.5)};
    CSeqCmdChangeDatafile cmd(context);
    EXPECT_EQ(cmd.ParseCommandString("VDPDF \"/data/valid.dat\" 1"), 0);
    EXPECT_EQ(cmd.Title(), "Valid title");
    EXPECT_EQ(cmd.SampleSet().samples[0].name, "film");
    // Loading a valid file also hands its samples to the owner, so a parse has an effect outside
    // the command.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"CheckDatafile(/data/valid.dat)", "SetSamples(Valid title)"}));
    EXPECT_EQ(cmd.GetEditorString(), "Change Datafile \"/data/valid.dat\" \"Valid title\"");

    owner.calls.clear();
    // This path is not registered, so the check is followed by a creation and not by SetSamples.
    // The new file gets the default title and samples, not "film" and 0.5 from the file loaded
    // just before.
    EXPECT_EQ(cmd.ParseCommandString("VDPDF \"/data/new.dat\" 0"), 0);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"CheckDatafile(/data/new.dat)", "CreateDatafile(/data/new.dat)"}));
    ASSERT_EQ(owner.created.size(), 1u);
    EXPECT_EQ(owner.created[0].title, "Default Title");
    for (const auto& s : owner.created[0].samples) {
        EXPECT_EQ(s.name, "");
        EXPECT_EQ(s.second, 1.0);
        EXPECT_EQ(s.thickness_mm, 1.0);
    }
    EXPECT_EQ(cmd.GetEditorString(), "New Datafile \"/data/new.dat\" \"Default Title\"");

    // This path is unknown too, so the parse tries to create the file; the failure makes it return
    // 1.
    owner.createResult = DatafileCreateResult::Failed;
    EXPECT_EQ(cmd.ParseCommandString("VDPDF \"/data/unwritable.dat\" 0"), 1);
}

// The parser keeps -1 as it is and logs nothing. GetEditorString is more than a read here: it logs
// the unknown action and sets it to 0, so the file line ends in -1 before the call and in 0 after
// it.
TEST_F(ChangeDatafileCmd, AnUnknownActionIsReportedByTheEditorLineAndBecomesNew) {
    owner.files["/data/a.dat"] = {DatafileCheckResult::Valid, Set("A")};
    CSeqCmdChangeDatafile cmd(context);
    ASSERT_EQ(cmd.ParseCommandString("VDPDF \"/data/a.dat\" -1"), 0);
    EXPECT_EQ(cmd.GetFileString(), "VDPDF \"/data/a.dat\" -1");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(cmd.GetEditorString(), "New Datafile \"/data/a.dat\" \"A\"");
    EXPECT_EQ(Errors(), std::vector<std::string>{"CChangeDatafileSeqCmd::GetEditorString|Unknown File Action"});
    EXPECT_EQ(cmd.FileAction(), 0);
    EXPECT_EQ(cmd.GetFileString(), "VDPDF \"/data/a.dat\" 0");
    // The action is 0 by now, so a second call adds no further error.
    cmd.GetEditorString();
    EXPECT_EQ(Errors().size(), 1u);
}

// The run takes the line without its mnemonic and returns 0 in every row, so a failure shows only
// in the log. Action 1 or none calls ChangeDatafile and 0 calls ChangeDatafileNew; -1 gets through
// the parser but matches neither, so nothing is switched and the run reports a failure.
TEST_F(ChangeDatafileCmd, RunSwitchesThroughTheOptionAndAlwaysReleasesTheHoldoff) {
    struct Case {
        const char* params;
        DatafileChangeResult changeResult;
        std::vector<std::string> switched;  // the option's change calls
        bool failed;
    };
    owner.files["/data/a.dat"] = {DatafileCheckResult::Valid, Set("A")};
    constexpr DatafileChangeResult kChanged = DatafileChangeResult::Changed,
                                   kNotChanged = DatafileChangeResult::NotChanged;
    const std::vector<Case> cases = {
        {"\"/data/a.dat\" 1", kChanged, {"ChangeDatafile(/data/a.dat)"}, false},
        {"\"/data/a.dat\" 0", kChanged, {"ChangeDatafileNew(/data/a.dat)"}, false},
        {"\"/data/a.dat\"", kChanged, {"ChangeDatafile(/data/a.dat)"}, false},
        {"\"/data/a.dat\" 1", kNotChanged, {"ChangeDatafile(/data/a.dat)"}, true},
        {"\"/data/a.dat\" 0", kNotChanged, {"ChangeDatafileNew(/data/a.dat)"}, true},
        {"\"/data/a.dat\" -1", kChanged, {}, true},
        // A line whose words were refused names no file: nothing is switched, neither the file
        // the words named in part nor the one the command held before.
        {"\"a.dat\" 1", kChanged, {}, true},
        {"/data/a Y.dat 0", kChanged, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        host->ClearCalls();
        owner.calls.clear();
        // Both change calls get the row's result, whichever of them the action picks.
        owner.changeResult = owner.changeNewResult = c.changeResult;
        CSeqCmdChangeDatafile cmd(context);
        ASSERT_EQ(cmd.ParseCommandString("VDPDF \"/data/a.dat\" 1"), 0);
        owner.calls.clear();
        EXPECT_EQ(cmd.RunSequenceMeasurement(c.params), 0);
        std::vector<std::string> switched;
        // The run's own parse also adds calls such as CheckDatafile, so only the change calls are
        // kept. The prefix matches ChangeDatafileNew as well, and the full text then tells the two
        // apart.
        for (const std::string& call : owner.calls)
            if (call.rfind("ChangeDatafile", 0) == 0) switched.push_back(call);
        EXPECT_EQ(switched, c.switched);
        bool failed = false;
        // A refused line logs the parser's error as well, so the run's message is searched for and
        // not compared with the whole list.
        for (const auto& e : host->Errors())
            failed |= e.source == "CSeqCmdChangeDatafile::RunSequenceMeasurement" &&
                      e.message == "Unable to change datafile.";
        EXPECT_EQ(failed, c.failed);
        ASSERT_FALSE(host->CallNames().empty());
        // The release must be the last thing the host sees, after a switch as well as after a
        // failure. A return from the run before that step would leave the hold-off set and fail
        // here.
        EXPECT_EQ(host->CallNames().back(), "SetHoldoffState");
        EXPECT_EQ(host->Holdoff(), -1);
    }
}

// With no owner the parse inside the run already fails and logs its reason, so the run's own
// message is the last entry, not the only one. The hold-off is still released.
TEST_F(ChangeDatafileCmd, RunWithoutTheOptionReportsAndReleases) {
    context.ClearOwner(&owner);
    CSeqCmdChangeDatafile cmd(context);
    EXPECT_EQ(cmd.RunSequenceMeasurement("\"/data/a.dat\" 1"), 0);
    EXPECT_EQ(Errors().back(), "CSeqCmdChangeDatafile::RunSequenceMeasurement|Unable to change datafile.");
    EXPECT_EQ(host->CallNames().back(), "SetHoldoffState");
}

// The limit counts the mnemonic and the blank that the run puts in front of its parameters, not
// the parameters alone.
TEST_F(ChangeDatafileCmd, TheRunLineIsCutTo1999Characters) {
    // The name alone is longer than the limit, so the cut falls inside it.
    const std::string longName = std::string(3000, 'n');
    CSeqCmdChangeDatafile cmd(context);
    cmd.RunSequenceMeasurement("\"/data/" + longName + ".dat\" 0");
    // "VDPDF \"/data/" takes 13 of the 1999 characters; the cut removed the closing quote and the
    // action, so the line no longer says which file it means and nothing is switched.
    EXPECT_EQ(cmd.FileName(), "");
    // The 13 characters are "VDPDF " (6), the quote (1) and "/data/" (6), which leaves 1999 - 13 =
    // 1986 of the 3000 letters. The open quote empties the file name, and with an empty name the
    // run uses its "no file chosen" message.
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "CChangeDatafileSeqCmd::ParseCommandString|Unterminated quote in file path: \"/data/" +
                      std::string(1999 - 13, 'n'),
                  "CSeqCmdChangeDatafile::RunSequenceMeasurement|Unable to change datafile: no file chosen."}));
    // The line is refused before the owner is asked for anything, even a check.
    EXPECT_TRUE(owner.calls.empty());
}

// The editor receives the folder, name, title, action and samples together. Cancel returns 1 and
// keeps the command's values; OK returns 0 and replaces them with the editor's.
TEST_F(ChangeDatafileCmd, TheEditorPortReplacesOrKeepsTheParameters) {
    owner.files["/data/a.dat"] = {DatafileCheckResult::Valid, Set("A", "a", 2)};
    CSeqCmdChangeDatafile cmd(context);
    ASSERT_EQ(cmd.ParseCommandString("VDPDF \"/data/a.dat\" 1"), 0);

    editors->QueueChangeDatafile(kEditorCancelled);
    EXPECT_EQ(cmd.EditSeqCommand(), 1);
    EXPECT_EQ(cmd.GetFileString(), "VDPDF \"/data/a.dat\" 1");
    ASSERT_EQ(editors->ChangeDatafileShown().size(), 1u);
    const stCHANGE_DATAFILE_PARAMS shown = editors->ChangeDatafileShown()[0];
    EXPECT_EQ(shown.folder, "/data");
    EXPECT_EQ(shown.fileName, "a.dat");
    EXPECT_EQ(shown.title, "A");
    EXPECT_EQ(shown.fileAction, 1);
    EXPECT_EQ(shown.samples.samples[0].name, "a");

    // The fake owner does not know /other/b.dat, yet the command takes title "B" and sample "b" as
    // the editor gave them. A creation as on loading would have brought "Default Title".
    editors->QueueChangeDatafile(kEditorOk, {"/other", "b.dat", "B", 0, Set("B", "b", 3)});
    EXPECT_EQ(cmd.EditSeqCommand(), 0);
    EXPECT_EQ(cmd.GetFileString(), "VDPDF \"/other/b.dat\" 0");
    EXPECT_EQ(cmd.GetEditorString(), "New Datafile \"/other/b.dat\" \"B\"");
    EXPECT_EQ(cmd.SampleSet().samples[0].name, "b");

    // Without a window system the editor is cancelled.
    context.SetEditors(nullptr);
    EXPECT_EQ(cmd.EditSeqCommand(), 1);
    EXPECT_EQ(cmd.GetFileString(), "VDPDF \"/other/b.dat\" 0");
}

// CopyParamsFrom takes the parameters only from an object of its own class; any other source
// leaves the target as it was.
TEST_F(ChangeDatafileCmd, CopiesTakeEveryParameterOfTheirOwnKindOnly) {
    owner.files["/data/a.dat"] = {DatafileCheckResult::Valid, Set("A", "a", 2)};
    CSeqCmdChangeDatafile source(context);
    ASSERT_EQ(source.ParseCommandString("VDPDF \"/data/a.dat\" 0"), 0);
    std::unique_ptr<CSeqCmd_Base> copy(source.CreateSameKind());
    copy->CopyParamsFrom(source);
    // The cast relies on CreateSameKind giving the same class as its source. The file line shows
    // neither title nor samples, so these are compared separately.
    auto& c = static_cast<CSeqCmdChangeDatafile&>(*copy);
    EXPECT_EQ(c.GetFileString(), source.GetFileString());
    EXPECT_EQ(c.Title(), "A");
    EXPECT_EQ(c.SampleSet().samples[0].thickness_mm, 2.0);

    CSeqCmdDatafileComment other(context);
    // The source is a comment command, so the copy must keep its path and action.
    c.CopyParamsFrom(other);
    EXPECT_EQ(c.GetFileString(), source.GetFileString());

    // The new object works in the same context: its parse asks the same owner.
    owner.calls.clear();
    EXPECT_EQ(c.ParseCommandString("VDPDF \"/data/a.dat\" 1"), 0);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"CheckDatafile(/data/a.dat)", "SetSamples(A)"}));
}

}  // namespace
