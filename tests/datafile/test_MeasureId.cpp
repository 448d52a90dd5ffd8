// Last measure id of a data file and the row append.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "datafile/DataFileHeader.h"
#include "datafile/LineReader.h"
#include "datafile/MeasureId.h"
#include "datafile/TextScan.h"
#include "tests/datafile/DataFileTestSupport.h"

namespace datafile::test {
namespace {

// The rule read straight from the text: lines, the tokenizer, atoi.
int ReferenceLastMeasureId(const std::string& bytes) {
    std::FILE* f = ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    // An empty input can give a null stream or an open one, depending on the C library; both end
    // in 0, and an open stream is closed first.
    if (bytes.empty() || f == nullptr) {
        if (f != nullptr) std::fclose(f);
        return 0;
    }
    std::string line, token;
    bool data = false;
    while (!data && ReadLine(f, line)) data = line == "[Data]";
    int last = 0;
    // This ReadLine takes the title line, so a number in its sixth field cannot count.
    if (data && ReadLine(f, line)) {
        while (ReadLine(f, line)) {
            // Each call cuts one field off the front of line, so the sixth leaves the id in token:
            // ",1,2,3,4,7,x" gives "", 1, 2, 3, 4, 7. A row of five fields has to leave token
            // empty here, or its 4 would pass for an id.
            for (int i = 0; i < 6; ++i) CDataFileHeader::NextToken(line, token, ",");
            const int v = ParseLeadingInt(token.data(), token.data() + token.size());
            // The last positive id in file order wins, not the largest: 8 followed by 3 gives 3,
            // while 14 followed by -3 and 0 stays 14.
            if (v > 0) last = v;
        }
    }
    std::fclose(f);
    return last;
}

template <size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the literal's closing NUL, hence N - 1. Passing the length keeps NULs inside the
    // text, where a plain conversion would stop at the first one.
    return std::string(text, N - 1);
}

struct IdCase {
    const char* name;
    std::string bytes;
    int id;
};

// Shared by the file, tail and scanner tests, so a new case runs through all of them. The id is 0
// when no row after the title line has a positive sixth field. In the junk case the literal is
// split before the 5 because a hex escape would swallow that digit.
std::vector<IdCase> IdCases() {
    const std::string head = "[Header]\r\nBYAPP,Resistra,2.0,1.2\r\n[Data]\r\nComment,a,b,c,d,Measure ID\r\n";
    return {
        {"ids 5, 7 and an empty last field", head + ",1,2,3,4,5,x\r\n,1,2,3,4,7,x\r\n,1,2,3,4,,x\r\n", 7},
        {"comment rows between", head + ",1,2,3,4,5\r\nplain comment\r\n\"a, b\"\r\n", 5},
        {"lf line ends", "[Data]\ntitles\n,1,2,3,4,9\n", 9},
        {"no line end at the end", "[Data]\ntitles\n,1,2,3,4,11", 11},
        {"blanks before the value", "[Data]\ntitles\n,1,2,3,4,  \t12,x\n", 12},
        {"trailing text after digits", "[Data]\ntitles\n,1,2,3,4,13abc,x\n", 13},
        {"negative and zero do not win", "[Data]\ntitles\n,1,2,3,4,14\n,1,2,3,4,-3\n,1,2,3,4,0\n", 14},
        {"plus sign", "[Data]\ntitles\n,1,2,3,4,+15\n", 15},
        {"overflow saturates", "[Data]\ntitles\n,1,2,3,4,99999999999999999999\n", 2147483647},
        {"title line never counts", "[Data]\n,1,2,3,4,77\n", 0},
        {"rows before [Data] do not count", ",1,2,3,4,66\n[Data]\ntitles\n", 0},
        {"[Data] must be the whole line", "[Data] \ntitles\n,1,2,3,4,5\n[data]\nt\n,1,2,3,4,6\n", 0},
        {"[Data] with two CRs is no marker", "[Data]\r\r\nt\n,1,2,3,4,6\n", 0},
        {"second [Data] is a row", "[Data]\nt\n,1,2,3,4,8\n[Data]\n,1,2,3,4,3\n", 3},
        {"five fields only", "[Data]\nt\n,1,2,3,4\n", 0},
        {"no [Data]", "[Header]\n,1,2,3,4,5\n", 0},
        {"empty", "", 0},
        {"long row", "[Data]\nt\n,1,2,3,4,21," + std::string(100000, 'y') + "\n", 21},
        {"long title line", "[Data]\n" + std::string(100000, ',') + "\n,1,2,3,4,22\n", 22},
        {"last rows without a sixth field", "[Data]\nt\n,1,2,3,4,31\n,1,2,3,4\n,1,2\n\n", 31},
        {"comments after the last id", "[Data]\r\nt\r\n,1,2,3,4,32\r\n\"a, b, c, d, e, f\"\r\nplain\r\n", 32},
        {"row after a second [Data] line", "[Data]\nt\n,1,2,3,4,8\n[Data]\nt2\n,1,2,3,4,33\n", 33},
        {"crlf and no line end at the end", "[Data]\r\nt\r\n,1,2,3,4,5\r\n,1,2,3,4,34,x", 34},
        {"last row ends in a bare CR", "[Data]\nt\n,1,2,3,4,35\r", 35},
        {"a sixth field of blanks only", "[Data]\nt\n,1,2,3,4,36\n,1,2,3,4, \t\r\n", 36},
        {"only the title line, no line end", "[Data]\r\nt", 0},
        {"[Data] is the last line", "x\n[Data]\n", 0},
        {"junk",
         Bytes("\0\xff[Data]\n[Data]\n\0,\0,,,,\xB2"
               "5\n,,,,,23\0,\n"),
         23},
    };
}

TEST(LastMeasureId, TableOfFiles) {
    TempDir dir;
    for (const IdCase& c : IdCases()) {
        const std::string path = dir / "m.dat";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(LastMeasureId(path), c.id) << c.name;
        EXPECT_EQ(LastMeasureIdForward(path), c.id) << "forward: " << c.name;
        EXPECT_EQ(ReferenceLastMeasureId(c.bytes), c.id) << "reference: " << c.name;
    }
    EXPECT_EQ(LastMeasureId(dir / "missing.dat"), 0);
    EXPECT_EQ(LastMeasureId(dir.Path()), 0) << "a folder reads as nothing";
    EXPECT_EQ(LastMeasureIdForward(dir / "missing.dat"), 0);
}

// The bytes as a file of known size, read back by offset; counts what was read.
class MemoryFile {
public:
    explicit MemoryFile(std::string bytes, std::size_t max_read = SIZE_MAX)
        : m_bytes(std::move(bytes)), m_maxRead(max_read) {}
    // The function holds a pointer to this object, so the MemoryFile must outlive it and stay
    // where it is.
    ReadAtFunction Reader() {
        return [this](char* buffer, std::size_t size, std::uint64_t offset) -> long long {
            // Matches the exact offset asked for, not a range, so a test has to name an offset at
            // which a read begins.
            if (offset == m_failAt) {
                m_failAt = UINT64_MAX;  // one failure only
                return -1;
            }
            if (offset >= m_bytes.size()) return 0;
            // The offset check above keeps this subtraction from wrapping. With a cap of 2, a
            // request for 64 bytes returns 2, and the caller has to ask again for the rest.
            const std::size_t n = std::min({size, m_maxRead, m_bytes.size() - static_cast<std::size_t>(offset)});
            std::memcpy(buffer, m_bytes.data() + offset, n);
            // Bytes read twice count twice, so the limits in the tests below also catch repeated
            // passes.
            m_read += n;
            return static_cast<long long>(n);
        };
    }
    std::uint64_t Size() const { return m_bytes.size(); }
    std::size_t BytesRead() const { return m_read; }
    void FailOnceAt(std::uint64_t offset) { m_failAt = offset; }

private:
    std::string m_bytes;
    std::size_t m_maxRead;
    std::size_t m_read = 0;
    std::uint64_t m_failAt = UINT64_MAX;
};

TEST(LastMeasureIdFromEnd, SameIdAsTheForwardRuleForAnyReadSizes) {
    // Pairs of head and chunk size. The tiny ones make the marker, line ends and ids fall across
    // read borders; the last pair is larger than most of the cases.
    const stMEASURE_ID_READS reads[] = {{1, 1}, {1, 3}, {7, 5}, {3, 64}, {64, 16}, {8192, 1 << 16}};
    for (const IdCase& c : IdCases()) {
        for (const stMEASURE_ID_READS& r : reads) {
            // SIZE_MAX leaves reads uncapped; 2 makes every longer request come back short.
            for (const std::size_t max_read : {SIZE_MAX, std::size_t{2}}) {
                MemoryFile file(c.bytes, max_read);
                EXPECT_EQ(LastMeasureIdFromEnd(file.Size(), file.Reader(), r), c.id)
                    << c.name << " head " << r.head << " chunk " << r.chunk << " short reads " << (max_read == 2);
            }
        }
    }
}

// Rows are numbered from 1, and those after last_id_row have an empty sixth field, so the expected
// id is last_id_row as long as it lies between 1 and rows.
std::string ManyRows(int rows, int last_id_row) {
    std::string text = "[Header]\r\nTITLE,t\r\n[Data]\r\nComment,a,b,c,d,Measure ID\r\n";
    for (int i = 1; i <= rows; ++i) {
        text += i <= last_id_row ? ",1.5,300,0,0," + std::to_string(i) + ",0.25,1e-07\r\n" : ",1.5,300,0,0,,0.25\r\n";
    }
    return text;
}

TEST(LastMeasureIdFromEnd, ReadsTheHeaderAndTheTailWhenTheLastRowsCarryAnId) {
    const stMEASURE_ID_READS reads;
    MemoryFile file(ManyRows(200000, 200000));
    // Without a large file the limit on the bytes read below would prove little.
    ASSERT_GT(file.Size(), 5'000'000u);
    EXPECT_EQ(LastMeasureIdFromEnd(file.Size(), file.Reader(), reads), 200000);
    EXPECT_LE(file.BytesRead(), reads.head + reads.chunk);

    // Ids only near the start: one pass over the rows, no more than the forward scan reads.
    MemoryFile early(ManyRows(200000, 10));
    EXPECT_EQ(LastMeasureIdFromEnd(early.Size(), early.Reader(), reads), 10);
    // The extra head allows for the header being read once on its own before the pass over the
    // rows.
    EXPECT_LE(early.BytesRead(), early.Size() + reads.head);
}

TEST(LastMeasureIdFromEnd, AFailedReadOfTheTailFallsBackToTheForwardScan) {
    const std::string bytes = ManyRows(1000, 700);
    const stMEASURE_ID_READS reads{16, 256};
    MemoryFile file(bytes);
    // With a chunk of 256 the first tail read starts here. The failure clears itself, so the
    // forward scan that follows can read the whole file.
    file.FailOnceAt(bytes.size() - 256);
    EXPECT_EQ(LastMeasureIdFromEnd(file.Size(), file.Reader(), reads), 700);

    MemoryFile header_fails(bytes);
    header_fails.FailOnceAt(0);
    // The failure at offset 0 is used up by the first read, so a second try would have found 700;
    // the expected 0 means a failed first read ends the search.
    EXPECT_EQ(LastMeasureIdFromEnd(header_fails.Size(), header_fails.Reader(), reads), 0);

    MemoryFile shrunk(bytes.substr(0, 500));  // the size given is larger than what is there
    // The first 500 bytes end inside row 17, before its id, so the expected value is 16.
    EXPECT_EQ(LastMeasureIdFromEnd(bytes.size(), shrunk.Reader(), reads), ReferenceLastMeasureId(bytes.substr(0, 500)));
}

TEST(CMeasureIdScanner, AnySplitOfTheBytesGivesTheSameId) {
    // The fixed seed gives the same splits on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const IdCase& c : IdCases()) {
        for (int round = 0; round < 20; ++round) {
            CMeasureIdScanner scanner;
            size_t pos = 0;
            while (pos < c.bytes.size()) {
                // Sizes run from 0 to 8, so empty feeds occur too and must change nothing; pos
                // then stays put and the loop draws again.
                const size_t n = std::min(c.bytes.size() - pos, static_cast<size_t>(rng() % 9));
                scanner.Feed(c.bytes.data() + pos, n);
                pos += n;
            }
            // Finish has to count a last row without a line end, as in the case with id 11. The
            // empty file gets here without a single Feed and must give 0.
            EXPECT_EQ(scanner.Finish(), c.id) << c.name;
        }
    }
}

}  // namespace
}  // namespace datafile::test
