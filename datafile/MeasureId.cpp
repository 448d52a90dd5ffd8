/*
 * Finds the last positive measure id in a data file or its raw companions. One scanner walks the
 * text in three phases, the header up to the "[Data]" line, the title line after it, then the
 * rows, and keeps its state between chunks so that a line may be split anywhere. For a regular
 * file it reads the header forward; the rows are then searched backwards from the end within one
 * chunk, and if that settles nothing the earlier rows go forward through the same scanner. Zero
 * stands for no id found.
 */
#include "datafile/MeasureId.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "datafile/RawFiles.h"
#include "datafile/TextScan.h"
#include "platform/Files.h"

namespace datafile {

namespace {
constexpr char kDataLine[] = "[Data]";
constexpr std::size_t kDataLineLength = sizeof kDataLine - 1;
// 64 KiB stays in the L2 cache; larger reads measured slower (the copy out of the page cache misses).
constexpr std::size_t kReadChunk = 1 << 16;

// Fills buffer with `size` bytes from `offset`; fewer only at the end of the file, -1 on an error.
long long ReadFully(const ReadAtFunction& read_at, char* buffer, std::size_t size, std::uint64_t offset) {
    // A read may return fewer bytes than asked before the end of the file, so the loop goes on
    // until the buffer is full or a read returns 0.
    std::size_t got = 0;
    while (got < size) {
        const long long n = read_at(buffer + got, size - got, offset + got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

// Scans the whole file in one pass from the current position, without needing a size or seeking.
int ForwardScan(int fd, int field) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    CMeasureIdScanner scanner(field);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kReadChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // keep what was found before the error
        }
        if (n == 0) break;
        scanner.Feed(buffer.get(), static_cast<std::size_t>(n));
    }
    return scanner.Finish();
}

}  // namespace

// Settles the line just ended and resets the per-line state for the next one. In the rows, an id
// replaces the last one only when it is positive, so rows with an empty, zero or negative field
// leave the earlier id standing. A value above INT_MAX is stored as INT_MAX.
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
            if (m_commas >= m_field - 1) {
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

void CMeasureIdScanner::Feed(const char* data, std::size_t size) { FeedLines(data, size, false); }

std::size_t CMeasureIdScanner::FeedHeader(const char* data, std::size_t size) { return FeedLines(data, size, true); }

// Returns how many bytes were consumed. With stop_at_rows it halts right after the title line's
// newline, so the count is the offset of the first row within this data; otherwise it consumes
// everything.
std::size_t CMeasureIdScanner::FeedLines(const char* data, std::size_t size, bool stop_at_rows) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end && !(stop_at_rows && m_phase == Phase::Rows)) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* seg_end = nl != nullptr ? nl : end;
        switch (m_phase) {
            case Phase::SeekData:
                for (const char* q = p; q < seg_end && m_lineMatches; ++q, ++m_lineLength) {
                    // Position 6, just past "[Data]", may hold only a carriage return; a further
                    // character fails the match.
                    const char want = m_lineLength < kDataLineLength ? kDataLine[m_lineLength] : '\r';
                    if (*q != want || m_lineLength > kDataLineLength) m_lineMatches = false;
                }
                // Eight is neither of the lengths EndLine accepts, so the rest of a mismatched
                // line cannot bring it back.
                if (!m_lineMatches) m_lineLength = kDataLineLength + 2;
                break;
            case Phase::SkipTitle: break;
            case Phase::Rows: {
                const char* q = p;
                // Skips whole fields by their commas; the count lives in the object, so a row cut
                // by a chunk border resumes in the right field.
                while (m_commas < m_field - 1 && q < seg_end) {
                    const char* comma =
                        static_cast<const char*>(std::memchr(q, ',', static_cast<std::size_t>(seg_end - q)));
                    if (comma == nullptr) {
                        q = seg_end;
                        break;
                    }
                    ++m_commas;
                    q = comma + 1;
                }
                // The id's field, read as atoi does: blanks, a sign, digits.
                for (; m_commas == m_field - 1 && m_fieldState < 2 && q < seg_end; ++q) {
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
                        // Digits stop being added once the value has passed INT_MAX, which keeps a
                        // long run of digits from overflowing the 64-bit value; EndLine then
                        // clamps it.
                        if (m_value <= INT_MAX) m_value = m_value * 10 + (c - '0');
                    } else {
                        m_fieldState = 2;
                    }
                }
                break;
            }
        }
        // The line goes on in the next chunk, so EndLine must wait and the partial state stays.
        if (nl == nullptr) return size;
        EndLine();
        p = nl + 1;
    }
    return static_cast<std::size_t>(p - data);
}

// Returns the last id and resets the scanner, keeping its field number, so it can start on another
// file.
int CMeasureIdScanner::Finish() {
    // An unterminated last line counts like any other; an empty tail is no line.
    if (m_phase == Phase::Rows && (m_commas > 0 || m_fieldState > 0)) EndLine();
    const int result = m_last;
    *this = CMeasureIdScanner{m_field};
    return result;
}

// Reads the id of one complete row. For field 3 of "a,b,17,c" it passes two commas and parses from
// "17"; a row with too few commas gives 0.
int RowMeasureId(const char* begin, const char* end, int field) {
    const char* p = begin;
    for (int commas = 0; commas < field - 1; ++commas) {
        p = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        if (p == nullptr) return 0;
        ++p;
    }
    return ParseLeadingInt(p, end);
}

