// The two changes a sequence asks for (append to an existing file, start a new numbered one), and
// the check and creation they are built from.
#include <filesystem>
#include <functional>

#include "tests/datafile_mgmt/OptionFixture.h"
#include "tests/e2e_faults/FaultFixture.h"

namespace {

namespace fs = std::filesystem;
using dm_test::OptionTest;
using dm_test::SampleSet;
using testing_support::ReadFile;
using testing_support::WriteFile;

using ChangeDatafileTest = OptionTest;

void ExpectSamples(const datafile::stDATAFILE_DESC& got, const datafile::stDATAFILE_DESC& want) {
    EXPECT_EQ(got.title, want.title);
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(got.samples[n].name, want.samples[n].name);
        EXPECT_DOUBLE_EQ(got.samples[n].thickness_mm, want.samples[n].thickness_mm);
    }
}

std::vector<std::string> SampleLines(const char* first, const std::string& path, const datafile::stDATAFILE_DESC& s) {
    std::vector<std::string> lines = {std::string(first) + path};
    for (int n = 1; n <= 3; ++n)
        lines.push_back(plat::Format("  Sample[%d]: %s  thickness %f", n, s.samples[n - 1].name.c_str(),
                                     s.samples[n - 1].thickness_mm));
    return lines;
}

TEST_F(ChangeDatafileTest, CheckAndCreateReadBackTheSamples) {
    const auto set = SampleSet("Run 7", "A", 0.5, "B", 1, "", 0.000125);
    EXPECT_EQ(opt->CreateDatafile(Data("c.dat"), set), DatafileCreateResult::Created);
    datafile::stDATAFILE_DESC read;
    EXPECT_EQ(opt->CheckDatafile(Data("c.dat"), read), DatafileCheckResult::Valid);
    ExpectSamples(read, set);

    WriteFile(Data("foreign.dat"), "[Header]\r\nBYAPP,Other,1,1\r\n[Data]\r\n");
    datafile::stDATAFILE_DESC untouched = SampleSet("keep", "k", 9, "", 9, "", 9);
    std::string whyForeign;
    EXPECT_EQ(opt->CheckDatafile(Data("foreign.dat"), untouched, whyForeign), DatafileCheckResult::Foreign);
    EXPECT_EQ(whyForeign, "written by \"Other 1 1\", not by \"Resistra 2.0 1.2\"");
    EXPECT_EQ(untouched.title, "keep");
    EXPECT_EQ(opt->CheckDatafile(Data("none.dat"), untouched), DatafileCheckResult::Missing);
    EXPECT_EQ(opt->CreateDatafile(tree.Root() + "/no/such/x.dat", set), DatafileCreateResult::Failed);
    // A missing file is no error for the check; only the failed creation is logged.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("2|CResistivityHeader::WriteHeader|Error 2 (No such file or directory) occurred", 0),
              0u);
}

TEST_F(ChangeDatafileTest, AppendActionTakesAValidFileWithItsSamplesAndLastMeasureId) {
    const auto set = SampleSet("Film run", "A", 0.25, "B", 0.5, "C", 2);
    WriteDatafile(Data("r.dat"), set, {",1.0,300,0,0,5,x", ",2.0,300,0,0,7", ",3.0,300,0,0,"});
    auto scripted = samples;
    scripted->SetEditOpen(true);
    MarkLog();
    EXPECT_EQ(opt->ChangeDatafile(Data("r.dat")), DatafileChangeResult::Changed);
    EXPECT_EQ(opt->GetDatafile(), Data("r.dat"));
    EXPECT_EQ(Panel()->Title(), Data("r.dat"));
    ExpectSamples(opt->Samples(), set);
    EXPECT_EQ(opt->MeasureId(), 7);
    EXPECT_EQ(NewLog(), SampleLines("Sequence Changing Datafile to: ", Data("r.dat"), set));
    // The open sample dialog is closed and opened again on the new samples.
    EXPECT_EQ(scripted->Events(), (std::vector<std::string>{"close", "open"}));
    ExpectSamples(scripted->EditShown().back(), set);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The remembered location belongs to the control panel's selection only.
    EXPECT_EQ(opt->DataLocation().Load(), "");
}

