#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO opened for writing without a reader refuses with ENXIO: say what it is instead.
        const int cause = errno;
        struct stat st {};
        errno = cause == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? kErrNotRegularFile : cause;
        return -1;
    }
    struct stat st {};
    int cause = 0;
    if (::fstat(fd, &st) != 0) {
        cause = errno;
    } else if (!S_ISREG(st.st_mode)) {
        cause = S_ISDIR(st.st_mode) ? EISDIR : kErrNotRegularFile;
    } else if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        cause = errno;
    } else if (truncate && ::ftruncate(fd, 0) != 0) {
        cause = errno;
    }
    if (cause != 0) {
        ::close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}

std::FILE* OpenRegularStream(const std::string& path, const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
        case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
        case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: errno = EINVAL; return nullptr;
    }
    if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
    const int fd = OpenRegularFile(path, flags, 0666);
    if (fd < 0) return nullptr;
    std::string fdMode;
    for (const char* p = mode; *p; ++p)
        if (*p != 'x' && *p != 'e') fdMode += *p;
    std::FILE* file = ::fdopen(fd, fdMode.c_str());
    if (file == nullptr) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
    }
    return file;
}

LineRead ReadBoundedLine(std::FILE* file, std::string& line, std::size_t maxBytes) {
    line.clear();
    bool any = false, tooLong = false;
    int c = EOF;
    ::flockfile(file);
    while ((c = ::getc_unlocked(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < maxBytes)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    const bool failed = c == EOF && ::ferror_unlocked(file);
    ::funlockfile(file);
    // A CR that ended a line at the bound is still the line end's.
    if (c == '\n' && !line.empty() && line.back() == '\r' && !tooLong) line.pop_back();
    if (failed) return LineRead::Error;
    if (!any) return LineRead::End;
    return tooLong ? LineRead::TooLong : LineRead::Line;
}

FileLock::FileLock(const std::string& lockPath, bool exclusive, bool create) {
    m_fd = OpenRegularFile(lockPath, O_RDWR | (create ? O_CREAT : 0), 0600);
    if (m_fd < 0 && !create) m_fd = OpenRegularFile(lockPath, O_RDONLY);
    if (m_fd < 0) return;
    while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {}
}

FileLock::~FileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

}  // namespace plat
