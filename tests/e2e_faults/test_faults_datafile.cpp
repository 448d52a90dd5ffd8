// Data files under faults, with the real host: `labora --simulate --root TMP run SEQ` on a fresh
// root, a fault put under the data file before the run (or between two console lines, for a file
// that vanishes). Every case checks that the data files hold whole rows only, that every row the
// sequence produced is in exactly one file or named in the host's error log, and that the error
// log says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "tests/e2e_faults/FaultFixture.h"
#include "tests/host/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

// The case table's arrangements work on the fixture, so its parts are public.
class DatafileFaults : public ::testing::Test {
public:
    void SetUp() override {
        if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
    }

    std::string Data() const { return tmp.Path() + "/HdFjord/Data"; }
    std::string Default() const { return Data() + "/VDPdefault2.dat"; }

    std::map<std::string, std::optional<std::string>> Env() const {
        return {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
                {"RESISTRA_ROOT", std::nullopt},
                {"LABORA_REEXEC", std::nullopt}};
    }

    // Runs the lines as a sequence file; the run's standard output.
    std::string Run(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        ts::WriteFile(tmp.Path() + "/faults.seq", text);
        ChildProcess child({LABORA_PATH, "--simulate", "--root", tmp.Path(), "run", tmp.Path() + "/faults.seq"}, Env(),
                           "");
        EXPECT_TRUE(child.Started());
        ChildResult result = child.Finish();
        EXPECT_NE(result.out.find("Host error log:"), std::string::npos) << result.out << result.err;
        return result.out;
    }

    // A data file of this option at path, made by the host itself (a VDPDF new-file line), with
    // `rows` after its title line.
    void MakeDatafile(const std::string& path, const std::vector<std::string>& rows = {}) {
        Run({"VDPDF \"" + path + "\" 0"});
        ASSERT_EQ(ts::ReadLines(path).at(0), "[Header]");
        std::string text = ts::ReadFile(path);
        for (const std::string& r : rows) text += r + "\r\n";
        ts::WriteFile(path, text);
        // The run above wrote the next number too; only `path` is wanted.
        for (const auto& item : fs::directory_iterator(fs::path(path).parent_path()))
            if (item.path().string() != path && item.path().extension() == ".dat") fs::remove(item.path());
    }

    // The host's error log as the run summary prints it.
    static std::string ErrorLog(const std::string& out) {
        const size_t at = out.find("Host error log:");
        return at == std::string::npos ? std::string() : out.substr(at);
    }

    ts::TempDir tmp;
    // Faults of the case being run; they go before the folder they are in.
    std::unique_ptr<fault_test::ScopedTmpfs> disk;
    std::unique_ptr<fault_test::ScopedImmutable> immutable;
};

// The rows after a file's title line; false when the file holds anything that is not a whole
// CR LF line (a fragment, a bare CR or LF, a NUL) outside the `allowedFragment`.
bool WholeRows(const std::string& path, std::vector<std::string>* rows, const std::string& allowedFragment = "") {
    if (!fs::exists(path)) return true;
    const std::string bytes = ts::ReadFile(path);
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else if (bytes[i] == '\0' || bytes[i] == '\r' || bytes[i] == '\n') {
            return false;
        } else {
            line += bytes[i];
        }
    }
    if (!line.empty()) return false;
    bool data = false, titles = false;
    for (const std::string& l : lines) {
        if (titles && l != allowedFragment)
            rows->push_back(l);
        else if (data)
            titles = true;
        else if (l == "[Data]")
            data = true;
    }
    return true;
}

// Pads the file with a row so that 10 bytes of its last page stay free: a longer row then goes in
// only in part before the disk is full.
void PadToPageEnd(const std::string& path) {
    const std::string text = ts::ReadFile(path);
    ts::WriteFile(path, text + std::string(4096 - (text.size() + 10) % 4096 - 2, 'p') + "\r\n");
}

// Comments too long for what a full disk has left.
const std::string kLongFirst = "first " + std::string(200, '1');
const std::string kLongSecond = "second " + std::string(200, '2');

