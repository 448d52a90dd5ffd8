#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/support/TempDir.h"

namespace plat {
namespace {

// A FIFO that blocked open() would hang the program: the alarm ends it instead.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { ::alarm(20); }
    void TearDown() override { ::alarm(0); }
    testing_support::TempDir m_dir{"resistra-files"};
};

enum class Kind { Fifo, DevZeroLink, Folder, Socket };

std::string Make(const testing_support::TempDir& dir, Kind kind) {
    const std::string path = dir / "special";
    switch (kind) {
        case Kind::Fifo: EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
        case Kind::DevZeroLink: EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0); break;
        case Kind::Folder: EXPECT_EQ(::mkdir(path.c_str(), 0755), 0); break;
        case Kind::Socket: {
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
            EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ::close(s);
            break;
        }
    }
    return path;
}

TEST_F(FilesTest, OnlyRegularFilesOpenAndNothingBlocks) {
    const std::pair<Kind, const char*> kinds[] = {{Kind::Fifo, "fifo"},
                                                  {Kind::DevZeroLink, "link to /dev/zero"},
                                                  {Kind::Folder, "folder"},
                                                  {Kind::Socket, "socket"}};
    const char* modes[] = {"rb", "ab", "wb", "r+b"};
    for (const auto& [kind, name] : kinds) {
        testing_support::TempDir dir{"resistra-special"};
        const std::string path = Make(dir, kind);
        for (const char* mode : modes) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            errno = 0;
            std::FILE* file = OpenRegularStream(path, mode);
            EXPECT_EQ(file, nullptr);
            if (file) std::fclose(file);
            // A folder says so itself; the rest are named as not regular.
            EXPECT_EQ(errno, kind == Kind::Folder ? EISDIR : kErrNotRegularFile) << ErrorCauseText(errno);
        }
    }
    EXPECT_EQ(ErrorCauseText(kErrNotRegularFile), "1001 (Not a regular file)");
}

TEST_F(FilesTest, RegularFilesKeepTheirModes) {
    const std::string path = m_dir / "data.dat";
    std::ofstream(path) << "old\n";
    const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // The non-blocking flag used for the open is not left on the descriptor.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(::write(fd, "new\n", 4), 4);
    ::close(fd);
    std::FILE* file = OpenRegularStream(path, "rb");
    ASSERT_NE(file, nullptr);
    std::string line;
    EXPECT_EQ(ReadBoundedLine(file, line), LineRead::Line);
    EXPECT_EQ(line, "old");
    std::fclose(file);
    file = OpenRegularStream(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    errno = 0;
    EXPECT_EQ(OpenRegularStream(m_dir / "missing", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    file = OpenRegularStream(m_dir / "fresh", "ab");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

TEST_F(FilesTest, LinesAreReadWithABound) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<LineRead, std::string>> lines;  // then End
    };
    const std::string nul("a\0b", 3);
    const Case cases[] = {
        {"crlf and lf",
         "one\r\ntwo\nlast",
         {{LineRead::Line, "one"}, {LineRead::Line, "two"}, {LineRead::Line, "last"}}},
        {"empty lines", "\n\r\n", {{LineRead::Line, ""}, {LineRead::Line, ""}}},
        {"nul kept", nul + "\n", {{LineRead::Line, nul}}},
        {"at the bound", "12345678\nx", {{LineRead::Line, "12345678"}, {LineRead::Line, "x"}}},
        {"over the bound, then a line",
         "123456789abc\nnext\n",
         {{LineRead::TooLong, "12345678"}, {LineRead::Line, "next"}}},
        {"over the bound without a break", std::string(100000, 'z'), {{LineRead::TooLong, "zzzzzzzz"}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* file = ::fmemopen(const_cast<char*>(c.bytes.data()), c.bytes.size(), "rb");
        if (c.bytes.empty()) file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::string line;
        for (const auto& [result, text] : c.lines) {
            EXPECT_EQ(ReadBoundedLine(file, line, 8), result);
            EXPECT_EQ(line, text);
        }
        EXPECT_EQ(ReadBoundedLine(file, line, 8), LineRead::End);
        std::fclose(file);
    }
}

// Whether another open of the file could take the lock now (flock locks belong to the open file,
// so a second open in this process competes as another process would).
bool Lockable(const std::string& path, int how) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = ::flock(fd, how | LOCK_NB) == 0;
    ::close(fd);
    return taken;
}

TEST_F(FilesTest, ALockIsHeldForTheObjectsLife) {
    const std::string path = m_dir / "data.lock";
    {
        const FileLock exclusive(path, true, true);
        ASSERT_TRUE(exclusive.Held());
        EXPECT_FALSE(Lockable(path, LOCK_SH));
    }
    EXPECT_TRUE(Lockable(path, LOCK_EX));
    {
        const FileLock first(path, false, false);
        const FileLock second(path, false, false);
        EXPECT_TRUE(first.Held() && second.Held());
        EXPECT_TRUE(Lockable(path, LOCK_SH));
        EXPECT_FALSE(Lockable(path, LOCK_EX));
    }
    EXPECT_TRUE(Lockable(path, LOCK_EX));
    // A shared lock on a file it may not write is taken read-only.
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    if (::access(path.c_str(), W_OK) != 0) {
        const FileLock reader(path, false, false);
        EXPECT_TRUE(reader.Held());
        EXPECT_FALSE(Lockable(path, LOCK_EX));
    }
}

TEST_F(FilesTest, ALockFileThatCannotBeLockedIsNotWaitedFor) {
    // Without `create` a missing file stays missing.
    const std::string missing = m_dir / "missing.lock";
    EXPECT_FALSE(FileLock(missing, false, false).Held());
    EXPECT_NE(::access(missing.c_str(), F_OK), 0);
    // A FIFO in the lock's place is refused, not waited on.
    testing_support::TempDir dir{"resistra-lock"};
    const std::string fifo = Make(dir, Kind::Fifo);
    EXPECT_FALSE(FileLock(fifo, true, true).Held());
    EXPECT_FALSE(FileLock(dir / "no/such/folder.lock", true, true).Held());
}

}  // namespace
}  // namespace plat
