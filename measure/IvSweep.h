#pragma once
// The arithmetic of an IV sweep: the drive of each step, the running sums and the R-squared of the
// straight-line fit of voltage against current, and the row texts of the IV files. Plain C++, like
// the other computations, so that tests and benchmarks link it alone.
#include <string>

namespace measure {

// Fewer than two steps cannot make a line: 0 and 1 are taken as 2.
unsigned EffectiveIvSteps(unsigned steps);

// The drive applied at step i (0 .. steps-1) of a sweep to final_uA: i x F / (N-1) as the sweep
// accumulates it in float, and exactly F at the last step.
float IvStepDrive(unsigned i, unsigned steps, float final_uA);

// Running sums of x = current (uA) and y = voltage (uV).
struct stIV_SUMS {
    double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    void Add(double x, double y);
    // |N Sxy - Sx Sy|^2 / (|N Sxx - Sx^2| |N Syy - Sy^2|) over n points; 0 when either factor is 0.
    double RSquared(unsigned n) const;
};

// One step's row without its line end; the voltage goes into the column of its channel (1..3),
// and the last step adds the R-squared and the switch state text (which starts with a comma).
std::string FormatIvRow(double time_s, int measureId, int channel, double current_uA, double voltage_uV, bool last,
                        double rSquared, const std::string& switchState);

// ",0x%x4" with the relay state word, as the IV rows carry it.
std::string IvSwitchStateText(unsigned relayWord);

}  // namespace measure
