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
#include "tests/e2e_faults/FaultFixture.h"

namespace {

namespace fs = std::filesystem;
using dm_test::OptionTest;
using dm_test::SampleSet;
using testing_support::ReadFile;
using testing_support::ReadLines;
using testing_support::WriteFile;

// The part of the warning that stays the same. The tests add the default file's path, a closing
// quote and a line feed, which belongs to the entry.
constexpr const char* kMissingPrefix =
    "1|CResistOption::CreateDefaultDatafile|Data file is missing!, using default: \"";

// Checks a file with a fresh header object, so nothing the option remembers about the file can
// influence the answer. Only the signature is verified, not the samples or rows.
bool IsValid(CResistOption& option, const std::string& path) {
    datafile::CResistivityHeader header(option.DataFileEnv());
    return header.VerifySignature(path) == datafile::HeaderResult::Ok;
}

using WriteDataTest = OptionTest;

TEST_F(WriteDataTest, AppendsTheRowWithALineEndToTheSelectedFile) {
    WriteDatafile(Data("a.dat"), SampleSet("A", "x", 1, "y", 2, "z", 3));
    opt->SetDatafile(Data("a.dat"));
    // Taken before the first row, so the comparison below also shows that the header bytes are not
    // touched by an append.
    const std::string before = ReadFile(Data("a.dat"));
    EXPECT_EQ(opt->WriteData(",1.000,300,0,0,4"), RowWriteResult::Written);
    // An empty row is not refused; it adds just its line end, which is why the expected text ends
    // in two of them.
    EXPECT_EQ(opt->WriteData(""), RowWriteResult::Written);
    EXPECT_EQ(ReadFile(Data("a.dat")), before + ",1.000,300,0,0,4\r\n\r\n");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Data("VDPdefault2.dat")));
}

// Two messages are expected from one call: the log line gives the bare file name, the error entry
// the full path.
TEST_F(WriteDataTest, WithoutASelectionTheDefaultFileIsMadeAndSelected) {
    MarkLog();
    EXPECT_EQ(opt->WriteData("row 1"), RowWriteResult::Written);
    EXPECT_EQ(opt->GetDatafile(), Data("VDPdefault2.dat"));
    EXPECT_TRUE(IsValid(*opt, Data("VDPdefault2.dat")));
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), std::vector<std::string>{"row 1"});
    EXPECT_EQ(NewLog(), std::vector<std::string>{"Warning: No data filename given, appending to VDPdefault2.dat"});
    EXPECT_EQ(Errors(), std::vector<std::string>{kMissingPrefix + Data("VDPdefault2.dat") + "\"\n"});

    // From then on the default file is the selection: no further warning, no new header.
    host->ClearCalls();
    // Log and errors are both started afresh, so the empty results below speak of the second row
    // alone.
    MarkLog();
    EXPECT_EQ(opt->WriteData("row 2"), RowWriteResult::Written);
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), (std::vector<std::string>{"row 1", "row 2"}));
    EXPECT_EQ(NewLog(), std::vector<std::string>{});
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(WriteDataTest, ASelectedFileThatCannotBeAppendedToFallsBackToTheDefaultFile) {
    struct Case {
        const char* what;
        // Gets the path of the selected file and runs after it was selected, so the file was in
        // order when chosen and the trouble shows only at the write.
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
        // The case is skipped and not the whole test, so the other ways of spoiling the file are
        // still tried as root.
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes read-only files
        // remove_all because the case before may have left a folder under this name.
        fs::remove_all(Data("sel.dat"));
        // Without a default file the fallback has to write a new header, and only a new one can
        // show which samples it was given.
        fs::remove(Data("VDPdefault2.dat"));
        WriteDatafile(Data("sel.dat"), SampleSet("Sel", "film", 0.5, "", 1, "", 1));
        // The header is made from the option's samples. They are set by hand because SetDatafile
        // is given only a path, and the selected file can no longer be read when the fallback
        // needs them.
        opt->SetSamples(SampleSet("Sel", "film", 0.5, "", 1, "", 1));
        opt->SetDatafile(Data("sel.dat"));
        c.spoil(Data("sel.dat"));
        host->ClearCalls();

        EXPECT_EQ(opt->WriteData("the row"), RowWriteResult::Written);
        EXPECT_EQ(opt->GetDatafile(), Data("VDPdefault2.dat"));
        EXPECT_EQ(Panel()->Title(), Data("VDPdefault2.dat"));
        EXPECT_TRUE(IsValid(*opt, Data("VDPdefault2.dat")));
        // The new header describes the samples in use.
        const std::string text = ReadFile(Data("VDPdefault2.dat"));
        EXPECT_NE(text.find("TITLE,Sel\r\n"), std::string::npos);
        // The thickness is written as 0.5, without padding zeros, and each sample takes a name
        // line followed by a thickness line.
        EXPECT_NE(text.find("INFO,film,Sample1 Name\r\nINFO,0.5,Sample1 Thickness\r\n"), std::string::npos);
        EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), std::vector<std::string>{"the row"});
        EXPECT_EQ(Errors(), std::vector<std::string>{kMissingPrefix + Data("VDPdefault2.dat") + "\"\n"});
        ::chmod(Data("sel.dat").c_str(), 0644);
    }
}

