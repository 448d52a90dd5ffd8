#include "datafile/DataMap.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafile/LineReader.h"
#include "datafile/TextScan.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace datafile {

namespace {

constexpr const char* kTypeKeywords[] = {"S8", "S16", "S32", "U8", "U16", "U32", "FLT", "DBL", "STR", "HEX"};

// strtol of a field, saturated to int; the field stops at its comma.
int ParseHexInt(const std::string& text) {
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 16);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Decimal first; a text that reads as 0 is read again as hexadecimal ("0x6010").
int ParseDecThenHex(const std::string& text) {
    const int v = ParseLeadingInt(text.data(), text.data() + text.size());
    return v != 0 ? v : ParseHexInt(text);
}

// Splits the next field off `rest` when its "," stands after the first character.
bool TakeField(std::string& rest, std::string& field) {
    const size_t comma = rest.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    field.assign(rest, 0, comma);
    rest.erase(0, comma + 1);
    return true;
}

bool IsBlank(const std::string& line) {
    for (const char c : line) {
        if (!IsAsciiSpace(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

template <typename T>
T LoadLittleEndian(const std::uint8_t* data, std::size_t len) {
    std::uint8_t bytes[sizeof(T)] = {};
    for (std::size_t i = 0; i < sizeof(T) && i < len; ++i) bytes[i] = data[i];
    // The host is little-endian (x86-64, aarch64); a memcpy keeps the float types exact.
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

}  // namespace

const char* MapTypeKeyword(int type) { return type >= 0 && type <= kMapHex ? kTypeKeywords[type] : nullptr; }

std::string FormatMapValue(int type, const std::uint8_t* data, std::size_t len) {
    switch (type) {
        case kMapS8: return plat::Format("%ld", static_cast<long>(LoadLittleEndian<std::int8_t>(data, len)));
        case kMapS16: return plat::Format("%ld", static_cast<long>(LoadLittleEndian<std::int16_t>(data, len)));
        case kMapS32: return plat::Format("%ld", static_cast<long>(LoadLittleEndian<std::int32_t>(data, len)));
        case kMapU8: return plat::Format("%lu", static_cast<unsigned long>(LoadLittleEndian<std::uint8_t>(data, len)));
        case kMapU16:
            return plat::Format("%lu", static_cast<unsigned long>(LoadLittleEndian<std::uint16_t>(data, len)));
        case kMapU32:
            return plat::Format("%lu", static_cast<unsigned long>(LoadLittleEndian<std::uint32_t>(data, len)));
        case kMapFlt: return plat::Format("%g", static_cast<double>(LoadLittleEndian<float>(data, len)));
        case kMapDbl: return plat::Format("%g", LoadLittleEndian<double>(data, len));
        case kMapStr: {
            std::string text;
            for (std::size_t i = 0; i < len && data[i] != 0; ++i) {
                const std::uint8_t c = data[i];
                if (c < 32 || c >= 128 || c == '"' || c == '\'' || c == ',') continue;
                text += static_cast<char>(c);
            }
            return text;
        }
        case kMapHex: return plat::Format("HEX[%d]", static_cast<int>(len));
        default: return std::string();
    }
}

void CDataMap::Clear() {
    for (stMAP_ENTRY& e : m_entries) e = stMAP_ENTRY{};
    m_valid = false;
}

void CDataMap::ReadDataMap(const std::string& path, const MapLineLog& log) {
    Clear();
    errno = 0;
    std::FILE* file = plat::OpenRegularStream(path, "rb");
    if (file == nullptr) {
        // No map file is the usual case; one that is there but cannot be read is worth a line.
        if (errno != ENOENT && log)
            log("Data map file " + path + " not read: " + plat::ErrorCauseText(errno != 0 ? errno : EIO));
        return;
    }
    ReadDataMapFrom(file, log);
    std::fclose(file);
}

void CDataMap::ReadDataMapFrom(std::FILE* file, const MapLineLog& log) {
    Clear();
    m_valid = true;
    Parser parser;  // values carry over from line to line
    std::string line;
    while (ReadLine(file, line)) {
        // A blank line defines nothing; parsed, it would store the values of the line before
        // again and leave that column without a title.
        if (IsBlank(line)) continue;
        ParseLine(parser, line, log);
    }
    if (std::ferror(file)) {
        // A read error leaves the rest of the file unparsed: not a fully read map.
        m_valid = false;
    }
}

void CDataMap::ParseLine(Parser& p, const std::string& line, const MapLineLog& log) {
    std::string rest = line;
    const size_t equals = line.empty() ? std::string::npos : line.find('=', 1);
    if (equals != std::string::npos) {
        // Seven characters of any kind ("Channel"), then the entry number.
        const char* begin = line.data() + (equals > 7 ? 7 : equals);
        p.number = ParseLeadingInt(begin, line.data() + equals);
        if (p.number < 1 || p.number > kEntries) p.number = -1;
        rest.erase(0, equals + 1);
    }
    std::string field;
    if (TakeField(rest, field)) {
        p.node = ParseLeadingInt(field.data(), field.data() + field.size());
        if (p.node < 1 || p.node > 63) p.node = -1;
    }
    if (TakeField(rest, field)) {
        p.index = ParseDecThenHex(field);
        if (p.index < 0 || p.index > 0xFFFF) p.index = -1;
    }
    if (TakeField(rest, field)) {
        p.subindex = ParseDecThenHex(field);
        if (p.subindex < 0 || p.subindex > 255) p.subindex = -1;
    }
    bool type_taken = false;
    if (TakeField(rest, field)) {
        type_taken = true;
        // An unknown keyword leaves the type of an earlier line in place.
        for (int t = 0; t <= kMapHex; ++t) {
            if (field == kTypeKeywords[t]) p.type = t;
        }
    }
    std::string title;
    if (type_taken && rest.empty()) {
        title = p.index >= 0 && p.subindex >= 0
                    ? plat::Format("SDO.%4x.%2x", static_cast<unsigned>(p.index), static_cast<unsigned>(p.subindex))
                    : std::string();
    } else if (!rest.empty()) {
        for (char& c : rest) {
            if (c == '"' || c == '\'') c = ' ';
        }
        title = rest[0] == ',' ? rest : "\"" + rest + "\"";
    }
    if (p.number < 0 || p.node < 0 || p.index < 0 || p.subindex < 0 || p.type < 0) {
        if (log) log("Invalid ODMAP: " + line);
        m_valid = false;
        return;
    }
    stMAP_ENTRY& e = m_entries[static_cast<size_t>(p.number - 1)];
    e.number = p.number;
    e.node = p.node;
    e.index = p.index;
    e.subindex = p.subindex;
    e.type = p.type;
    e.name = title;
}

MapTitles CDataMap::ColumnTitles() const {
    MapTitles titles;
    for (int i = 0; i < kEntries; ++i) {
        const stMAP_ENTRY& e = m_entries[static_cast<size_t>(i)];
        titles[static_cast<size_t>(i)] = e.number > 0 ? e.name : plat::Format("Channel %d", i + 1);
    }
    return titles;
}

std::string CDataMap::DataMapTitles() const {
    std::string out;
    for (const std::string& t : ColumnTitles()) {
        out += ',';
        out += t;
    }
    return out;
}

void CDataMap::AppendMapValues(std::string& row, unsigned mask, const MapObjectReader& read,
                               const MapReadReport& report) const {
    if (!m_valid || mask == 0) return;
    std::uint8_t data[1024];
    for (int i = 0; i < kEntries; ++i) {
        row += ',';
        const stMAP_ENTRY& e = m_entries[static_cast<size_t>(i)];
        if ((mask & (1u << i)) == 0 || e.number < 0 || !read) continue;
        std::uint16_t len = 0;
        const int status = read(e.node, e.index, e.subindex, len, data, sizeof data);
        if (report) report(i + 1, status);
        if (status != 0 || len == 0) continue;
        // The bytes that landed in the buffer; HEX names this count too.
        const std::size_t stored = len < sizeof data ? len : sizeof data;
        row += FormatMapValue(e.type, data, stored);
    }
}

}  // namespace datafile
