// The option's header: golden new file, sample records read back, unit record, title lines.
#include <gtest/gtest.h>

#include "datafile/ColumnTitles.h"
#include "datafile/ResistivityHeader.h"
#include "tests/datafile/DataFileTestSupport.h"

#ifndef RESISTRA_DATAFILE_GOLDEN_DIR
#error "RESISTRA_DATAFILE_GOLDEN_DIR must name tests/datafile/golden"
#endif

namespace datafile::test {
namespace {

// Tests that follow a sample set through the header: InitHeader or SetSamples turns it into m_Info
// records, WriteHeaderNoPrompt puts them on disk, and ExtractSample with GetSamples brings them
// back. Files written by hand then show which records reading drops and what it tolerates, and the
// last cases check the 92 column titles. FakeEnv supplies the unit system and records unit
// switches, title questions and errors, so side effects can be checked too. Names and thicknesses
// alternate in m_Info, two records per sample and six for a full set.
stDATAFILE_DESC Run7() {
    stDATAFILE_DESC set;
    set.title = "Run 7";
    set.samples[0] = {"A", 1.0, 0.5};
    set.samples[1] = {"B", 1.0, 1.0};
    // The empty name checks that a sample without one keeps its place through a write and a read.
    set.samples[2] = {"", 1.0, 0.000125};
    return set;
}

class ResistivityHeaderTest : public ::testing::Test {
protected:
    FakeEnv env;
    TempDir dir;
    // Declared after env because members are built in order and the header goes on using the
    // environment it is given here.
    CResistivityHeader header{env};
};

TEST_F(ResistivityHeaderTest, NewFileFromRun7MatchesTheGoldenFileByteForByte) {
    header.ClearHeader();
    header.InitHeader(Run7());
    const std::string path = dir / "run7.dat";
    ASSERT_EQ(header.WriteHeaderNoPrompt(path), HeaderResult::Ok);
    // Compared as raw bytes, so line ends and number formats count as well as the words.
    EXPECT_EQ(ReadBytes(path), ReadBytes(std::string(RESISTRA_DATAFILE_GOLDEN_DIR) + "/run7_cgs.dat"));
    EXPECT_EQ(env.title_asks, 0);
}

TEST_F(ResistivityHeaderTest, ReadBackGivesTheSameSampleSet) {
    header.InitHeader(Run7());
    const std::string path = dir / "run7.dat";
    ASSERT_EQ(header.WriteHeaderNoPrompt(path), HeaderResult::Ok);

    // A second object reads the file, so values still held by the writer cannot make the checks
    // pass.
    CResistivityHeader reader(env);
    ASSERT_EQ(reader.VerifySignature(path), HeaderResult::Ok);
    ASSERT_EQ(reader.ExtractSample(path), HeaderResult::Ok);
    ASSERT_EQ(reader.m_Info.size(), 6u);
    stDATAFILE_DESC back;
    reader.GetSamples(back);
    EXPECT_EQ(back.title, "Run 7");
    const stDATAFILE_DESC want = Run7();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.samples[i].name, want.samples[i].name);
        EXPECT_DOUBLE_EQ(back.samples[i].thickness_mm, want.samples[i].thickness_mm);
        // This field is not carried by the file: Run7 sets it to a nonzero value, yet it comes
        // back as zero.
        EXPECT_EQ(back.samples[i].second, 0.0);
    }
}

TEST_F(ResistivityHeaderTest, TitleWithCommasIsWrittenAsItIsAndReadBackWhole) {
    // Commas also separate the fields of a record, so a title read as a single field would lose
    // text at a leading, doubled or trailing comma.
    const char* const titles[] = {"Run 7, Cu, 4 K", "ends in a comma,", ",starts with one", "a,,b", "no comma"};
    for (const char* title : titles) {
        stDATAFILE_DESC set = Run7();
        set.title = title;
        // One header object serves all the titles, so the state of the previous round is cleared
        // first.
        header.ClearHeader();
        header.InitHeader(set);
        const std::string path = dir / "t.dat";
        ASSERT_EQ(header.WriteHeaderNoPrompt(path), HeaderResult::Ok);
        EXPECT_EQ(SplitLines(ReadBytes(path))[3], std::string("TITLE,") + title);

        CResistivityHeader reader(env);
        ASSERT_EQ(reader.ExtractSample(path), HeaderResult::Ok);
        stDATAFILE_DESC back;
        reader.GetSamples(back);
        EXPECT_EQ(back.title, title);
        EXPECT_EQ(back.samples[0].name, "A") << "the records after the title are still read";
    }
}

