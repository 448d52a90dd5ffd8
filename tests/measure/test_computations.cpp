// The van der Pauw and Hall computations: the solver, the combination of the configuration
// records, the unit systems and the configuration tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "analysis/Physics.h"
#include "measure/Computations.h"

namespace {

using namespace measure;

// With Ra = Rb = R the van der Pauw equation becomes 2 exp(-pi R / Rs) = 1, which gives Rs = R pi
// / ln 2.
constexpr double kPiOverLn2 = 4.53236014182719;

TEST(SolveSheetResistance, EqualResistancesGiveTheClosedForm) {
    for (double r : {1e-3, 1.0, 7.0, 1e6}) {
        SCOPED_TRACE(r);
        const stSHEET_SOLUTION s = SolveSheetResistance(r, r);
        EXPECT_EQ(s.code, SheetSolve::Converged);
        // Divided by r so that the tolerance is relative and means the same at 1e-3 as at 1e6.
        EXPECT_NEAR(s.sheet_resistance_ohm / r, kPiOverLn2, 1e-6 * kPiOverLn2);
    }
}

TEST(SolveSheetResistance, UnequalResistancesInEitherOrder) {
    // The equation is symmetric in Ra and Rb, so swapping them must change neither the solution
    // nor the number of steps.
    for (auto [ra, rb] : {std::pair{1000.0, 10.0}, std::pair{10.0, 1000.0}}) {
        const stSHEET_SOLUTION s = SolveSheetResistance(ra, rb);
        EXPECT_EQ(s.code, SheetSolve::Converged);
        // At this value the two exponentials are about 0.0334 for 1000 ohm and 0.9666 for 10 ohm,
        // which add up to 1.
        EXPECT_NEAR(s.sheet_resistance_ohm, 924.3467, 1e-4);
        // Pins the convergence too: another starting value or stopping rule in the solver can show
        // up here while the result stays right.
        EXPECT_EQ(s.iterations, 6);
        // The solution satisfies the van der Pauw equation.
        const double rs = s.sheet_resistance_ohm;
        EXPECT_NEAR(std::exp(-M_PI * ra / rs) + std::exp(-M_PI * rb / rs), 1.0, 1e-6);
    }
}

// NaN is among the inputs because it compares false with everything: a test for "not greater than
// 0" catches it, while "less than or equal to 0" lets it through.
TEST(SolveSheetResistance, NoSolutionWithoutTwoPositiveResistances) {
    for (auto [ra, rb] : {std::pair{0.0, 10.0}, std::pair{10.0, 0.0}, std::pair{-5.0, 10.0}, std::pair{10.0, -1.0},
                          std::pair{std::nan(""), 1.0}}) {
        const stSHEET_SOLUTION s = SolveSheetResistance(ra, rb);
        EXPECT_EQ(s.code, SheetSolve::NoSolution);
        EXPECT_EQ(s.sheet_resistance_ohm, 0.0);
    }
}

TEST(MeanAndError, StandardErrorAsTheRunDefinesIt) {
    const std::vector<double> v = {10.0, 12.0, 14.0};
    const stMEAN_AND_ERROR m = MeanAndError(v.data(), v.size());
    // S1 = 36 and S2 = 100 + 144 + 196 = 440, with S1^2/3 = 432. The error of about 0.943 is
    // smaller than the 1.155 that the usual n - 1 form gives.
    EXPECT_DOUBLE_EQ(m.mean, 12.0);
    // sqrt(|S2 - S1^2/n|)/n = sqrt(440 - 432)/3
    EXPECT_DOUBLE_EQ(m.std_err, std::sqrt(8.0) / 3.0);
    // One reading has no spread, so the error is 0; no readings at all must give 0 instead of a
    // division by zero.
    EXPECT_EQ(MeanAndError(v.data(), 1).std_err, 0.0);
    EXPECT_EQ(MeanAndError(v.data(), 0).mean, 0.0);
}

TEST(ConfigurationTables, ListsCodesAndSwitchTexts) {
    struct Case {
        bool hall;
        int mode;
        std::vector<int> configs;
        int drive, code;
    };
    // The order within a list counts, since later results address records by their position. Modes
    // without a meaning, such as Hall 3 or van der Pauw 4 and -1, give an empty list and code 0.
    const Case cases[] = {
        {false, 0, {1, 3}, 0, 4},      {false, 1, {1, 3, 5, 7}, 0, 8},
        {false, 2, {1, 3}, 1, 2},      {false, 3, {1, 2, 3, 4}, 1, 6},
        {true, 0, {1}, 0, 2},          {true, 1, {1, 8}, 0, 4},
        {true, 2, {1, 8, 5, 4}, 0, 8}, {true, 3, {}, 0, 0},
        {false, 4, {}, 0, 0},          {false, -1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hall << " " << c.mode);
        const stCONFIG_LIST l = ConfigurationList(c.hall, c.mode);
        // Just the first count entries are compared; what the array holds after them is left open.
        EXPECT_EQ(std::vector<int>(l.configurations.begin(), l.configurations.begin() + l.count), c.configs);
        EXPECT_EQ(l.drive_mode, c.drive);
        EXPECT_EQ(ConfigCode(c.hall, c.mode), c.code);
    }
    // The top digit has one bit per channel: 1, 2 and 4. The configuration sits in a lower digit
    // chosen by the channel, as configuration - 1, plus 8 when the last argument is true:
    // configuration 3 gives 2 + 8 = A, in the last digit for channel 1.
    EXPECT_EQ(SwitchCodeText(1, 3, true), "0x100A");
    EXPECT_EQ(SwitchCodeText(2, 4, true), "0x20B0");
    EXPECT_EQ(SwitchCodeText(3, 8, true), "0x4F00");
    EXPECT_EQ(SwitchCodeText(2, 1, false), "0x2000");
    EXPECT_EQ(SwitchCodeText(3, 3, false), "0x4200");
}

// Records of one channel with resistance means r, errors e, currents i, counts n, field b.
std::array<stCONFIG_RESULT, kRecordsPerChannel> Records(std::vector<double> r, double e = 0.01, double b = 0.0,
                                                        int n = 10) {
    // Zeroed, so records beyond the given resistances have count 0, like configurations that were
    // never measured. The list must not be longer than kRecordsPerChannel, as the loop does not
    // check it.
    std::array<stCONFIG_RESULT, kRecordsPerChannel> out{};
    for (size_t k = 0; k < r.size(); ++k) {
        out[k].count = n;
        out[k].resistance_mean_ohm = r[k];
        out[k].resistance_std_err_ohm = e;
        out[k].current_mean_uA = 100.0;
        out[k].field_mean_Oe = b;
        // An arbitrary marker that shows the code being carried from the records into the channel
        // result.
        out[k].config_code = 7;
    }
    return out;
}

stCHANNEL_RESULT Compute(bool hall, int units, int mode, const std::array<stCONFIG_RESULT, 8>& recs,
                         double thickness = 0.5, double kept = 0.0) {
    stCHANNEL_RESULT r;
    // Set before the computation because a Hall result takes the resistivity for its mobility from
    // here.
    r.kept_resistivity = kept;
    ComputeChannel(hall, units, false, {true, mode, recs.data(), thickness}, r);
    return r;
}

TEST(ComputeChannel, VanDerPauwModesCombineTheirRecords) {
    // quick: Ra = R0, Rb = R1; retro4V subtracts the reversed configurations and quarters the count.
    const stCHANNEL_RESULT quick = Compute(false, 0, 0, Records({5.0, 5.0}));
    EXPECT_TRUE(quick.valid);
    EXPECT_NEAR(quick.sheet_resistance_ohm, kPiOverLn2 * 5.0, 1e-5);
    // The thickness of 0.5 mm is 0.05 cm, so a sheet resistance of 22.66 gives a resistivity of
    // about 1.133.
    EXPECT_NEAR(quick.main_value, quick.sheet_resistance_ohm * 0.05, 1e-9);
    EXPECT_EQ(quick.readings, 20);
    EXPECT_DOUBLE_EQ(quick.excitation_uA, 100.0);
    EXPECT_EQ(quick.config_code, 7);
    // The relative error of the resistance carries over: 0.01 / 5 of 1.133 is about 0.0023.
    EXPECT_NEAR(quick.std_err, quick.main_value / 5.0 * 0.01, 1e-15);

    // Each pair gives (5 - (-5)) / 2 = 5, hence the same sheet resistance as above. Four records
    // of 10 readings count as 40 / 4 = 10.
    const stCHANNEL_RESULT retro = Compute(false, 0, 3, Records({5.0, -5.0, 5.0, -5.0}));
    EXPECT_TRUE(retro.valid);
    EXPECT_NEAR(retro.sheet_resistance_ohm, kPiOverLn2 * 5.0, 1e-5);
    EXPECT_EQ(retro.readings, 10);

    // Opposite signs: invalid, zero, but written with its readings.
    const stCHANNEL_RESULT opposite = Compute(false, 0, 0, Records({5.0, -5.0}));
    EXPECT_FALSE(opposite.valid);
    EXPECT_EQ(opposite.main_value, 0.0);
    EXPECT_EQ(opposite.sheet_resistance_ohm, 0.0);
    EXPECT_EQ(opposite.std_err, 0.0);
    EXPECT_EQ(opposite.readings, 20);

    // Thickness 0: resistivity 0, the sheet resistance still computed.
    const stCHANNEL_RESULT thin = Compute(false, 0, 0, Records({5.0, 5.0}), 0.0);
    EXPECT_EQ(thin.main_value, 0.0);
    EXPECT_GT(thin.sheet_resistance_ohm, 0.0);
}

TEST(ComputeChannel, UnitSystemsDifferByTheirFactors) {
    const auto vdp = Records({5.0, 6.0});
    const auto hall = Records({2.0, -2.0}, 0.01, 1000.0);
    // The kept resistivity has to be in the units of the computation that uses it, so the SI call
    // gets its own value: 1 ohm cm is 0.01 ohm m.
    const double rhoCgs = 2e-3, rhoSi = rhoCgs * 0.01;
    const stCHANNEL_RESULT vc = Compute(false, 0, 0, vdp), vs = Compute(false, 1, 0, vdp);
    const stCHANNEL_RESULT hc = Compute(true, 0, 1, hall, 0.5, rhoCgs), hs = Compute(true, 1, 1, hall, 0.5, rhoSi);
    EXPECT_NEAR(vs.main_value / vc.main_value, 0.01, 1e-12);
    EXPECT_NEAR(vs.std_err / vc.std_err, 0.01, 1e-12);
    // The length factor 0.01 and the field factor 1e4 together make 100.
    EXPECT_NEAR(hs.main_value / hc.main_value, 100.0, 1e-9);
    EXPECT_NEAR(hs.carrier_density / hc.carrier_density, 1e6, 1e-3);
    // Without two valid mobilities the ratio below would say nothing, so the test stops here.
    ASSERT_TRUE(hc.mobility_valid && hs.mobility_valid);
    EXPECT_NEAR(hs.mobility / hc.mobility, 1e-4, 1e-12);
    // RH = Rxy 0.1 t / B; n = 1e-8 / (|RH| q).
    EXPECT_NEAR(hc.main_value, 2.0 * 0.05 / 1000.0, 1e-15);
    EXPECT_NEAR(hc.carrier_density, 1e-8 / (1e-4 * analysis::kElementaryCharge_C), 1e6);
    // 1e8 * 1e-4 / 2e-3 = 5e6.
    EXPECT_NEAR(hc.mobility, 1e8 * 1e-4 / rhoCgs, 1e-3);
}

TEST(ComputeChannel, ReversedFieldReversesTheHallSignButNotTheDensity) {
    // The simulator's sign convention: the Hall voltage follows the field.
    const stCHANNEL_RESULT up = Compute(true, 0, 0, Records({3.0}, 0.01, 1000.0), 0.5, 1e-3);
    // Resistance and field change sign together, so their quotient is unchanged: -3 / -1000 equals
    // 3 / 1000. In the next case the field alone is reversed, and the sign of RH turns with it.
    const stCHANNEL_RESULT down = Compute(true, 0, 0, Records({-3.0}, 0.01, -1000.0), 0.5, 1e-3);
    const stCHANNEL_RESULT flipped = Compute(true, 0, 0, Records({3.0}, 0.01, -1000.0), 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(up.main_value, down.main_value);
    EXPECT_DOUBLE_EQ(flipped.main_value, -up.main_value);
    EXPECT_DOUBLE_EQ(flipped.carrier_density, up.carrier_density);
    EXPECT_GT(up.carrier_density, 0.0);
    // The mobility keeps the sign of RH, whereas the density is taken from its magnitude.
    EXPECT_DOUBLE_EQ(flipped.mobility, -up.mobility);
}

TEST(ComputeChannel, ZeroFieldOrZeroResistanceLeaveNothingNonFinite) {
    // RH divides by the field, so a field of 0 must end as an invalid zero and not as infinity.
    const stCHANNEL_RESULT noField = Compute(true, 0, 0, Records({3.0}, 0.01, 0.0));
    EXPECT_FALSE(noField.valid);
    EXPECT_EQ(noField.main_value, 0.0);
    // A Hall resistance of 0 in a field: RH = 0, its error from the same scale, no density.
    const stCHANNEL_RESULT zero = Compute(true, 0, 1, Records({1.0, 1.0}, 0.02, 500.0), 0.5, 1e-3);
    EXPECT_TRUE(zero.valid);
    EXPECT_EQ(zero.mean_resistance_ohm, 0.0);
    EXPECT_EQ(zero.main_value, 0.0);
    EXPECT_TRUE(std::isfinite(zero.std_err));
    // Scaling the error by main_value / resistance would be 0 / 0 here. Taken from the thickness
    // and field directly it is 0.02 * 0.05 / 500 = 2e-6.
    EXPECT_NEAR(zero.std_err, 0.02 * 0.05 / 500.0, 1e-15);
    // The density divides by |RH|, so at RH = 0 there is none to report.
    EXPECT_FALSE(zero.carrier_density_valid);
    // No field and no resistance at all.
    const stCHANNEL_RESULT nothing = Compute(true, 0, 0, Records({0.0}, 0.0, 0.0));
    EXPECT_TRUE(std::isfinite(nothing.std_err));
    const stCHANNEL_RESULT vdpZero = Compute(false, 0, 0, Records({0.0, 0.0}));
    EXPECT_TRUE(std::isfinite(vdpZero.std_err));
}

// A configuration whose readings all failed keeps an earlier run's record: a result combined with
// it would look valid, so the channel has none, whichever configuration of its mode it was.
TEST(ComputeChannel, AConfigurationWithoutValidReadingsLeavesTheChannelWithoutResult) {
    struct Case {
        bool hall;
        int mode;
        std::vector<double> resistances;
        int emptyConfiguration;  // the record index whose count is 0; -1 none
        bool valid;
    };
    // Each kind starts with a complete set as a control, so the invalid rows can be blamed on the
    // emptied record.
    const Case cases[] = {
        {false, 0, {5.0, 5.0}, -1, true}, {false, 0, {5.0, 5.0}, 1, false}, {false, 1, {5.0, 5.0, 5.0, 5.0}, 2, false},
        {true, 0, {3.0}, -1, true},       {true, 0, {3.0}, 0, false},       {true, 1, {2.0, -2.0}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.hall ? "Hall" : "vdP") << " mode " << c.mode << " empty "
                                        << c.emptyConfiguration);
        // The Hall records need a field: without one they would be invalid anyway and prove
        // nothing about the empty record.
        auto recs = c.hall ? Records(c.resistances, 0.01, 1000.0) : Records(c.resistances);
        // Clears the count alone. The means stay plausible, as an earlier run would leave them, so
        // the count is the sole sign that the record is stale.
        if (c.emptyConfiguration >= 0) recs[static_cast<size_t>(c.emptyConfiguration)].count = 0;
        stCHANNEL_RESULT r;
        ComputeChannel(c.hall, 0, true, {true, c.mode, recs.data(), 0.5}, r);
        EXPECT_EQ(r.valid, c.valid);
        if (c.valid) continue;
        EXPECT_EQ(r.readings, 0);
        EXPECT_FALSE(r.carrier_density_valid);
        EXPECT_FALSE(r.mobility_valid);
        // A resistivity left here would go into the mobility of a later Hall computation.
        EXPECT_EQ(r.kept_resistivity, 0.0);
    }
}

TEST(ComputeResults, RunValuesComeFromTheFirstEnabledChannel) {
    auto a = Records({5.0, 5.0}), b = Records({6.0, 6.0});
    b[0].temperature_mean_K = 77.0;
    b[0].field_mean_Oe = 10.0;
    // The disabled channel points to records whose temperature is 0, so taking the run's values
    // from it would show as 0 instead of 77. The inputs hold pointers, so later edits of a and b
    // count without rebuilding this array.
    std::array<stCHANNEL_INPUT, kChannels> in = {stCHANNEL_INPUT{false, 0, a.data(), 1.0},
                                                 stCHANNEL_INPUT{true, 0, b.data(), 1.0},
                                                 stCHANNEL_INPUT{true, 0, a.data(), 1.0}};
    std::array<stCHANNEL_RESULT, kChannels> out{};
    // Plays the resistivity of an earlier run, which must not survive on a channel that is now
    // disabled.
    out[0].kept_resistivity = 9.0;
    stRUN_VALUES run{1.0, 2.0, 3.0};
    ComputeResults(false, 0, true, in, out, run);
    EXPECT_EQ(run.temperature_K, 77.0);
    EXPECT_EQ(run.field_Oe, 10.0);
    EXPECT_FALSE(out[0].valid);
    // A van der Pauw computation clears every kept resistivity, then keeps the enabled ones'.
    EXPECT_EQ(out[0].kept_resistivity, 0.0);
    EXPECT_EQ(out[1].kept_resistivity, out[1].main_value);

    // A configuration without a valid reading holds an earlier run's means: the run's values come
    // from the first configuration that has readings, here channel 2's second, else channel 3's.
    b[1].temperature_mean_K = 78.0;
    // The 77 K stays in the record, so getting 78 below proves that a count of 0 makes the search
    // move on.
    b[0].count = 0;
    ComputeResults(false, 0, true, in, out, run);
    EXPECT_EQ(run.temperature_K, 78.0);
    b[1].count = 0;
    a[0].temperature_mean_K = 300.0;
    ComputeResults(false, 0, true, in, out, run);
    EXPECT_EQ(run.temperature_K, 300.0);

    // With no channel enabled there is no source for the run's values, so the caller's own must
    // come back unchanged.
    in[1].enabled = in[2].enabled = false;
    stRUN_VALUES untouched{1.0, 2.0, 3.0};
    ComputeResults(false, 0, false, in, out, untouched);
    EXPECT_EQ(untouched.temperature_K, 1.0);
}

}  // namespace
