#pragma once
// The one append every data file row goes through: the row lands whole and on a line of its own,
// or the file is left as it was.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace datafile {

enum class AppendStatus {
    Written,
    Missing,  // nothing there to append to (no file, or a folder in its place)
    Refused,  // the file exists but refuses writes (read-only, immutable), or is no regular file
    WriteFailed,  // the write failed or stopped short; the file was cut back to its length before
    LeftPartial,  // the write failed and cutting back failed too: the file ends in a fragment
};

struct stAPPEND_RESULT {
    AppendStatus status = AppendStatus::Written;
    int error = 0;  // errno of the failed step; 0 when written or when the file is no regular file
    bool endedFragment = false;  // the file ended inside a line, which got its line end first
};

// NUL, CR and LF become blanks, so that the text stays on the one line it is written into.
void MakeOneLine(std::string& text);
std::string OneLineText(std::string text);

// Appends row + CR LF to an existing regular file. The whole append holds an exclusive advisory
// lock on the file, so that cutting back never takes another writer's row; a file that ends
// without a line end gets one before the row; the line goes out in one write. The row loses its
// NUL, CR and LF bytes (blanks in their place).
stAPPEND_RESULT AppendRow(const std::string& path, const std::string& row);

// The line end of a file's rows, and for a file the writer makes itself, its header line.
struct stAPPEND_FORMAT {
    const char* lineEnd = "\r\n";
    // When set, a missing file is made, and an empty one gets the text it gives (its line end
    // included) before the rows. Asked for only then: most appends go to a file that has one.
    std::function<std::string()> header;
};
// AppendRow for several rows at once, under one lock and in one write: all of them land, or the
// file is cut back to its length before.
stAPPEND_RESULT AppendRows(const std::string& path, const std::vector<std::string>& rows,
                           const stAPPEND_FORMAT& format);

// AppendRows to one file after another, keeping the last one open in between while its path
// still names that file with the owner, permissions and attributes it had when it was opened (so
// that it would open alike again). Each append still takes the file's lock, writes all its rows
// in one write and lets the lock go before it returns; a failed append closes the file. For the
// raw rows of a run, which come between its waits.
class CAppendFile {
public:
    CAppendFile() = default;
    ~CAppendFile();
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    stAPPEND_RESULT AppendRows(const std::string& path, const std::vector<std::string>& rows,
                               const stAPPEND_FORMAT& format);

    struct stLOOK {
        uint64_t device = 0, inode = 0;
        uint32_t mode = 0, owner = 0, group = 0;
        uint64_t attributes = 0;  // immutable, append only
        bool operator==(const stLOOK&) const = default;
    };

private:
    void Close();

    std::mutex m_lock;
    int m_fd = -1;
    std::string m_path;
    stLOOK m_look;
};

// How an error names a row: "measure id N" for a measurement row (empty first field, an id above
// 0 in the sixth), otherwise the text in double quotes.
std::string RowLabel(const std::string& row);

}  // namespace datafile