TEST_F(ChangeDatafileTest, AppendActionRefusesMissingAndForeignFilesQuietly) {
    WriteDatafile(Data("keep.dat"), SampleSet("K", "k", 1, "", 1, "", 1));
    ASSERT_EQ(opt->ChangeDatafile(Data("keep.dat")), DatafileChangeResult::Changed);
    opt->SetMeasureId(3);
    WriteFile(Data("foreign.dat"), "[Header]\r\nBYAPP,Resistra,2.0,1.3\r\n[Data]\r\n");
    for (const std::string& path : {Data("missing.dat"), Data("foreign.dat")}) {
        SCOPED_TRACE(path);
        MarkLog();
        host->ClearCalls();
        EXPECT_EQ(opt->ChangeDatafile(path), DatafileChangeResult::NotChanged);
        EXPECT_EQ(opt->GetDatafile(), Data("keep.dat"));
        EXPECT_EQ(opt->Samples().title, "K");
        EXPECT_EQ(opt->MeasureId(), 3);
        EXPECT_EQ(NewLog(), std::vector<std::string>{});
        EXPECT_EQ(Errors(), std::vector<std::string>{});
    }
}

TEST_F(ChangeDatafileTest, NewActionOnAnExistingValidFileStartsTheNextNumberWithItsSamples) {
    const auto set = SampleSet("B film", "b1", 0.1, "b2", 0.2, "b3", 0.3);
    WriteDatafile(Data("b.dat"), set, {",1,300,0,0,12"});
    const std::string original = ReadFile(Data("b.dat"));
    opt->SetMeasureId(12);
    MarkLog();
    EXPECT_EQ(opt->ChangeDatafileNew(Data("b.dat")), DatafileChangeResult::Changed);
    EXPECT_EQ(opt->GetDatafile(), Data("b_00001.dat"));
    EXPECT_EQ(Panel()->Title(), Data("b_00001.dat"));
    datafile::stDATAFILE_DESC read;
    EXPECT_EQ(opt->CheckDatafile(Data("b_00001.dat"), read), DatafileCheckResult::Valid);
    ExpectSamples(read, set);
    ExpectSamples(opt->Samples(), set);
    EXPECT_EQ(opt->MeasureId(), 0);
    EXPECT_EQ(ReadFile(Data("b.dat")), original);
    // The log names the requested file, not the one made.
    EXPECT_EQ(NewLog(), SampleLines("Sequence Changing Datafile to: ", Data("b.dat"), set));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ChangeDatafileTest, NewActionOnAMissingOrForeignFileUsesDefaultSamples) {
    struct Case {
        const char* what;
        std::string request;
        std::string made;
        std::string title;
        std::vector<std::string> errors;
    };
    WriteFile(Data("foreign.dat"), "not a data file\r\n");
    const std::vector<Case> cases = {
        {"missing",
         Data("m.dat"),
         Data("m.dat"),
         "Default Title",
         {"2|CResistOption::ChangeDatafileNew|File path does not exist: " + Data("m.dat")}},
        {"foreign", Data("foreign.dat"), Data("foreign_00001.dat"), "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->ClearCalls();
        EXPECT_EQ(opt->ChangeDatafileNew(c.request), DatafileChangeResult::Changed);
        EXPECT_EQ(opt->GetDatafile(), c.made);
        datafile::stDATAFILE_DESC read;
        ASSERT_EQ(opt->CheckDatafile(c.made, read), DatafileCheckResult::Valid);
        ExpectSamples(read, SampleSet(c.title, "", 1, "", 1, "", 1));
        EXPECT_EQ(Errors(), c.errors);
    }
    EXPECT_EQ(ReadFile(Data("foreign.dat")), "not a data file\r\n");
}

TEST_F(ChangeDatafileTest, NewActionFailsWithoutChangeWhenTheFileCannotBeMade) {
    WriteDatafile(Data("keep.dat"), SampleSet("K", "", 1, "", 1, "", 1));
    ASSERT_EQ(opt->ChangeDatafile(Data("keep.dat")), DatafileChangeResult::Changed);
    fs::remove_all(tree.DataDir());  // the fallback folder for a missing one
    host->ClearCalls();
    EXPECT_EQ(opt->ChangeDatafileNew(tree.Root() + "/no/such/x.dat"), DatafileChangeResult::NotChanged);
    EXPECT_EQ(opt->GetDatafile(), Data("keep.dat"));
    EXPECT_EQ(opt->Samples().title, "K");
}

// With every number taken GenerateNewFile hands back the last, existing file: its rows stay and the
// option appends to it.
TEST_F(ChangeDatafileTest, NewActionWithEveryNumberTakenAppendsToTheLastFile) {
    const auto set = SampleSet("Z", "z", 1, "", 1, "", 1);
    WriteDatafile(Data("z_99999.dat"), set);
    WriteDatafile(Data("z_100000.dat"), set, {",1,300,0,0,41"});
    const std::string last = ReadFile(Data("z_100000.dat"));
    EXPECT_EQ(opt->ChangeDatafileNew(Data("z_99999.dat")), DatafileChangeResult::Changed);
    EXPECT_EQ(opt->GetDatafile(), Data("z_100000.dat"));
    EXPECT_EQ(ReadFile(Data("z_100000.dat")), last);
    EXPECT_EQ(opt->MeasureId(), 41);
}

// The control panel shows a sequence's file as it shows one chosen with "Browse": title, path text
// and the controls that need a file, announced to its window at once.
TEST_F(ChangeDatafileTest, TheControlPanelShowsTheFileASequenceChose) {
    WriteDatafile(Data("a.dat"), SampleSet("A", "a", 1, "", 1, "", 1));
    struct Case {
        const char* what;
        std::function<DatafileChangeResult()> change;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"append", [&] { return opt->ChangeDatafile(Data("a.dat")); }, Data("a.dat")},
        {"new file", [&] { return opt->ChangeDatafileNew(Data("a.dat")); }, Data("a_00001.dat")},
        {"new, missing", [&] { return opt->ChangeDatafileNew(Data("m.dat")); }, Data("m.dat")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel()->EnableDatafileControls(false);
        int announced = 0;
        Panel()->SetChangeListener([&] { ++announced; });
        ASSERT_EQ(c.change(), DatafileChangeResult::Changed);
        Panel()->SetChangeListener({});
        EXPECT_EQ(Panel()->Title(), c.shown);
        EXPECT_EQ(Panel()->PathText(), c.shown);
        EXPECT_TRUE(Panel()->PathTextEnabled() && Panel()->ViewEnabled() && Panel()->SampleDataEnabled() &&
                    Panel()->VanDerPauwEnabled());
        EXPECT_EQ(Panel()->PathToolTip(), c.shown);
        EXPECT_GT(announced, 0);
    }
    // A refused change leaves the panel on the file it shows.
    EXPECT_EQ(opt->ChangeDatafile(Data("none.dat")), DatafileChangeResult::NotChanged);
    EXPECT_EQ(Panel()->PathText(), Data("m.dat"));
}

}  // namespace