struct stFAULT_CASE {
    const char* what;
    // Puts the fault in place; returns the data file the sequence appends to, or "" to skip
    // (with the reason in `skip`).
    std::function<std::string(DatafileFaults&, std::string& skip)> arrange;
    std::vector<std::string> comments;  // the VDPCO texts, as the sequence file holds them
    std::vector<std::string> rows;  // the rows they become
    std::vector<std::string> why;  // texts the error log must hold
    std::vector<std::string> notWhy;  // texts it must not hold
    bool rowsLost;  // true: the rows are in no file, each named in the error log
};

class DatafileFaultTable : public DatafileFaults {
protected:
    void RunCase(const stFAULT_CASE& c) {
        std::string skip;
        const std::string target = c.arrange(*this, skip);
        if (target.empty()) {
            // The other cases still run; this one says why it could not.
            std::cout << "[  SKIPPED ] " << c.what << ": " << skip << "\n";
            return;
        }
        std::vector<std::string> before;
        WholeRows(target, &before);  // the fault may be a fragment: only the rows there are wanted
        std::vector<std::string> lines = {"VDPDF \"" + target + "\" 1"};
        for (const std::string& comment : c.comments) lines.push_back("VDPCO " + comment);
        const std::string log = ErrorLog(Run(lines));

        // Whole rows only, in every data file there is.
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(tmp.Path())) {
            if (item.path().extension() != ".dat") continue;
            std::vector<std::string> rows;
            EXPECT_TRUE(WholeRows(item.path().string(), &rows, "1st row,12.5,300,0,0,7,1")) << item.path();
            found.insert(found.end(), rows.begin(), rows.end());
        }
        // Every row once: in a file, or (lost) named in the error log.
        for (const std::string& row : c.rows) {
            SCOPED_TRACE(row);
            const auto inFiles =
                std::count(found.begin(), found.end(), row) - std::count(before.begin(), before.end(), row);
            if (c.rowsLost) {
                EXPECT_EQ(inFiles, 0);
                EXPECT_NE(log.find("Row not written to any data file (\"" + row + "\")"), std::string::npos) << log;
            } else {
                EXPECT_EQ(inFiles, 1);
            }
        }
        for (const std::string& w : c.why) EXPECT_NE(log.find(w), std::string::npos) << w << "\n" << log;
        for (const std::string& w : c.notWhy) EXPECT_EQ(log.find(w), std::string::npos) << w << "\n" << log;
    }
};

TEST_F(DatafileFaultTable, EveryRowIsWholeAndInOneFileOrNamedWithItsCause) {
    const std::vector<stFAULT_CASE> cases = {
        {"a fragment at the end of the file",
         [](DatafileFaults& t, std::string&) {
             const std::string path = t.Data() + "/frag.dat";
             t.MakeDatafile(path);
             ts::WriteFile(path, ts::ReadFile(path) + "1st row,12.5,300,0,0,7,1");
             return path;
         },
         {"after"},
         {"after"},
         {"ended in an incomplete line; the row starts on a new line"},
         {},
         false},
        {"a full file system under the data file",
         [](DatafileFaults& t, std::string& skip) -> std::string {
             const std::string folder = t.tmp.Path() + "/full";
             fs::create_directories(folder);
             t.disk = std::make_unique<fault_test::ScopedTmpfs>(folder, "64k");
             if (!t.disk->Ok()) {
                 skip = t.disk->Why();
                 return "";
             }
             const std::string path = folder + "/full.dat";
             t.MakeDatafile(path);
             PadToPageEnd(path);
             fault_test::FillFileSystem(folder);
             return path;
         },
         {kLongFirst, kLongSecond},
         {kLongFirst, kLongSecond},
         {"28 (No space left on device)", "using default"},
         {"Data file is missing!"},
         false},
        {"a full file system under the data folder and its default file",
         [](DatafileFaults& t, std::string& skip) -> std::string {
             fs::create_directories(t.Data());
             t.disk = std::make_unique<fault_test::ScopedTmpfs>(t.Data(), "64k");
             if (!t.disk->Ok()) {
                 skip = t.disk->Why();
                 return "";
             }
             const std::string path = t.Data() + "/full.dat";
             t.MakeDatafile(path);
             PadToPageEnd(path);
             fault_test::FillFileSystem(t.Data());
             return path;
         },
         {kLongFirst, kLongSecond},
         {kLongFirst, kLongSecond},
         {"28 (No space left on device)"},
         {"Data file is missing!"},
         true},
        {"an immutable data file",
         [](DatafileFaults& t, std::string& skip) -> std::string {
             const std::string path = t.Data() + "/ro.dat";
             t.MakeDatafile(path);
             t.immutable = std::make_unique<fault_test::ScopedImmutable>(path);
             if (!t.immutable->Ok()) {
                 skip = t.immutable->Why();
                 return "";
             }
             return path;
         },
         {"first", "second"},
         {"first", "second"},
         {"is read-only: 1 (Operation not permitted)", "using default"},
         {"Data file is missing!"},
         false},
        {"a data file on a read-only file system",
         [](DatafileFaults& t, std::string& skip) -> std::string {
             const std::string folder = t.tmp.Path() + "/ro";
             fs::create_directories(folder);
             t.disk = std::make_unique<fault_test::ScopedTmpfs>(folder, "64k");
             if (!t.disk->Ok()) {
                 skip = t.disk->Why();
                 return "";
             }
             const std::string path = folder + "/ro.dat";
             t.MakeDatafile(path);
             if (!t.disk->MakeReadOnly()) {
                 skip = t.disk->Why();
                 return "";
             }
             return path;
         },
         {"first"},
         {"first"},
         {"is read-only: 30 (Read-only file system)", "using default"},
         {"Data file is missing!"},
         false},
        {"NUL and CR in comments",
         [](DatafileFaults& t, std::string&) {
             const std::string path = t.Data() + "/texts.dat";
             t.MakeDatafile(path);
             return path;
         },
         {std::string("a\rb", 3), std::string("c\0d, e", 6)},
         {"a b", "c d, e"},
         {},
         {},
         false},
    };
    for (const stFAULT_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        RunCase(c);
        immutable.reset();
        disk.reset();
        for (const std::string& f : {tmp.Path() + "/HdFjord/Data", tmp.Path() + "/full", tmp.Path() + "/ro"})
            fs::remove_all(f);
    }
}

