// Raw files under faults, with the real host: a measurement writes the raw file, then the file is
// replaced by a FIFO or a folder, or its disk fills up, and a second measurement runs (the console
// runs them one by one). The raw file holds whole rows only, the failure is in the host's error
// log once with its cause, nothing hangs, and a run that lost raw rows does not end with status 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/e2e_faults/FaultFixture.h"
#include "tests/host/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

// Two readings of channel 1 in each of its two configurations.
const std::string kMeasureArgs = "2 1 100 0 0 100 0 0 100 0";
const std::string kMeasure = "RunSequenceMeasurement VDPRE \"" + kMeasureArgs + "\"\n";

class RawFaults : public ::testing::Test {
public:
    void SetUp() override {
        if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
    }

    std::map<std::string, std::optional<std::string>> Env() const {
        return {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
                {"RESISTRA_ROOT", std::nullopt},
                {"LABORA_REEXEC", std::nullopt}};
    }
    std::vector<std::string> Args(const std::string& mode) const {
        return {LABORA_PATH, "--simulate", "--speed", "10000", "--root", tmp.Path(), mode};
    }

    ts::TempDir tmp;
    std::unique_ptr<fault_test::ScopedTmpfs> disk;
};

// True when the file is CR LF lines only; counts the rows after the title line.
bool WholeRows(const std::string& path, size_t* rows) {
    const std::string bytes = ts::ReadFile(path);
    if (!bytes.empty() && !bytes.ends_with("\r\n")) return false;
    size_t lines = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++lines;
            ++i;
        } else if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\0') {
            return false;
        }
    }
    *rows = lines >= 7 ? lines - 7 : 0;  // six header lines and the titles
    return true;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct stRAW_CASE {
    const char* what;
    // Puts the fault under the raw file after the first measurement; true when it is in place.
    std::function<bool(const std::string& raw)> fault;
    const char* cause;  // what the error log says about the raw file
};

TEST_F(RawFaults, ARawFileThatFailsMidRunKeepsWholeRowsAndIsNamedOnceWithItsCause) {
    const stRAW_CASE cases[] = {
        {"replaced by a FIFO",
         [](const std::string& raw) {
             fs::remove(raw);
             return ::mkfifo(raw.c_str(), 0644) == 0;
         },
         "\" is not a regular file; "},
        {"replaced by a folder",
         [](const std::string& raw) {
             fs::remove(raw);
             return fs::create_directory(raw);
         },
         "\" is a folder; "},
        {"its disk full",
         [](const std::string& raw) {
             // A row that leaves 10 bytes of the file's last page: the next rows fit only in part.
             const std::string text = ts::ReadFile(raw);
             ts::WriteFile(raw, text + std::string(4096 - (text.size() + 10) % 4096 - 2, 'p') + "\r\n");
             return fault_test::FillFileSystem(fs::path(raw).parent_path().string());
         },
         "No space left on device"},
    };
    for (const stRAW_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = tmp.Path() + "/runs";
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (std::string(c.what) == "its disk full") {
            disk = std::make_unique<fault_test::ScopedTmpfs>(folder, "64k");
            if (!disk->Ok()) {
                std::cout << "[  SKIPPED ] " << c.what << ": " << disk->Why() << "\n";
                continue;
            }
        }
        const std::string data = folder + "/r.dat", raw = folder + "/r.raw";
        ChildProcess child(Args("console"), Env(), "", true);
        ASSERT_TRUE(child.Started());
        child.Write("RunSequenceMeasurement VDPDF \"" + data + " 1\"\n");
        child.Write(kMeasure + "host waitholdoff 60\n");
        ASSERT_TRUE(child.WaitForOutput("released"));
        size_t before = 0;
        ASSERT_TRUE(WholeRows(raw, &before));
        ASSERT_GE(before, 2u) << "the first measurement's raw rows";
        ASSERT_TRUE(c.fault(raw));
        if (fs::is_regular_file(raw)) {
            ASSERT_TRUE(WholeRows(raw, &before));
        }
        child.Write(kMeasure + "host waitholdoff 60\nhost errors\nquit\n");
        const ChildResult result = child.Finish(60000, true);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

        EXPECT_EQ(Occurrences(result.out, "\"" + raw + "\""), 1u) << result.out;
        EXPECT_NE(result.out.find(c.cause), std::string::npos) << result.out;
        if (fs::is_regular_file(raw)) {
            size_t after = 0;
            EXPECT_TRUE(WholeRows(raw, &after)) << ts::ReadFile(raw);
            EXPECT_EQ(after, before) << "the failed configurations left no row behind";
        }
        disk.reset();
    }
}

// A sequence run whose raw rows were lost does not pass for a good one.
TEST_F(RawFaults, ARunThatLostRawRowsEndsWithAFailureStatus) {
    const std::string data = tmp.Path() + "/HdFjord/Data/f.dat";
    fs::create_directories(fs::path(data).parent_path());
    ASSERT_EQ(::mkfifo((tmp.Path() + "/HdFjord/Data/f.raw").c_str(), 0644), 0);
    ts::WriteFile(tmp.Path() + "/run.seq", "VDPDF \"" + data + "\" 1\nVDPRE " + kMeasureArgs + "\n");
    std::vector<std::string> args = Args("run");
    args.push_back(tmp.Path() + "/run.seq");
    ChildProcess child(args, Env(), "");
    ASSERT_TRUE(child.Started());
    const ChildResult result = child.Finish(60000);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const size_t log = result.out.find("Host error log:");
    ASSERT_NE(log, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Raw file \"" + tmp.Path() + "/HdFjord/Data/f.raw\" is not a regular file", log),
              std::string::npos)
        << result.out;
}

}  // namespace