TEST_F(ResistivityHeaderTest, ResetHeaderSetsIdentityAndOwnedEntries) {
    // Values set beforehand show that the reset overwrites fields and does not just fill empty
    // ones.
    header.m_Title = "x";
    header.m_AppVersion2 = "9";
    header.ResetHeader();
    EXPECT_EQ(header.m_Title, "Resistra Data File");
    EXPECT_EQ(header.m_AppName, "Resistra");
    EXPECT_EQ(header.m_AppVersion1, "2.0");
    EXPECT_EQ(header.m_AppVersion2, "1.2");
    EXPECT_EQ(header.m_AppWord, "Resistra");
    ASSERT_EQ(header.m_DataTypes.size(), 2u);
    EXPECT_EQ(header.m_DataTypes[0].type, 2);
    EXPECT_EQ(*header.m_DataTypes[0].columns, std::vector<unsigned>{2});
    EXPECT_EQ(header.m_DataTypes[1].type, 1);
    EXPECT_EQ(*header.m_DataTypes[1].columns, std::vector<unsigned>{1});
    ASSERT_EQ(header.m_PlotAppearances.size(), 1u);
    EXPECT_EQ(header.m_PlotAppearances[0].values[0], 0);
    EXPECT_EQ(header.m_PlotAppearances[0].values[3], 3);
    EXPECT_EQ(header.m_FileOpenDate, "3/7/2024");
}

TEST_F(ResistivityHeaderTest, SampleThicknessUsesSixSignificantDigits) {
    stDATAFILE_DESC set = Run7();
    // Seven digits are one more than is kept: 1234567 is rounded to 1.23457e+06, and 0.1234567
    // below to 0.123457.
    set.samples[0].thickness_mm = 1234567.0;
    set.samples[1].thickness_mm = 0.1234567;
    header.SetSamples(set);
    // Counting samples from 0, sample i has its name at index 2*i and its thickness at 2*i+1, so
    // index 4 is the name of Sample3.
    ASSERT_EQ(header.m_Info.size(), 6u);
    EXPECT_EQ(header.m_Info[1].value, "1.23457e+06");
    EXPECT_EQ(header.m_Info[1].name, "Sample1 Thickness");
    EXPECT_EQ(header.m_Info[3].value, "0.123457");
    EXPECT_EQ(header.m_Info[4].name, "Sample3 Name");
}

// The start index is the system a known unit does not name, so that a switch becomes visible; an
// empty switches list means that the value is not recognised.
struct UomCase {
    const char* value;
    int start_index;
    std::vector<int> switches;
};

TEST_F(ResistivityHeaderTest, UnitRecordSwitchesTheUnitSystemIgnoringCase) {
    // Index 0 is CGS and 1 is SI. Case is ignored but blanks are not trimmed, so "SI " switches
    // nothing, just like "MKS" or an empty value.
    const UomCase cases[] = {
        {"SI", 0, {1}}, {"si", 0, {1}}, {"Cgs", 1, {0}}, {"SI ", 0, {}}, {"MKS", 1, {}}, {"", 0, {}},
    };
    for (const UomCase& c : cases) {
        // A new environment for each case keeps the recorded switches from adding up.
        FakeEnv e;
        e.unit_index = c.start_index;
        CResistivityHeader h(e);
        const std::string path = dir / "u.dat";
        // The sample record after the unit record shows that reading goes on past a record that is
        // dropped, even one with an unknown unit.
        WriteBytes(path, std::string("[Header]\nINFO,") + c.value + ",UOM\nINFO,A,Sample1 Name\n");
        ASSERT_EQ(h.ExtractSample(path), HeaderResult::Ok);
        EXPECT_EQ(e.unit_switches, c.switches) << c.value;
        ASSERT_EQ(h.m_Info.size(), 1u) << "the unit record is not kept";
    }
}

