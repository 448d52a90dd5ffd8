// The one row append: a row on a line of its own after a fragment, a whole row or none under a
// full disk or a file size limit, the causes of a file that takes no row, and the advisory lock
// that keeps writers of other processes out while a row goes in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "datafile/RowAppend.h"
#include "tests/datafile/DataFileTestSupport.h"
#include "tests/e2e_faults/FaultFixture.h"
#include "tests/support/TempDir.h"

namespace {

using datafile::AppendRow;
using datafile::AppendStatus;
using datafile::test::ReadBytes;
using datafile::test::SplitLines;
using datafile::test::WriteBytes;
using testing_support::TempDir;

TEST(AppendRow, StartsEveryRowOnALineOfItsOwn) {
    struct Case {
        const char* what;
        std::string before, row, after;
        bool fragment;
    };
    const std::vector<Case> cases = {
        {"empty file", "", "r", "r\r\n", false},
        {"whole rows", "a\r\n", "r", "a\r\nr\r\n", false},
        {"bare LF line end", "a\n", "r", "a\nr\r\n", false},
        {"a fragment", "1st row,12.5,300,0,0,7,1", "after", "1st row,12.5,300,0,0,7,1\r\nafter\r\n", true},
        {"a fragment ending in CR", "frag\r", "after", "frag\r\nafter\r\n", true},
        {"NUL, CR and LF in the row", "", std::string("a\0b\rc\nd", 7), "a b c d\r\n", false},
        {"an empty row", "a\r\n", "", "a\r\n\r\n", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "f.dat";
        WriteBytes(path, c.before);
        const datafile::stAPPEND_RESULT r = AppendRow(path, c.row);
        EXPECT_EQ(r.status, AppendStatus::Written);
        EXPECT_EQ(r.endedFragment, c.fragment);
        EXPECT_EQ(ReadBytes(path), c.after);
    }
}

TEST(AppendRow, NamesWhyAFileTakesNoRow) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::string path;
        AppendStatus status;
        int error;
    };
    const std::vector<Case> cases = {
        {"no file", dir / "none.dat", AppendStatus::Missing, ENOENT},
        {"no folder", dir / "none/x.dat", AppendStatus::Missing, ENOENT},
        {"a folder in its place", dir / "folder", AppendStatus::Missing, EISDIR},
        // Opened without blocking, then refused: nobody reads the FIFO.
        {"a FIFO", dir / "fifo", AppendStatus::Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const datafile::stAPPEND_RESULT r = AppendRow(c.path, "row");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
    }

    // An immutable file refuses root too.
    const std::string locked = dir / "locked.dat";
    WriteBytes(locked, "a\r\n");
    fault_test::ScopedImmutable immutable(locked);
    if (!immutable.Ok()) GTEST_SKIP() << immutable.Why();
    const datafile::stAPPEND_RESULT r = AppendRow(locked, "row");
    EXPECT_EQ(r.status, AppendStatus::Refused);
    EXPECT_EQ(r.error, EPERM);
    EXPECT_EQ(ReadBytes(locked), "a\r\n");
}

// A full file system: the row that does not fit is taken back whole, whether nothing of it or a
// part of it went in.
TEST(AppendRow, AFullFileSystemKeepsTheRowsBeforeAndNoPartOfTheNewOne) {
    TempDir dir;
    fault_test::ScopedTmpfs fs(dir.Path(), "64k");
    if (!fs.Ok()) GTEST_SKIP() << fs.Why();
    struct Case {
        const char* what;
        std::size_t fileSize;  // the data file's length before the append
    };
    // 4096: the file ends on a page, so the write gets no byte in; 100: the page's rest takes a
    // part of the row before the disk is full.
    const std::vector<Case> cases = {{"no byte fits", 4096}, {"a part fits", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "filler");
        const std::string path = dir / "f.dat";
        const std::string before = std::string(c.fileSize - 2, 'x') + "\r\n";
        WriteBytes(path, before);
        ASSERT_TRUE(fault_test::FillFileSystem(dir.Path()));
        const datafile::stAPPEND_RESULT r = AppendRow(path, std::string(6000, 'r'));
        EXPECT_EQ(r.status, AppendStatus::WriteFailed);
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(ReadBytes(path), before);
    }
}

// A file size limit with SIGXFSZ ignored fails the write like a full disk; the limit belongs to a
// child process, so that the test's own files are not bound by it.
TEST(AppendRow, AFileSizeLimitTakesTheRowBack) {
    TempDir dir;
    const std::string path = dir / "f.dat";
    const std::string before = std::string(998, 'x') + "\r\n";
    WriteBytes(path, before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const datafile::stAPPEND_RESULT r = AppendRow(path, std::string(100, 'r'));
        ::_exit(r.status == AppendStatus::WriteFailed && r.error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), before);
}

// Another process's append lock holds the row back until it is released; the row then goes after
// that writer's row, never over it.
TEST(AppendRow, WaitsForTheAdvisoryLockOfAnotherWriter) {
    TempDir dir;
    const std::string path = dir / "f.dat";
    WriteBytes(path, "a\r\n");
    const int other = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    struct stat st {};
    ASSERT_EQ(::fstat(other, &st), 0);
    std::thread writer([&] { EXPECT_EQ(AppendRow(path, "mine").status, AppendStatus::Written); });
    // The kernel lists a waiter on the lock with "->" in /proc/locks; wait until the writer is one.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    bool waiting = false;
    for (int i = 0; i < 200000 && !waiting; ++i) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) waiting = true;
        if (!waiting) std::this_thread::yield();
    }
    EXPECT_TRUE(waiting) << "the append did not wait for the lock";
    EXPECT_EQ(ReadBytes(path), "a\r\n");
    ASSERT_EQ(::write(other, "theirs\r\n", 8), 8);
    ::close(other);  // releases the lock
    writer.join();
    EXPECT_EQ(ReadBytes(path), "a\r\ntheirs\r\nmine\r\n");
}

