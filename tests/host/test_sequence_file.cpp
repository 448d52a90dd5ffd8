// Reading a sequence file: its encoding, what is not a file, and the change-datafile paths the
// host completes with the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/Cp1252.h"
#include "host/SequenceFile.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(SequenceFileEncoding, Utf8IsConvertedAndEverythingElseKept) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string params;  // of the one command line
        std::vector<std::string> warnings;
    };
    const Row rows[] = {
        {"ascii", "VDPCO plain\n", "plain", {}},
        {"utf8", "VDPCO 4 K \xC2\xB5m \xE2\x82\xAC\n", "4 K \xB5m \x80", {}},
        {"utf8 with mark", "\xEF\xBB\xBFVDPCO \xC2\xB0\r\n", "\xB0", {}},
        {"windows-1252 with mark", "\xEF\xBB\xBFVDPCO \xB0\n", "\xB0", {}},
        {"windows-1252", "VDPCO \xB5\xB0 \x80\n", "\xB5\xB0 \x80", {}},
        // An overlong form is not UTF-8: the whole file is taken as Windows-1252.
        {"overlong", "VDPCO \xC0\xAF \xC2\xB5\n", "\xC0\xAF \xC2\xB5", {}},
        {"outside windows-1252",
         "; \xE2\x86\x92 skipped\n\nVDPCO a \xE2\x86\x92 b \xE2\x9C\x93 \xF0\x9F\x99\x82\n",
         "a ? b ? ?",
         {"line 3: no Windows-1252 character for \"\xE2\x86\x92\", \"\xE2\x9C\x93\", \"\xF0\x9F\x99\x82\"; the "
          "option gets \"?\""}},
        {"one outside",
         "VDPCO x\nVDPCO \xE2\x86\x92\n",
         "x",
         {"line 2: no Windows-1252 character for \"\xE2\x86\x92\"; the option gets \"?\""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        stSEQ_FILE file = ParseSequenceBytes(r.bytes);
        ASSERT_FALSE(file.lines.empty());
        EXPECT_EQ(file.lines[0].mnemonic, "VDPCO");
        EXPECT_EQ(file.lines[0].params, r.params);
        EXPECT_EQ(file.warnings, r.warnings);
    }
}

TEST(SequenceFileEncoding, WellFormedUtf8) {
    for (const char* good : {"", "abc", "\xC2\xB5", "\xE2\x82\xAC", "\xF0\x9F\x99\x82", "\xEF\xBF\xBF"})
        EXPECT_TRUE(IsUtf8(good)) << good;
    for (const char* bad : {"\xB5", "\xC2", "\xE2\x82", "\xC0\x80", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF8\x88\x80\x80\x80", "a\xC2z"})
        EXPECT_FALSE(IsUtf8(bad)) << bad;
}

TEST(SequenceFileRead, RefusesWhatIsNotAReadableFile) {
    testing_support::TempDir tmp;
    EXPECT_EQ(ReadSequenceFile(tmp.Path()).result, SeqFileResult::NotAFile);
    EXPECT_EQ(ReadSequenceFile(tmp.Path() + "/none.seq").result, SeqFileResult::Missing);
    testing_support::WriteFile(tmp.Path() + "/a.seq", "VDPCO x\n");
    stSEQ_FILE file = ReadSequenceFile(tmp.Path() + "/a.seq");
    EXPECT_EQ(file.result, SeqFileResult::Read);
    EXPECT_EQ(file.lines.size(), 1u);
}

// A FIFO would block the open and a link to /dev/zero would never end; a line without a break is
// refused at the bound, whatever the file's size.
TEST(SequenceFileRead, RefusesSpecialFilesAndOverlongLinesWithoutBlocking) {
    ::alarm(20);  // a blocked open ends the program instead of hanging it
    testing_support::TempDir tmp;
    const std::string fifo = tmp.Path() + "/fifo.seq", zero = tmp.Path() + "/zero.seq";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    EXPECT_EQ(ReadSequenceFile(fifo).result, SeqFileResult::NotRegular);
    EXPECT_EQ(ReadSequenceFile(zero).result, SeqFileResult::NotRegular);
    testing_support::WriteFile(tmp.Path() + "/long.seq", "VDPCO x\r\n" + std::string(plat::kMaxLineBytes + 1, 'y'));
    stSEQ_FILE file = ReadSequenceFile(tmp.Path() + "/long.seq");
    EXPECT_EQ(file.result, SeqFileResult::LineTooLong);
    EXPECT_EQ(file.longLine, 2);
    EXPECT_TRUE(file.lines.empty());
    testing_support::WriteFile(tmp.Path() + "/edge.seq", "VDPCO " + std::string(plat::kMaxLineBytes - 8, 'z') + "\r\n");
    EXPECT_EQ(ReadSequenceFile(tmp.Path() + "/edge.seq").result, SeqFileResult::Read);
    ::alarm(0);
}

// The option takes only a path with a folder; the host puts the data folder in front of one
// without, or of a relative one, and leaves every other line alone.
TEST(SequenceFilePaths, ChangeDatafileLinesGetTheDataFolder) {
    struct Row {
        const char* line;
        const char* text;  // after resolving
        const char* params;
    };
    const Row rows[] = {
        {"VDPDF demo.dat 0", "VDPDF \"/d f/Data/demo.dat\" 0", "\"/d f/Data/demo.dat\" 0"},
        {"vdpdf \"run 7.dat\" 1", "vdpdf \"/d f/Data/run 7.dat\" 1", "\"/d f/Data/run 7.dat\" 1"},
        {"VDPDF sub/x.dat", "VDPDF \"/d f/Data/sub/x.dat\"", "\"/d f/Data/sub/x.dat\""},
        {"VDPDF  \"x.dat", "VDPDF  \"/d f/Data/x.dat", " \"/d f/Data/x.dat"},
        {"VDPDF /abs/x.dat 0", "VDPDF /abs/x.dat 0", "/abs/x.dat 0"},
        {"VDPDF \"/abs/x.dat\" 0", "VDPDF \"/abs/x.dat\" 0", "\"/abs/x.dat\" 0"},
        {"VDPDF", "VDPDF", ""},
        {"VDPCO demo.dat", "VDPCO demo.dat", "demo.dat"},
    };
    for (const Row& r : rows) {
        std::vector<stSEQ_LINE> lines = ParseSequenceText(std::string(r.line) + "\n");
        ASSERT_EQ(lines.size(), 1u);
        ResolveDataFilePaths(lines, "/d f/Data");
        EXPECT_EQ(lines[0].text, r.text) << r.line;
        EXPECT_EQ(lines[0].params, r.params) << r.line;
    }
    std::vector<stSEQ_LINE> lines = ParseSequenceText("VDPDF a.dat\nVDPCO b\nVDPDF \"/x/b c.dat\" 1\n");
    ResolveDataFilePaths(lines, "/d");
    EXPECT_EQ(DataFilePaths(lines), (std::vector<std::string>{"/d/a.dat", "/x/b c.dat"}));
}

}  // namespace
