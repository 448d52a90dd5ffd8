#include "datafile/MeasureId.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "datafile/TextScan.h"
#include "platform/Files.h"

namespace resistra {

namespace {
constexpr char kDataLine[] = "[Data]";
constexpr std::size_t kDataLineLength = sizeof kDataLine - 1;
// 64 KiB stays in the L2 cache; larger reads measured slower (the copy out of the page cache misses).
constexpr std::size_t kReadChunk = 1 << 16;
}  // namespace

void CMeasureIdScanner::EndLine() {
    switch (m_phase) {
        case Phase::SeekData:
            if (m_lineMatches && (m_lineLength == kDataLineLength || m_lineLength == kDataLineLength + 1)) {
                // A line of seven bytes matched "[Data]\r" (CR LF line end).
                m_phase = Phase::SkipTitle;
            }
            m_lineLength = 0;
            m_lineMatches = true;
            break;
        case Phase::SkipTitle: m_phase = Phase::Rows; break;
        case Phase::Rows:
            if (m_commas >= 5) {
                long long v = m_negative ? -m_value : m_value;
                if (v > INT_MAX) v = INT_MAX;
                if (v > 0) m_last = static_cast<int>(v);
            }
            m_commas = 0;
            m_fieldState = 0;
            m_negative = false;
            m_value = 0;
            break;
    }
}

void CMeasureIdScanner::Feed(const char* data, std::size_t size) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* seg_end = nl != nullptr ? nl : end;
        switch (m_phase) {
            case Phase::SeekData:
                for (const char* q = p; q < seg_end && m_lineMatches; ++q, ++m_lineLength) {
                    const char want = m_lineLength < kDataLineLength ? kDataLine[m_lineLength] : '\r';
                    if (*q != want || m_lineLength > kDataLineLength) m_lineMatches = false;
                }
                if (!m_lineMatches) m_lineLength = kDataLineLength + 2;
                break;
            case Phase::SkipTitle: break;
            case Phase::Rows: {
                const char* q = p;
                while (m_commas < 5 && q < seg_end) {
                    const char* comma =
                        static_cast<const char*>(std::memchr(q, ',', static_cast<std::size_t>(seg_end - q)));
                    if (comma == nullptr) {
                        q = seg_end;
                        break;
                    }
                    ++m_commas;
                    q = comma + 1;
                }
                // Field six, read as atoi does: blanks, a sign, digits.
                for (; m_commas == 5 && m_fieldState < 2 && q < seg_end; ++q) {
                    const unsigned char c = static_cast<unsigned char>(*q);
                    if (m_fieldState == 0) {
                        if (IsAsciiSpace(c)) continue;
                        m_fieldState = 1;
                        if (c == '+' || c == '-') {
                            m_negative = c == '-';
                            continue;
                        }
                    }
                    if (c >= '0' && c <= '9') {
                        if (m_value <= INT_MAX) m_value = m_value * 10 + (c - '0');
                    } else {
                        m_fieldState = 2;
                    }
                }
                break;
            }
        }
        if (nl == nullptr) return;
        EndLine();
        p = nl + 1;
    }
}

int CMeasureIdScanner::Finish() {
    // An unterminated last line counts like any other; an empty tail is no line.
    if (m_phase == Phase::Rows && (m_commas > 0 || m_fieldState > 0)) EndLine();
    const int result = m_last;
    *this = CMeasureIdScanner{};
    return result;
}

int LastMeasureId(const std::string& path) {
    const int fd = plat::OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    CMeasureIdScanner scanner;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kReadChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // keep what was found before the error
        }
        if (n == 0) break;
        scanner.Feed(buffer.get(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return scanner.Finish();
}

int AppendLine(const std::string& path, const std::string& row) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno;
    std::string line;
    line.reserve(row.size() + 2);
    line += row;
    line += "\r\n";
    int result = 0;
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && result == 0) result = errno;
    return result;
}

}  // namespace resistra