// A title and a sample name with a NUL and a CR, read from the requested file, go into the new
// numbered file's header blanked, and its lines stay whole.
TEST_F(DatafileFaults, TitleAndSampleNamesCopiedIntoANewFileStayOnTheirLines) {
    const std::string path = Data() + "/named.dat";
    MakeDatafile(path);
    std::string text = ts::ReadFile(path);
    text.replace(text.find("TITLE,Default Title"), 19, std::string("TITLE,Tit\rle\0x", 14));
    text.replace(text.find("INFO,,Sample1 Name"), 18, std::string("INFO,na\0me,Sample1 Name", 23));
    ts::WriteFile(path, text);
    Run({"VDPDF \"" + path + "\" 0", "VDPCO row"});
    const std::string made = Data() + "/named_00001.dat";
    std::vector<std::string> rows;
    ASSERT_TRUE(WholeRows(made, &rows));
    EXPECT_EQ(rows, std::vector<std::string>{"row"});
    const std::vector<std::string> lines = ts::ReadLines(made);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TITLE,Tit le x"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO,na me,Sample1 Name"), lines.end());
}

// The selected file vanishes between two comments (the console runs the lines one by one): the
// second comment goes to the default file and the log says the file was missing.
TEST_F(DatafileFaults, AVanishedDataFileSendsTheNextRowToTheDefaultFile) {
    const std::string path = Data() + "/gone.dat";
    MakeDatafile(path);
    ChildProcess child({LABORA_PATH, "--simulate", "--root", tmp.Path(), "console"}, Env(), "", true);
    ASSERT_TRUE(child.Started());
    child.Write("RunSequenceMeasurement VDPDF \"" + path + " 1\"\n");
    child.Write("RunSequenceMeasurement VDPCO \"before\"\nhost status\n");
    ASSERT_TRUE(child.WaitForOutput("hold-off"));
    fs::remove(path);
    child.Write("RunSequenceMeasurement VDPCO \"after\"\nhost errors\nquit\n");
    ChildResult result = child.Finish(60000, true);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    std::vector<std::string> rows;
    ASSERT_TRUE(WholeRows(Default(), &rows));
    EXPECT_EQ(rows, std::vector<std::string>{"after"});
    EXPECT_NE(result.out.find("Data file is missing!, using default: \"" + Default()), std::string::npos) << result.out;
}

}  // namespace
