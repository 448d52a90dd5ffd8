// The arithmetic of an IV sweep: the drives of the steps, R-squared and the row texts.
#include <gtest/gtest.h>

#include <vector>

#include "measure/IvSweep.h"

namespace {

using namespace measure;

std::vector<float> Drives(unsigned steps, float final_uA) {
    std::vector<float> out;
    for (unsigned i = 0; i < EffectiveIvSteps(steps); ++i) out.push_back(IvStepDrive(i, steps, final_uA));
    return out;
}

TEST(IvSweep, DrivesStepEvenlyAndTheLastLandsOnTheFinalDrive) {
    struct Case {
        unsigned steps;
        float final_uA;
        std::vector<float> drives;
    };
    const Case cases[] = {
        {0, 100.0f, {0.0f, 100.0f}},  // below 2 taken as 2
        {1, 100.0f, {0.0f, 100.0f}},
        {2, -50.0f, {0.0f, -50.0f}},
        {5, 100.0f, {0.0f, 25.0f, 50.0f, 75.0f, 100.0f}},
        {4, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(Drives(c.steps, c.final_uA), c.drives);
    }
    // Float sums of F/(N-1) drift; the last step is still exactly F.
    const std::vector<float> tenths = Drives(11, 1.0f);
    EXPECT_EQ(tenths.back(), 1.0f);
    EXPECT_NEAR(tenths[9], 0.9f, 1e-6f);
}

TEST(IvSweep, RSquaredOfTheStraightLineFit) {
    stIV_SUMS linear, zero, scattered;
    for (double i : {0.0, 10.0, 20.0, 30.0}) linear.Add(i, 12.5 * i + 3.0);
    EXPECT_DOUBLE_EQ(linear.RSquared(4), 1.0);
    // F = 0: every point at the origin, both denominators vanish.
    for (int i = 0; i < 5; ++i) zero.Add(0.0, 0.0);
    EXPECT_EQ(zero.RSquared(5), 0.0);
    // A falling line fits as well as a rising one.
    stIV_SUMS falling;
    for (double i : {0.0, 1.0, 2.0}) falling.Add(i, -2.0 * i);
    EXPECT_DOUBLE_EQ(falling.RSquared(3), 1.0);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 3.0}, {2.0, 1.0}, {3.0, 4.0}}) scattered.Add(x, y);
    // N Sxy - Sx Sy = 20, N Sxx - Sx^2 = 20, N Syy - Sy^2 = 40.
    EXPECT_NEAR(scattered.RSquared(4), 0.5, 1e-12);
}

TEST(IvSweep, RowsPutTheVoltageInTheColumnOfTheirChannel) {
    const std::string state = IvSwitchStateText(0x1a2);
    EXPECT_EQ(state, ",0x1a24");
    struct Case {
        int channel;
        bool last;
        const char* row;
    };
    const Case cases[] = {
        {1, false, "12.500,7,1,50,600"},
        {2, false, "12.500,7,2,50,,600"},
        {3, false, "12.500,7,3,50,,,600"},
        {1, true, "12.500,7,1,50,600,,,0.99,,0x1a24"},
        {2, true, "12.500,7,2,50,,600,,0.99,,0x1a24"},
        {3, true, "12.500,7,3,50,,,600,0.99,,0x1a24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(FormatIvRow(12.5, 7, c.channel, 50.0, 600.0, c.last, 0.99, state), c.row);
    }
}

}  // namespace
