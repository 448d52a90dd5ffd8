// The uncertainty budget: the linear propagation against a Monte-Carlo propagation of the same
// inputs, the coverage of the truth by the combined uncertainty over repeated simulated runs, and
// which results a type B term reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/Physics.h"
#include "tests/analysis/AnalysisSupport.h"

namespace {

using analysis::stTYPE_B;
using analysis_test::Simulate;
using analysis_test::stFILM;

const analysis::stQUALITY_LIMITS kLimits;
constexpr double kField_Oe = 5000.0;

TEST(StandardErrorOfMean, UsesNMinusOneInTheStandardDeviation) {
    // 1, 2, 3, 4: s = sqrt(5/3), s / sqrt(4) = 0.6454972; the run's error sqrt(5) / 4 is smaller.
    const double values[] = {1, 2, 3, 4};
    const measure::stMEAN_AND_ERROR me = measure::MeanAndError(values, 4);
    EXPECT_NEAR(me.std_err, std::sqrt(5.0) / 4.0, 1e-12);
    EXPECT_NEAR(analysis::StandardErrorOfMean(me.std_err, 4), std::sqrt(5.0 / 3.0) / 2.0, 1e-12);
    EXPECT_EQ(analysis::StandardErrorOfMean(0.3, 1), 0.0);
    EXPECT_EQ(analysis::StandardErrorOfMean(0.3, 0), 0.0);
}

double StdDev(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m += x;
    m /= static_cast<double>(v.size());
    double s = 0.0;
    for (double x : v) s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

// The inputs of the budget drawn from their distributions: each configuration's mean from its
// standard error, thickness, current calibration and field from their relative uncertainties (the
// same thickness and current for both runs of a sample), then every result computed the way the
// engine does. The spread of each result must match its linear standard uncertainty within 5 %.
TEST(UncertaintyBudget, AgreesWithAMonteCarloPropagationOfTheSameInputs) {
    std::mt19937 rng(20260101);
    stFILM film;
    film.ra = 120.0;
    film.rb = 35.0;  // far from symmetric, so that the solver's derivatives matter
    film.rxy = -3.0;
    film.noise_ohm = 0.4;
    const stTYPE_B typeB{0.02, 0.01, 0.005};
    const analysis_test::stSIMULATED vdp = Simulate(film, false, 1, 20, 0.0, rng);
    const analysis::stASSESSMENT rhoA = analysis::Assess(vdp.run, kLimits, typeB, 1, 1);
    const analysis_test::stSIMULATED hall =
        Simulate(film, true, 2, 20, kField_Oe, rng, vdp.result.main_value, rhoA.resistivity_u_rel_A);
    const analysis::stASSESSMENT hallA = analysis::Assess(hall.run, kLimits, typeB, 2, 1);
    ASSERT_TRUE(rhoA.row.u_combined && hallA.row.u_combined && hallA.row.u_density && hallA.row.u_mobility);

    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> rho, rh, density, mobility;
    constexpr int kDraws = 40000;
    for (int i = 0; i < kDraws; ++i) {
        const double t = film.thickness_mm * (1.0 + typeB.thickness * gauss(rng));
        // A current that is really (1 + e) times the nominal one makes every resistance 1 / (1 + e).
        const double current = 1.0 + typeB.current * gauss(rng);
        const double b = kField_Oe * (1.0 + typeB.field * gauss(rng));
        auto draw = [&](const analysis::stCONFIGURATION& c) { return (c.mean_ohm + c.sem_ohm * gauss(rng)) / current; };
        const auto& vc = vdp.run.configurations;
        const double ra = (draw(vc[0]) + draw(vc[2])) / 2.0, rb = (draw(vc[1]) + draw(vc[3])) / 2.0;
        const double r = measure::SolveSheetResistance(ra, rb).sheet_resistance_ohm * 0.1 * t;
        const auto& hc = hall.run.configurations;
        const double rxy = (draw(hc[0]) - draw(hc[1]) + draw(hc[2]) - draw(hc[3])) / 4.0;
        const double h = rxy * 0.1 * t / b;
        rho.push_back(r);
        rh.push_back(h);
        density.push_back(1e-8 / (std::fabs(h) * analysis::kElementaryCharge_C));
        mobility.push_back(1e8 * h / r);
    }
    struct Case {
        const char* what;
        double linear;
        const std::vector<double>& draws;
    };
    const Case cases[] = {
        {"resistivity", *rhoA.row.u_combined, rho},
        {"Hall coefficient", *hallA.row.u_combined, rh},
        {"carrier density", *hallA.row.u_density, density},
        {"mobility", *hallA.row.u_mobility, mobility},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.linear / StdDev(c.draws), 1.0, 0.05);
    }
    // The mobility's spread is not the sum of the others': thickness and current cancel in it.
    EXPECT_LT(*hallA.row.u_mobility / std::fabs(*hallA.row.mobility),
              std::hypot(*rhoA.row.u_combined / rhoA.row.value, *hallA.row.u_combined / std::fabs(hallA.row.value)));
}

// Without type B terms the combined uncertainty is what the readings' scatter explains: over many
// runs the truth lies about one u from the value, neither much nearer nor much farther.
TEST(UncertaintyBudget, CoversTheTruthOfNoisyRunsWithoutTypeB) {
    std::mt19937 rng(424242);
    const stTYPE_B none{0.0, 0.0, 0.0};
    std::array<stFILM, 3> films;
    films[0] = {150.0, 120.0, 4.0, 1.0, 0.05, 0.5};
    films[1] = {40.0, 20.0, -1.5, 0.4, 0.02, 1.0};
    films[2] = {300.0, 310.0, 0.8, 0.2, 0.01, 0.2};
    double sumRho = 0.0, sumHall = 0.0;
    int n = 0;
    for (int line = 0; line < 30; ++line) {
        for (int ch = 0; ch < 3; ++ch) {
            const stFILM& f = films[static_cast<std::size_t>(ch)];
            // Each mode of both kinds in turn, as a sequence might use them.
            const int vdpMode = line % 4, hallMode = 1 + line % 2;
            const analysis_test::stSIMULATED vdp = Simulate(f, false, vdpMode, 20, 0.0, rng);
            const analysis::stASSESSMENT a = analysis::Assess(vdp.run, kLimits, none, line, ch + 1);
            ASSERT_TRUE(a.row.u_combined);
            sumRho += std::pow((a.row.value - analysis_test::TrueResistivity(f)) / *a.row.u_combined, 2);
            const analysis_test::stSIMULATED hall = Simulate(f, true, hallMode, 20, kField_Oe, rng);
            const analysis::stASSESSMENT h = analysis::Assess(hall.run, kLimits, none, line, ch + 1);
            ASSERT_TRUE(h.row.u_combined);
            sumHall += std::pow((h.row.value - analysis_test::TrueHall(f, kField_Oe)) / *h.row.u_combined, 2);
            ++n;
        }
    }
    const double rmsRho = std::sqrt(sumRho / n), rmsHall = std::sqrt(sumHall / n);
    EXPECT_GT(rmsRho, 0.8);
    EXPECT_LT(rmsRho, 1.25);
    EXPECT_GT(rmsHall, 0.8);
    EXPECT_LT(rmsHall, 1.25);
}

// A thickness known to 1 % adds 1 % in quadrature to resistivity, Hall coefficient and carrier
// density, and nothing to the mobility.
TEST(UncertaintyBudget, ThicknessReachesResistivityAndHallButNotMobility) {
    std::mt19937 rng(7);
    stFILM film;
    auto assess = [&](const stTYPE_B& b) {
        std::mt19937 same = rng;  // the same readings for both budgets
        const analysis_test::stSIMULATED vdp = Simulate(film, false, 1, 20, 0.0, same);
        const analysis::stASSESSMENT r = analysis::Assess(vdp.run, kLimits, b, 1, 1);
        const analysis_test::stSIMULATED hall =
            Simulate(film, true, 1, 20, kField_Oe, same, vdp.result.main_value, r.resistivity_u_rel_A);
        return std::pair{r.row, analysis::Assess(hall.run, kLimits, b, 2, 1).row};
    };
    const auto [rho0, hall0] = assess({0.0, 0.0, 0.0});
    const auto [rho1, hall1] = assess({0.01, 0.0, 0.0});
    auto rel = [](const std::optional<double>& u, double v) { return *u / std::fabs(v); };
    EXPECT_NEAR(rel(rho1.u_combined, rho1.value), std::hypot(rel(rho0.u_combined, rho0.value), 0.01), 1e-12);
    EXPECT_NEAR(rel(hall1.u_combined, hall1.value), std::hypot(rel(hall0.u_combined, hall0.value), 0.01), 1e-12);
    EXPECT_NEAR(rel(hall1.u_density, *hall1.density), std::hypot(rel(hall0.u_density, *hall0.density), 0.01), 1e-12);
    ASSERT_TRUE(hall0.u_mobility && hall1.u_mobility);
    EXPECT_DOUBLE_EQ(*hall1.u_mobility, *hall0.u_mobility);
    // Type A alone is untouched by the setting.
    EXPECT_DOUBLE_EQ(*rho1.u_typeA, *rho0.u_typeA);
    // The field reaches the Hall results and the mobility, never the resistivity.
    const auto [rho2, hall2] = assess({0.0, 0.01, 0.0});
    EXPECT_DOUBLE_EQ(*rho2.u_combined, *rho0.u_combined);
    EXPECT_GT(*hall2.u_mobility, *hall0.u_mobility);
    EXPECT_GT(*hall2.u_combined, *hall0.u_combined);
}

// The engine's standard error is not a standard uncertainty: for an RMFR Hall line it is the
// root mean square of the two configurations' errors over the Hall resistance, sqrt(2) too large
// against the propagation, and a little small by sqrt((n - 1) / n).
TEST(UncertaintyBudget, DiffersFromTheRunsStandardErrorByTheFactorsTheFormulaGives) {
    std::mt19937 rng(99);
    const analysis_test::stSIMULATED hall = Simulate(stFILM{}, true, 1, 10, kField_Oe, rng);
    const analysis::stASSESSMENT a = analysis::Assess(hall.run, kLimits, {0, 0, 0}, 1, 1);
    const double e0 = hall.records[0].resistance_std_err_ohm, e1 = hall.records[1].resistance_std_err_ohm;
    const double expected = std::hypot(e0, e1) / 2.0 * std::sqrt(10.0 / 9.0);
    EXPECT_NEAR(*a.row.u_typeA, std::fabs(hall.run.value) * expected / std::fabs(a.rxy_ohm), 1e-15);
    EXPECT_NEAR(hall.result.std_err / *a.row.u_typeA, std::sqrt(2.0) * std::sqrt(9.0 / 10.0), 1e-9);
    EXPECT_DOUBLE_EQ(*a.row.u_combined, *a.row.u_typeA);
}

}  // namespace
