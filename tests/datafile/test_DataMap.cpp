// The data map file: parse rules, titles, and the values appended to rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "datafile/DataMap.h"
#include "tests/datafile/DataFileTestSupport.h"

namespace datafile::test {
namespace {

// One map object serves all reads of a test, so a second Read also shows whether ReadDataMap drops
// what the previous file defined. The log is emptied on each Read and holds the messages of the
// latest file.
class DataMapTest : public ::testing::Test {
protected:
    void Read(const std::string& text) {
        const std::string path = dir / "odmap.txt";
        WriteBytes(path, text);
        log.clear();
        map.ReadDataMap(path, [this](const std::string& m) { log.push_back(m); });
    }
    TempDir dir;
    CDataMap map;
    std::vector<std::string> log;
};

TEST_F(DataMapTest, ValidLinesDefineEntries) {
    // CR LF and LF line ends are mixed on purpose, and the entries are out of order, as the number
    // in the line decides where an entry is stored.
    Read("Channel3=5,0x6010,1,FLT,Rotator angle\r\nChannel1=63,6010,255,STR,it's \"x\"\nChannel16=1,0,0,HEX,\n");
    EXPECT_TRUE(map.IsValid());
    EXPECT_TRUE(log.empty());
    const stMAP_ENTRY& e3 = map.Entry(3);
    // The last value is the stored type: the keyword FLT becomes 6.
    EXPECT_EQ(std::tie(e3.number, e3.node, e3.index, e3.subindex, e3.type), std::make_tuple(3, 5, 0x6010, 1, 6));
    EXPECT_EQ(e3.name, "\"Rotator angle\"");
    EXPECT_EQ(map.Entry(1).index, 6010) << "no 0x: decimal";
    // Each single or double quote in a title turns into a blank before the title is put in quotes,
    // hence two blanks before the x and one after it.
    EXPECT_EQ(map.Entry(1).name, "\"it s  x \"");
    // An empty title is replaced by one made from the index in hex, padded to four places, and the
    // subindex, padded to two. This default gets no quotes.
    EXPECT_EQ(map.Entry(16).name, "SDO.   0. 0");
    // An entry that no line defines has the number -1.
    EXPECT_EQ(map.Entry(2).number, -1);
}

// A negative node marks an entry that must have stayed undefined. The index, sub, type and title
// of such a row are not compared, so its title may be null.
struct MapCase {
    const char* name;
    const char* file;
    bool valid;
    std::vector<std::string> invalid_lines;
    int number;  // entry to look at
    int node, index, sub, type;
    const char* title;
};

TEST_F(DataMapTest, ParseRules) {
    // A field that cannot be read keeps the value from the lines before it, and the line is
    // invalid only if a value is still unset. For "Channel2=,9,9,U8,x" after
    // "Channel1=3,4,5,S16,ok", reading stops at the empty node: 3, 4, 5 and S16 are used again,
    // and the rest, ",9,9,U8,x", becomes the title, bare because it starts with a comma. A value
    // that was read but is out of range, such as node 99, is unset instead of being replaced by
    // the earlier one.
    const MapCase cases[] = {
        {"blank after the type's comma",
         "Channel1=5,0x6010,1, FLT,x\n",
         false,
         {"Invalid ODMAP: Channel1=5,0x6010,1, FLT,x"},
         1,
         -1,
         0,
         0,
         0,
         nullptr},
        {"blank type keeps an earlier type",
         "Channel1=5,0x6010,1,FLT,x\nChannel2=6,1,2, FLT,y\n",
         true,
         {},
         2,
         6,
         1,
         2,
         kMapFlt,
         "\"y\""},
        {"blank lines are skipped and the title stays",
         "Channel4=7,0x2000,3,U16,t\n\n \t\r\n\r\n",
         true,
         {},
         4,
         7,
         0x2000,
         3,
         kMapU16,
         "\"t\""},
        {"blank lines before the first entry are no invalid lines",
         "\r\n\nChannel4=7,0x2000,3,U16,t\r\n",
         true,
         {},
         4,
         7,
         0x2000,
         3,
         kMapU16,
         "\"t\""},
        {"later line wins",
         "Channel5=1,1,1,U8,first\nChannel5=2,2,2,S8,second\n",
         true,
         {},
         5,
         2,
         2,
         2,
         kMapS8,
         "\"second\""},
        {"default title pads with blanks",
         "Channel6=9,0x1a,0x3,DBL,\n",
         true,
         {},
         6,
         9,
         0x1a,
         3,
         kMapDbl,
         "SDO.  1a. 3"},
        {"title starting with a comma stays bare", "Channel7=9,1,2,S32,,x\n", true, {}, 7, 9, 1, 2, kMapS32, ",x"},
        {"lower-case keyword",
         "Channel1=5,1,1,flt,x\n",
         false,
         {"Invalid ODMAP: Channel1=5,1,1,flt,x"},
         1,
         -1,
         0,
         0,
         0,
         nullptr},
        {"type without its comma",
         "Channel1=5,1,1,FLT\n",
         false,
         {"Invalid ODMAP: Channel1=5,1,1,FLT"},
         1,
         -1,
         0,
         0,
         0,
         nullptr},
        {"the logged line has no CR",
         "Channel1=0,1,1,U8,x\r\n",
         false,
         {"Invalid ODMAP: Channel1=0,1,1,U8,x"},
         1,
         -1,
         0,
         0,
         0,
         nullptr},
        {"node 64", "Channel1=64,1,1,U8,x\n", false, {"Invalid ODMAP: Channel1=64,1,1,U8,x"}, 1, -1, 0, 0, 0, nullptr},
        {"node 0", "Channel1=0,1,1,U8,x\n", false, {"Invalid ODMAP: Channel1=0,1,1,U8,x"}, 1, -1, 0, 0, 0, nullptr},
        {"index above 0xFFFF",
         "Channel1=1,0x10000,1,U8,x\n",
         false,
         {"Invalid ODMAP: Channel1=1,0x10000,1,U8,x"},
         1,
         -1,
         0,
         0,
         0,
         nullptr},
        {"subindex 256",
         "Channel1=1,1,256,U8,x\n",
         false,
         {"Invalid ODMAP: Channel1=1,1,256,U8,x"},
         1,
         -1,
         0,
         0,
         0,
         nullptr},
        {"number 17",
         "Channel17=1,1,1,U8,x\n",
         false,
         {"Invalid ODMAP: Channel17=1,1,1,U8,x"},
         1,
         -1,
         0,
         0,
         0,
         nullptr},
        {"number 0", "Channel0=1,1,1,U8,x\n", false, {"Invalid ODMAP: Channel0=1,1,1,U8,x"}, 1, -1, 0, 0, 0, nullptr},
        {"any seven characters before the number",
         "Column_2=1,0xFFFF,255,U32,x\n",
         true,
         {},
         2,
         1,
         0xFFFF,
         255,
         kMapU32,
         "\"x\""},
        {"short prefix gives no number",
         "Ch2=1,1,1,U8,x\n",
         false,
         {"Invalid ODMAP: Ch2=1,1,1,U8,x"},
         2,
         -1,
         0,
         0,
         0,
         nullptr},
        {"stored entries survive a later invalid line",
         "Channel8=3,4,5,S16,ok\nChannel9=99,1,1,U8,bad\n",
         false,
         {"Invalid ODMAP: Channel9=99,1,1,U8,bad"},
         8,
         3,
         4,
         5,
         kMapS16,
         "\"ok\""},
        {"out-of-range value is unset, not kept",
         "Channel1=3,4,5,S16,ok\nChannel1=99,4,5,S16,bad\n",
         false,
         {"Invalid ODMAP: Channel1=99,4,5,S16,bad"},
         1,
         3,
         4,
         5,
         kMapS16,
         "\"ok\""},
        {"empty field is not taken, values come from before",
         "Channel1=3,4,5,S16,ok\nChannel2=,9,9,U8,x\n",
         true,
         {},
         2,
         3,
         4,
         5,
         kMapS16,
         ",9,9,U8,x"},
        {"line without number reuses it",
         "Channel3=3,4,5,S16,ok\n7,8,9,U8,again\n",
         true,
         {},
         3,
         7,
         8,
         9,
         kMapU8,
         "\"again\""},
        {"hex read of a non-number", "Channel1=1,abc,0,HEX,h\n", true, {}, 1, 1, 0xabc, 0, kMapHex, "\"h\""},
    };
    for (const MapCase& c : cases) {
        // Values carried from line to line must not outlive a file. Otherwise "Ch2=1,1,1,U8,x",
        // whose prefix is too short to give a number, would take the 2 from the "Column_2" row
        // before it and pass as valid.
        Read(c.file);
        EXPECT_EQ(map.IsValid(), c.valid) << c.name;
        EXPECT_EQ(log, c.invalid_lines) << c.name;
        const stMAP_ENTRY& e = map.Entry(c.number);
        // The entry's own number tells whether it is defined; for undefined entries the remaining
        // fields are left unchecked.
        EXPECT_EQ(e.number, c.node < 0 ? -1 : c.number) << c.name;
        if (c.node < 0) continue;
        EXPECT_EQ(std::tie(e.node, e.index, e.subindex, e.type), std::tie(c.node, c.index, c.sub, c.type)) << c.name;
        EXPECT_EQ(e.name, c.title) << c.name;
    }
}

TEST_F(DataMapTest, MissingFileGivesAnInvalidEmptyMap) {
    Read("Channel1=1,1,1,U8,x\n");
    ASSERT_TRUE(map.IsValid());
    // Entry 1 was defined by the file read just before, so the failed read has to clear it. The
    // call also shows that a null log callback is accepted for a missing file.
    map.ReadDataMap(dir / "missing.txt", nullptr);
    EXPECT_FALSE(map.IsValid());
    EXPECT_EQ(map.Entry(1).number, -1);
    std::string empty_titles;
    // Each title brings its own leading comma, because the text is appended to a title line that
    // already has columns.
    for (int i = 1; i <= 16; ++i) empty_titles += ",Channel " + std::to_string(i);
    EXPECT_EQ(map.DataMapTitles(), empty_titles);
}

TEST_F(DataMapTest, TitlesOfEntriesThreeAndSeven) {
    // The three kinds of title side by side: a given one in quotes, a default one made from index
    // 2 and subindex 3, and "Channel n" for entries that are not defined.
    Read("Channel3=1,1,1,U8,Third\nChannel7=1,2,3,U8,\n");
    EXPECT_EQ(map.DataMapTitles(),
              ",Channel 1,Channel 2,\"Third\",Channel 4,Channel 5,Channel 6,SDO.   2. 3,Channel 8,Channel 9,"
              "Channel 10,Channel 11,Channel 12,Channel 13,Channel 14,Channel 15,Channel 16");
}

// A FIFO or a device in the map's place neither blocks the reader nor feeds it without end; the
// log says why there is no map, while a missing map file stays the quiet usual case.
TEST_F(DataMapTest, SpecialFilesAreNoMapAndSaySo) {
    ::alarm(20);  // a blocked open ends the program instead of hanging it
    // The second path is a link to /dev/zero, which delivers NUL bytes without ever ending a line.
    // The reader has to judge the target of the link, not the link itself, to refuse it.
    const std::string fifo = dir / "fifo.txt", zero = dir / "zero.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& path : {fifo, zero}) {
        log.clear();
        map.ReadDataMap(path, [this](const std::string& m) { log.push_back(m); });
        EXPECT_FALSE(map.IsValid()) << path;
        // The message names the path as it was passed in, so for the device it shows the link and
        // not /dev/zero.
        EXPECT_EQ(log, std::vector<std::string>{"Data map file " + path + " not read: 1001 (Not a regular file)"});
    }
    log.clear();
    map.ReadDataMap(dir / "missing.txt", [this](const std::string& m) { log.push_back(m); });
    EXPECT_TRUE(log.empty());
    ::alarm(0);
}

TEST_F(DataMapTest, LongAndJunkLinesDoNotBreakTheParser) {
    // The long title must be stored whole: 100000 characters plus the two quotes give the 100002
    // checked below.
    std::string junk = "Channel1=1,1,1,STR," + std::string(100000, 'x') + "\n";
    static const char kJunk[] = "\x00\xff=,,,\r\n=\n==\n,\n\xA0\xB2";
    // The length is taken from the array because the junk begins with a NUL byte, where a C string
    // would already end; the minus one drops the closing NUL.
    junk.append(kJunk, sizeof kJunk - 1);
    Read(junk);
    EXPECT_EQ(map.Entry(1).name.size(), 100002u);
    EXPECT_FALSE(map.IsValid()) << "\"==\" names no entry number";
    // Split at LF, the junk makes five lines, the last one without a line end, and each of them is
    // logged once.
    EXPECT_EQ(log.size(), 5u) << "the bad number stays unset for the lines after it";
}

struct ValueCase {
    int type;
    std::vector<std::uint8_t> bytes;
    const char* text;
};

TEST(FormatMapValue, TypesFromLittleEndianBytes) {
    // The bytes 18 FC read as 0xFC18, which is 64536 unsigned and 64536 - 65536 = -1000 signed; 34
    // 12 with two zero bytes added is 0x1234 = 4660. Text ends at the first zero byte or at the
    // given length and loses control characters, quotes, commas and bytes from 0x80 up, but keeps
    // blanks. HEX shows the number of bytes, not their values.
    const ValueCase cases[] = {
        {kMapS8, {0xFF}, "-1"},
        {kMapS16, {0x18, 0xFC}, "-1000"},
        {kMapS32, {0x00, 0x00, 0x00, 0x80}, "-2147483648"},
        {kMapU8, {0xFF}, "255"},
        {kMapU16, {0x18, 0xFC}, "64536"},
        {kMapU32, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {kMapU32, {0x34, 0x12}, "4660"},  // short read: zero-filled
        {kMapS16, {0x01, 0x02, 0x03}, "513"},  // extra bytes ignored
        {kMapFlt, {0x00, 0x00, 0xC0, 0x3F}, "1.5"},
        {kMapDbl, {0, 0, 0, 0, 0, 0x40, 0x8F, 0x40}, "1000"},
        {kMapStr, {'A', 'b', 1, '"', '\'', ',', 0x80, 0xE9, ' ', 'z', 0, 'q'}, "Ab z"},
        {kMapStr, {'n', 'o', 'z', 'e', 'r', 'o'}, "nozero"},
        {kMapHex, {1, 2, 3, 4, 5}, "HEX[5]"},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(FormatMapValue(c.type, c.bytes.data(), c.bytes.size()), c.text) << c.type;
    }
}

TEST_F(DataMapTest, AppendMapValuesHonoursMaskValidityAndReadFailures) {
    Read("Channel1=1,0x10,0,U8,a\nChannel2=2,0x20,0,S16,b\nChannel3=3,0x30,0,STR,c\n");
    ASSERT_TRUE(map.IsValid());
    // Little-endian object bytes by node: 7 for the U8 entry and -1000 for the S16 one. The reader
    // answers for node 3 before it looks here.
    std::map<int, std::vector<std::uint8_t>> objects{{1, {7}}, {2, {0x18, 0xFC}}, {3, {}}};
    std::vector<int> asked;
    // A reader stores the object's length in len, copies at most cap bytes and returns 0 for
    // success. It notes each node so that the test can tell which objects were really read.
    const MapObjectReader read = [&](int node, int index, int sub, std::uint16_t& len, std::uint8_t* data,
                                     std::size_t cap) {
        asked.push_back(node);
        if (node == 3) {
            len = 0;  // success without data: an empty column
            return 0;
        }
        const auto& bytes = objects.at(node);
        len = static_cast<std::uint16_t>(bytes.size());
        std::memcpy(data, bytes.data(), std::min(bytes.size(), cap));
        return 0;
    };
    std::string row = "r";
    // Bit n - 1 of the mask selects entry n, so 0x0002 asks for entry 2 alone. The unselected
    // entries still get an empty column, which keeps the row aligned with the titles.
    map.AppendMapValues(row, 0x0002, read);
    EXPECT_EQ(row, "r,,-1000,,,,,,,,,,,,,,");
    EXPECT_EQ(asked, std::vector<int>{2});

    row = "r";
    map.AppendMapValues(row, 0xFFFF, read);
    EXPECT_EQ(row, "r,7,-1000,,,,,,,,,,,,,,");

    row = "r";
    // A mask of zero is different from a mask that selects undefined entries: it adds no columns,
    // not even commas.
    map.AppendMapValues(row, 0, read);
    EXPECT_EQ(row, "r");

    // Claims four bytes along with an error status, so the columns stay empty only if the status
    // is checked before the length is used.
    const MapObjectReader failing = [](int, int, int, std::uint16_t& len, std::uint8_t*, std::size_t) {
        len = 4;
        return 99;
    };
    row = "r";
    // Each read of a selected, defined entry is reported with the reader's status.
    std::vector<std::pair<int, int>> reported;
    const MapReadReport report = [&](int number, int status) { reported.emplace_back(number, status); };
    map.AppendMapValues(row, 0xFFFF, failing, report);
    EXPECT_EQ(row, "r,,,,,,,,,,,,,,,,");
    // The mask selects everything, but only the three defined entries are read, and so only these
    // are reported.
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{1, 99}, {2, 99}, {3, 99}}));
    reported.clear();
    // 0x0005 has bits 0 and 2 set, meaning entries 1 and 3. Entry 3 is reported with status 0
    // although it delivered no data, because the report carries the status and not the length.
    map.AppendMapValues(row, 0x0005, read, report);
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}}));

    // Entry 1 is good and is stored, but the bad second line makes the whole map invalid, which is
    // enough to keep entry 1 out of the row.
    Read("Channel1=1,0x10,0,U8,a\nChannel2=99,1,1,U8,bad\n");
    row = "r";
    map.AppendMapValues(row, 0xFFFF, read);
    EXPECT_EQ(row, "r") << "an invalid map appends nothing";
}

