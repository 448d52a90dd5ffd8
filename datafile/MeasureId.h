#pragma once
// The last measure id of a data file, and a plain line append.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace datafile {

// The field (from 1) that holds the measure id: in a data file's rows, a raw file's and an IV
// raw file's.
constexpr int kDataIdField = 6;
constexpr int kRawIdField = 3;
constexpr int kIvRawIdField = 2;

// Streaming scan of a data file: after the line that is exactly "[Data]" and the title line
// after it, the sixth comma-separated field of every row (another `field` for the raw files) is
// read as an integer; the last value above 0 wins. Feed the bytes in pieces of any size; memory stays constant. This is
// the rule itself; the scan from the end below must give the same answer for every file.
class CMeasureIdScanner {
public:
    explicit CMeasureIdScanner(int field = kDataIdField) : m_field(field < 1 ? 1 : field) {}
    void Feed(const char* data, std::size_t size);
    // Feeds the header only: stops right after the line end of the title line and returns the
    // bytes taken (all of them while the rows have not begun).
    std::size_t FeedHeader(const char* data, std::size_t size);
    // The "[Data]" line and the title line have been seen; the next byte starts a row.
    bool InRows() const { return m_phase == Phase::Rows; }
    // Ends the last line (a file need not end in a line end) and returns the id, 0 when none.
    int Finish();

private:
    enum class Phase { SeekData, SkipTitle, Rows };
    int m_field;
    std::size_t FeedLines(const char* data, std::size_t size, bool stop_at_rows);
    void EndLine();

    Phase m_phase = Phase::SeekData;
    // SeekData: bytes of the line so far; the line still matches "[Data]" (+ optional CR).
    std::size_t m_lineLength = 0;
    bool m_lineMatches = true;
    // Rows: commas seen, and the integer of field six being read.
    int m_commas = 0;
    int m_fieldState = 0;  // 0 leading blanks, 1 after sign/digits, 2 finished
    bool m_negative = false;
    long long m_value = 0;
    int m_last = 0;
};

// The measure id of one row line (without its LF): field six (or `field`) as an integer when the
// line has that many fields, else 0.
int RowMeasureId(const char* begin, const char* end, int field = kDataIdField);

// Reads up to `size` bytes at `offset`: the count read, 0 at the end of the file, -1 on an error.
using ReadAtFunction = std::function<long long(char* buffer, std::size_t size, std::uint64_t offset)>;

// Read sizes of the scan from the end (the defaults suit the files the option writes).
struct stMEASURE_ID_READS {
    std::size_t head = 8192;  // first read of the header; "[Data]" is within it for our files
    std::size_t chunk = 1 << 16;  // further reads, and the tail looked at from the end
};

// The last measure id of a file of `size` bytes. Reads the header up to the title line, then
// the rows from the end backwards; when the tail holds no id, the rows before it are scanned
// forward once, so a file without ids costs one pass like the forward scan.
int LastMeasureIdFromEnd(std::uint64_t size, const ReadAtFunction& read_at, const stMEASURE_ID_READS& reads = {},
                         int field = kDataIdField);

// The last measure id of the file at path; 0 when it cannot be read or has none.
int LastMeasureId(const std::string& path);
// The same with the id in another field (a raw file's).
int LastMeasureIdInField(const std::string& path, int field);
// The same by the forward scan of every byte (CMeasureIdScanner); the reference for the above
// and the way for files without a known size (pipes, devices).
int LastMeasureIdForward(const std::string& path);

// The largest of the last measure ids of a data file and of its raw and IV raw files. A run cut
// short after its raw rows but before its data row leaves its id only in the raw files; the next
// run must not take it again.
int LastMeasureIdWithRawFiles(const std::string& data_path);

}  // namespace datafile
