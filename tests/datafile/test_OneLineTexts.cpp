// A NUL, CR or LF inside a text (title, sample name, module text, data map title, comment) becomes
// a blank where the text goes into a file line, so the line structure of the file holds.
#include <gtest/gtest.h>

#include "datafile/DataFileHeader.h"
#include "datafile/RawFiles.h"
#include "datafile/ResistivityHeader.h"
#include "tests/datafile/DataFileTestSupport.h"

namespace {

using datafile::test::FakeEnv;

// Lines of `text` split at CR LF; false when a NUL, a bare CR or a bare LF is left anywhere.
bool OnlyWholeLines(const std::string& text, std::vector<std::string>* lines) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines->push_back(line);
            line.clear();
            ++i;
        } else if (text[i] == '\0' || text[i] == '\r' || text[i] == '\n') {
            return false;
        } else {
            line += text[i];
        }
    }
    return line.empty();
}

const std::string kBad("x\0y\rz\nw", 7);  // every byte that breaks a line
const std::string kBlanked = "x y z w";

TEST(OneLineTexts, HeaderTitleSampleNamesAndMapTitlesStayOnTheirLines) {
    FakeEnv env;
    env.map_titles[3] = kBad;
    datafile::CResistivityHeader header(env);
    datafile::stDATAFILE_DESC set;
    set.title = kBad;
    set.samples[0] = {kBad, 1.0, 0.5};
    header.ClearHeader();
    header.InitHeader(set);

    std::vector<std::string> lines;
    ASSERT_TRUE(OnlyWholeLines(header.HeaderBodyText(), &lines));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TITLE," + kBlanked), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO," + kBlanked + ",Sample1 Name"), lines.end());
    EXPECT_NE(lines.back().find(",Channel 3," + kBlanked + ",Channel 5,"), std::string::npos);

    lines.clear();
    ASSERT_TRUE(OnlyWholeLines(datafile::RawFileHeaderText(env.map_titles), &lines));
    EXPECT_NE(lines.back().find(",Channel 3," + kBlanked + ",Channel 5,"), std::string::npos);
}

TEST(OneLineTexts, CommentRowsAreQuotedAndBlanked) {
    struct Case {
        std::string text, row;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"a, b", "\"a, b\""},
        {kBad, kBlanked},
        {kBad + ",", "\"" + kBlanked + ",\""},
    };
    for (const Case& c : cases) EXPECT_EQ(datafile::CDataFileHeader::CommentRow(c.text), c.row);
}

}  // namespace