// A file kept open between appends takes each row as a fresh open would: the row is on the file
// the path names at that moment, the lock is free again once the append returns, and a file that
// has become one that takes no row (another file, a FIFO, immutable, gone) is treated as such.
TEST(AppendFile, EachAppendGoesWhereAFreshOpenWouldPutIt) {
    TempDir dir;
    const std::string path = dir / "r.raw", header = "[Header]\r\n";
    datafile::stAPPEND_FORMAT format;
    format.header = [&header] { return header; };
    datafile::CAppendFile file;
    const auto append = [&](const std::string& row) { return file.AppendRows(path, {row}, format); };

    ASSERT_EQ(append("1").status, AppendStatus::Written);
    ASSERT_EQ(append("2").status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), header + "1\r\n2\r\n");
    // Nothing holds the lock between appends.
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);

    // Replaced by another file: the rows go to the new one, the old one keeps what it had.
    const std::string old = dir / "old.raw";
    std::filesystem::rename(path, old);
    WriteBytes(dir / "new.raw", "n\r\n");
    std::filesystem::rename(dir / "new.raw", path);
    ASSERT_EQ(append("3").status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), "n\r\n3\r\n");
    EXPECT_EQ(ReadBytes(old), header + "1\r\n2\r\n");

    // Gone: made again with its header. Cut to nothing in place: the header again.
    std::filesystem::remove(path);
    ASSERT_EQ(append("4").status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), header + "4\r\n");
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    ASSERT_EQ(append("5").status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), header + "5\r\n");

    // A FIFO in its place is refused, as it would be by AppendRows.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    EXPECT_EQ(append("6").status, AppendStatus::Refused);
    std::filesystem::remove(path);
    ASSERT_EQ(append("7").status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), header + "7\r\n");

    // Made immutable while open: refused as a fresh open is, then taken again once writable.
    {
        fault_test::ScopedImmutable immutable(path);
        if (!immutable.Ok()) GTEST_SKIP() << immutable.Why();
        const datafile::stAPPEND_RESULT r = append("8");
        EXPECT_EQ(r.status, AppendStatus::Refused);
        EXPECT_EQ(r.error, EPERM);
    }
    ASSERT_EQ(append("9").status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), header + "7\r\n9\r\n");
}

TEST(AppendRow, AppendsRowWithCrLfToAnExistingFileOnly) {
    TempDir dir;
    const std::string path = dir / "d.dat";
    WriteBytes(path, "head\r\n");
    EXPECT_EQ(AppendRow(path, ",1,2,3,4,5").status, AppendStatus::Written);
    EXPECT_EQ(AppendRow(path, "").status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), "head\r\n,1,2,3,4,5\r\n\r\n");
    EXPECT_EQ(AppendRow(dir / "missing.dat", "x").status, AppendStatus::Missing);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.dat"));
}

TEST(AppendRow, RowsFromSeveralThreadsStayWhole) {
    TempDir dir;
    const std::string path = dir / "d.dat";
    WriteBytes(path, "");
    constexpr int kThreads = 4;
    constexpr int kRowsEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&path, t] {
            const std::string row =
                "," + std::string(200, static_cast<char>('a' + t)) + ",2,3,4," + std::to_string(t + 1);
            for (int i = 0; i < kRowsEach; ++i) ASSERT_EQ(AppendRow(path, row).status, AppendStatus::Written);
        });
    }
    for (std::thread& th : threads) th.join();
    std::map<char, int> counts;
    for (const std::string& line : SplitLines(ReadBytes(path))) {
        ASSERT_EQ(line.size(), 209u) << "a row was torn";
        ASSERT_EQ(line.find_first_not_of(line[1], 1), 201u);
        ++counts[line[1]];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counts[static_cast<char>('a' + t)], kRowsEach);
}

TEST(RowLabel, NamesAMeasurementRowByItsIdAndAnyOtherByItsText) {
    struct Case {
        std::string row, label;
    };
    const std::vector<Case> cases = {
        {",12.500,300,0,0,7,1.5,,", "measure id 7"},
        {",12.500,300,0,0, 42", "measure id 42"},
        {"\"Measurement was Cancelled.\",12.500000", "\"\"Measurement was Cancelled.\",12.500000\""},
        {"a comment, with commas,,,,9", "\"a comment, with commas,,,,9\""},
        {",1,2,3,4,0", "\",1,2,3,4,0\""},
        {",1,2", "\",1,2\""},
        {std::string("a\rb", 3), "\"a b\""},
    };
    for (const Case& c : cases) EXPECT_EQ(datafile::RowLabel(c.row), c.label) << c.row;
}

}  // namespace
