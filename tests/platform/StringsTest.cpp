#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/Strings.h"

namespace plat {
namespace {

TEST(Strings, FormatHandlesTextLongerThanTheInlineBuffer) {
    std::string big(1000, 'x');
    EXPECT_EQ(Format("%s-%d", big.c_str(), 42), big + "-42");
    EXPECT_EQ(Format("%.3f|%5s|%-3d|", 1.23456, "ab", 7), "1.235|   ab|7  |");
    EXPECT_EQ(Format("%s", ""), "");
}

// The appended numbers are the rows' bytes: each must be the text printf gives.
void ExpectAsPrintf(double v) {
    for (int digits : {6, 15, 1, 17}) {
        std::string g;
        AppendGeneral(g, v, digits);
        EXPECT_EQ(g, Format("%.*g", digits, v)) << "%." << digits << "g of " << Format("%a", v);
    }
    for (int decimals : {3, 0, 6}) {
        std::string f;
        AppendFixed(f, v, decimals);
        EXPECT_EQ(f, Format("%.*f", decimals, v)) << "%." << decimals << "f of " << Format("%a", v);
    }
}

TEST(Strings, AppendedNumbersAreWhatPrintfWrites) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 0.1, 1.5, 2.5, 0.5, -0.5, 0.0005, 0.0015, 0.0025, 1.0005, 2.0015, 0.1 + 0.2,
        1.0 / 3.0, -2.0 / 3.0,
        // where %g turns to the exponent form, and rounding that carries into a new digit
        123456.0, 1234567.0, 999999.0, 999999.5, 9.9999995, 9.9999994999, 99999.95, 0.0001, 0.00010000005,
        0.00001, 9.99999e-5, 4294967296.0, 9007199254740993.0, 6.02214076e23,
        // time stamps: three decimals, ties
        31603115.048, 31603115.0485, 31603115.0495,
        // the ends of the range, denormals
        1e-300, -1e-300, 1e21, 1e22, -1e21, 1e100, 1.7976931348623157e308, -1.7976931348623157e308,
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), 2.2250738585072009e-308,
        1e-310,
        kInf, -kInf, kNan, -kNan};
    // clang-format on
    for (double v : cases) ExpectAsPrintf(v);
    // Values of every size and sign, from their bits.
    std::mt19937_64 bits(25);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t b = bits();
        double v;
        std::memcpy(&v, &b, sizeof v);
        ExpectAsPrintf(v);
    }
    // Values near the switch from fixed to exponent form and around rounding ties.
    std::mt19937_64 near(7);
    std::uniform_int_distribution<int> exponent(-8, 8);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::ldexp(static_cast<double>(near() >> 11), -53) * std::pow(10.0, exponent(near));
        ExpectAsPrintf(v);
        ExpectAsPrintf(std::nextafter(v, 0.0));
    }
    for (long long n : {0LL, -1LL, 7LL, -2147483648LL, 2147483647LL, std::numeric_limits<long long>::min()}) {
        std::string s;
        AppendInt(s, n);
        EXPECT_EQ(s, Format("%lld", n));
    }
}

TEST(Strings, AppendedNumbersFollowTheLocalesDecimalPoint) {
    // A window system may set the process locale: the text is then printf's in that locale too.
    locale_t comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if ((comma = ::newlocale(LC_NUMERIC_MASK, name, nullptr))) break;
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
    const locale_t before = ::uselocale(comma);
    std::string g, f;
    AppendGeneral(g, 1.5);
    AppendFixed(f, 2.25, 3);
    const std::string expected = Format("%g;%.3f", 1.5, 2.25);
    ::uselocale(before);
    ::freelocale(comma);
    EXPECT_EQ(g + ";" + f, expected);
    EXPECT_EQ(g, "1,5");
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
