// The host and the option meet a FIFO, a link to /dev/zero or a line without a break in each place
// they read: the settings file, a VDPDF target, the data map, the sequence file and the registry.
// Nothing may hang (the child is killed after a bound and the case fails), the data files hold
// whole rows only, every comment row the sequence wrote is in exactly one file, and where the
// option refuses a file the host's error log says why.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/host/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLimit_ms = 30000;
constexpr const char* kRows[] = {"fault row one", "fault row two"};

struct stPLACES {
    std::string root, data, system, seq, config;
};

// Every regular .dat file under the root, with its bytes.
std::map<std::string, std::string> DataFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".dat")
            files[it->path().string()] = testing_support::ReadFile(it->path().string());
    }
    return files;
}

struct Case {
    const char* name;
    // Puts the fault in place; returns the VDPDF target, or "" when the sequence file is the fault.
    std::function<std::string(const stPLACES&)> arrange;
    int exitCode;
    std::string said;  // in standard output or error: the reason ("" when none is asked for)
    bool rowsWritten;  // the sequence ran its comment rows (a rejected line stops it before the start)
};

std::string Fifo(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    return path;
}

TEST(FaultsFiles, SpecialFilesAndHugeLinesNeitherHangNorLoseRows) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH))
        GTEST_SKIP() << "libResistra.so is not built (" << RESISTRA_LIBRARY_PATH << "); build the Resistra target";
    const std::string notRegular = "1001 (Not a regular file)";
    const Case cases[] = {
        {"settings file is a FIFO",
         [](const stPLACES& p) {
             Fifo(p.system + "/Resistra.ini");
             return p.data + "/a.dat";
         },
         0, "", true},
        {"VDPDF target is a FIFO", [](const stPLACES& p) { return Fifo(p.data + "/fifo.dat"); }, 1,
         "Not a data file of this option: ", false},
        {"VDPDF target links to /dev/zero",
         [](const stPLACES& p) {
             fs::create_directories(p.data);
             fs::create_symlink("/dev/zero", p.data + "/zero.dat");
             return p.data + "/zero.dat";
         },
         1, "Not a data file of this option: ", false},
        {"VDPDF target is one huge line",
         [](const stPLACES& p) {
             fs::create_directories(p.data);
             testing_support::WriteFile(p.data + "/huge.dat", "[Header]\r\n" + std::string(3 << 20, 'x'));
             return p.data + "/huge.dat";
         },
         1, "a header line is longer than 1048576 bytes", false},
        {"data map is a FIFO",
         [](const stPLACES& p) {
             fs::create_directories(p.system);
             testing_support::WriteFile(p.system + "/Resistra.ini",
                                        "[Data Map]\r\nFile=" + Fifo(p.root + "/map.txt") + "\r\n");
             return p.data + "/a.dat";
         },
         0, "", true},
        // The registry is shared with other programs: a special file there is left alone, and the
        // host says why it cannot register the option instead of replacing it.
        {"registry is a FIFO",
         [](const stPLACES& p) {
             Fifo(p.config + "/resistra/registry");
             return p.data + "/a.dat";
         },
         1, "registry is not a regular file; it is left as it is", false},
        {"sequence file is a FIFO",
         [](const stPLACES& p) {
             fs::remove(p.seq);
             Fifo(p.seq);
             return std::string();
         },
         2, "is not a regular file", false},
        {"sequence file is one huge line",
         [](const stPLACES& p) {
             testing_support::WriteFile(p.seq, std::string(3 << 20, 'y'));
             return std::string();
         },
         2, "line 1 is longer than 1048576 bytes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir tmp;
        const stPLACES places{tmp.Path(), tmp.Path() + "/HdFjord/Data", tmp.Path() + "/HdFjord/Resistra/system",
                              tmp.Path() + "/run.seq", tmp.Path() + "/config"};
        // The sequence names its target before the fault is arranged, so that a FIFO can take the
        // sequence file's own place.
        std::string target = places.data + "/a.dat";
        testing_support::WriteFile(places.seq, "");
        target = c.arrange(places);
        if (!target.empty()) {
            std::string seq = "VDPDF \"" + target + "\" 1\n";
            for (const char* row : kRows) seq += std::string("VDPCO ") + row + "\n";
            testing_support::WriteFile(places.seq, seq);
        }
        const auto started = std::chrono::steady_clock::now();
        ChildProcess child(
            {LABORA_PATH, "--simulate", "--root", tmp.Path(), "run", places.seq},
            {{"XDG_CONFIG_HOME", places.config}, {"RESISTRA_ROOT", std::nullopt}, {"LABORA_REEXEC", std::nullopt}}, "");
        ASSERT_TRUE(child.Started());
        ChildResult res = child.Finish(kLimit_ms);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kLimit_ms)) << "hung";
        EXPECT_EQ(res.exitCode, c.exitCode) << res.out << res.err;
        if (!c.said.empty()) {
            EXPECT_NE((res.out + res.err).find(c.said), std::string::npos) << res.out << res.err;
        }
        if (c.said.starts_with("Not a data file")) {
            // The reason stands in the host's error log, not just somewhere in the output.
            const size_t log = res.out.find("Host error log:");
            ASSERT_NE(log, std::string::npos) << res.out;
            EXPECT_NE(res.out.find(notRegular, log), std::string::npos) << res.out;
        }
        std::map<std::string, std::string> files = DataFiles(tmp.Path());
        for (const auto& [path, bytes] : files) {
            // Whole rows only: every file that holds anything ends at a line end. A refused
            // target is left as it was.
            if (path == target && !fs::is_symlink(target)) continue;
            EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << path;
        }
        if (!target.empty() && fs::is_regular_file(fs::symlink_status(target)) && c.said.starts_with("a header")) {
            EXPECT_EQ(fs::file_size(target), std::string("[Header]\r\n").size() + (3u << 20)) << "refused file changed";
        }
        for (const char* row : kRows) {
            int found = 0;
            for (const auto& [path, bytes] : files) {
                std::istringstream lines(bytes);
                for (std::string line; std::getline(lines, line);)
                    if (line.find(row) != std::string::npos) ++found;
            }
            EXPECT_EQ(found, c.rowsWritten ? 1 : 0) << row << "\n" << res.out << res.err;
        }
    }
}

