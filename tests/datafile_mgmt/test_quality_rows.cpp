// The companion rows of a data row: written beside whichever file took the row, under the row's
// lock, never at the cost of the row (the data file is the same byte for byte as without them); the
// field fit's rows beside the selected file; the thresholds and type B terms of the settings file.
#include <filesystem>

#include "datafile/QualityFile.h"
#include "tests/datafile_mgmt/OptionFixture.h"

namespace {

namespace fs = std::filesystem;
using dm_test::OptionTest;
using dm_test::SampleSet;
using testing_support::ReadFile;

// Two rows of one measurement: the second is a copy of the first, so it keeps the id, run and
// values and differs in its channel and the flagged geometry check.
std::vector<datafile::stQUALITY_ROW> TwoChannels(int measureId) {
    datafile::stQUALITY_ROW a;
    a.measure_id = measureId;
    a.channel = 1;
    a.run = "resistivity";
    a.value = 13.87;
    a.u_combined = 0.3;
    datafile::stQUALITY_ROW b = a;
    b.channel = 3;
    b.Check(datafile::QualityCheck::Geometry) = 12.5;
    b.Flag(datafile::QualityCheck::Geometry);
    return {a, b};
}

using QualityRowsTest = OptionTest;

TEST_F(QualityRowsTest, GoBesideTheDataFileWhichStaysAsItWouldBeWithoutThem) {
    const datafile::stDATAFILE_DESC set = SampleSet("A", "x", 1, "y", 2, "z", 3);
    WriteDatafile(Data("with.dat"), set);
    WriteDatafile(Data("without.dat"), set);
    // The sixth field holds the 7 that is also passed to TwoChannels, so the data row and its
    // companion rows carry the same measure id.
    const std::string row = ",1.000,300,0,0,7,13.87";
    opt->SetDatafile(Data("with.dat"));
    EXPECT_EQ(opt->WriteData(row, TwoChannels(7)), RowWriteResult::Written);
    opt->SetDatafile(Data("without.dat"));
    EXPECT_EQ(opt->WriteData(row), RowWriteResult::Written);
    // Both files got the same header and the same row, so any difference could only come from the
    // companion rows.
    EXPECT_EQ(ReadFile(Data("with.dat")), ReadFile(Data("without.dat")));
    // The expected text uses the code's own formatter. What is tested is therefore the place, one
    // header line, the order of the rows and their line ends, not the format of a single row.
    std::string companion = datafile::QualityHeaderLine();
    for (const datafile::stQUALITY_ROW& q : TwoChannels(7)) companion += datafile::FormatQualityRow(q) + "\n";
    EXPECT_EQ(ReadFile(Data("with.quality.csv")), companion);
    EXPECT_FALSE(fs::exists(Data("without.quality.csv")));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(QualityRowsTest, FollowTheRowToTheDefaultFile) {
    // Nothing is selected when the call starts. The companion's name has to come from the file
    // that finally took the row, which is known only after the fallback.
    EXPECT_EQ(opt->WriteData("row 1", TwoChannels(3)), RowWriteResult::Written);
    EXPECT_EQ(opt->GetDatafile(), Data("VDPdefault2.dat"));
    EXPECT_TRUE(fs::exists(Data("VDPdefault2.quality.csv")));
    // Rows of no data row of their own (a field fit) go beside the selected file.
    datafile::stQUALITY_ROW fit;
    fit.run = "field_fit";
    opt->AppendQualityRows({fit});
    // Only the tail is compared, because the file already holds the header and the two rows of
    // measure id 3. The extra 1 in the offset is the line end.
    const std::string text = ReadFile(Data("VDPdefault2.quality.csv"));
    EXPECT_EQ(text.substr(text.size() - datafile::FormatQualityRow(fit).size() - 1),
              datafile::FormatQualityRow(fit) + "\n");
}

TEST_F(QualityRowsTest, ACompanionFileThatTakesNoRowIsLoggedAndTheDataRowStays) {
    WriteDatafile(Data("a.dat"), SampleSet("A", "x", 1, "y", 2, "z", 3));
    opt->SetDatafile(Data("a.dat"));
    // A folder of the companion's name cannot be opened for writing, not even by root, so this
    // failure needs no file permissions.
    fs::create_directory(Data("a.quality.csv"));
    const std::string before = ReadFile(Data("a.dat"));
    MarkLog();
    EXPECT_EQ(opt->WriteData(",1.000,300,0,0,9", TwoChannels(9)), RowWriteResult::Written);
    EXPECT_EQ(ReadFile(Data("a.dat")), before + ",1.000,300,0,0,9\r\n");
    // The text after the colon is the cause and is left open here; rfind with position 0 checks
    // only that the entry starts with this prefix.
    const std::string why = "Quality rows of measure id 9 not written to \"" + Data("a.quality.csv") + "\": ";
    ASSERT_EQ(NewLog().size(), 1u);
    EXPECT_EQ(NewLog()[0].rfind(why, 0), 0u) << NewLog()[0];
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("1|CResistOption::WriteData|" + why, 0), 0u) << Errors()[0];
}

// The settings file's [Quality] and [Uncertainty] keys, read at Install.
class QualitySettingsTest : public OptionTest {
protected:
    // googletest runs the fixture's constructor before SetUp and the test body, so the settings
    // are on disk by then.
    QualitySettingsTest() {
        // Noise and HallOffset are the two refused values, one not a number and one below 0.
        // Thickness=0 sits on the allowed edge, and Field has spaces around its equals sign, which
        // must not matter.
        tree.WriteSettings(
            "[Quality]\nGeometry=3\nIvLinearity=0.999\nNoise=loud\nHallOffset=-1\n"
            "[Uncertainty]\nThickness=0\nField = 0.02\n");
    }
};

TEST_F(QualitySettingsTest, AreReadAndAValueThatIsNoNumberKeepsItsDefault) {
    const analysis::stQUALITY_SETTINGS s = opt->QualitySettings();
    const analysis::stQUALITY_SETTINGS defaults;
    EXPECT_EQ(s.limits.geometry, 3.0);
    EXPECT_EQ(s.limits.iv_linearity, 0.999);
    EXPECT_EQ(s.limits.noise, defaults.limits.noise);
    EXPECT_EQ(s.limits.hall_offset, defaults.limits.hall_offset);
    // Reciprocity, like the current term below, is not in the settings file: a missing key gives
    // the default just as a refused one does.
    EXPECT_EQ(s.limits.reciprocity, defaults.limits.reciprocity);
    EXPECT_EQ(s.type_b.thickness, 0.0);
    EXPECT_EQ(s.type_b.field, 0.02);
    EXPECT_EQ(s.type_b.current, defaults.type_b.current);
    const std::vector<std::string> log = Log();
    // Each refused key is named with its text and the value used instead. The lines are searched
    // for, as the log may hold others from the start-up.
    for (const char* line : {"Warning: [Quality] Noise=loud is not allowed: a number of 0 or more; using 0.01",
                             "Warning: [Quality] HallOffset=-1 is not allowed: a number of 0 or more; using 1"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

}  // namespace
