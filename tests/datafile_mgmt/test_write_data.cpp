// WriteData: the row append, the fallbacks to the default data file, and that a row is never lost
// without an error in the host's log.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "datafile/DataFileHeader.h"
#include "datafile/ResistivityHeader.h"
#include "tests/datafile_mgmt/OptionFixture.h"

namespace {

namespace fs = std::filesystem;
using dm_test::OptionTest;
using dm_test::SampleSet;
using testing_support::ReadFile;
using testing_support::ReadLines;
using testing_support::WriteFile;

constexpr const char* kMissingPrefix =
    "1|CResistOption::CreateDefaultDatafile|Data file is missing!, using default: \"";

bool IsValid(const std::string& path) {
    resistra::CResistivityHeader header(g_pDlgMain->Option()->DataFileEnv());
    return header.VerifySignature(path) == resistra::HeaderResult::Ok;
}

using WriteDataTest = OptionTest;

TEST_F(WriteDataTest, AppendsTheRowWithALineEndToTheSelectedFile) {
    WriteDatafile(Data("a.dat"), SampleSet("A", "x", 1, "y", 2, "z", 3));
    opt->SetDatafile(Data("a.dat"));
    const std::string before = ReadFile(Data("a.dat"));
    EXPECT_EQ(opt->WriteData(",1.000,300,0,0,4"), RowWriteResult::Written);
    EXPECT_EQ(opt->WriteData(""), RowWriteResult::Written);
    EXPECT_EQ(ReadFile(Data("a.dat")), before + ",1.000,300,0,0,4\r\n\r\n");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Data("VDPdefault2.dat")));
}

TEST_F(WriteDataTest, WithoutASelectionTheDefaultFileIsMadeAndSelected) {
    MarkLog();
    EXPECT_EQ(opt->WriteData("row 1"), RowWriteResult::Written);
    EXPECT_EQ(opt->GetDatafile(), Data("VDPdefault2.dat"));
    EXPECT_TRUE(IsValid(Data("VDPdefault2.dat")));
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), std::vector<std::string>{"row 1"});
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Warning: No data filename given, appending to VDPdefault2.dat"});
    EXPECT_EQ(Errors(), std::vector<std::string>{kMissingPrefix + Data("VDPdefault2.dat") + "\"\n"});

    // From then on the default file is the selection: no further warning, no new header.
    host->ClearCalls();
    MarkLog();
    EXPECT_EQ(opt->WriteData("row 2"), RowWriteResult::Written);
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), (std::vector<std::string>{"row 1", "row 2"}));
    EXPECT_EQ(NewLog(), std::vector<std::string>{});
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(WriteDataTest, ASelectedFileThatCannotBeAppendedToFallsBackToTheDefaultFile) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;  // makes the selected file unwritable
        bool needsNonRoot;
    };
    const std::vector<Case> cases = {
        {"deleted", [](const std::string& p) { fs::remove(p); }, false},
        {"a folder in its place",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         false},
        {"read-only", [](const std::string& p) { ::chmod(p.c_str(), 0444); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes read-only files
        fs::remove_all(Data("sel.dat"));
        fs::remove(Data("VDPdefault2.dat"));
        WriteDatafile(Data("sel.dat"), SampleSet("Sel", "film", 0.5, "", 1, "", 1));
        opt->SetSamples(SampleSet("Sel", "film", 0.5, "", 1, "", 1));
        opt->SetDatafile(Data("sel.dat"));
        c.spoil(Data("sel.dat"));
        host->ClearCalls();

        EXPECT_EQ(opt->WriteData("the row"), RowWriteResult::Written);
        EXPECT_EQ(opt->GetDatafile(), Data("VDPdefault2.dat"));
        EXPECT_EQ(g_pDlgMain->Title(), Data("VDPdefault2.dat"));
        EXPECT_TRUE(IsValid(Data("VDPdefault2.dat")));
        // The new header describes the samples in use.
        const std::string text = ReadFile(Data("VDPdefault2.dat"));
        EXPECT_NE(text.find("TITLE,Sel\r\n"), std::string::npos);
        EXPECT_NE(text.find("INFO,film,Sample1 Name\r\nINFO,0.5,Sample1 Thickness\r\n"), std::string::npos);
        EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), std::vector<std::string>{"the row"});
        EXPECT_EQ(Errors(), std::vector<std::string>{kMissingPrefix + Data("VDPdefault2.dat") + "\"\n"});
        ::chmod(Data("sel.dat").c_str(), 0644);
    }
}

TEST_F(WriteDataTest, TheFallbackKeepsTheRowsTheDefaultFileAlreadyHas) {
    EXPECT_EQ(opt->WriteData("earlier"), RowWriteResult::Written);  // makes VDPdefault2.dat
    WriteDatafile(Data("b.dat"), SampleSet("B", "", 1, "", 1, "", 1));
    opt->SetDatafile(Data("b.dat"));
    fs::remove(Data("b.dat"));
    EXPECT_EQ(opt->WriteData("later"), RowWriteResult::Written);
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), (std::vector<std::string>{"earlier", "later"}));
    EXPECT_EQ(opt->GetDatafile(), Data("VDPdefault2.dat"));
}

TEST_F(WriteDataTest, ARowThatCannotBeWrittenAnywhereIsReportedAndNotAcknowledged) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::vector<std::string> errors;  // after the "Data file is missing" warning
    };
    const std::vector<Case> cases = {
        {"the data folder is gone",
         [this] { fs::remove_all(tree.DataDir()); },
         {"2|CResistivityHeader::WriteHeader|Error 2 (No such file or directory) occurred while creating new data "
          "file " +
              Data("VDPdefault2.dat"),
          "2|CResistOption::WriteData|Row not written to any data file (\"lost?\"): the default file could not be "
          "made"}},
        {"a folder holds the default name",
         [this] { fs::create_directory(Data("VDPdefault2.dat")); },
         {"2|CResistOption::WriteData|Error: Can't open default file",
          "2|CResistOption::WriteData|Row not written to any data file (\"lost?\"): Data file \"" +
              Data("VDPdefault2.dat") + "\" is a folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(tree.DataDir());
        fs::remove_all(Data("VDPdefault2.dat"));
        opt->SetDatafile(tree.Root() + "/gone.dat");
        c.spoil();
        host->ClearCalls();
        EXPECT_NE(opt->WriteData("lost?"), RowWriteResult::Written);
        std::vector<std::string> expected = {kMissingPrefix + Data("VDPdefault2.dat") + "\"\n"};
        expected.insert(expected.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(Errors(), expected);
        EXPECT_EQ(opt->GetDatafile(), tree.Root() + "/gone.dat");
    }
}

// Rows come from measurement threads and the host's thread at once; each lands whole.
TEST_F(WriteDataTest, ConcurrentWritersThroughTheFallbackLoseNoRow) {
    opt->SetDatafile(tree.Root() + "/gone.dat");
    constexpr int kThreads = 4, kRows = 50;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i)
                if (opt->WriteData("t" + std::to_string(t) + "," + std::to_string(i)) != RowWriteResult::Written)
                    ++failures;
        });
    }
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")).size(), static_cast<size_t>(kThreads * kRows));
    EXPECT_TRUE(IsValid(Data("VDPdefault2.dat")));
}

}  // namespace