// Over a file-size limit the host's writes fail like those on a full disk: the host lives on to
// UnInstall and its summary instead of dying by SIGXFSZ in the middle of a log line.
TEST(FaultsFiles, AFileSizeLimitFailsWritesInsteadOfKillingTheHost) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH))
        GTEST_SKIP() << "libResistra.so is not built (" << RESISTRA_LIBRARY_PATH << "); build the Resistra target";
    testing_support::TempDir tmp;
    std::string seq;
    for (int i = 0; i < 100; ++i) seq += "VDPCO limited row " + std::to_string(i) + "\n";
    testing_support::WriteFile(tmp.Path() + "/run.seq", seq);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The child inherits it. The default settings file the host writes first stays below it; the
    // option's log passes it within the run.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ChildProcess child(
        {LABORA_PATH, "--simulate", "--root", tmp.Path(), "run", tmp.Path() + "/run.seq"},
        {{"XDG_CONFIG_HOME", tmp.Path() + "/config"}, {"RESISTRA_ROOT", std::nullopt}, {"LABORA_REEXEC", std::nullopt}},
        "");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(child.Started());
    ChildResult res = child.Finish(kLimit_ms);
    EXPECT_NE(res.exitCode, 128 + SIGXFSZ) << res.out << res.err;
    EXPECT_LT(res.exitCode, 128) << res.out << res.err;
    EXPECT_NE(res.out.find("Host error log:"), std::string::npos) << res.out << res.err;
    const std::string log = testing_support::ReadFile(tmp.Path() + "/HdFjord/Resistra/logfiles/ResistraLog.txt");
    EXPECT_LE(log.size(), 4096u);
    EXPECT_TRUE(log.empty() || log.ends_with("\r\n")) << "a log line cut at the limit";
}

}  // namespace
