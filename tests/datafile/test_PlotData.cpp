// The plot reader: axes from the header, titles and numbers after "[Data]", a file cut mid-row.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "datafile/PlotData.h"

using namespace datafile;

namespace {

// Feeds short file texts to ParsePlotText and checks what comes back: axis columns and title from
// the header, then column titles, rows, field texts and comment marks from the part after
// "[Data]". ColumnValues counts columns from 1 and gives NaN where a row has no number, while
// rows, texts and columns are indexed from 0. Further tests cover inputs that are no data files
// and the choice of a log scale.
const char kFile[] =
    "[Header]\r\n"
    "TITLE,Run 7, second part\r\n"
    "STARTUPAXIS,X,2,LINEAR,AUTO\r\n"
    "STARTUPAXIS,Y1,3,LINEAR,AUTO\r\n"
    "STARTUPAXIS,Y2,4,LOG,AUTO\r\n"
    "[Data]\r\n"
    "Comment,Time Stamp (sec),Temperature (K),Ch.1 Resistivity (ohm-cm)\r\n"
    ",10,300,1e-3\r\n"
    "\"Films A, 300\",5\r\n"  // a comment row, whatever numbers follow its commas
    "Films A, 300\r\n"
    ",11,,2\r\n"
    ",12,290.5,x\r\n"
    ",13,2";  // being written

TEST(PlotData, ReadsAxesTitlesAndRows) {
    stPLOT_FILE f = ParsePlotText(kFile);
    EXPECT_EQ(f.result, PlotReadResult::Read);
    EXPECT_EQ(f.title, "Run 7, second part");
    EXPECT_EQ(f.xColumn, 2);
    EXPECT_EQ(f.yColumns, (std::vector<int>{3, 4}));
    ASSERT_EQ(f.columns.size(), 4u);
    EXPECT_EQ(f.columns[3], "Ch.1 Resistivity (ohm-cm)");
    EXPECT_EQ(f.kind, PlotFileKind::Data);
    // Comment rows stay in rows, so one index fits rows, texts and comments alike.
    ASSERT_EQ(f.rows.size(), 6u);
    EXPECT_EQ(f.comments, (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(f.rows[0][3], 1e-3);
    EXPECT_EQ(f.texts[0][3], "1e-3") << "the field's own text";
    EXPECT_EQ(f.texts[1][0], "Films A, 300") << "a quoted comment with a comma is one field";
    std::vector<double> t = ColumnValues(f, 3);
    EXPECT_EQ(t[0], 300);
    EXPECT_TRUE(std::isnan(t[1]) && std::isnan(t[2])) << "comments have no numbers";
    // Row 2 is the unquoted "Films A, 300", whose second field would read as 300 if the row were
    // not marked as a comment.
    EXPECT_TRUE(std::isnan(ColumnValues(f, 2)[2]));
    EXPECT_TRUE(std::isnan(t[3])) << "empty field";
    EXPECT_EQ(t[4], 290.5);
    EXPECT_EQ(t[5], 2) << "the row being written counts with what it has";
    EXPECT_TRUE(std::isnan(ColumnValues(f, 4)[4])) << "no number";
    EXPECT_TRUE(std::isnan(ColumnValues(f, 9)[0])) << "no such column";
}

TEST(PlotData, FilesThatAreNoDataFiles) {
    EXPECT_EQ(ParsePlotText("just,some,text\n1,2,3\n").result, PlotReadResult::NotDataFile);
    stPLOT_FILE noData = ParsePlotText("[Header]\nTITLE,x\n");
    // A header without "[Data]" still counts as read; it just has no rows.
    EXPECT_EQ(noData.result, PlotReadResult::Read);
    EXPECT_TRUE(noData.rows.empty());
    EXPECT_EQ(ReadPlotFile("/nonexistent/file.dat").result, PlotReadResult::Missing);
    // The folder exists, so the result is NotDataFile and not Missing.
    EXPECT_EQ(ReadPlotFile(std::filesystem::temp_directory_path().string()).result, PlotReadResult::NotDataFile);
}

TEST(PlotData, LogScaleOnlyForPositiveValuesOverThreeDecades) {
    const double nan = std::nan("");
    struct {
        std::vector<double> values;
        bool log;
    } cases[] = {
        {{1e-3, 2.0}, true}, {{1.0, 999.0}, false},         {{1.0, 1000.0}, true}, {{-1.0, 1e6}, false},
        {{0.0, 1e6}, false}, {{nan, 1e-6, nan, 1.0}, true}, {{}, false},           {{nan}, false},
    };
    // The largest value must be at least 1000 times the smallest: 1 to 1000 passes, 1 to 999 does
    // not. A zero or negative value rules the log scale out, NaN entries are skipped, and a list
    // without numbers gives false.
    for (const auto& k : cases) EXPECT_EQ(SpansDecades(k.values), k.log) << k.values.size();
}

}  // namespace
