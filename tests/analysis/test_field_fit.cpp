// The Hall resistance against the field: the straight line's slope is the Hall coefficient, its
// intercept the offset; a quadratic term beyond its uncertainty and 1 % of the Hall resistance is a
// second carrier.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/Quality.h"

namespace {

using analysis::stFIELD_POINT;
using datafile::QualityCheck;

const analysis::stQUALITY_LIMITS kLimits;
const analysis::stTYPE_B kNoTypeB{0, 0, 0};

// Rxy = a + b B + c B^2 at the fields, each point with standard uncertainty u and, when a random
// source is given, that much noise.
std::vector<stFIELD_POINT> Points(const std::vector<double>& fields, double a, double b, double c, double u,
                                  std::mt19937* rng = nullptr) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<stFIELD_POINT> p;
    for (double f : fields) p.push_back({f, a + b * f + c * f * f + (rng ? u * gauss(*rng) : 0.0), u});
    return p;
}

TEST(FieldFit, AStraightLineGivesTheHallCoefficientAndTheOffset) {
    // -6.24e-4 ohm-cm/Oe in a 1 mm film: Rxy = -6.24e-3 ohm per Oe.
    const auto points = Points({1000, 2000, 3000, 5000}, 0.05, -6.24e-3, 0.0, 1e-3);
    const analysis::stFIELD_FIT fit = analysis::FitHallAgainstField(points);
    ASSERT_TRUE(fit.valid && fit.quadratic_valid);
    EXPECT_NEAR(fit.slope_ohmPerOe, -6.24e-3, 1e-12);
    EXPECT_NEAR(fit.intercept_ohm, 0.05, 1e-9);
    EXPECT_NEAR(fit.residual_ohm, 0.0, 1e-9);
    EXPECT_NEAR(fit.quadratic, 0.0, 1e-15);

    const auto row = analysis::AssessFieldFit(points, 1.0, 0, kLimits, kNoTypeB, 42, 3);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->run, "field_fit");
    EXPECT_EQ(row->measure_id, 42);
    EXPECT_EQ(row->channel, 3);
    EXPECT_NEAR(row->value, -6.24e-4, 1e-12);
    EXPECT_EQ(row->carrier, "n");
    EXPECT_TRUE(row->flags.empty());
    EXPECT_NEAR(*row->fit_intercept, 0.05, 1e-9);
    ASSERT_TRUE(row->u_combined && row->density);
    EXPECT_NEAR(*row->density, 1e-8 / (6.24e-4 * 1.602176634e-19), 1e6);
    // SI: m3/C is 100 times ohm-cm/Oe.
    EXPECT_NEAR(analysis::AssessFieldFit(points, 1.0, 1, kLimits, kNoTypeB, 42, 3)->value, -6.24e-2, 1e-10);
}

TEST(FieldFit, TheSlopesUncertaintyFollowsThePoints) {
    // Two points of equal uncertainty u at 0 and B: u(slope) = sqrt(2) u / B.
    const analysis::stFIELD_FIT two = analysis::FitHallAgainstField(Points({0, 1000}, 0, 1e-3, 0, 0.01));
    EXPECT_NEAR(two.u_slope, std::sqrt(2.0) * 0.01 / 1000.0, 1e-15);
    EXPECT_FALSE(two.quadratic_valid);
    // Over repeated noisy studies the slope scatters as its uncertainty says.
    std::mt19937 rng(5);
    double sum = 0.0;
    constexpr int kStudies = 400;
    for (int i = 0; i < kStudies; ++i) {
        const analysis::stFIELD_FIT f =
            analysis::FitHallAgainstField(Points({1000, 2000, 3000, 4000, 5000}, 0.1, 2e-3, 0, 0.02, &rng));
        sum += std::pow((f.slope_ohmPerOe - 2e-3) / f.u_slope, 2);
    }
    EXPECT_NEAR(std::sqrt(sum / kStudies), 1.0, 0.12);
}

TEST(FieldFit, ACurvedHallResistanceFlagsTwoCarriersOnlyWhenTheTermIsLargeAndSignificant) {
    struct Case {
        const char* what;
        double c;  // ohm / Oe^2
        double u;  // ohm
        bool flagged;
    };
    // Rxy = -2e-4 B: -10 ohm at 50 kOe; 1 % of it is 0.1 ohm, c B^2 = 0.1 ohm at c = 4e-11.
    const std::vector<Case> cases = {
        {"straight", 0.0, 1e-3, false},
        {"curved by 25 %", 1e-9, 1e-3, true},
        {"curved, but within the points' scatter", 1e-9, 2.0, false},
        {"significant, but below 1 % of the Hall resistance", 2e-11, 1e-5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto row = analysis::AssessFieldFit(Points({5000, 20000, 50000}, 0.0, -2e-4, c.c, c.u), 1.0, 0, kLimits,
                                                  kNoTypeB, 1, 1);
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->Check(QualityCheck::FieldLinearity));
        EXPECT_EQ(row->flags == std::vector<std::string>{"two_carriers"}, c.flagged);
        EXPECT_EQ(row->flags.empty(), !c.flagged);
    }
    // The column holds the quadratic term in standard uncertainties.
    const auto row =
        analysis::AssessFieldFit(Points({5000, 20000, 50000}, 0.0, -2e-4, 1e-9, 1e-3), 1.0, 0, kLimits, kNoTypeB, 1, 1);
    const analysis::stFIELD_FIT fit =
        analysis::FitHallAgainstField(Points({5000, 20000, 50000}, 0.0, -2e-4, 1e-9, 1e-3));
    EXPECT_NEAR(*row->Check(QualityCheck::FieldLinearity), 1e-9 / fit.u_quadratic, 1e-6 / fit.u_quadratic * 1e-9);
}

TEST(FieldFit, FewerThanThreeFieldsGiveNoFitRow) {
    EXPECT_FALSE(analysis::AssessFieldFit(Points({1000, 2000}, 0, 1e-3, 0, 1e-3), 1.0, 0, kLimits, kNoTypeB, 1, 1));
    EXPECT_FALSE(analysis::AssessFieldFit({}, 1.0, 0, kLimits, kNoTypeB, 1, 1));
    // Three points without uncertainties: a line, but no estimate of the quadratic term's.
    const auto row =
        analysis::AssessFieldFit(Points({1000, 2000, 3000}, 0, 1e-3, 0, 0.0), 1.0, 0, kLimits, kNoTypeB, 1, 1);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->Check(QualityCheck::FieldLinearity));
    EXPECT_EQ(row->carrier, "p");
}

}  // namespace
