// The control panel's data file selection: the refusal during a sequence, the dialog's presets,
// taking a valid file, refusing a foreign one, creating a new one, and what a taken file changes.
#include <filesystem>

#include "tests/datafile_mgmt/OptionFixture.h"

namespace {

namespace fs = std::filesystem;
using dm_test::OptionTest;
using dm_test::SampleSet;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr const char* kLocked = "Unable to change Datafile while a sequence is Locked or Running.";
constexpr const char* kNotProper = "Selected file is not in the proper format.\nPlease select a different file.";

class SelectDatafileTest : public OptionTest {
protected:
    // Joins caption and text so that one comparison covers the number of boxes, their order and
    // both strings.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes->Boxes()) out.push_back(b.caption + "|" + b.text);
        return out;
    }
    // The four lines expected when a file is taken: its path, then one line for each sample.
    // Samples are numbered from 1 in the text but indexed from 0, and %f prints six decimals, so a
    // thickness of 0.5 reads 0.500000.
    std::vector<std::string> SampleLog(const std::string& path, const datafile::stDATAFILE_DESC& s) const {
        std::vector<std::string> lines = {"Changing Datafile to: " + path};
        for (int n = 1; n <= 3; ++n)
            lines.push_back(plat::Format("  Sample[%d]: %s  thickness %f", n, s.samples[n - 1].name.c_str(),
                                         s.samples[n - 1].thickness_mm));
        return lines;
    }
};

TEST_F(SelectDatafileTest, RefusedWhileASequenceIsLockedOrRunning) {
    // The state is looked at before anything is asked: the box is the only thing shown, and no
    // file dialog is requested.
    host->macroState = 1;
    opt->SelectDatafile();
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, kLocked);
    // Masked, so only the error icon is required and the other flags are left open.
    EXPECT_EQ(boxes->Boxes()[0].flags & plat::MB_ICONERROR, plat::MB_ICONERROR);
    EXPECT_TRUE(files->Requests().empty());
}

// The sources are added one at a time, from the weakest to the strongest. At the third call a
// remembered file exists as well, and the selection still wins.
TEST_F(SelectDatafileTest, TheDialogStartsAtTheSelectionElseTheRememberedFileElseTheDataFolder) {
    opt->SelectDatafile();  // cancelled
    // Neither this path nor the selected one below is created here; the presets are made from the
    // text alone, split into folder and name at the last slash.
    opt->DataLocation().Save("/runs/remembered.dat");
    opt->SelectDatafile();
    opt->SetDatafile("/sel/current.dat");
    opt->SelectDatafile();
    const auto requests = files->Requests();
    ASSERT_EQ(requests.size(), 3u);
    // With no file to start from, the data folder is given with a trailing slash and the name is a
    // pattern; the folders split off a path have no slash at the end.
    EXPECT_EQ(requests[0].initialFolder, tree.DataDir() + "/");
    EXPECT_EQ(requests[0].initialName, "*.dat");
    EXPECT_EQ(requests[1].initialFolder, "/runs");
    EXPECT_EQ(requests[1].initialName, "remembered.dat");
    EXPECT_EQ(requests[2].initialFolder, "/sel");
    EXPECT_EQ(requests[2].initialName, "current.dat");
    for (const auto& r : requests) {
        EXPECT_TRUE(r.open);
        EXPECT_EQ(r.title, "Select a Data File");
        EXPECT_EQ(r.filter, "Data files (*.dat)|*.dat|All files (*.*)|*.*|");
        EXPECT_EQ(r.defaultExtension, "dat");
    }
    // Cancelling changes nothing.
    EXPECT_EQ(opt->GetDatafile(), "/sel/current.dat");
    // The remembered file is still the one saved by hand, although a different file was selected
    // when the last dialog was cancelled.
    EXPECT_EQ(opt->DataLocation().Load(), "/runs/remembered.dat");
}

TEST_F(SelectDatafileTest, AValidFileIsTakenWithItsSamplesAndMeasureId) {
    const auto set = SampleSet("Valid", "A", 0.5, "B", 1.5, "", 1);
    // The last field of this row, 9, is where the measure id expected below comes from.
    WriteDatafile(Data("v.dat"), set, {",1,300,0,0,9"});
    WriteFile(Data("junk.dat"), "junk\r\n");
    // Answers are used up in order: the first dialog returns the foreign file, the one shown after
    // the refusal returns the valid file.
    files->QueueAnswer(Data("junk.dat"));
    files->QueueAnswer(Data("v.dat"));
    // The dialog has to be open beforehand, otherwise there would be nothing to close and the
    // close and open events below would not be tested.
    samples->SetEditOpen(true);
    MarkLog();
    opt->SelectDatafile();

    // The foreign file is refused with a box captioned with its path, and the dialog shown again.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{Data("junk.dat") + "|" + kNotProper});
    EXPECT_EQ(boxes->Boxes()[0].flags, plat::MB_OK | plat::MB_ICONWARNING | plat::MB_TASKMODAL);
    EXPECT_EQ(files->Requests().size(), 2u);

    EXPECT_EQ(opt->GetDatafile(), Data("v.dat"));
    EXPECT_EQ(opt->DataLocation().Load(), Data("v.dat"));
    EXPECT_EQ(opt->MeasureId(), 9);
    EXPECT_EQ(opt->Samples().title, "Valid");
    EXPECT_EQ(opt->Samples().samples[1].name, "B");
    // The expected lines are built from the option's own samples, so this checks the wording and
    // that nothing else was logged; the values are checked just above.
    EXPECT_EQ(NewLog(), SampleLog(Data("v.dat"), opt->Samples()));
    EXPECT_EQ(Panel()->Title(), Data("v.dat"));
    EXPECT_EQ(Panel()->PathText(), Data("v.dat"));
    EXPECT_TRUE(Panel()->PathTextEnabled() && Panel()->ViewEnabled() && Panel()->SampleDataEnabled() &&
                Panel()->VanDerPauwEnabled());
    // The sample properties dialog is opened afresh on the file's samples.
    EXPECT_EQ(samples->Events(), (std::vector<std::string>{"close", "open"}));
    EXPECT_EQ(samples->EditShown().back().title, "Valid");
    EXPECT_EQ(ReadFile(Data("junk.dat")), "junk\r\n");
}