namespace {

using ChangeDatafileNewTaking = dm_test::OptionTest;

// A name that looks free (a link to nowhere) but cannot be created exclusively is not taken: the
// new file never goes through someone else's entry, and the next number is used.
TEST_F(ChangeDatafileNewTaking, TakesTheNumberByCreatingItsFileExclusively) {
    WriteDatafile(Data("b.dat"), dm_test::SampleSet("B", "", 1, "", 1, "", 1));
    const std::string elsewhere = tree.Root() + "/elsewhere.dat";
    std::filesystem::create_symlink(elsewhere, Data("b_00001.dat"));
    ASSERT_EQ(opt->GenerateNewFile(Data("b.dat")), Data("b_00001.dat"));  // only names, as before

    EXPECT_EQ(opt->ChangeDatafileNew(Data("b.dat")), DatafileChangeResult::Changed);
    EXPECT_EQ(opt->GetDatafile(), Data("b_00002.dat"));
    datafile::stDATAFILE_DESC read;
    EXPECT_EQ(opt->CheckDatafile(Data("b_00002.dat"), read), DatafileCheckResult::Valid);
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST_F(ChangeDatafileNewTaking, AFolderThatRefusesTheNewFileIsReportedAndLeavesNoFile) {
    WriteDatafile(Data("keep.dat"), dm_test::SampleSet("K", "", 1, "", 1, "", 1));
    ASSERT_EQ(opt->ChangeDatafile(Data("keep.dat")), DatafileChangeResult::Changed);
    std::filesystem::create_directories(tree.Root() + "/runs");
    fault_test::ScopedTmpfs mounted(tree.Root() + "/runs", "64k");
    if (!mounted.Ok()) GTEST_SKIP() << mounted.Why();
    ASSERT_TRUE(mounted.MakeReadOnly()) << mounted.Why();
    host->ClearCalls();
    EXPECT_EQ(opt->ChangeDatafileNew(tree.Root() + "/runs/x.dat"), DatafileChangeResult::NotChanged);
    EXPECT_EQ(opt->GetDatafile(), Data("keep.dat"));
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "2|CResistOption::ChangeDatafileNew|File path does not exist: " + tree.Root() + "/runs/x.dat",
                  "2|CResistOption::ChangeDatafileNew|Error 30 (Read-only file system) occurred while "
                  "creating new data file " +
                      tree.Root() + "/runs/x.dat"}));
}

}  // namespace
