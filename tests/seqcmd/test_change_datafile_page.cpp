// The change-datafile editor without widgets: the radio buttons, "Browse" and the sheet's OK.
#include "seqcmd/ChangeDatafilePage.h"
#include "tests/seqcmd/SeqCmdFixture.h"

namespace {

using seqcmd_test::SeqCmdTest;
using seqcmd_test::Set;

using ChangeDatafilePage = SeqCmdTest;

// The parameters a page opens with. An empty name stands for a page on which no file has been
// chosen yet.
stCHANGE_DATAFILE_PARAMS Params(int action, const std::string& name = "a.dat") {
    return {"/data", name, "A title", action, Set("A title")};
}

// Action 0 ticks "create new" and lets the user choose, while 1 ticks "append" and locks the
// radios. An unknown action such as 7 ticks neither, locks them and logs an error.
TEST_F(ChangeDatafilePage, TheRadiosFollowTheFileAction) {
    struct Case {
        int action;
        bool createNew, append, enabled;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {0, true, false, true, {}},
        {1, false, true, false, {}},
        {7, false, false, false, {"CLogTaigaSeqGenDlg::SetupFileAction|Unknown file action encountered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        host->ClearCalls();
        CChangeDatafilePage page(context, Params(c.action));
        EXPECT_EQ(page.CreateNewChecked(), c.createNew);
        EXPECT_EQ(page.AppendChecked(), c.append);
        EXPECT_EQ(page.RadiosEnabled(), c.enabled);
        EXPECT_EQ(Errors(), c.errors);
    }
    CChangeDatafilePage page(context, Params(0));
    // A click must change both the stored action and the ticks, since the caller reads the action
    // from Params().
    page.OnAppendClicked();
    EXPECT_EQ(page.Params().fileAction, 1);
    EXPECT_TRUE(page.AppendChecked());
    page.OnCreateNewClicked();
    EXPECT_EQ(page.Params().fileAction, 0);
    EXPECT_TRUE(page.CreateNewChecked());
    EXPECT_FALSE(page.AppendChecked());
}

// No answer is queued, so the scripted dialog acts as cancelled. Browse then ends after one
// request without asking the owner anything.
TEST_F(ChangeDatafilePage, CancellingBrowseLeavesThePageUnchanged) {
    CChangeDatafilePage page(context, Params(1, ""));
    page.OnBrowse();
    ASSERT_EQ(files->Requests().size(), 1u);
    const plat::FileDialogRequest r = files->Requests()[0];
    EXPECT_EQ(r.title, "Select a Data File");
    EXPECT_EQ(r.filter, "Data Files (*.dat)|*.dat|All Files (*.*)|*.*|");
    EXPECT_EQ(r.defaultExtension, "dat");
    EXPECT_EQ(r.initialFolder, "/data");
    // With no file name the dialog starts with the pattern "*.dat"; a page that has a name offers
    // that name.
    EXPECT_EQ(r.initialName, "*.dat");
    EXPECT_EQ(page.Params().fileName, "");
    EXPECT_EQ(page.Params().fileAction, 1);
    EXPECT_TRUE(owner.calls.empty());
}

// Browse repeats the dialog until it gets a file it can use. The empty answer leads straight to
// the next round and the foreign file shows one message box first, which makes three requests but
// a single box.
TEST_F(ChangeDatafilePage, AForeignFileAsksAgainAndAValidOneIsSettledForANewVersion) {
    owner.files["/runs/foreign.dat"] = {DatafileCheckResult::Foreign, {}};
    owner.files["/runs/good.dat"] = {DatafileCheckResult::Valid, Set("Good", "g", 0.3)};
    files->QueueAnswer(std::string());  // an empty answer asks again
    files->QueueAnswer("/runs/foreign.dat");
    files->QueueAnswer("/runs/good.dat");
    CChangeDatafilePage page(context, Params(1));
    page.OnBrowse();

    EXPECT_EQ(files->Requests().size(), 3u);
    EXPECT_EQ(files->Requests()[0].initialName, "a.dat");
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Selected file is not in the proper format.\nPlease select a different file.");
    EXPECT_EQ(page.Params().folder, "/runs");
    EXPECT_EQ(page.Params().fileName, "good.dat");
    EXPECT_EQ(page.Params().title, "Good");
    EXPECT_EQ(page.Params().samples.samples[0].name, "g");
    // The page opened for appending (1). Picking an existing valid file sets the action to 0 and
    // unlocks the radios, so the user can still go back to append.
    EXPECT_EQ(page.Params().fileAction, 0);
    EXPECT_TRUE(page.CreateNewChecked());
    EXPECT_TRUE(page.RadiosEnabled());
}

// For a missing file Browse asks for the samples and then creates the file. Giving up the samples
// or a failed creation leads back to the file dialog, not out of Browse.
TEST_F(ChangeDatafilePage, AMissingFileIsCreatedFromTheEnteredSamplesForAppending) {
    files->QueueAnswer("/runs/fresh.dat");  // sample dialog cancelled: ask again
    files->QueueAnswer("/runs/fresh.dat");  // creation fails: ask again
    files->QueueAnswer("/runs/fresh.dat");
    CChangeDatafilePage page(context, Params(0));

    // No sample answer stands for a cancelled sample dialog. Together with the failing creation
    // this sets up the first two rounds.
    owner.newFileAnswer.reset();
    owner.createResult = DatafileCreateResult::Failed;
    // The owner's answers change between the rounds of the loop.
    struct Script : public plat::FileDialogPort {
        Script(std::shared_ptr<plat::ScriptedFileDialog> inner, seqcmd_test::FakeOwner& owner)
            : inner(inner), owner(owner) {}
        std::optional<std::string> Show(const plat::FileDialogRequest& r) override {
            // The owner's answers change before the file dialog returns, so they are in place when
            // the page asks the owner in the same round. Round 1 has no samples, round 2 has
            // samples but cannot create, and round 3 succeeds.
            ++round;
            if (round == 2) owner.newFileAnswer = Set("Entered", "e", 0.7);
            if (round == 3) owner.createResult = DatafileCreateResult::Created;
            return inner->Show(r);
        }
        std::shared_ptr<plat::ScriptedFileDialog> inner;
        seqcmd_test::FakeOwner& owner;
        int round = 0;
    };
    // Script passes each request on to the fixture's dialog and holds the owner by reference, so
    // it must not be used after the fixture is gone.
    plat::SetFileDialogPort(std::make_shared<Script>(files, owner));
    page.OnBrowse();

    // Round 1 stops after two calls and rounds 2 and 3 make three each, eight in all. The file is
    // checked anew in every round.
    EXPECT_EQ(owner.calls,
              (std::vector<std::string>{"CheckDatafile(/runs/fresh.dat)", "EditNewFileSamples",
                                        "CheckDatafile(/runs/fresh.dat)", "EditNewFileSamples",
                                        "CreateDatafile(/runs/fresh.dat)", "CheckDatafile(/runs/fresh.dat)",
                                        "EditNewFileSamples", "CreateDatafile(/runs/fresh.dat)"}));
    EXPECT_EQ(page.Params().fileName, "fresh.dat");
    EXPECT_EQ(page.Params().title, "Entered");
    EXPECT_EQ(page.Params().samples.samples[0].thickness_mm, 0.7);
    // Unlike an existing file, one that was just created is set to append and the radios are
    // locked.
    EXPECT_EQ(page.Params().fileAction, 1);
    EXPECT_TRUE(page.AppendChecked());
    EXPECT_FALSE(page.RadiosEnabled());
}

// OK depends on a file name. Without one the page shows a message, moves the focus to Browse and
// returns false.
TEST_F(ChangeDatafilePage, TheSheetRefusesOkUntilAFileIsChosen) {
    CChangeDatafilePage empty(context, Params(1, ""));
    EXPECT_FALSE(empty.OnSheetOk());
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Please select a filename");
    EXPECT_EQ(boxes->Boxes()[0].flags, plat::MB_OK);
    EXPECT_TRUE(empty.BrowseHasFocus());

    CChangeDatafilePage named(context, Params(1));
    EXPECT_TRUE(named.OnSheetOk());
    // The count is still 1 from the first page, so the named page passed without a message. Its
    // file is not registered with the owner, and OK accepts it all the same.
    EXPECT_EQ(boxes->Boxes().size(), 1u);
}

}  // namespace