// The counterpart to making the default file: when it is already there, the fallback appends to
// it. Writing the header anew would drop the row called earlier.
TEST_F(WriteDataTest, TheFallbackKeepsTheRowsTheDefaultFileAlreadyHas) {
    EXPECT_EQ(opt->WriteData("earlier"), RowWriteResult::Written);  // makes VDPdefault2.dat
    WriteDatafile(Data("b.dat"), SampleSet("B", "", 1, "", 1, "", 1));
    opt->SetDatafile(Data("b.dat"));
    // The selected file disappears between selection and write, which sends the second row back to
    // the default file made by the first.
    fs::remove(Data("b.dat"));
    EXPECT_EQ(opt->WriteData("later"), RowWriteResult::Written);
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), (std::vector<std::string>{"earlier", "later"}));
    EXPECT_EQ(opt->GetDatafile(), Data("VDPdefault2.dat"));
}

TEST_F(WriteDataTest, ARowThatCannotBeWrittenAnywhereIsReportedAndNotAcknowledged) {
    struct Case {
        const char* what;
        // Spoils the place of the default file, not the selected one, which is missing in both
        // cases. That leaves the row with nowhere to go.
        std::function<void()> spoil;
        std::vector<std::string> errors;  // after the "Data file is missing" warning
    };
    // The two cases fail at different steps. Without the folder the header cannot be created,
    // which gives error 2; with a folder under the default name the file cannot be opened. Both
    // end in an entry that quotes the row itself, so its text can still be recovered from the log.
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
        // The first case deletes the data folder, so it is made again before the second one uses
        // it.
        fs::create_directories(tree.DataDir());
        fs::remove_all(Data("VDPdefault2.dat"));
        opt->SetDatafile(tree.Root() + "/gone.dat");
        c.spoil();
        host->ClearCalls();
        // Asks only for something other than Written, since that is what a caller has to test
        // before treating the row as stored.
        EXPECT_NE(opt->WriteData("lost?"), RowWriteResult::Written);
        // The warning about the missing selected file comes first, then the failure of the default
        // file. The order is compared too.
        std::vector<std::string> expected = {kMissingPrefix + Data("VDPdefault2.dat") + "\"\n"};
        expected.insert(expected.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(Errors(), expected);
        // The default file becomes the selection only once it has taken the row; after a failure
        // the old selection stays, even though its file does not exist.
        EXPECT_EQ(opt->GetDatafile(), tree.Root() + "/gone.dat");
    }
}

// Rows come from measurement threads and the host's thread at once; each lands whole.
TEST_F(WriteDataTest, ConcurrentWritersThroughTheFallbackLoseNoRow) {
    // The selected file does not exist, so several threads can reach the fallback at the same
    // time. If two of them made the default file, the second header would wipe out rows already
    // written.
    opt->SetDatafile(tree.Root() + "/gone.dat");
    constexpr int kThreads = 4, kRows = 50;
    std::vector<std::thread> writers;
    // Raised from several threads at once, so a plain int would be a data race.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads are
        // already running.
        writers.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i)
                if (opt->WriteData("t" + std::to_string(t) + "," + std::to_string(i)) != RowWriteResult::Written)
                    ++failures;
        });
    }
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads with 50 rows each give 200 lines. A lost row lowers the count, and so do two rows
    // run together on one line.
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")).size(), static_cast<size_t>(kThreads * kRows));
    EXPECT_TRUE(IsValid(*opt, Data("VDPdefault2.dat")));
}

}  // namespace