// Works on the size given by the caller; bytes added to the file later are not looked at. The
// header is read with a small first request and then in full chunks, and the buffer is reused for
// each step.
int LastMeasureIdFromEnd(std::uint64_t size, const ReadAtFunction& read_at, const stMEASURE_ID_READS& reads,
                         int field) {
    const std::size_t chunk = std::max<std::size_t>(reads.chunk, 1);
    const std::size_t head = std::clamp<std::size_t>(reads.head, 1, chunk);
    std::unique_ptr<char[]> buffer(new char[chunk]);
    char* const buf = buffer.get();
    CMeasureIdScanner scanner(field);

    // The header, forward, up to the line end of the title line.
    std::uint64_t rows_begin = 0;
    for (std::size_t want = head; !scanner.InRows(); want = chunk) {
        if (rows_begin >= size) return 0;
        const long long n = ReadFully(
            read_at, buf, static_cast<std::size_t>(std::min<std::uint64_t>(want, size - rows_begin)), rows_begin);
        if (n <= 0) return 0;
        // Only the consumed bytes count, so once the title line ends this is the exact offset of
        // the first row, even if the read went beyond it.
        rows_begin += scanner.FeedHeader(buf, static_cast<std::size_t>(n));
    }
    if (rows_begin >= size) return 0;

    // The rows from the end backwards, as far as one chunk reaches: the first id found is the last.
    const std::uint64_t tail_begin = size - std::min<std::uint64_t>(chunk, size - rows_begin);
    const std::size_t tail_size = static_cast<std::size_t>(size - tail_begin);
    std::uint64_t forward_end = size;  // the rows before this are still to be scanned
    if (ReadFully(read_at, buf, tail_size, tail_begin) == static_cast<long long>(tail_size)) {
        const bool from_first_row = tail_begin == rows_begin;
        // A final newline ends the last row; it does not start an empty one.
        std::size_t line_end = buf[tail_size - 1] == '\n' ? tail_size - 1 : tail_size;
        // Offset in the buffer from which on every row has been checked and found without an id.
        std::size_t settled = tail_size;
        for (;;) {
            const void* nl = ::memrchr(buf, '\n', line_end);
            std::size_t line_begin = 0;
            if (nl != nullptr) {
                line_begin = static_cast<std::size_t>(static_cast<const char*>(nl) - buf) + 1;
            } else if (!from_first_row) {
                break;  // the line begins before the tail
            }
            const int id = RowMeasureId(buf + line_begin, buf + line_end, field);
            if (id > 0) return id;
            settled = line_begin;
            // Offset 0 is reached only when the tail starts at the first row, so all rows have
            // been checked.
            if (line_begin == 0) return 0;
            line_end = line_begin - 1;
        }
        // The row cut by the start of the tail must be scanned whole. With a size of 100 and a
        // chunk of 40 the tail begins at 60; if its first newline is at offset 10, settled ends at
        // 11 and the forward scan runs up to 71.
        forward_end = tail_begin + settled;
    }

    // No id in the tail (or it could not be read whole): the rows before it, forward, once.
    for (std::uint64_t pos = rows_begin; pos < forward_end;) {
        const long long n =
            ReadFully(read_at, buf, static_cast<std::size_t>(std::min<std::uint64_t>(chunk, forward_end - pos)), pos);
        if (n <= 0) break;  // keep what was found before the error
        // The scanner is already in its row phase from the header pass, so these bytes are taken
        // as rows at once.
        scanner.Feed(buf, static_cast<std::size_t>(n));
        pos += static_cast<std::uint64_t>(n);
    }
    return scanner.Finish();
}

int LastMeasureId(const std::string& path) { return LastMeasureIdInField(path, kDataIdField); }

int LastMeasureIdInField(const std::string& path, int field) {
    const int fd = plat::OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return 0;
    struct stat st {};
    int id = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Reads by offset and leaves the file position alone; a call interrupted by a signal is
        // repeated rather than reported as an error.
        const ReadAtFunction read_at = [fd](char* buffer, std::size_t size, std::uint64_t offset) -> long long {
            for (;;) {
                const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
                if (n < 0 && errno == EINTR) continue;
                return n;
            }
        };
        id = LastMeasureIdFromEnd(static_cast<std::uint64_t>(st.st_size), read_at, {}, field);
    } else {
        // Without a usable size there is no end to search back from, so the file is read through.
        id = ForwardScan(fd, field);
    }
    ::close(fd);
    return id;
}

int LastMeasureIdForward(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const int id = ForwardScan(fd, kDataIdField);
    ::close(fd);
    return id;
}

// Takes the highest of the three last ids, so an id present only in a raw file still counts: 12,
// 15 and 0 give 15. A file that cannot be opened contributes 0.
int LastMeasureIdWithRawFiles(const std::string& data_path) {
    const int data = LastMeasureId(data_path);
    if (data_path.empty()) return data;
    const int raw = LastMeasureIdInField(RawFilePath(data_path, "", kRawExtension), kRawIdField);
    const int ivRaw = LastMeasureIdInField(RawFilePath(data_path, "", kIvRawExtension), kIvRawIdField);
    return std::max({data, raw, ivRaw});
}

}  // namespace datafile
