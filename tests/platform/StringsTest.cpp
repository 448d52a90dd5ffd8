#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Strings.h"

namespace plat {
namespace {

TEST(Strings, FormatHandlesTextLongerThanTheInlineBuffer) {
    std::string big(1000, 'x');
    EXPECT_EQ(Format("%s-%d", big.c_str(), 42), big + "-42");
    EXPECT_EQ(Format("%.3f|%5s|%-3d|", 1.23456, "ab", 7), "1.235|   ab|7  |");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(Strings, CaseFoldingTouchesAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("Software\\Halden", "SOFTWARE\\halden"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    // Windows-1252 letters stay as they are: 0xE9 and 0xC9 are not folded.
    EXPECT_FALSE(EqualsNoCase("\xE9", "\xC9"));
    EXPECT_EQ(ToLower("AbC\xC9"), "abc\xC9");
    EXPECT_EQ(ToUpper("aBc\xE9"), "ABC\xE9");
}

TEST(Strings, TrimDropsBlanksOnBothSidesOnly) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("x"), "x");
}

TEST(Strings, PathParts) {
    struct Case {
        const char* path;
        const char* file;
        const char* folder;
    } cases[] = {
        {"/a/b/c.dat", "c.dat", "/a/b"}, {"c.dat", "c.dat", ""}, {"/c.dat", "c.dat", ""},
        {"/a/b/", "", "/a/b"},           {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNamePart(c.path), c.file) << c.path;
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    }
}

TEST(Strings, TwelveHourClockAroundMidnightAndNoon) {
    const struct {
        int hour24, hour;
        const char* suffix;
    } cases[] = {{0, 12, "AM"}, {1, 1, "AM"}, {11, 11, "AM"}, {12, 12, "PM"}, {13, 1, "PM"}, {23, 11, "PM"}};
    for (const auto& c : cases) {
        const stHOUR12 h = TwelveHour(c.hour24);
        EXPECT_EQ(h.hour, c.hour) << c.hour24;
        EXPECT_STREQ(h.suffix, c.suffix) << c.hour24;
    }
}

TEST(Strings, ErrorCauseGivesTheNumberWithItsMeaning) {
    const struct {
        int err;
        const char* text;
    } cases[] = {
        {ENOENT, "2 (No such file or directory)"},
        {EACCES, "13 (Permission denied)"},
        {EISDIR, "21 (Is a directory)"},
        {ENOSPC, "28 (No space left on device)"},
        {0, "0"},
        {-1, "-1"},
        {99999, "99999"},  // no words for it
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorCauseText(c.err), c.text) << c.err;
}

}  // namespace
}  // namespace plat
