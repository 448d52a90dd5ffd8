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

stAPPEND_RESULT AppendRows(const std::string& path, const std::vector<std::string>& rows,
                           const stAPPEND_FORMAT& format) {
    stAPPEND_RESULT result;
    const CFd fd(OpenForAppend(path, static_cast<bool>(format.header)));
    if (fd.Get() < 0) {
        result.error = errno;
        result.status = IsMissing(result.error) ? AppendStatus::Missing : AppendStatus::Refused;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = AppendStatus::Refused;
        return result;
    }
    // Held until the descriptor closes. A file system without advisory locks still gets the row:
    // the option's own lock keeps its writers apart.
    while (::flock(fd.Get(), LOCK_EX) != 0 && errno == EINTR) {}
    // The length only counts once the lock is held: another writer may have appended meanwhile.
    if (::fstat(fd.Get(), &st) != 0) {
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
    const char last = LastByte(fd.Get(), before);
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

    const int err = WriteAll(fd.Get(), line);
    if (err == 0) return result;
    result.error = err;
    result.status = AppendStatus::WriteFailed;
    while (::ftruncate(fd.Get(), before) != 0) {
        if (errno == EINTR) continue;
        result.status = AppendStatus::LeftPartial;
        break;
    }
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