namespace {

using dm_test::OptionTest;
using dm_test::SampleSet;
using testing_support::ReadFile;
using testing_support::WriteFile;
using WriteDataFaults = OptionTest;

// The sixth field, 7, is what the error entries show as measure id 7; a row without such a field,
// like the one quoted in the test above, is named by its text.
const std::string kRow = ",12.500,300,0,0,7,1.5";

TEST_F(WriteDataFaults, ARowAfterAFragmentStartsOnALineOfItsOwnAndTheLogSaysSo) {
    WriteDatafile(Data("f.dat"), SampleSet("F", "", 1, "", 1, "", 1));
    // The added row has no line end, as if its write had stopped halfway. Appending straight after
    // it would merge the two rows into one line.
    WriteFile(Data("f.dat"), ReadFile(Data("f.dat")) + "1st row,12.5,300,0,0,7,1");
    opt->SetDatafile(Data("f.dat"));
    EXPECT_EQ(opt->WriteData("after"), RowWriteResult::Written);
    // The fragment is kept as it was found: the append adds the missing line end but neither
    // completes nor removes the old text.
    EXPECT_EQ(DataRows(Data("f.dat")), (std::vector<std::string>{"1st row,12.5,300,0,0,7,1", "after"}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"1|CResistOption::WriteData|Data file \"" + Data("f.dat") +
                                                 "\" ended in an incomplete line; the row starts on a new line"});
}

// Root writes a file whatever its mode; the immutable flag stops root too.
TEST_F(WriteDataFaults, AnImmutableFileIsReportedAsReadOnlyNotAsMissing) {
    WriteDatafile(Data("ro.dat"), SampleSet("RO", "", 1, "", 1, "", 1));
    const std::string before = ReadFile(Data("ro.dat"));
    // Set only after the file has been written and read, since the flag would stop the set-up as
    // well. Where the flag cannot be set, the test is skipped.
    fault_test::ScopedImmutable immutable(Data("ro.dat"));
    if (!immutable.Ok()) GTEST_SKIP() << immutable.Why();
    opt->SetDatafile(Data("ro.dat"));
    // Written means that the row reached a data file, not that it reached the selected one; here
    // the default file has it.
    EXPECT_EQ(opt->WriteData(kRow), RowWriteResult::Written);
    EXPECT_EQ(ReadFile(Data("ro.dat")), before);
    EXPECT_EQ(DataRows(Data("VDPdefault2.dat")), std::vector<std::string>{kRow});
    EXPECT_EQ(opt->GetDatafile(), Data("VDPdefault2.dat"));
    // The single entry gives error 1, not permitted, as the cause. The warning that the data file
    // is missing must not appear, because the file is there and still holds its rows.
    EXPECT_EQ(Errors(), std::vector<std::string>{"2|CResistOption::WriteData|Data file \"" + Data("ro.dat") +
                                                 "\" is read-only: 1 (Operation not permitted), using default: \"" +
                                                 Data("VDPdefault2.dat") + "\""});
}

// The data folder on a full file system: the selected file keeps its rows and none of the new
// one, the default file cannot be made there either, and the row is named once with its id.
TEST_F(WriteDataFaults, AFullDiskKeepsTheFilesWholeAndNamesTheRowWrittenNowhere) {
    // A file system of 64k is quickly filled and keeps the full disk away from the rest of the
    // machine. It has to be mounted before any file of this test is written.
    fault_test::ScopedTmpfs disk(tree.DataDir(), "64k");
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    struct Case {
        const char* what;
        std::string selected;
        std::vector<std::string> errors;
    };
    const std::string noSpace = "Error 28 (No space left on device) occurred while appending to data file \"";
    // With a file of its own the row has a second chance, so three entries follow: the failed
    // append, the failed default header and the lost row. When the default file is itself the
    // selection there is nothing left to fall back to, and a single entry gives both the loss and
    // its cause.
    const std::vector<Case> cases = {
        {"a file of its own",
         Data("full.dat"),
         {"2|CResistOption::WriteData|" + noSpace + Data("full.dat") +
              "\", which keeps its rows before, using default: \"" + Data("VDPdefault2.dat") + "\"",
          "2|CResistivityHeader::WriteHeader|Error 28 (No space left on device) occurred while creating new data "
          "file " +
              Data("VDPdefault2.dat"),
          "2|CResistOption::WriteData|Row not written to any data file (measure id 7): the default file could not be "
          "made"}},
        {"the default file",
         Data("VDPdefault2.dat"),
         {"2|CResistOption::WriteData|Row not written to any data file (measure id 7): " + noSpace +
          Data("VDPdefault2.dat") + "\", which keeps its rows before"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also gives back the space used up by the case before; on a full disk the next selected
        // file could not be written.
        for (const auto& item : fs::directory_iterator(tree.DataDir())) fs::remove_all(item.path());
        WriteDatafile(c.selected, SampleSet("Full", "", 1, "", 1, "", 1));
        // A length on a page boundary: not one byte of the row fits.
        const std::string text = ReadFile(c.selected);
        // Fills the file up to a multiple of 4096 bytes, counting the 2 bytes of the line end. A
        // text of 300 bytes gets 4096 - 300 - 2 = 3794 letters and ends at 300 + 3794 + 2 = 4096.
        // With room left in its last page, part of the row could still be stored.
        WriteFile(c.selected, text + std::string(4096 - text.size() % 4096 - 2, 'p') + "\r\n");
        // Read after the padding, so the comparison after the write covers each byte, including
        // the last line end.
        const std::string before = ReadFile(c.selected);
        ASSERT_TRUE(fault_test::FillFileSystem(tree.DataDir()));
        opt->SetDatafile(c.selected);
        host->ClearCalls();
        EXPECT_EQ(opt->WriteData(kRow), RowWriteResult::Failed);
        EXPECT_EQ(ReadFile(c.selected), before);
        // In the other case the default file is the selected one and exists from the set-up, so
        // its absence can be asked for only here.
        if (c.selected != Data("VDPdefault2.dat")) {
            EXPECT_FALSE(fs::exists(Data("VDPdefault2.dat")));
        }
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(opt->GetDatafile(), c.selected);
    }
}

TEST_F(WriteDataFaults, TheCommentDialogsRowIsQuotedAndKeptOnOneLine) {
    WriteDatafile(Data("c.dat"), SampleSet("C", "", 1, "", 1, "", 1));
    opt->SetDatafile(Data("c.dat"));
    EXPECT_EQ(opt->WriteComment("plain"), RowWriteResult::Written);
    // The length of 8 is needed because the text contains a zero byte, at which a plain literal
    // would end. That byte, the carriage return and the line feed each become one space, and the
    // comma is the reason for the quotes; the first comment has none and stays bare.
    EXPECT_EQ(opt->WriteComment(std::string("a,\0b\rc\nd", 8)), RowWriteResult::Written);
    EXPECT_EQ(DataRows(Data("c.dat")), (std::vector<std::string>{"plain", "\"a, b c d\""}));
}

TEST_F(WriteDataFaults, SampleTextsWithLineBreaksKeepTheHeaderWhole) {
    // Cleaned as soon as the samples are set, so other users of them see the same text as the
    // header. The lengths 8 and 5 count the characters, including the zero byte in the title.
    opt->SetSamples(SampleSet(std::string("T\ritle\0x", 8), std::string("na\nme", 5), 1, "", 1, "", 1));
    EXPECT_EQ(opt->Samples().title, "T itle x");
    EXPECT_EQ(opt->Samples().samples[0].name, "na me");
    // These samples are handed straight to the file creation and do not pass through SetSamples,
    // so the texts have to be cleaned on this path as well.
    EXPECT_EQ(opt->CreateDatafile(Data("s.dat"), SampleSet("a\rb", std::string("c\0d", 3), 1, "", 1, "", 1)),
              DatafileCreateResult::Created);
    const std::string text = ReadFile(Data("s.dat"));
    // The line ends on both sides belong to the search: they show that the title is one whole
    // line. A carriage return left inside it would break the header into lines that cannot be read
    // back.
    EXPECT_NE(text.find("\r\nTITLE,a b\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nINFO,c d,Sample1 Name\r\n"), std::string::npos);
}

}  // namespace
