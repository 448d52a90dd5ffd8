/*
 * Feeds arbitrary bytes to the data file header, the measure id scans and the data map, and aborts
 * through FUZZ_CHECK when a result breaks a rule. The readers that take a stream get the bytes as
 * an in-memory file. Some results are checked against fixed bounds; the measure id scans are
 * compared with a plain forward reading of the same input, once with awkward read sizes and once
 * with full reads. The entries build their own objects on each call and keep nothing between
 * calls, so one input gives the same outcome wherever it stands in a run.
 */
#include "tests/fuzz/FuzzEntries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/ColumnTitles.h"
#include "datafile/DataFileHeader.h"
#include "datafile/DataMap.h"
#include "datafile/LineReader.h"
#include "datafile/MeasureId.h"
#include "datafile/ResistivityHeader.h"
#include "datafile/TextScan.h"
#include "tests/fuzz/FuzzCheck.h"

namespace datafile::fuzz {

namespace {

// The bytes as a read-only file (fmemopen refuses an empty buffer; /dev/null stands in).
class MemFile {
public:
    // Keeps its own copy because fmemopen takes a writable buffer and goes on using it while the
    // stream is open. m_bytes is declared before m_file, so the copy exists before the stream
    // opens and is destroyed after the destructor has closed it.
    MemFile(const std::uint8_t* data, std::size_t size) : m_bytes(reinterpret_cast<const char*>(data), size) {
        m_file = m_bytes.empty() ? std::fopen("/dev/null", "rb") : ::fmemopen(m_bytes.data(), m_bytes.size(), "rb");
        FUZZ_CHECK(m_file != nullptr);
    }
    // A copy would close the same stream twice.
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    ~MemFile() { std::fclose(m_file); }
    std::FILE* get() const { return m_file; }

private:
    std::string m_bytes;
    std::FILE* m_file = nullptr;
};

// Answers with constants, a clock stuck at 0 and a cancelled title dialog, so an outcome depends
// on the input bytes alone. The unit is the one answer a reader can change.
class QuietEnv : public IDataFileEnv {
public:
    void LogError(int, const std::string&, const std::string&) override { ++errors; }
    std::string ModuleName() const override { return "RBM"; }
    std::string HwVersion() const override { return "1"; }
    std::string SwVersion() const override { return "1"; }
    std::string SerialNumber() const override { return "1"; }
    std::string VersionText() const override { return "Resistra"; }
    int UnitSystemIndex() const override { return unit; }
    std::string UnitSystemText() const override { return unit == 1 ? "SI" : "CGS"; }
    void SetUnitSystem(int index) override {
        // The index may stem from fuzzed header text, so a reader that passes an unknown unit
        // system on is stopped here.
        FUZZ_CHECK(index == 0 || index == 1);
        unit = index;
    }
    MapTitles DataMapTitles() const override { return DefaultMapTitles(); }
    TitleDialogResult AskTitle(std::string&) override { return TitleDialogResult::Cancel; }
    std::time_t Now() const override { return 0; }
    int unit = 0;
    int errors = 0;
};

// The measure-id rule read straight from its wording: lines, the tokenizer, atoi.
int ReferenceLastMeasureId(const std::uint8_t* data, std::size_t size) {
    MemFile file(data, size);
    std::string line, token;
    bool in_data = false;
    while (!in_data && ReadLine(file.get(), line)) in_data = line == "[Data]";
    int last = 0;
    if (in_data && ReadLine(file.get(), line)) {
        while (ReadLine(file.get(), line)) {
            // Six calls overwrite the same token, which leaves the sixth field in it.
            for (int i = 0; i < 6; ++i) CDataFileHeader::NextToken(line, token, ",");
            const int v = ParseLeadingInt(token.data(), token.data() + token.size());
            // Zero and negative values leave the earlier id in place: ids 4, 7, 0 and -1 give 7.
            if (v > 0) last = v;
        }
    }
    return last;
}

}  // namespace

int FuzzSignatureCheck(const std::uint8_t* data, std::size_t size) {
    QuietEnv env;
    CResistivityHeader header(env);
    MemFile file(data, size);
    const HeaderResult result = header.CheckSignature(file.get());
    FUZZ_CHECK(result == HeaderResult::Ok || result == HeaderResult::NotDataFile);
    if (result == HeaderResult::Ok) {
        // The size test comes first, so memcmp stays inside inputs shorter than 8 bytes.
        FUZZ_CHECK(size >= 8 && std::memcmp(data, "[Header]", 8) == 0);
        const std::string text(reinterpret_cast<const char*>(data), size);
        FUZZ_CHECK(text.find("BYAPP") != std::string::npos && text.find("Resistra") != std::string::npos);
    }
    const int kind = header.ClassifyFirstLine(file.get());
    FUZZ_CHECK(kind >= 0 && kind <= 2);

    // The tokenizer splits the line into pieces that join back to it, less the dropped blanks.
    std::string line(reinterpret_cast<const char*>(data), size), token;
    const std::string original = line;
    // Offset in the original at which the next token has to start. It is worked out from what is
    // left, so separators count too: for "a,b" the first call leaves "b", consumed becomes 3 - 1 =
    // 2, and the token "b" is compared at offset 2.
    std::size_t consumed = 0;
    for (int guard = 0; !line.empty(); ++guard) {
        const std::size_t before = line.size();
        CDataFileHeader::NextToken(line, token, ",");
        // A call that takes nothing off the line would keep this loop going forever.
        FUZZ_CHECK(line.size() < before);
        FUZZ_CHECK(token.find(',') == std::string::npos);
        FUZZ_CHECK(original.compare(consumed, token.size(), token) == 0);
        consumed = original.size() - line.size();
        FUZZ_CHECK(guard <= static_cast<int>(size));
    }
    return 0;
}

int FuzzSampleExtraction(const std::uint8_t* data, std::size_t size) {
    QuietEnv env;
    CResistivityHeader header(env);
    MemFile file(data, size);
    const HeaderResult result = header.ExtractSampleFrom(file.get());
    FUZZ_CHECK(result == HeaderResult::Ok || result == HeaderResult::NotDataFile);
    for (const stINFO& info : header.m_Info) {
        FUZZ_CHECK(info.name.find("RBM_") == std::string::npos);
        FUZZ_CHECK(info.name.find("APPNAME") == std::string::npos);
        FUZZ_CHECK(info.name.find("UOM") == std::string::npos);
        FUZZ_CHECK(info.value.find(',') == std::string::npos && info.name.find(',') == std::string::npos);
    }
    stDATAFILE_DESC set;
    header.GetSamples(set);
    for (const stSAMPLE_DESC& s : set.samples) {
        FUZZ_CHECK(std::isfinite(s.thickness_mm));
        FUZZ_CHECK(s.name.find(',') == std::string::npos);
    }
    // Whatever was read writes back as a header that the same header accepts.
    header.ResetHeader();
    // The text comes from the header after its reset and goes back through the same object, so
    // writer and signature check must agree whatever the input left behind.
    const std::string body = header.HeaderBodyText();
    MemFile again(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    FUZZ_CHECK(header.CheckSignature(again.get()) == HeaderResult::Ok);
    return 0;
}

int FuzzLastMeasureId(const std::uint8_t* data, std::size_t size) {
    const int expected = ReferenceLastMeasureId(data, size);
    FUZZ_CHECK(expected >= 0);
    // Cut the input into pieces whose sizes come from the input itself.
    CMeasureIdScanner scanner;
    std::size_t pos = 0;
    // Piece sizes run from 1 to 17, so a row or the "[Data]" line can be split at any byte. The
    // test on size keeps an empty input from being indexed.
    std::size_t step = size > 0 ? data[0] % 17 + 1 : 1;
    while (pos < size) {
        const std::size_t n = std::min(step, size - pos);
        scanner.Feed(reinterpret_cast<const char*>(data) + pos, n);
        pos += n;
        // After the last piece pos equals size, and the modulo brings the index back to 0 instead
        // of one past the end.
        step = data[pos % size] % 17 + 1;
    }
    FUZZ_CHECK(scanner.Finish() == expected);
    // One single piece must give the same id as the many small ones.
    CMeasureIdScanner whole;
    whole.Feed(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(whole.Finish() == expected);
    return 0;
}

int FuzzLastMeasureIdFromEnd(const std::uint8_t* data, std::size_t size) {
    const int expected = ReferenceLastMeasureId(data, size);
    // Read sizes from the last bytes, so the file's first lines stay free for the fuzzer.
    const auto byte_from_end = [&](std::size_t k) -> std::size_t { return size > k ? data[size - 1 - k] : 0; };
    // The + 1 keeps both sizes above zero: a last byte of 25 gives 25 % 23 + 1 = 3.
    const stMEASURE_ID_READS reads{byte_from_end(0) % 23 + 1, byte_from_end(1) % 71 + 1};
    const std::size_t max_read = byte_from_end(2) % 13 + 1;
    std::size_t calls = 0;
    // Hands out at most max_read bytes per call, so the scan has to cope with getting less than it
    // asked for. The offset is tested before the subtraction, which would otherwise wrap round.
    const ReadAtFunction read_at = [&](char* buffer, std::size_t want, std::uint64_t offset) -> long long {
        FUZZ_CHECK(want > 0);
        ++calls;
        if (offset >= size) return 0;
        const std::size_t n = std::min({want, max_read, size - static_cast<std::size_t>(offset)});
        std::memcpy(buffer, data + offset, n);
        return static_cast<long long>(n);
    };
    FUZZ_CHECK(LastMeasureIdFromEnd(size, read_at, reads) == expected);
    // Keeps the work linear in the file size: a file of 10 bytes may take at most 44 calls.
    FUZZ_CHECK(calls <= 4 * size + 4);
    // The same scan with its default read sizes and a reader that gives all it can.
    const ReadAtFunction whole = [&](char* buffer, std::size_t want, std::uint64_t offset) -> long long {
        if (offset >= size) return 0;
        const std::size_t n = std::min(want, size - static_cast<std::size_t>(offset));
        std::memcpy(buffer, data + offset, n);
        return static_cast<long long>(n);
    };
    FUZZ_CHECK(LastMeasureIdFromEnd(size, whole) == expected);
    return 0;
}

int FuzzDataMap(const std::uint8_t* data, std::size_t size) {
    CDataMap map;
    MemFile file(data, size);
    int invalid_lines = 0;
    map.ReadDataMapFrom(file.get(), [&](const std::string& message) {
        FUZZ_CHECK(message.rfind("Invalid ODMAP: ", 0) == 0);
        ++invalid_lines;
    });
    // The map is valid exactly when no line was reported, so one bad line is enough to make it
    // invalid.
    FUZZ_CHECK(map.IsValid() == (invalid_lines == 0));
    for (int i = 1; i <= CDataMap::kEntries; ++i) {
        const stMAP_ENTRY& e = map.Entry(i);
        // A negative number marks a slot that holds no entry.
        if (e.number < 0) continue;
        FUZZ_CHECK(e.number == i);
        FUZZ_CHECK(e.node >= 1 && e.node <= 63);
        FUZZ_CHECK(e.index >= 0 && e.index <= 0xFFFF);
        FUZZ_CHECK(e.subindex >= 0 && e.subindex <= 255);
        FUZZ_CHECK(e.type >= kMapS8 && e.type <= kMapHex);
    }
    const std::string titles = map.DataMapTitles();
    FUZZ_CHECK(!titles.empty() && titles[0] == ',');

    // Values come from the input bytes; every row gets exactly 16 fields when it gets any.
    const MapObjectReader read = [&](int node, int, int, std::uint16_t& len, std::uint8_t* out, std::size_t cap) {
        // Also keeps the modulo below from dividing by zero.
        if (size == 0) return 1;
        // The length runs from 0 to 39 and may exceed cap. Copying stops at cap but len stays as
        // it is, so the caller has to handle a length larger than its buffer.
        len = static_cast<std::uint16_t>((data[static_cast<std::size_t>(node) % size] * 7u) % 40u);
        for (std::size_t k = 0; k < len && k < cap; ++k) out[k] = data[(k + static_cast<std::size_t>(node)) % size];
        // Nodes divisible by 5 answer 3 instead of 0, which mixes both kinds of result in one row.
        return node % 5 == 0 ? 3 : 0;
    };
    std::string row;
    // The low byte comes first: bytes 0x01 0x02 give 0x0201. Inputs under two bytes select all 16
    // fields.
    const unsigned mask = size >= 2 ? static_cast<unsigned>(data[0] | (data[1] << 8)) : 0xFFFFu;
    map.AppendMapValues(row, mask, read);
    if (!map.IsValid() || mask == 0) {
        FUZZ_CHECK(row.empty());
    } else {
        // No value carries a comma (STR values lose theirs), so only the separators remain.
        std::size_t commas = 0;
        for (char c : row) commas += c == ',';
        FUZZ_CHECK(commas == 16u);
    }
    // The whole input goes to each type, whatever its length, so sizes that do not fit the type
    // are covered as well.
    for (int type = kMapS8; type <= kMapHex; ++type) {
        const std::string value = FormatMapValue(type, data, size);
        if (type == kMapStr) {
            for (unsigned char c : value) FUZZ_CHECK(c >= 32 && c < 128 && c != ',' && c != '"' && c != '\'');
        }
    }
    return 0;
}

}  // namespace datafile::fuzz
