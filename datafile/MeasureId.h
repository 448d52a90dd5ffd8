#pragma once
// The last measure id of a data file, and a plain line append.
#include <cstddef>
#include <string>

namespace resistra {

// Streaming scan of a data file: after the line that is exactly "[Data]" and the title line
// after it, the sixth comma-separated field of every row is read as an integer; the last value
// above 0 wins. Feed the bytes in pieces of any size; memory stays constant.
class CMeasureIdScanner {
public:
    void Feed(const char* data, std::size_t size);
    // Ends the last line (a file need not end in a line end) and returns the id, 0 when none.
    int Finish();

private:
    enum class Phase { SeekData, SkipTitle, Rows };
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

// The last measure id of the file at path; 0 when it cannot be read or has none.
int LastMeasureId(const std::string& path);

// Opens an existing file (never creates it), appends row + CR LF, closes it. 0, or the errno of
// the failed step. No data file row goes through it any more: those take AppendRow
// (datafile/RowAppend.h), which locks, ends a fragment and takes a failed row back.
int AppendLine(const std::string& path, const std::string& row);

}  // namespace resistra
