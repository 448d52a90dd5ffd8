// What the GUI host's live panel and results table show, without widgets: the platform's readings
// with their states, the running line's time left, and the option's results text as a table.
#include <gtest/gtest.h>

#include "host/LineEstimate.h"
#include "host/PlatformReadout.h"
#include "host/ResultsText.h"
#include "platform/Clock.h"

namespace {

TEST(PlatformReadout, EachReadingWithItsState) {
    struct Row {
        const char* what;
        stPLATFORM_READOUT readout;
        std::vector<std::string> values, states;
    };
    stPLATFORM_READOUT still;
    still.temperature_K = still.temperatureSetpoint_K = 300.0;
    still.temperatureStatus = CPlatformModel::kStable;
    still.fieldStatus = CPlatformModel::kStable;
    still.positionStatus = CPlatformModel::kStable;
    still.chamber = CPlatformModel::kChamberPurgedSealed;
    still.pressure_torr = 5.0;
    stPLATFORM_READOUT moving = still;
    moving.temperature_K = 250.125;
    moving.temperatureSetpoint_K = 10.0;
    moving.temperatureRate_KPerMin = 5.0;
    moving.temperatureStatus = CPlatformModel::kTemperatureTracking;
    moving.field_Oe = -1250.04;
    moving.fieldSetpoint_Oe = 5000.0;
    moving.fieldStatus = CPlatformModel::kFieldRising;
    moving.position_deg = 45.5;
    moving.positionStatus = CPlatformModel::kPositionMoving;
    moving.chamber = CPlatformModel::kChamberVentContinuous;
    moving.pressure_torr = 760.0;
    stPLATFORM_READOUT falling = still;
    falling.field_Oe = 100.0;
    falling.fieldStatus = CPlatformModel::kFieldFalling;
    // Codes the model does not give are shown as they are, not as a state they are not.
    stPLATFORM_READOUT odd = still;
    odd.temperatureStatus = 9;
    odd.fieldStatus = 0;
    odd.positionStatus = 3;
    odd.chamber = 7;
    const Row rows[] = {
        {"at rest",
         still,
         {"300.000 K", "0.0 Oe", "0.00\u00B0", "purged and sealed"},
         {"stable", "stable", "stable", "5 torr"}},
        {"moving",
         moving,
         {"250.125 K", "-1250.0 Oe", "45.50\u00B0", "venting continuously"},
         {"moving to 10.000 K at 5 K/min", "rising to 5000.0 Oe", "moving", "760 torr"}},
        {"field falling",
         falling,
         {"300.000 K", "100.0 Oe", "0.00\u00B0", "purged and sealed"},
         {"stable", "falling to 0.0 Oe", "stable", "5 torr"}},
        {"unknown codes",
         odd,
         {"300.000 K", "0.0 Oe", "0.00\u00B0", "status 7"},
         {"status 9", "status 0", "status 3", "5 torr"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> names, values, states;
        for (const stREADOUT_ROW& row : ReadoutRows(r.readout)) {
            names.push_back(row.name);
            values.push_back(row.value);
            states.push_back(row.state);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Temperature", "Field", "Position", "Chamber"}));
        EXPECT_EQ(values, r.values);
        EXPECT_EQ(states, r.states);
    }
    EXPECT_FALSE(FieldRampOf(still));
    moving.fieldArrival_ms = 62500;
    ASSERT_TRUE(FieldRampOf(moving));
    EXPECT_EQ(FieldRampOf(moving)->setpoint_Oe, 5000.0);
    EXPECT_EQ(FieldRampOf(moving)->remaining_ms, 62500u);
    EXPECT_TRUE(FieldRampOf(falling));
}

TEST(PlatformReadout, ReadsTheModelAsTheClockMovesIt) {
    auto clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scoped(clock);
    CPlatformModel model(90000.0, 100.0);
    ASSERT_EQ(model.SetField(1000.0, 100.0), 0);
    clock->Advance(4000);
    stPLATFORM_READOUT r = ReadPlatform(model);
    EXPECT_DOUBLE_EQ(r.field_Oe, 400.0);
    EXPECT_EQ(r.fieldStatus, CPlatformModel::kFieldRising);
    EXPECT_EQ(r.fieldSetpoint_Oe, 1000.0);
    EXPECT_EQ(r.fieldArrival_ms, 6000u);
    EXPECT_EQ(r.chamber, CPlatformModel::kChamberPurgedSealed);
    clock->Advance(6000);
    r = ReadPlatform(model);
    EXPECT_EQ(r.fieldStatus, CPlatformModel::kStable);
    EXPECT_EQ(r.fieldArrival_ms, 0u);
}

// A line's time told before it ran counts down while the option gives no rate of its own; the
// option's rate takes over once it has one, and a field ramp stands for both while it lasts.
TEST(LineEstimate, AToldTimeCountsDownUntilTheOptionGivesARate) {
    CLineEstimate estimate;
    estimate.Start(1000, 30000u);
    struct Row {
        const char* what;
        uint32_t at;
        const char* text;  // shown just before, or none
        std::optional<double> percent;
        std::optional<uint32_t> left;
    };
    const Row rows[] = {
        {"at the start", 1000, nullptr, 0.0, 30000u},
        {"half the told time", 16000, nullptr, 50.0, 15000u},
        {"the option's percent, no rate yet", 16500, "Resistivity: channel 1, reading 1 of 5 (0.5%)", 0.5, 14500u},
        // 20 % in the line's 19 s so far: 950 ms a percent.
        {"the option's rate", 20000, "Resistivity: channel 1, reading 2 of 5 (20%)", 20.0, 76000u},
        {"the clock counts it down", 21000, nullptr, 20.0, 75000u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.text) estimate.Take(r.text, r.at);
        const stLINE_ESTIMATE e = estimate.At(r.at);
        EXPECT_EQ(e.elapsed_ms, r.at - 1000);
        EXPECT_EQ(e.percent, r.percent);
        EXPECT_EQ(e.remaining_ms, r.left);
    }
    const stLINE_ESTIMATE ramp = estimate.At(22000, stFIELD_RAMP{2000.0, 7000});
    EXPECT_EQ(ramp.remaining_ms, 7000u);
    EXPECT_FALSE(ramp.percent);
    EXPECT_EQ(ramp.text, "setting field to 2000.0 Oe");
    // After the ramp the option's words are stale: the told time counts down again.
    estimate.RampEnded();
    const stLINE_ESTIMATE after = estimate.At(25000);
    EXPECT_EQ(after.remaining_ms, 6000u);
    EXPECT_EQ(after.percent, 80.0);
    EXPECT_EQ(after.text, "");

    // A line of no told time and no percent from the option has no estimate.
    estimate.Start(1000);
    estimate.Take("run x", 2000);
    const stLINE_ESTIMATE none = estimate.At(3000);
    EXPECT_FALSE(none.percent);
    EXPECT_FALSE(none.remaining_ms);
    EXPECT_EQ(none.text, "run x");
    // A told time of none is over at once.
    estimate.Start(1000, 0u);
    EXPECT_EQ(estimate.At(1000).percent, 100.0);
    EXPECT_EQ(estimate.At(1000).remaining_ms, 0u);
}

TEST(ResultsText, ParsedAsHeaderAndRows) {
    std::optional<stRESULTS_TABLE> t = ParseResultsText(
        "Hall results: Ch1 RH = -0.0625 +/- 0.00125 cm3/C, u = 0.0021 cm3/C, flags = noise; Ch2 no result; Ch3 RH = "
        "3.5 +/- 0.25 cm3/C");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, "Hall results");
    EXPECT_EQ(t->header, (std::vector<std::string>{"Ch", "RH (cm3/C)", "+/-", "\u00B1 u (k = 1, cm3/C)", "flags"}));
    ASSERT_EQ(t->rows.size(), 3u);
    EXPECT_EQ(t->rows[0], (std::vector<std::string>{"1", "-0.0625", "0.00125", "0.0021", "! noise"}));
    EXPECT_EQ(t->rows[1], (std::vector<std::string>{"2", "no result"}));
    EXPECT_EQ(t->rows[2], (std::vector<std::string>{"3", "3.5", "0.25", "-", ""}));
    EXPECT_FALSE(ParseResultsText("Resistivity: channel 1, reading 3 of 5 (45%)"));
    EXPECT_FALSE(ParseResultsText("Resistivity results: Ch1 rho is 5"));
}

}  // namespace
