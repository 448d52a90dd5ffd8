// The quality checks: which modes give each check its column, and each check flagged by the cause
// it is there to find, with the other checks quiet.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "tests/analysis/AnalysisSupport.h"

namespace {

using analysis_test::Simulate;
using analysis_test::stFILM;
using datafile::QualityCheck;
using datafile::QualityCheckName;

// The planted values below sit around the default limits, so changing a default can turn a quiet
// case into a flagged one.
const analysis::stQUALITY_LIMITS kLimits;
const analysis::stTYPE_B kTypeB;

// Names the checks that hold a value, whether or not they raised a flag. As a set it compares
// without regard to column order, which the flags tests cover instead.
std::set<std::string> Columns(const datafile::stQUALITY_ROW& row) {
    std::set<std::string> names;
    for (int c = 0; c < datafile::kQualityChecks; ++c)
        if (row.checks[static_cast<std::size_t>(c)]) names.insert(QualityCheckName(static_cast<QualityCheck>(c)));
    return names;
}

TEST(QualityChecks, EachModeFillsTheColumnsItMeasuredAndFlagsNothingOnACleanFilm) {
    struct Case {
        bool hall;
        int mode;
        std::set<std::string> columns;
    };
    const std::vector<Case> cases = {
        {false, 0, {"geometry", "thermoelectric", "noise"}},
        {false, 1, {"reciprocity", "geometry", "thermoelectric", "noise"}},
        // DC readings: the module gives no second polarity, so there is no thermoelectric column.
        {false, 2, {"geometry", "noise"}},
        {false, 3, {"reversal", "geometry", "noise"}},
        {true, 0, {"thermoelectric", "noise"}},
        {true, 1, {"hall_offset", "thermoelectric", "noise"}},
        {true, 2, {"hall_offset", "hall_agreement", "thermoelectric", "noise"}},
    };
    // One seeded generator runs through all the cases, so adding or moving a case changes the
    // noise of those after it.
    std::mt19937 rng(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hall ? "Hall " : "van der Pauw ") + std::to_string(c.mode));
        // The default film stays well inside the limits: Ra / Rb is 1.25, and the offset 0.3 is
        // 0.15 of the Hall resistance 2.0.
        const analysis_test::stSIMULATED s = Simulate(stFILM{}, c.hall, c.mode, 20, 5000.0, rng);
        const analysis::stASSESSMENT a = analysis::Assess(s.run, kLimits, kTypeB, 7, 2);
        EXPECT_EQ(Columns(a.row), c.columns);
        EXPECT_TRUE(a.row.flags.empty()) << testing::PrintToString(a.row.flags);
        EXPECT_EQ(a.row.run, c.hall ? "hall" : "resistivity");
        EXPECT_EQ(a.row.measure_id, 7);
        EXPECT_EQ(a.row.channel, 2);
        EXPECT_EQ(a.row.value, s.run.value);
        EXPECT_TRUE(a.row.u_combined);
        EXPECT_EQ(a.row.vdp_f.has_value(), !c.hall);
        if (!c.hall) {
            EXPECT_NEAR(*a.row.vdp_f, 0.996, 0.003);  // Ra / Rb = 1.25
        }
    }
}

// Records written by hand: each case plants one fault and names the one flag it must raise.
analysis::stCHANNEL_RUN MakeRun(bool hall, int mode, std::vector<double> means, bool ac = true) {
    analysis::stCHANNEL_RUN run;
    run.hall = hall;
    run.mode = mode;
    run.ac = ac;
    run.valid = true;
    run.thickness_mm = 1.0;
    run.field_Oe = 1000.0;
    for (double m : means) {
        analysis::stCONFIGURATION c;
        c.count = 10;
        c.mean_ohm = m;
        // Small enough to keep the noise check quiet, about 0.01 ohm at 100 ohm; the added 1e-6
        // keeps the error above zero for a mean of zero.
        c.sem_ohm = 1e-4 * std::fabs(m) + 1e-6;
        // Equal and opposite voltages carry no thermoelectric part: 1.5 ohm gives +150 and -150
        // uV. A test that wants one adds the same amount to both.
        c.volts_plus = 100.0 * m;
        c.volts_minus = -100.0 * m;
        run.configurations.push_back(c);
    }
    // The means are indexed unchecked: van der Pauw modes 1 and 3 need four, modes 0 and 2 need
    // two.
    if (!hall) {
        const bool retro = mode == 3;
        // Mode 3 takes half the difference of each reversed pair, so {103, -97} gives 100 and the
        // 3 ohm offset drops out. Mode 1 averages each configuration with its reciprocal two
        // places on: {100, 80, 104, 80} gives Ra 102 and Rb 80.
        const double ra = retro ? (means[0] - means[1]) / 2 : mode == 1 ? (means[0] + means[2]) / 2 : means[0];
        const double rb = retro ? (means[2] - means[3]) / 2 : mode == 1 ? (means[1] + means[3]) / 2 : means[1];
        run.sheet_ohm = measure::SolveSheetResistance(std::fabs(ra), std::fabs(rb)).sheet_resistance_ohm;
        // Resistivity in ohm-cm is sheet resistance times 0.1 times the thickness in mm; the
        // thickness is 1 here and so left out.
        run.value = run.sheet_ohm * 0.1;
    } else {
        // Fixed, not computed from the means: tests on these Hall runs look at checks and flags,
        // not at the value.
        run.value = 1e-4;
    }
    return run;
}

