#pragma once
// Opening the files the option and the host read or append. A FIFO, a device, a socket or a
// folder at such a path must neither block the caller in open() (a FIFO without a writer does)
// nor feed it bytes without end (/dev/zero): the path is opened with O_NONBLOCK, checked with
// fstat, and kept only when it is a regular file. Lines are read with a bound, so that a file
// without a line break costs no more memory than the bound.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace plat {

// The errno a refused path gives. Linux has no code for "not a regular file"; ErrorCauseText
// words this one.
inline constexpr int kErrNotRegularFile = 1001;

// open(path, flags, mode) for a regular file only, never blocking on a FIFO or a device.
// O_CLOEXEC is always added; O_TRUNC is applied only once the file is known to be regular.
// Returns the descriptor (O_NONBLOCK cleared again), or -1 with errno set.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);

// fopen's modes ("rb", "wb", "ab", "r+b", ...) on OpenRegularFile; nullptr with errno set.
std::FILE* OpenRegularStream(const std::string& path, const char* mode);

// The longest line a reader keeps. Header, map, settings and sequence lines are far shorter (a
// title or a sample name is at most a few hundred bytes, hand-edited files somewhat more); 1 MiB
// leaves room for any of them and still stops a file without a line break, or a file that grows
// while it is read, from costing more than that.
inline constexpr std::size_t kMaxLineBytes = 1024 * 1024;

enum class LineRead {
    Line,  // a line (LF or CR LF stripped; a last line without a line end counts)
    TooLong,  // longer than the bound: line holds its first maxBytes bytes, the rest is skipped
    End,  // end of the file, nothing read
    Error  // read error (errno set)
};

// Reads one line of at most maxBytes bytes; bytes are kept as they are (NUL included).
LineRead ReadBoundedLine(std::FILE* file, std::string& line, std::size_t maxBytes = kMaxLineBytes);

// An advisory lock (flock) on `lockPath`, held from construction until destruction. The lock lives
// in a file of its own: a file replaced by rename would leave a lock on it held on a file that is
// gone. `create` makes a missing lock file; without it a shared lock on a file this process may
// not write is taken read-only. Held() is false when the file could not be opened.
class FileLock {
public:
    FileLock(const std::string& lockPath, bool exclusive, bool create);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace plat