TEST_F(ResistivityHeaderTest, ModuleAppAndUnitRecordsAreDroppedWhereverTheyStand) {
    const std::string path = dir / "m.dat";
    // Of the ten INFO records before [Data] four are dropped, which leaves the six sample records
    // in order. MY_RBM_THING shows that RBM counts anywhere in the name, and the record after
    // [Data] shows that reading stops there.
    WriteBytes(path,
               "[Header]\r\nINFO,A,Sample1 Name\r\nINFO,RBM-3,RBM_MODULE_NAME\r\nINFO,0.5,Sample1 Thickness\r\n"
               "INFO,v,APPNAME\r\nINFO,B,Sample2 Name\r\nINFO,x,MY_RBM_THING\r\nINFO,1,Sample2 Thickness\r\n"
               "INFO,CGS,UOM\r\nINFO,C,Sample3 Name\r\nTITLE,T, after comma\r\nINFO,2,Sample3 Thickness\r\n"
               "[Data]\r\nINFO,ignored,Late\r\n");
    ASSERT_EQ(header.ExtractSample(path), HeaderResult::Ok);
    ASSERT_EQ(header.m_Info.size(), 6u);
    stDATAFILE_DESC set;
    header.GetSamples(set);
    EXPECT_EQ(set.title, "T, after comma");
    EXPECT_EQ(set.samples[0].name, "A");
    EXPECT_EQ(set.samples[1].name, "B");
    EXPECT_EQ(set.samples[2].name, "C");
    EXPECT_EQ(set.samples[2].thickness_mm, 2.0);
}

TEST_F(ResistivityHeaderTest, FewerThanSixRecordsGiveASoundSampleSet) {
    const std::string path = dir / "few.dat";
    WriteBytes(path, "[Header]\nTITLE,Few\nINFO,A,Sample1 Name\nINFO,nan,Sample1 Thickness\nINFO,B,Sample2 Name\n");
    ASSERT_EQ(header.ExtractSample(path), HeaderResult::Ok);
    stDATAFILE_DESC set;
    // Old values in the target must be reset when the file has no records for that sample, not
    // left standing.
    set.samples[2] = {"stale", 1.0, 9.0};
    header.GetSamples(set);
    EXPECT_EQ(set.title, "Few");
    EXPECT_EQ(set.samples[0].name, "A");
    EXPECT_EQ(set.samples[0].thickness_mm, 0.0);  // "nan" is no thickness
    EXPECT_EQ(set.samples[1].name, "B");
    EXPECT_EQ(set.samples[1].thickness_mm, 0.0);
    EXPECT_EQ(set.samples[2].name, "");
    EXPECT_EQ(set.samples[2].thickness_mm, 0.0);
    EXPECT_EQ(set.samples[2].second, 0.0);
}

TEST_F(ResistivityHeaderTest, ExtractSampleResults) {
    // A record from earlier use must be gone after reading an empty file, although that read
    // counts as Ok.
    header.m_Info.push_back({"old", "Sample1 Name"});
    const std::string empty = dir / "empty.dat";
    WriteBytes(empty, "");
    EXPECT_EQ(header.ExtractSample(empty), HeaderResult::Ok);
    EXPECT_TRUE(header.m_Info.empty());

    const std::string long_title = dir / "long.dat";
    // The length rules out a fixed line buffer, and the comma near the end shows that nothing is
    // cut there either.
    WriteBytes(long_title, "[Header]\nTITLE," + std::string(100000, 't') + ",x\nINFO,A,Sample1 Name");
    EXPECT_EQ(header.ExtractSample(long_title), HeaderResult::Ok);
    EXPECT_EQ(header.m_Title, std::string(100000, 't') + ",x");
    ASSERT_EQ(header.m_Info.size(), 1u) << "a last line without line end counts";

    const std::string other = dir / "other.dat";
    // The signature is matched with its case, so "[header]" is not a data file. That is told by
    // the result alone, without an error report.
    WriteBytes(other, "[header]\nINFO,A,Sample1 Name\n");
    EXPECT_EQ(header.ExtractSample(other), HeaderResult::NotDataFile);
    EXPECT_TRUE(env.errors.empty());

    EXPECT_EQ(header.ExtractSample(dir / "missing.dat"), HeaderResult::FileError);
    // Unlike a wrong signature, a file that cannot be opened is also reported, and just once.
    ASSERT_EQ(env.errors.size(), 1u);
    EXPECT_EQ(env.errors[0].source, "CResistivityHeader::ExtractSample");
    EXPECT_EQ(env.errors[0].message, "Error 2 (No such file or directory) occurred while verifying data file");
}

