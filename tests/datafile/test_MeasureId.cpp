// Last measure id of a data file and the row append.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <thread>

#include "datafile/DataFileHeader.h"
#include "datafile/LineReader.h"
#include "datafile/MeasureId.h"
#include "datafile/TextScan.h"
#include "tests/datafile/DataFileTestSupport.h"

namespace resistra::test {
namespace {

// The rule read straight from the text: lines, the tokenizer, atoi.
int ReferenceLastMeasureId(const std::string& bytes) {
    std::FILE* f = ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (bytes.empty() || f == nullptr) {
        if (f != nullptr) std::fclose(f);
        return 0;
    }
    std::string line, token;
    bool data = false;
    while (!data && ReadLine(f, line)) data = line == "[Data]";
    int last = 0;
    if (data && ReadLine(f, line)) {
        while (ReadLine(f, line)) {
            for (int i = 0; i < 6; ++i) CDataFileHeader::NextToken(line, token, ",");
            const int v = ParseLeadingInt(token.data(), token.data() + token.size());
            if (v > 0) last = v;
        }
    }
    std::fclose(f);
    return last;
}

template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

struct IdCase {
    const char* name;
    std::string bytes;
    int id;
};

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
        EXPECT_EQ(ReferenceLastMeasureId(c.bytes), c.id) << "reference: " << c.name;
    }
    EXPECT_EQ(LastMeasureId(dir / "missing.dat"), 0);
    EXPECT_EQ(LastMeasureId(dir.Path()), 0) << "a folder reads as nothing";
}

TEST(CMeasureIdScanner, AnySplitOfTheBytesGivesTheSameId) {
    std::mt19937 rng(7);
    for (const IdCase& c : IdCases()) {
        for (int round = 0; round < 20; ++round) {
            CMeasureIdScanner scanner;
            size_t pos = 0;
            while (pos < c.bytes.size()) {
                const size_t n = std::min(c.bytes.size() - pos, static_cast<size_t>(rng() % 9));
                scanner.Feed(c.bytes.data() + pos, n);
                pos += n;
            }
            EXPECT_EQ(scanner.Finish(), c.id) << c.name;
        }
    }
}

TEST(AppendLine, AppendsRowWithCrLfToAnExistingFileOnly) {
    TempDir dir;
    const std::string path = dir / "d.dat";
    WriteBytes(path, "head\r\n");
    EXPECT_EQ(AppendLine(path, ",1,2,3,4,5"), 0);
    EXPECT_EQ(AppendLine(path, ""), 0);
    EXPECT_EQ(ReadBytes(path), "head\r\n,1,2,3,4,5\r\n\r\n");
    EXPECT_EQ(AppendLine(dir / "missing.dat", "x"), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.dat"));
    EXPECT_EQ(AppendLine(dir.Path(), "x"), EISDIR);
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(AppendLine("/dev/full", "x"), ENOSPC);
    }
}

TEST(AppendLine, RowsFromSeveralThreadsStayWhole) {
    TempDir dir;
    const std::string path = dir / "d.dat";
    WriteBytes(path, "");
    constexpr int kThreads = 4;
    constexpr int kRowsEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&path, t] {
            const std::string row =
                "," + std::string(200, static_cast<char>('a' + t)) + ",2,3,4," + std::to_string(t + 1);
            for (int i = 0; i < kRowsEach; ++i) ASSERT_EQ(AppendLine(path, row), 0);
        });
    }
    for (std::thread& th : threads) th.join();
    std::map<char, int> counts;
    for (const std::string& line : SplitLines(ReadBytes(path))) {
        ASSERT_EQ(line.size(), 209u) << "a row was torn";
        ASSERT_EQ(line.find_first_not_of(line[1], 1), 201u);
        ++counts[line[1]];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counts[static_cast<char>('a' + t)], kRowsEach);
}

}  // namespace
}  // namespace resistra::test