TEST(QualityChecks, EachPlantedFaultRaisesItsOwnFlag) {
    struct Case {
        const char* what;
        analysis::stCHANNEL_RUN run;
        std::vector<std::string> flags;
        QualityCheck check;
        double value;
    };
    // Hall resistance (2.5 + 1.5) / 2 = 2.0 and offset (2.5 - 1.5) / 2 = 0.5, a ratio of 0.25, so
    // the offset check stays quiet.
    analysis::stCHANNEL_RUN thermo = MakeRun(true, 1, {2.5, -1.5});
    // 40 uV on both polarities of a 150 uV signal: 80 / 300.
    thermo.configurations[1].volts_plus += 40.0;
    // The pair becomes -110 and 190 uV: the sum 80 is twice the offset, the difference 300 twice
    // the signal. The other configuration stays at zero, so the check has to report the worst one.
    thermo.configurations[1].volts_minus += 40.0;
    analysis::stCHANNEL_RUN noisy = MakeRun(false, 0, {100, 80});
    // 1.6 of 80 ohm is 0.02, against about 1e-4 in the other configuration.
    noisy.configurations[1].sem_ohm = 1.6;
    // Expected values by hand: reciprocity is 104 - 100 over their mean 102; reversal is 103 - 97
    // over the resistance 100; {3, 1} has Hall part 1 and offset 2; the Hall pairs give 2.0 and
    // 2.15, so 0.15 over their mean 2.075.
    const std::vector<Case> cases = {
        {"configuration 5 is not the reciprocal of 1",
         MakeRun(false, 1, {100, 80, 104, 80}),
         {"reciprocity"},
         QualityCheck::Reciprocity,
         4.0 / 102.0},
        {"a DC offset survives the current's reversal",
         MakeRun(false, 3, {103, -97, 80, -80}, false),
         {"reversal"},
         QualityCheck::Reversal,
         6.0 / 100.0},
        {"contacts far from symmetric", MakeRun(false, 0, {300, 100}), {"geometry"}, QualityCheck::Geometry, 3.0},
        {"the offset outweighs the Hall resistance",
         MakeRun(true, 1, {3.0, 1.0}),
         {"hall_offset"},
         QualityCheck::HallOffset,
         2.0},
        {"the two Hall pairs disagree",
         MakeRun(true, 2, {2.5, -1.5, 1.5, -2.8}),
         {"hall_agreement"},
         QualityCheck::HallAgreement,
         0.15 / 2.075},
        {"a thermoelectric offset", thermo, {"thermoelectric"}, QualityCheck::Thermoelectric, 80.0 / 300.0},
        {"a noisy configuration", noisy, {"noise"}, QualityCheck::Noise, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const analysis::stASSESSMENT a = analysis::Assess(c.run, kLimits, kTypeB, 1, 1);
        // Comparing the whole list also proves that no other check was flagged.
        EXPECT_EQ(a.row.flags, c.flags);
        ASSERT_TRUE(a.row.Check(c.check));
        EXPECT_NEAR(*a.row.Check(c.check), c.value, 1e-9);
    }
}

TEST(QualityChecks, FlagsOnTheFarSideOfEachThresholdOnly) {
    // Just inside, just outside; the IV curve's R-squared is flagged below its threshold.
    struct Case {
        const char* what;
        analysis::stCHANNEL_RUN run;
        bool flagged;
    };
    analysis::stCHANNEL_RUN ivGood = MakeRun(false, 0, {100, 80});
    ivGood.iv_r_squared = 0.99995;
    analysis::stCHANNEL_RUN ivBad = ivGood;
    ivBad.iv_r_squared = 0.9998;
    // {1.9, -0.1} and {2.1, 0.1} both have a Hall resistance of 1.0, with offsets 0.9 and 1.1, so
    // only the offset crosses the limit.
    const std::vector<Case> cases = {
        {"geometry 1.99", MakeRun(false, 0, {199, 100}), false},
        {"geometry 2.01", MakeRun(false, 0, {201, 100}), true},
        {"offset 0.9 of the Hall resistance", MakeRun(true, 1, {1.9, -0.1}), false},
        {"offset 1.1 of the Hall resistance", MakeRun(true, 1, {2.1, 0.1}), true},
        {"R-squared 0.99995", ivGood, false},
        {"R-squared 0.9998", ivBad, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!analysis::Assess(c.run, kLimits, kTypeB, 1, 1).row.flags.empty(), c.flagged);
    }
    const analysis::stASSESSMENT a = analysis::Assess(ivBad, kLimits, kTypeB, 1, 1);
    EXPECT_EQ(a.row.flags, std::vector<std::string>{"iv_linearity"});
    EXPECT_DOUBLE_EQ(*a.row.Check(QualityCheck::IvLinearity), 0.9998);
}

TEST(QualityChecks, SeveralFailuresAreNamedInColumnOrderAndAZeroHallResistanceIsAnInfiniteOffset) {
    // Both pairs have equal means, so each Hall resistance is 0 with an offset of 1 or -1. The
    // pairs then agree exactly, and the agreement must come out as 0, not as the NaN of 0 / 0.
    analysis::stCHANNEL_RUN run = MakeRun(true, 2, {1.0, 1.0, -1.0, -1.0});
    run.iv_r_squared = 0.5;
    const analysis::stASSESSMENT a = analysis::Assess(run, kLimits, kTypeB, 1, 1);
    EXPECT_EQ(a.row.flags, (std::vector<std::string>{"hall_offset", "iv_linearity"}));
    EXPECT_TRUE(std::isinf(*a.row.Check(QualityCheck::HallOffset)));
    EXPECT_EQ(*a.row.Check(QualityCheck::HallAgreement), 0.0);
    EXPECT_FALSE(a.row.u_typeA);  // no Hall resistance, no relative uncertainty
}

TEST(QualityChecks, AConfigurationWithoutReadingsLeavesEveryColumnEmpty) {
    analysis::stCHANNEL_RUN run = MakeRun(false, 1, {100, 80, 100, 80});
    // Only the count marks the gap: the run stays valid, and its value was already computed from
    // all four means.
    run.configurations[2].count = 0;
    analysis::stASSESSMENT a = analysis::Assess(run, kLimits, kTypeB, 1, 1);
    EXPECT_TRUE(Columns(a.row).empty());
    EXPECT_FALSE(a.row.u_combined);
    EXPECT_TRUE(a.row.flags.empty());
    // One reading per configuration: the checks of the means still work, the scatter is unknown.
    run = MakeRun(false, 1, {100, 80, 100, 80});
    // The standard errors are still filled in, so it is the count that must remove the noise
    // column and the type A uncertainty.
    for (analysis::stCONFIGURATION& c : run.configurations) c.count = 1;
    a = analysis::Assess(run, kLimits, kTypeB, 1, 1);
    EXPECT_EQ(Columns(a.row), (std::set<std::string>{"reciprocity", "geometry", "thermoelectric"}));
    EXPECT_FALSE(a.row.u_typeA);
}

TEST(QualityChecks, HallRowsCarryDensityMobilityAndTheCarrierType) {
    std::mt19937 rng(3);
    stFILM film;
    film.rxy = -2.0;
    // The kept resistivity 0.5 is what a mobility is computed from; 1e-3 is its relative type A
    // uncertainty.
    const analysis_test::stSIMULATED s = Simulate(film, true, 1, 20, 2000.0, rng, 0.5, 1e-3);
    const analysis::stASSESSMENT a = analysis::Assess(s.run, kLimits, kTypeB, 1, 1);
    EXPECT_EQ(a.row.carrier, "n");
    ASSERT_TRUE(a.row.density && a.row.mobility);
    EXPECT_EQ(*a.row.density, s.result.carrier_density);
    EXPECT_EQ(*a.row.mobility, s.result.mobility);
    // Density goes as one over the Hall coefficient's magnitude, so both have the same relative
    // uncertainty.
    EXPECT_NEAR(*a.row.u_density / *a.row.density, *a.row.u_combined / std::fabs(a.row.value), 1e-12);
    // A resistivity row has neither.
    const analysis_test::stSIMULATED v = Simulate(film, false, 0, 20, 0.0, rng);
    const analysis::stASSESSMENT r = analysis::Assess(v.run, kLimits, kTypeB, 1, 1);
    EXPECT_FALSE(r.row.density || r.row.mobility || !r.row.carrier.empty());
}

}  // namespace
