/*
 * Gives the drive of each step of a current sweep, sums the measured pairs for a straight-line
 * R-squared, and formats the rows. Nothing is shared between the functions: the caller keeps the
 * stIV_SUMS and hands its R-squared to the last row. A caller's loop must run over
 * EffectiveIvSteps, or a sweep of one step never reaches the final drive.
 */
#include "measure/IvSweep.h"

#include <cmath>
#include <cstdio>

namespace measure {

namespace {

std::string Printf(const char* format, auto... args) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    // The first call returned the full length, so this second pass fits; the extra byte takes the
    // terminator and is cut off again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

unsigned EffectiveIvSteps(unsigned steps) { return steps < 2 ? 2u : steps; }

float IvStepDrive(unsigned i, unsigned steps, float final_uA) {
    const unsigned n = EffectiveIvSteps(steps);
    // Five steps to 100 give 0, 25, 50, 75 and 100; the direct return keeps accumulated rounding
    // out of the last one.
    if (i + 1 >= n) return final_uA;
    // The sweep adds F/(N-1) to a float drive at every step; the same sum gives the same drives.
    const float increment = final_uA / static_cast<float>(n - 1);
    float drive = 0.0f;
    for (unsigned k = 0; k < i; ++k) drive = drive + increment;
    return drive;
}

void stIV_SUMS::Add(double x, double y) {
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
}

double stIV_SUMS::RSquared(unsigned n) const {
    const double N = static_cast<double>(n);
    const double a = std::fabs(N * sxy - sx * sy);
    const double b = std::fabs(N * sxx - sx * sx);
    const double d = std::fabs(N * syy - sy * sy);
    // A sweep with no points, or with one current throughout, would otherwise divide by zero.
    if (b == 0.0 || d == 0.0) return 0.0;
    return a * a / (b * d);
}

std::string FormatIvRow(double time_s, int measureId, int channel, double current_uA, double voltage_uV, bool last,
                        double rSquared, const std::string& switchState) {
    // Empty columns put the voltage of channel 1, 2, 3 into the first, second, third voltage column.
    const char* const before[3] = {"%.3f,%d,%d,%g,%g", "%.3f,%d,%d,%g,,%g", "%.3f,%d,%d,%g,,,%g"};
    const char* const atLast[3] = {"%.3f,%d,%d,%g,%g,,,%g,%s", "%.3f,%d,%d,%g,,%g,,%g,%s", "%.3f,%d,%d,%g,,,%g,%g,%s"};
    // A channel outside 1..3 falls into the first voltage column but keeps its own number in the
    // row.
    const int index = channel >= 1 && channel <= 3 ? channel - 1 : 0;
    if (!last) return Printf(before[index], time_s, measureId, channel, current_uA, voltage_uV);
    return Printf(atLast[index], time_s, measureId, channel, current_uA, voltage_uV, rSquared, switchState.c_str());
}

std::string IvSwitchStateText(unsigned relayWord) { return Printf(",0x%x4", relayWord); }

}  // namespace measure
