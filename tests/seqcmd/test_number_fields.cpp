#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "seqcmd/NumberFields.h"

namespace {

// The whole-number word of a sequence line: what sscanf's %d takes as a word of its own, and a
// change-datafile line's file action.
TEST(NumberFields, AWholeNumberIsTheWholeWord) {
    struct Case {
        const char* word;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"-12", -12},
        {"+7", 7},
        {"1\t", 1},  // white space may follow
        {"1 \r\n", 1},
        {" 1", std::nullopt},  // but not lead
        {"\t1", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1", std::nullopt},
        {"12a", std::nullopt},
        {"nan", std::nullopt},
        {"99999999999", INT_MAX},  // beyond an int: clamped
        {"-99999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.word + "\"");
        EXPECT_EQ(seqcmd::WholeNumber(c.word), c.value);
    }
}

}  // namespace