TEST_F(SelectDatafileTest, ANewFileGetsTheEnteredSamplesAndMeasureIdZero) {
    // Starts from an id other than 0, so that the 0 expected later shows a reset and not a value
    // left alone.
    opt->SetMeasureId(5);
    // The comma in the first name would add a field to its comma-separated header line, so it has
    // to be gone from the file and from the samples in memory.
    const auto entered = SampleSet("New run", "n,1", 0.75, "n2", 1, "", 1);
    samples->QueueNewFile(entered);
    files->QueueAnswer(Data("new.dat"));
    opt->SelectDatafile();

    ASSERT_EQ(samples->Prefills().size(), 1u);
    const datafile::stDATAFILE_DESC prefill = samples->Prefills()[0];
    EXPECT_EQ(prefill.title, "default name");
    for (const auto& s : prefill.samples) {
        EXPECT_EQ(s.name, "");
        EXPECT_EQ(s.second, 1.0);
        EXPECT_EQ(s.thickness_mm, 1.0);
    }
    EXPECT_EQ(opt->GetDatafile(), Data("new.dat"));
    EXPECT_EQ(opt->MeasureId(), 0);
    datafile::stDATAFILE_DESC read;
    // Reads the file back from disk, which shows that the header written can be parsed again and
    // not just that the entered values were kept.
    ASSERT_EQ(opt->CheckDatafile(Data("new.dat"), read), DatafileCheckResult::Valid);
    EXPECT_EQ(read.title, "New run");
    EXPECT_EQ(read.samples[0].name, "n1");  // names lose their commas
    EXPECT_EQ(read.samples[0].thickness_mm, 0.75);
    EXPECT_EQ(opt->Samples().samples[0].name, "n1");
    EXPECT_EQ(opt->DataLocation().Load(), Data("new.dat"));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(SelectDatafileTest, ANewFileThatCannotBeWrittenAsksAgainAndCancelKeepsEverything) {
    WriteDatafile(Data("keep.dat"), SampleSet("Keep", "k", 1, "", 1, "", 1));
    opt->SetDatafile(Data("keep.dat"));
    opt->SetSamples(SampleSet("Keep", "k", 1, "", 1, "", 1));
    // The parent folder does not exist, so creating the file fails after the samples have been
    // entered.
    const std::string unwritable = tree.Root() + "/no/such/new.dat";
    // Two rounds are played. The first path gets samples, cannot be created and leads to the error
    // box; the second gets none queued, so its sample dialog cancels and ends the selection.
    files->QueueAnswer(unwritable);
    samples->QueueNewFile(SampleSet("Lost", "l", 1, "", 1, "", 1));
    files->QueueAnswer(Data("other.dat"));
    // The second new file's sample dialog is cancelled.
    opt->SelectDatafile();

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{unwritable + "|Unable to create datafile.\n"});
    EXPECT_EQ(boxes->Boxes()[0].flags, plat::MB_OK | plat::MB_ICONERROR | plat::MB_TASKMODAL);
    EXPECT_EQ(files->Requests().size(), 2u);
    EXPECT_EQ(samples->Prefills().size(), 2u);
    // The samples are asked for before the file is made, so a cancel leaves no empty file behind.
    EXPECT_FALSE(fs::exists(Data("other.dat")));
    EXPECT_EQ(opt->GetDatafile(), Data("keep.dat"));
    EXPECT_EQ(opt->Samples().title, "Keep");
    // Nothing is remembered: SetDatafile alone does not save a location, and neither does a failed
    // or cancelled new file.
    EXPECT_EQ(opt->DataLocation().Load(), "");
}

TEST_F(SelectDatafileTest, WithoutAWindowSystemTheNewFileDialogCancels) {
    // Replaces the fixture's scripted sample dialog, so the cancel comes from the headless one
    // itself, which also writes the log line expected below.
    Installation()->Ports().samples = std::make_shared<CHeadlessSampleDialog>();
    files->QueueAnswer(Data("new.dat"));
    MarkLog();
    opt->SelectDatafile();
    EXPECT_FALSE(fs::exists(Data("new.dat")));
    EXPECT_EQ(opt->GetDatafile(), "");
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Sample Properties: new data file cancelled, no window system"});
}

}  // namespace
