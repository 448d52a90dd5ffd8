// What a plot shows of a data, raw or IV file: the preset that fits the rows, the axis each preset
// runs against, the exported table of the file's own texts, the companion file's error bars and
// flags, the raw file's configurations and the IV sweeps.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "datafile/ColumnTitles.h"
#include "datafile/PlotSeries.h"

using namespace datafile;

namespace {

// Columns of the data file (from 1).
constexpr int kTime = 2, kTemperature = 3, kField = 4, kId = 6;
// One column per channel. The resistivity and Hall columns lie nine apart because each is the
// first field of a nine-field channel block; densities and mobilities stand side by side.
constexpr int kRho[] = {7, 16, 25}, kHall[] = {34, 43, 52}, kDensity[] = {61, 62, 63}, kMobility[] = {64, 65, 66};

// A data file with the real 92 titles (CGS) and rows that set the named columns only.
class DataText {
public:
    // The INFO line names only the second sample, which is where the curve name "Ch.2 film B"
    // comes from. The title line must stay last here, since everything appended later is read as
    // rows.
    DataText() {
        text_ =
            "[Header]\r\nTITLE,fixture\r\nINFO,film B,Sample2 Name\r\nSTARTUPAXIS,X,2,LINEAR,AUTO\r\n"
            "STARTUPAXIS,Y1,3,LINEAR,AUTO\r\n[Data]\r\n" +
            ResultColumnTitleLine(0, DefaultMapTitles()) + "\r\n";
    }
    // Writes all 76 fields, blank where cells has no entry; a key outside 1 to 76 is dropped
    // without notice. Leaving column 1 out makes the line start with a comma, and that marks it as
    // a measurement row and not a comment.
    DataText& Row(const std::map<int, std::string>& cells) {
        std::string line;
        for (int c = 1; c <= 76; ++c) {
            if (c > 1) line += ',';
            if (auto it = cells.find(c); it != cells.end()) line += it->second;
        }
        text_ += line + "\r\n";
        return *this;
    }
    // The text goes in as it is, without quotes, so "Films A, 300" reaches the parser as two
    // fields.
    DataText& Comment(const std::string& text) {
        text_ += text + "\r\n";
        return *this;
    }
    // Parses the text anew on each call and returns a separate result, so rows added later do not
    // show up in an earlier file.
    stPLOT_FILE File() const { return ParsePlotText(text_); }

private:
    std::string text_;
};

// The converter for PlotViewCsv that changes nothing, so the expected texts can hold the file's
// own bytes, such as \xB2.
std::string Same(std::string_view s) { return std::string(s); }

// A resistivity row, a Hall row at 1000 Oe, and a mobility study: resistivity at zero field,
// Hall with mobility at 1000, 2000 and 3000 Oe (the demo's shape; channel 2 has no mobility at
// 2000 Oe).
DataText Study() {
    DataText d;
    d.Comment("Films A, 300")  // a comment with a number after its comma is no row
        .Row({{kTime, "100.000"},
              {kTemperature, "300"},
              {kField, "0.2"},
              {kId, "1"},
              {kRho[0], "3.17"},
              {kRho[1], "3.70"},
              {kRho[2], "4.23"}})
        .Row({{kTime, "130.000"},
              {kTemperature, "300"},
              {kField, "1000"},
              {kId, "2"},
              {kHall[0], "9.3E-04"},
              {kDensity[0], "6.69e+13"}})
        .Row({{kTime, "160.000"}, {kTemperature, "300"}, {kField, "0"}, {kId, "3"}, {kRho[0], "3.171"}})
        .Row({{kTime, "190.000"},
              {kTemperature, "300"},
              {kField, "1000"},
              {kId, "4"},
              {kHall[0], "9.33e-4"},
              {kMobility[0], "29416.4"},
              {kMobility[1], "27262.9"},
              {kMobility[2], "26310.5"}})
        .Row({{kTime, "220.000"},
              {kTemperature, "300.01"},
              {kField, "2000"},
              {kId, "5"},
              {kHall[0], "5.8e-4"},
              {kMobility[0], "18385.4"},
              {kMobility[2], "15277.2"}})
        .Row({{kTime, "250.000"},
              {kTemperature, "300"},
              {kField, "3000"},
              {kId, "6"},
              {kHall[0], "4.7e-4"},
              {kMobility[0], "14707.4"},
              {kMobility[1], "12554.8"},
              {kMobility[2], "11599.9"}})
        .Comment("End");
    return d;
}

TEST(PlotSeries, AMobilityStudyShowsItsMobilityAgainstTheFieldAsTheFileHasIt) {
    const stPLOT_FILE file = Study().File();
    ASSERT_EQ(file.kind, PlotFileKind::Data);
    // Mobility is chosen although the same file also has resistivity and Hall rows.
    EXPECT_EQ(DefaultPlotPreset(file), PlotPreset::Mobility);
    const stPLOT_VIEW view = PresetView(file, PlotPreset::Mobility);
    EXPECT_EQ(view.xAxis, PlotAxis::Field);
    EXPECT_EQ(view.yTitle, "Mobility (cm\xB2/V-sec)");
    // The three rows without a mobility are left out. At 2000 Oe the missing value of channel 2
    // leaves an empty cell, so channel 3 keeps its column.
    EXPECT_EQ(PlotViewCsv(view, &Same),
              "Magnetic Field (Oe),Ch.1 Mobility (cm\xB2/V-sec),Ch.2 Mobility (cm\xB2/V-sec),Ch.3 Mobility "
              "(cm\xB2/V-sec)\n"
              "1000,29416.4,27262.9,26310.5\n"
              "2000,18385.4,,15277.2\n"
              "3000,14707.4,12554.8,11599.9\n");
    ASSERT_EQ(view.curves.size(), 3u);
    EXPECT_EQ(view.curves[1].name, "Ch.2 film B") << "the sample's name from the header";
    // An empty cell makes no point, so the index of a point is not the index of a table row:
    // channel 2 has two points for three rows.
    EXPECT_EQ(view.curves[1].points.size(), 2u);
    EXPECT_EQ(view.curves[0].points[2].x, 3000);
    EXPECT_EQ(view.curves[0].points[2].y, 14707.4);
}

TEST(PlotSeries, EachPresetRunsAgainstTheMostTellingAxisOfItsRows) {
    const stPLOT_FILE study = Study().File();
    // A temperature sweep of resistivity rows; a field sweep of Hall rows without a study.
    const stPLOT_FILE sweep = DataText()
                                  .Row({{kTime, "10"}, {kTemperature, "10.0"}, {kField, "0"}, {kRho[0], "1"}})
                                  .Row({{kTime, "20"}, {kTemperature, "20.0"}, {kField, "0"}, {kRho[0], "2"}})
                                  .Row({{kTime, "30"}, {kTemperature, "300"}, {kField, "500"}, {kHall[0], "1e-3"}})
                                  .Row({{kTime, "40"}, {kTemperature, "300.2"}, {kField, "900"}, {kHall[0], "2e-3"}})
                                  .File();
    // The axis is judged from the rows that hold the preset's own values, not from the whole file.
    // In study the Hall rows run from 1000 to 3000 Oe and get the field, while the resistivity
    // rows at 0.2 and 0 Oe fall back to the time.
    struct {
        const stPLOT_FILE* file;
        PlotPreset preset;
        PlotAxis axis;
        const char* xTitle;
    } cases[] = {
        {&study, PlotPreset::Mobility, PlotAxis::Field, "Magnetic Field (Oe)"},
        {&study, PlotPreset::Hall, PlotAxis::Field, "Magnetic Field (Oe)"},
        {&study, PlotPreset::Density, PlotAxis::Time, "Time Stamp (sec)"},  // one density row
        {&study, PlotPreset::Resistivity, PlotAxis::Time, "Time Stamp (sec)"},  // 0.2 Oe is no sweep
        {&study, PlotPreset::Temperature, PlotAxis::Time, "Time Stamp (sec)"},
        {&study, PlotPreset::Field, PlotAxis::Time, "Time Stamp (sec)"},
        {&sweep, PlotPreset::Resistivity, PlotAxis::Temperature, "Temperature (K)"},
        {&sweep, PlotPreset::Hall, PlotAxis::Field, "Magnetic Field (Oe)"},  // 0.2 K is held, 400 Oe swept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PlotPresetName(c.preset));
        const stPLOT_VIEW view = PresetView(*c.file, c.preset);
        EXPECT_EQ(view.xAxis, c.axis);
        EXPECT_EQ(view.xTitle, c.xTitle);
        // Stops the test on an empty list, as the next line reads its first entry.
        ASSERT_FALSE(view.tableTitles.empty());
        EXPECT_EQ(view.tableTitles[0], c.xTitle);
    }
    const stPLOT_VIEW temperature = PresetView(study, PlotPreset::Temperature);
    // Temperature belongs to the whole row, so the table has one value column, not one per
    // channel.
    EXPECT_EQ(temperature.tableTitles, (std::vector<std::string>{"Time Stamp (sec)", "Temperature (K)"}));
    ASSERT_EQ(temperature.curves.size(), 1u);
    EXPECT_EQ(temperature.curves[0].points.size(), 6u) << "every measurement row, no comment";
    // The time of the first measurement row; the comment before it has none to give.
    EXPECT_EQ(temperature.timeOrigin, 100.0);
}

TEST(PlotSeries, TheDefaultPresetIsTheOneTheRowsHold) {
    const std::map<int, std::string> base = {{kTime, "1"}, {kTemperature, "300"}, {kField, "0"}};
    auto with = [&](std::map<int, std::string> cells) {
        // insert leaves keys that are already there alone, so a cell given by the caller wins over
        // the one in base.
        cells.insert(base.begin(), base.end());
        return cells;
    };
    // The order shown is mobility, then resistivity, Hall and density: a file with resistivity and
    // Hall rows gives resistivity. Without results the quantity that moves decides: 0 to 5000 Oe
    // gives the field, 300 to 280 K the temperature, and a file with comments only also ends at
    // the temperature.
    struct {
        const char* what;
        stPLOT_FILE file;
        PlotPreset preset;
    } cases[] = {
        {"a mobility study", Study().File(), PlotPreset::Mobility},
        {"resistivity and Hall rows", DataText().Row(with({{kRho[2], "1"}})).Row(with({{kHall[0], "1"}})).File(),
         PlotPreset::Resistivity},
        {"Hall rows", DataText().Row(with({{kHall[1], "1"}, {kDensity[1], "2"}})).File(), PlotPreset::Hall},
        {"density alone", DataText().Row(with({{kDensity[0], "2"}})).File(), PlotPreset::Density},
        {"no results, the field ramps",
         DataText().Row(with({})).Row({{kTime, "2"}, {kTemperature, "300"}, {kField, "5000"}}).File(),
         PlotPreset::Field},
        {"no results, the temperature drifts",
         DataText().Row(with({})).Row({{kTime, "2"}, {kTemperature, "280"}, {kField, "0"}}).File(),
         PlotPreset::Temperature},
        {"comments only", DataText().Comment("hello").File(), PlotPreset::Temperature},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultPlotPreset(c.file), c.preset) << c.what;
}

TEST(PlotSeries, TheTableHoldsTheShownRowsInFileOrderAsTheirText) {
    const stPLOT_FILE file = Study().File();
    // Hall rows: only channel 1 has values; channels 2 and 3 keep their columns.
    EXPECT_EQ(PlotViewCsv(PresetView(file, PlotPreset::Hall), &Same),
              "Magnetic Field (Oe),Ch.1 Hall Coeff. (ohm-cm/Oe),Ch.2 Hall Coeff. (ohm-cm/Oe),Ch.3 Hall Coeff. "
              "(ohm-cm/Oe)\n"
              "1000,9.3E-04,,\n"
              "1000,9.33e-4,,\n"
              "2000,5.8e-4,,\n"
              "3000,4.7e-4,,\n");
    // A resistivity preset with no value at all: the header alone.
    const stPLOT_FILE none = DataText().Row({{kTime, "5"}, {kHall[0], "1"}}).File();
    const stPLOT_VIEW empty = PresetView(none, PlotPreset::Resistivity);
    EXPECT_TRUE(empty.table.empty());
    // The x column and one per channel: the titles stay when no row is shown, so the exported text
    // still has its header line.
    EXPECT_EQ(empty.tableTitles.size(), 4u);
    // A value without its x (the temperature of a run without valid readings) is not shown.
    const stPLOT_FILE noX = DataText()
                                .Row({{kTime, "5"}, {kRho[0], "1"}})
                                .Row({{kTime, "6"}, {kTemperature, "4.2"}, {kRho[0], "2"}})
                                .Row({{kTime, "7"}, {kTemperature, "8.5"}, {kRho[0], "3"}})
                                .File();
    // The temperatures 4.2 and 8.5 K make this a sweep over temperature, which is why the row at 5
    // s, with a resistivity but no temperature, has no place in it.
    EXPECT_EQ(PlotViewCsv(PresetView(noX, PlotPreset::Resistivity), &Same),
              "Temperature (K),Ch.1 Resistivity (ohm-cm),Ch.2 Resistivity (ohm-cm),Ch.3 Resistivity (ohm-cm)\n"
              "4.2,2,,\n8.5,3,,\n");
    // The titles go through the converter; a cell with a comma or a quote is quoted.
    stPLOT_VIEW odd;
    odd.tableTitles = {"a,b", "say \"x\""};
    odd.table = {{"1", "2"}};
    // Cells pass through the converter like the titles, hence "1!". Conversion comes before
    // quoting, so the added "!" stands inside the quotes, and a quote within a title is doubled.
    EXPECT_EQ(PlotViewCsv(odd, [](std::string_view s) { return std::string(s) + "!"; }),
              "\"a,b!\",\"say \"\"x\"\"!\"\n1!,2!\n");
}

TEST(PlotSeries, TheCompanionFileGivesErrorBarsAndFlagsOfItsRowAndChannel) {
    // A row is found by measure id and channel. The fifth and sixth columns hold the uncertainties
    // of the value itself; density and mobility each bring their own next to them.
    const std::string companion =
        "measure_id,channel,run,value,u_typeA,u_combined,density,u_density,mobility,u_mobility,flags,noise\n"
        "1,1,resistivity,3.17,0.001,0.06,,,,,,0.0001\n"
        "1,2,resistivity,3.70,0.001,0.07,,,,,noise geometry,0.02\n"
        "4,1,hall,9.33e-4,1e-8,2e-5,6.69e13,1.4e12,29416.4,147.1,,\n"
        "6,1,field_fit,4.7e-4,,5e-6,,,,,,\n";
    const std::optional<PlotQuality> quality = ParsePlotQuality(companion);
    // Ends the test when nothing was parsed, because quality is dereferenced from here on.
    ASSERT_TRUE(quality);
    EXPECT_FALSE(ParsePlotQuality("a,b,c\n1,2,3\n")) << "no companion file";
    const stPLOT_FILE file = Study().File();
    // The view takes a plain pointer to the value inside the optional, so quality has to live at
    // least through the call; the Hall and resistivity views without it are drawn with the pointer
    // left out.
    const stPLOT_VIEW rho = PresetView(file, PlotPreset::Resistivity, &*quality);
    ASSERT_EQ(rho.curves.size(), 3u);
    ASSERT_EQ(rho.curves[0].points.size(), 2u);
    EXPECT_EQ(rho.curves[0].points[0].u, 0.06);
    // This row has a number under noise but nothing under flags, and only the flags text marks a
    // point. Channel 2 has "noise geometry" there and is flagged.
    EXPECT_FALSE(rho.curves[0].points[0].flagged);
    EXPECT_TRUE(std::isnan(rho.curves[0].points[1].u)) << "measure id 3 has no companion row";
    EXPECT_TRUE(rho.curves[1].points[0].flagged);
    EXPECT_EQ(rho.curves[1].points[0].u, 0.07);
    // The Hall row's uncertainties by quantity; the mobility's for the mobility.
    const stPLOT_VIEW mobility = PresetView(file, PlotPreset::Mobility, &*quality);
    // The first mobility point is measure id 4, whose u_mobility is 147.1; the 2e-5 in the same
    // row belongs to the Hall coefficient. Channel 2 has no companion row for this id, so its
    // point gets NaN and not channel 1's value.
    EXPECT_EQ(mobility.curves[0].points[0].u, 147.1);
    EXPECT_TRUE(std::isnan(mobility.curves[1].points[0].u));
    // The Hall points are measure ids 2, 4, 5 and 6 in file order, so index 1 is id 4.
    EXPECT_EQ(PresetView(file, PlotPreset::Hall, &*quality).curves[0].points[1].u, 2e-5);
    EXPECT_TRUE(std::isnan(PresetView(file, PlotPreset::Hall, &*quality).curves[0].points[0].u))
        << "measure id 2 has none";
}

TEST(PlotSeries, ARawFileShowsEachConfigurationsResistanceAndItsReadings) {
    const stPLOT_FILE file = ParsePlotText(
        "[Header]\r\nDATATYPE, COMMENT, 1\r\n[Data]\r\n"
        "RBX state,Time (sec),Measure ID,Channel,VdP/Hall,Config,Switch,Readings,R (Ohms),R.Std.Err.\r\n"
        "begin,10.000\r\n"
        "0x1000,10.500,1,1,1,4,1,2,6.99559,0.0003\r\n"
        "---,10.400,1,1,1,4,1,2,6.995,\r\n"
        "---,10.600,1,1,1,4,1,2,6.996,\r\n"
        "0x4000,12.000,1,3,1,4,1,1,9.32,0.0004\r\n"
        "0x100F,13.000,2,1,2,4,8,1,-9.33,0.0008\r\n");
    ASSERT_EQ(file.kind, PlotFileKind::Raw);
    // DefaultPlotView returns an empty optional for a file of unknown kind, so the check of the
    // kind above must come before this dereference.
    const stPLOT_VIEW view = *DefaultPlotView(file);
    EXPECT_EQ(view.xAxis, PlotAxis::Time);
    EXPECT_EQ(view.timeOrigin, 10.0) << "from the first row, the marker's";
    std::vector<std::string> names;
    for (const stPLOT_CURVE& c : view.curves) names.push_back(c.name + ":" + std::to_string(c.points.size()));
    // Each channel gets a curve for its configurations even without points, as "Ch.2:0" shows,
    // whereas only channel 1, which has "---" rows, gets a curve of readings.
    EXPECT_EQ(names, (std::vector<std::string>{"Ch.1:2", "Ch.2:0", "Ch.3:1", "Ch.1 readings:2"}));
    EXPECT_FALSE(view.curves[0].joined) << "configurations are no curve";
    EXPECT_TRUE(view.curves[3].readings);
    // Rows keep the file's order and are not sorted by time: 10.500 stands before 10.400. A
    // configuration's result and its single readings go to separate columns, and the "begin"
    // marker, which has no resistance, gives no row.
    EXPECT_EQ(PlotViewCsv(view, &Same),
              "Time (sec),Ch.1 R (Ohms),Ch.2 R (Ohms),Ch.3 R (Ohms),Ch.1 Reading R (Ohms),Ch.2 Reading R "
              "(Ohms),Ch.3 Reading R (Ohms)\n"
              "10.500,6.99559,,,,,\n"
              "10.400,,,,6.995,,\n"
              "10.600,,,,6.996,,\n"
              "12.000,,,9.32,,,\n"
              "13.000,-9.33,,,,,\n");
}

TEST(PlotSeries, AnIvFileShowsACurvePerChannelAndSweep) {
    const stPLOT_FILE file = ParsePlotText(
        "[Header]\r\n[Data]\r\n"
        "Time (sec),Measure ID,Channel,Current (uA),Voltage1 (uV),Voltage2 (uV),Voltage3 (uV),R-squared,RBX state\r\n"
        "1.0,3,1,0,0\r\n"
        "1.1,3,1,50,350.5\r\n"
        "1.2,3,1,100,700.1,,,1,,0x04\r\n"
        "1.3,3,2,0,,0\r\n"
        "1.4,3,2,100,,810,,0.9999,,0x04\r\n"
        // The same channel again in the next study: a sweep of its own, its legend entry shared.
        "2.0,4,1,0,0.1\r\n"
        "2.1,4,1,100,699.9,,,1,,0x04\r\n");
    ASSERT_EQ(file.kind, PlotFileKind::Iv);
    const stPLOT_VIEW view = *DefaultPlotView(file);
    EXPECT_EQ(view.xAxis, PlotAxis::Current);
    ASSERT_EQ(view.curves.size(), 3u);
    // The curves are ordered by channel, so channel 1's two sweeps come first and channel 2's
    // single sweep is last, although the file has it in between.
    EXPECT_EQ(view.curves[0].channel, 1);
    EXPECT_EQ(view.curves[0].points.size(), 3u);
    EXPECT_EQ(view.curves[1].channel, 1);
    EXPECT_FALSE(view.curves[1].legend);
    EXPECT_EQ(view.curves[1].points[1].y, 699.9);
    EXPECT_EQ(view.curves[2].channel, 2);
    EXPECT_TRUE(view.curves[2].legend);
    // Sweep counts in file order, unlike the curves: channel 2 of measure id 3 is sweep 2, and
    // channel 1 of measure id 4 is sweep 3. Each voltage stays in its own channel's column.
    EXPECT_EQ(PlotViewCsv(view, &Same),
              "Current (uA),Voltage1 (uV),Voltage2 (uV),Voltage3 (uV),Measure ID,Sweep\n"
              "0,0,,,3,1\n50,350.5,,,3,1\n100,700.1,,,3,1\n"
              "0,,0,,3,2\n100,,810,,3,2\n"
              "0,0.1,,,4,3\n100,699.9,,,4,3\n");
}

TEST(PlotSeries, PresetNamesAndTheUnitOfElapsedTime) {
    // Name and preset must convert both ways, so a preset added to kPlotPresets without a matching
    // name fails here.
    for (PlotPreset p : kPlotPresets) EXPECT_EQ(FindPlotPreset(PlotPresetName(p)), p);
    // The lookup is case-sensitive: the name is "mobility".
    EXPECT_FALSE(FindPlotPreset("Mobility"));
    EXPECT_FALSE(FindPlotPreset(""));
    EXPECT_EQ(PlotPresetList(), "resistivity, hall, density, mobility, temperature or field");
    struct {
        double span;
        // The upper limits are inclusive: 600 s is still shown in seconds and 36000 s, ten hours,
        // still in minutes; one second more moves to the next unit.
        const char* unit;
    } cases[] = {{0, "s"}, {600, "s"}, {601, "min"}, {36000, "min"}, {36001, "h"}, {86400 * 3, "h"}};
    for (const auto& c : cases) EXPECT_STREQ(ElapsedUnit(c.span).name, c.unit) << c.span;
    // seconds is the length of one unit, so a span of 7200 s reads as 7200 / 60 = 120 min.
    EXPECT_EQ(ElapsedUnit(7200).seconds, 60);
    EXPECT_FALSE(DefaultPlotView(ParsePlotText("[Header]\r\n[Data]\r\na,b\r\n1,2\r\n"))) << "no known kind";
}

}  // namespace
