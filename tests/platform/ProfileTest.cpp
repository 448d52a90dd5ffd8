#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/Profile.h"
#include "tests/platform/PlatformTestSupport.h"

namespace plat {
namespace {

const char* const kIni =
    "; settings\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "Name = Resistra \r\n"
    "Quoted=\"  keeps inner blanks  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"abc'\r\n"
    "Empty=\r\n"
    "no equals sign here\r\n"
    "; Hidden=comment\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    "Path=C:\\HdFjord\\Labora\r\n"
    "Inline=value ; not a comment\r\n"
    "Text=\xB2\xB3 caf\xE9\r\n"
    "  [ Spaced Section ]  \r\n"
    "Key=spaced\n"
    "key=second of the same name\n"
    "[Numbers]\n"
    "plain=12\n"
    "neg=-7\n"
    "pos=+3\n"
    "hex=0x1F\n"
    "word=abc\n"
    "lead=12abc\n"
    "blank=\n"
    "quoted=\"5\"\n"
    "big=99999999999\n"
    "small=-99999999999\n"
    "spaced=  42  \n"
    "[general]\n"
    "Late=in a second section of the same name\n"
    "Name=not the first\n";

class Profile : public ::testing::Test {
protected:
    void SetUp() override { plat_test::WriteFile(m_path, kIni); }
    plat_test::TempFolder m_dir;
    std::string m_path = m_dir / "Resistra.ini";
};

TEST_F(Profile, StringsFollowTheProfileRules) {
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"General", "Name", "Resistra"},
        {"GENERAL", "name", "Resistra"},
        {"General", "Quoted", "  keeps inner blanks  "},
        {"General", "Single", "x"},
        {"General", "Mismatched", "\"abc'"},
        {"General", "Empty", ""},
        {"General", "Hidden", "<default>"},
        {"General", "Dup", "first"},
        {"General", "Path", "C:\\HdFjord\\Labora"},
        {"General", "Inline", "value ; not a comment"},
        {"General", "Text", "\xB2\xB3 caf\xE9"},
        {"General", "orphan", "<default>"},
        {"General", "Late", "in a second section of the same name"},
        {"Spaced Section", "Key", "spaced"},
        {"Missing", "Name", "<default>"},
        {"General", "Missing", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<default>", 255, m_path), c.expected)
            << c.section << "/" << c.key;
}

TEST_F(Profile, ResultIsCutToTheBufferAndTheDefaultLosesTrailingBlanks) {
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "", 3, m_path), "Res");
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "", 0, m_path), "");
    EXPECT_EQ(GetPrivateProfileString("General", "Missing", "dflt   ", 255, m_path), "dflt");
    EXPECT_EQ(GetPrivateProfileString("General", "Missing", "default", 4, m_path), "defa");
}

TEST_F(Profile, IntegersReadTheLeadingDecimalNumber) {
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        {"plain", 12}, {"neg", -7},   {"pos", 3},       {"hex", 0},         {"word", 0},    {"lead", 12},
        {"blank", 99}, {"quoted", 5}, {"big", INT_MAX}, {"small", INT_MIN}, {"spaced", 42}, {"missing", 99},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileInt("Numbers", c.key, 99, m_path), c.expected) << c.key;
}

TEST(ProfileFiles, MissingOrBinaryFilesGiveDefaults) {
    plat_test::TempFolder dir;
    EXPECT_EQ(GetPrivateProfileString("A", "B", "def", 255, dir / "missing.ini"), "def");
    EXPECT_EQ(GetPrivateProfileInt("A", "B", -3, dir / "missing.ini"), -3);
    EXPECT_EQ(GetPrivateProfileString("A", "B", "def", 255, dir.Path()), "def");  // a folder

    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
    junk += std::string("\n[A]\nB=after\0junk\n", 18);
    plat_test::WriteFile(dir / "junk.ini", junk);
    EXPECT_EQ(GetPrivateProfileString("A", "B", "def", 255, dir / "junk.ini"), "after");
}

// A FIFO or a device must neither hang the reader nor feed it without end, and a line with no
// break costs no more than the line bound; the keys after such a line still count.
TEST(ProfileFiles, SpecialAndHugeFilesNeitherBlockNorGrow) {
    ::alarm(20);  // a FIFO that blocked open() ends the program instead of hanging it
    plat_test::TempFolder dir;
    const std::string fifo = dir / "fifo.ini", zero = dir / "zero.ini", huge = dir / "huge.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileString("A", "B", "def", 255, fifo), "def");
    EXPECT_EQ(GetPrivateProfileInt("A", "B", 7, zero), 7);
    plat_test::WriteFile(huge, "[A]\n" + std::string(4 * 1024 * 1024, 'x') + "=long\nB=after\n");
    EXPECT_EQ(GetPrivateProfileString("A", "B", "def", 255, huge), "after");
    EXPECT_EQ(GetPrivateProfileString("A", "x", "def", 255, huge), "def");
    ::alarm(0);
}

}  // namespace
}  // namespace plat
