#pragma once
// The data map: up to sixteen CAN objects written as extra columns of result and raw rows.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "datafile/DataFileEnv.h"

namespace datafile {

enum MapType { kMapS8 = 0, kMapS16, kMapS32, kMapU8, kMapU16, kMapU32, kMapFlt, kMapDbl, kMapStr, kMapHex };

struct stMAP_ENTRY {
    int number = -1;  // 1 to 16 when defined, -1 when not
    int node = 0;
    int index = 0;
    int subindex = 0;
    int type = 0;  // MapType
    std::string name;  // the column title
};

// Reads one object: 0 = success, with `len` bytes in `data` (at most `cap` are stored).
using MapObjectReader =
    std::function<int(int node, int index, int sub, std::uint16_t& len, std::uint8_t* data, std::size_t cap)>;
// Receives the complete log text of an invalid line ("Invalid ODMAP: " + line).
using MapLineLog = std::function<void(const std::string& message)>;
// Told the outcome of each entry's read (entry 1 to 16, the reader's status: 0 = read).
using MapReadReport = std::function<void(int number, int status)>;

// The keyword of a type, or nullptr.
const char* MapTypeKeyword(int type);

// One value as the row shows it, from the little-endian bytes read. A value shorter than its
// type is taken as zero-filled.
std::string FormatMapValue(int type, const std::uint8_t* data, std::size_t len);

class CDataMap {
public:
    static constexpr int kEntries = 16;

    CDataMap() { Clear(); }

    // Every entry undefined, map invalid.
    void Clear();
    // Parses the file; the map is valid only when the whole file had no invalid line. A missing
    // or unreadable file leaves every entry undefined and the map invalid.
    void ReadDataMap(const std::string& path, const MapLineLog& log);
    // The same on an open file.
    void ReadDataMapFrom(std::FILE* file, const MapLineLog& log);

    bool IsValid() const { return m_valid; }
    // Entry 1 to 16.
    const stMAP_ENTRY& Entry(int number) const { return m_entries[static_cast<size_t>(number - 1)]; }

    // Column titles: the title of a defined entry, else "Channel %d".
    MapTitles ColumnTitles() const;
    // ",title" per entry, the text the title lines carry after their fixed titles.
    std::string DataMapTitles() const;
    // Nothing when the map is invalid or the mask is 0; otherwise 16 fields, each "," plus the
    // value of a selected, defined and readable entry; `report` hears how each read went.
    void AppendMapValues(std::string& row, unsigned mask, const MapObjectReader& read,
                         const MapReadReport& report = {}) const;

private:
    struct Parser {
        int number = -1, node = -1, index = -1, subindex = -1, type = -1;
    };
    void ParseLine(Parser& p, const std::string& line, const MapLineLog& log);

    std::array<stMAP_ENTRY, kEntries> m_entries;
    bool m_valid = false;
};

}  // namespace datafile
