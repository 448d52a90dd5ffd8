// The measurement row: channel blocks and their "written when" rules, run fields and formats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "datafile/DataFileHeader.h"
#include "datafile/DataRow.h"

namespace datafile::test {
namespace {

// Checks the text of one measurement row at two levels: a single channel block from
// AppendChannelBlock, and a whole row from FormatDataRow, cut back into fields by Fields. Measured
// and RunRow supply filled structs, so a test overrides just the members whose rule it checks.
// Rows are addressed by index from 0: 1 to 5 run fields, 6 to 32 three van der Pauw blocks of
// nine, 33 to 59 three Hall blocks, 60 to 62 densities, 63 to 65 mobilities, 66 to 75 more run
// fields. Fields splits at every comma without regard to quotes.
std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = row.find(',', start);
        // After the last comma the find gives npos; npos - start is then a count past the end,
        // which substr clamps, so the last field needs no branch of its own.
        fields.push_back(row.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

stROW_CHANNEL Measured(double main) {
    stROW_CHANNEL ch;
    ch.enabled = true;
    ch.main_value = main;
    // Has 17 significant digits; the blocks below expect it rounded to 15, as 0.00123456789012346.
    ch.std_err = 0.0012345678901234567;
    ch.excitation_uA = 100.0;
    // Differs from the mean resistance, so the fourth field of a block tells which of the two was
    // written: 4.53236014 or, in a Hall row, 12.5.
    ch.sheet_resistance = 4.53236014;
    ch.mean_resistance = 12.5;
    ch.readings = 10;
    ch.config_code = 2;
    ch.thickness_mm = 0.000125;
    ch.status = 0;
    ch.valid = true;
    ch.carrier_density = 1.5e22;
    ch.mobility_valid = true;
    ch.mobility = -321.5;
    return ch;
}

stDATA_ROW RunRow(bool hall) {
    stDATA_ROW r;
    r.hall = hall;
    r.start_time_s = 12345.6789;
    r.temperature_K = 300.000000000001;
    r.field_Oe = -1000;
    r.position_deg = 90.5;
    r.measure_id = 42;
    r.duration_s = 61.25;
    r.min_temperature_K = 299.5;
    r.max_temperature_K = 300.5;
    r.min_field_Oe = -1000.25;
    r.max_field_Oe = -999.75;
    r.pressure_torr = 7.5e-6;
    r.temperature_status = 1;
    r.magnet_status = 4;
    r.chamber_status = 3;
    return r;
}

TEST(FormatDataRow, RunFieldsAndTheirFormats) {
    const std::vector<std::string> f = Fields(FormatDataRow(RunRow(false)));
    // 76 = 6 leading fields + 6 blocks of 9 + 3 densities + 3 mobilities + 10 trailing fields;
    // disabled channels keep their commas, so the count holds for every row.
    ASSERT_EQ(f.size(), 76u);
    EXPECT_EQ(f[0], "");
    EXPECT_EQ(f[1], "12345.679");
    EXPECT_EQ(f[2], "300.000000000001");
    EXPECT_EQ(f[3], "-1000");
    EXPECT_EQ(f[4], "90.5");
    EXPECT_EQ(f[5], "42");
    const std::vector<std::string> tail(f.begin() + 66, f.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"61.25", "299.5", "300.5", "-1000.25", "-999.75", "300", "7.5e-06", "1",
                                              "4", "3"}));
}

struct BlockCase {
    const char* name;
    stROW_CHANNEL channel;
    bool hall;
    const char* block;  // the nine fields, each after its ","
};

// A disabled channel gives nine bare commas. For an enabled one the first four fields need
// readings above 0, the fifth needs only iv_valid, and the last four are written in every case.
TEST(AppendChannelBlock, WrittenWhenRules) {
    stROW_CHANNEL no_readings = Measured(1.0);
    no_readings.readings = 0;
    stROW_CHANNEL iv = Measured(2.5);
    iv.iv_valid = true;
    iv.iv_r_squared = 0.999876543210987654;
    stROW_CHANNEL iv_no_readings = iv;
    iv_no_readings.readings = 0;
    stROW_CHANNEL invalid = Measured(0.0);  // invalid channels with readings still write 0
    invalid.valid = false;
    invalid.std_err = 0.0;
    invalid.sheet_resistance = 0.0;
    stROW_CHANNEL zero_mean = Measured(1.0);
    // The main value stays 1; only the error is infinite, and it appears as "inf" instead of a
    // blank.
    zero_mean.std_err = std::numeric_limits<double>::infinity();
    const BlockCase cases[] = {
        {"disabled", stROW_CHANNEL{}, false, ",,,,,,,,,"},
        {"van der Pauw", Measured(1.25e-3), false, ",0.00125,0.00123456789012346,100,4.53236014,,10,2,0.000125,0"},
        {"Hall uses the mean resistance", Measured(-2.5e-7), true,
         ",-2.5e-07,0.00123456789012346,100,12.5,,10,2,0.000125,0"},
        {"no readings", no_readings, false, ",,,,,,0,2,0.000125,0"},
        {"IV flag", iv, false, ",2.5,0.00123456789012346,100,4.53236014,0.999876543210988,10,2,0.000125,0"},
        {"IV flag without readings", iv_no_readings, false, ",,,,,0.999876543210988,0,2,0.000125,0"},
        {"invalid with readings", invalid, false, ",0,0,100,0,,10,2,0.000125,0"},
        {"non-finite error as rendered", zero_mean, false, ",1,inf,100,4.53236014,,10,2,0.000125,0"},
    };
    for (const BlockCase& c : cases) {
        std::string row;
        AppendChannelBlock(row, c.channel, c.hall);
        EXPECT_EQ(row, c.block) << c.name;
    }
}

TEST(FormatDataRow, VanDerPauwRowWithOnlyChannelTwoEnabled) {
    stDATA_ROW r = RunRow(false);
    r.channels[1] = Measured(0.5);
    const std::vector<std::string> f = Fields(FormatDataRow(r));
    ASSERT_EQ(f.size(), 76u);
    for (size_t i = 6; i < 15; ++i) EXPECT_EQ(f[i], "") << "channel 1, column " << i + 1;
    // Channel 2 starts at 6 + 9 = 15, so its readings are at 15 + 5 = 20 and its status at 15 + 8
    // = 23.
    EXPECT_EQ(f[15], "0.5");
    EXPECT_EQ(f[20], "10");
    EXPECT_EQ(f[23], "0");
    // Covers the densities and mobilities too: they stay blank in a van der Pauw row although
    // Measured sets both.
    for (size_t i = 24; i < 66; ++i) EXPECT_EQ(f[i], "") << "column " << i + 1;
}

TEST(FormatDataRow, HallRowFillsHallBlocksDensityAndMobility) {
    stDATA_ROW r = RunRow(true);
    r.channels[0] = Measured(-2.5e-7);
    r.channels[2] = Measured(1e-3);
    r.channels[2].valid = false;  // zero field: no carrier density
    r.channels[2].mobility_valid = false;
    const std::vector<std::string> f = Fields(FormatDataRow(r));
    ASSERT_EQ(f.size(), 76u);
    for (size_t i = 6; i < 33; ++i) EXPECT_EQ(f[i], "") << "column " << i + 1;
    EXPECT_EQ(f[33], "-2.5e-07");
    EXPECT_EQ(f[36], "12.5");
    for (size_t i = 42; i < 51; ++i) EXPECT_EQ(f[i], "") << "channel 2, column " << i + 1;
    // Channel 3's Hall block starts at 33 + 18 = 51; its value is written even though valid is
    // false, which blanks only the density.
    EXPECT_EQ(f[51], "0.001");
    EXPECT_EQ((std::vector<std::string>(f.begin() + 60, f.begin() + 66)),
              (std::vector<std::string>{"1.5e+22", "", "", "-321.5", "", ""}));
}

}  // namespace
}  // namespace datafile::test
