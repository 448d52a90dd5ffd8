#include "datafile/RowAppend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "datafile/TextScan.h"

namespace datafile {

namespace {

class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

int OpenForAppend(const std::string& path, bool create) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the writer; read access only to
    // look at the last byte.
    const int flags = O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
    return fd;
}

bool IsMissing(int err) { return err == ENOENT || err == ENOTDIR || err == EISDIR; }

// The byte before `size`, or '\n' when there is none or it cannot be read (write-only access).
char LastByte(int fd, off_t size) {
    if (size <= 0) return '\n';
    char c = '\n';
    for (;;) {
        const ssize_t n = ::pread(fd, &c, 1, size - 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return '\n';
    }
}

// Writes all of `line`; 0, or the errno that stopped it (never 0 on failure).
int WriteAll(int fd, const std::string& line) {
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        if (n == 0) return EIO;
        // A short write (a full disk, a file size limit) is followed by one that says why.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

void MakeOneLine(std::string& text) {
    for (char& c : text)
        if (c == '\0' || c == '\r' || c == '\n') c = ' ';
}

std::string OneLineText(std::string text) {
    MakeOneLine(text);
    return text;
}

namespace {

// Opens a regular file for AppendLocked; -1 with the result's status and cause otherwise.
int OpenRegular(const std::string& path, const stAPPEND_FORMAT& format, stAPPEND_RESULT& result) {
    const int fd = OpenForAppend(path, static_cast<bool>(format.header));
    if (fd < 0) {
        result.error = errno;
        result.status = IsMissing(result.error) ? AppendStatus::Missing : AppendStatus::Refused;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.status = AppendStatus::Refused;
        return -1;
    }
    return fd;
}

// The append on an open regular file: under its lock (held until the caller lets it go or
// closes the file), all rows in one write, or the file cut back to its length before.
stAPPEND_RESULT AppendLocked(int fd, const std::vector<std::string>& rows, const stAPPEND_FORMAT& format) {
    stAPPEND_RESULT result;
    // A file system without advisory locks still gets the row: the option's own lock keeps its
    // writers apart.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    // The length only counts once the lock is held: another writer may have appended meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.status = AppendStatus::Refused;
        result.error = errno;
        return result;
    }
    const off_t before = st.st_size;

    std::string line;
    if (before == 0 && format.header) line = format.header();
    std::size_t size = line.size() + 4;
    for (const std::string& row : rows) size += row.size() + 2;
    line.reserve(size);
    const char last = LastByte(fd, before);
    if (last != '\n') {
        result.endedFragment = true;
        line += last == '\r' ? "\n" : format.lineEnd;
    }
    for (const std::string& row : rows) {
        const std::size_t rowStart = line.size();
        line += row;
        std::replace_if(
            line.begin() + static_cast<std::ptrdiff_t>(rowStart), line.end(),
            [](char c) { return c == '\0' || c == '\r' || c == '\n'; }, ' ');
        line += format.lineEnd;
    }

    const int err = WriteAll(fd, line);
    if (err == 0) return result;
    result.error = err;
    result.status = AppendStatus::WriteFailed;
    while (::ftruncate(fd, before) != 0) {
        if (errno == EINTR) continue;
        result.status = AppendStatus::LeftPartial;
        break;
    }
    return result;
}

// What decides whether the path would open as the kept file does: which file it is, and who may
// write it how. Follows symbolic links, as opening does.
bool LookAt(int dirfd, const char* path, int flags, CAppendFile::stLOOK& look) {
    struct statx sx {};
    if (::statx(dirfd, path, flags, STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_INO, &sx) != 0)
        return false;
    look.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    look.inode = sx.stx_ino;
    look.mode = sx.stx_mode;
    look.owner = sx.stx_uid;
    look.group = sx.stx_gid;
    look.attributes = sx.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
    return true;
}

}  // namespace

stAPPEND_RESULT AppendRows(const std::string& path, const std::vector<std::string>& rows,
                           const stAPPEND_FORMAT& format) {
    stAPPEND_RESULT result;
    const CFd fd(OpenRegular(path, format, result));
    if (fd.Get() < 0) return result;
    return AppendLocked(fd.Get(), rows, format);
}

CAppendFile::~CAppendFile() { Close(); }

void CAppendFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

stAPPEND_RESULT CAppendFile::AppendRows(const std::string& path, const std::vector<std::string>& rows,
                                        const stAPPEND_FORMAT& format) {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd >= 0) {
        stLOOK now;
        if (path != m_path || !LookAt(AT_FDCWD, path.c_str(), 0, now) || !(now == m_look)) Close();
    }
    if (m_fd < 0) {
        stAPPEND_RESULT result;
        const int fd = OpenRegular(path, format, result);
        if (fd < 0) return result;
        if (!LookAt(fd, "", AT_EMPTY_PATH, m_look)) {
            // Appended as AppendRows does, and not kept.
            const CFd once(fd);
            return AppendLocked(fd, rows, format);
        }
        m_fd = fd;
        m_path = path;
    }
    const stAPPEND_RESULT result = AppendLocked(m_fd, rows, format);
    if (result.status == AppendStatus::Written)
        ::flock(m_fd, LOCK_UN);
    else
        Close();
    return result;
}

stAPPEND_RESULT AppendRow(const std::string& path, const std::string& row) {
    return AppendRows(path, {row}, stAPPEND_FORMAT{});
}

std::string RowLabel(const std::string& row) {
    // Measurement rows leave the comment column empty; the measure id is the sixth field.
    if (!row.empty() && row[0] == ',') {
        int commas = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] != ',' || ++commas < 5) continue;
            const int id = ParseLeadingInt(row.data() + i + 1, row.data() + row.size());
            if (id > 0) return "measure id " + std::to_string(id);
            break;
        }
    }
    return "\"" + OneLineText(row) + "\"";
}

}  // namespace datafile