TEST_F(DataMapTest, HexNamesTheBytesReadIntoTheBuffer) {
    Read("Channel1=1,1,1,HEX,h\n");
    // Reported count -> text; the buffer holds 1024 bytes, so a larger claim names what landed.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {1, ",HEX[1],"}, {700, ",HEX[700],"}, {1024, ",HEX[1024],"}, {1025, ",HEX[1024],"}, {65535, ",HEX[1024],"}};
    for (const auto& [count, text] : cases) {
        std::size_t capacity = 0;
        const MapObjectReader read = [&](int, int, int, std::uint16_t& len, std::uint8_t* data, std::size_t cap) {
            capacity = cap;
            // The length is reported as claimed, while the bytes written are held to the buffer's
            // capacity. For 1025 that means 1024 bytes written and the text HEX[1024].
            len = count;
            std::memset(data, 0xAB, std::min<std::size_t>(count, cap));
            return 0;
        };
        std::string row;
        map.AppendMapValues(row, 1, read);
        EXPECT_EQ(capacity, 1024u);
        // Just the start of the row is compared; the comma that ends each expected text shows that
        // the first column stops there, and the empty columns behind it do not matter.
        EXPECT_EQ(row.substr(0, std::strlen(text)), text) << count;
    }
}

}  // namespace
}  // namespace datafile::test
