// The line reader under every file reader: line ends, a last line without one, long lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "datafile/LineReader.h"

namespace datafile::test {
namespace {

// Runs ReadLine over byte strings held in memory and compares the lines with a table. ReadAll
// opens each string as a stream and calls ReadLine until it returns false. A line ends at LF, and
// one CR right before that LF goes with it; other bytes, NUL included, stay in the line.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

std::vector<std::string> ReadAll(const std::string& bytes) {
    // fmemopen refuses an empty buffer; /dev/null reads as the empty file.
    std::FILE* f =
        bytes.empty() ? std::fopen("/dev/null", "rb") : ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    // EXPECT_NE records the failure but does not leave the function, so the null check below is
    // still needed.
    EXPECT_NE(f, nullptr);
    std::vector<std::string> lines;
    if (f == nullptr) return lines;
    // For the empty file the first ReadLine already returns false, so this text shows whether that
    // call clears the string.
    std::string line = "stale";
    while (ReadLine(f, line)) lines.push_back(line);
    EXPECT_TRUE(line.empty()) << "the end of the file leaves no text behind";
    EXPECT_FALSE(std::ferror(f));
    std::fclose(f);
    return lines;
}

TEST(ReadLine, SplitsAtLfAndCrLfAndKeepsEveryOtherByte) {
    const std::string long_line(300000, 'x');
    const LineCase cases[] = {
        {"crlf", "a\r\nbc\r\n", {"a", "bc"}},
        {"lf", "a\nbc\n", {"a", "bc"}},
        {"mixed", "a\r\nb\nc\r\n", {"a", "b", "c"}},
        {"no final line end", "a\r\nlast", {"a", "last"}},
        {"a final CR without LF stays", "a\r\nlast\r", {"a", "last\r"}},
        {"only one CR goes", "a\r\r\n", {"a\r"}},
        {"a CR inside a line stays", "a\rb\n", {"a\rb"}},
        {"empty lines", "\n\r\n\nx\n\n", {"", "", "", "x", ""}},
        {"a lone line end", "\r\n", {""}},
        {"empty file", "", {}},
        {"NUL and high bytes", std::string("a\0b\xB2\n", 5), {std::string("a\0b\xB2", 4)}},
        {"long lines", long_line + "\r\n" + long_line + "y", {long_line, long_line + "y"}},
    };
    for (const LineCase& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.name;
}

}  // namespace
}  // namespace datafile::test