// The column is counted from 1, as in the file, so the check below subtracts 1 to index the
// titles.
struct LabelCase {
    int unit_index;
    int column;
    const char* title;
};

TEST(ResultColumnTitles, TitleLinesCarryTheLabelsOfTheUnitSystem) {
    // The superscripts are single bytes, not UTF-8 sequences. A hex escape takes in every hex
    // digit that follows, so a new title with a digit or a letter from A to F right after one
    // needs a split literal.
    const LabelCase cases[] = {
        {0, 43, "Ch.2 Hall Coeff. (ohm-cm/Oe)"},
        {0, 66, "Ch.3 Mobility (cm\xB2/V-sec)"},
        {0, 7, "Ch.1 Resistivity (ohm-cm)"},
        {0, 61, "Ch.1 Carrier Density (1/cm\xB3)"},
        {1, 7, "Ch.1 Resistivity (ohm-m)"},
        {1, 61, "Ch.1 Carrier Density (1/m\xB3)"},
        {1, 43, "Ch.2 Hall Coeff. (m\xB3/C)"},
        {1, 44, "Ch.2 Std. Err. (m\xB3/C)"},
        {1, 66, "Ch.3 Mobility (m\xB2/V-sec)"},
        {0, 11, "Ch.1 IV (R\xB2)"},
        {0, 40, "Ch.1 Config."},
        {0, 37, "Ch.1 Resistance (ohms)"},
        {0, 75, "Magnet \xA0Status (code)"},
        {0, 76, "Chamber Status (code)"},
        {0, 77, "Channel 1"},
        {0, 92, "Channel 16"},
    };
    for (const LabelCase& c : cases) {
        FakeEnv env;
        env.unit_index = c.unit_index;
        CResistivityHeader header(env);
        const std::vector<std::string> lines = SplitLines(header.HeaderBodyText());
        // The header body ends with the title line directly after [Data], which is why the last
        // line can be taken as the titles.
        ASSERT_EQ(lines[lines.size() - 2], "[Data]");
        std::vector<std::string> titles;
        std::string line = lines.back(), token;
        while (!line.empty()) {
            // NextToken takes the token off the front of line, and the loop relies on that to end.
            CDataFileHeader::NextToken(line, token, ",");
            titles.push_back(token);
        }
        // Must stop the test on a wrong count, since the next line indexes up to 91 without a
        // check.
        ASSERT_EQ(titles.size(), 92u);
        EXPECT_EQ(titles[static_cast<size_t>(c.column - 1)], c.title) << c.unit_index << " column " << c.column;
    }
}

TEST(ResultColumnTitles, MapTitlesFillTheLastSixteenColumns) {
    MapTitles map = DefaultMapTitles();
    // Index 2 of the map is column 79: the 76 fixed titles come first, so it lands at index 76 + 2
    // = 78.
    map[2] = "\"Rotator angle\"";
    const std::vector<std::string> titles = ResultColumnTitles(0, map);
    ASSERT_EQ(titles.size(), 92u);
    EXPECT_EQ(titles[76], "Channel 1");
    EXPECT_EQ(titles[78], "\"Rotator angle\"");
    // The 6 is the end of "Channel 16".
    EXPECT_EQ(ResultColumnTitleLine(0, map).back(), '6');  // no comma after the last title
}

}  // namespace
}  // namespace datafile::test
