#pragma once
// How far a run's results can be trusted: the quality checks that the configurations already
// measured allow, the standard uncertainty (k = 1) of each result, and the fit of the Hall
// resistance against the field over a mobility study. Plain records in, companion rows out: no
// platform, no files, no clock.
#include <optional>
#include <vector>

#include "datafile/QualityFile.h"
#include "interfaces/SettingsKeys.h"

namespace analysis {

// The thresholds of the checks ([Quality] in the settings file, whose table holds the defaults).
struct stQUALITY_LIMITS {
    double reciprocity = kKeyQualityReciprocity.defaultNumber;
    double reversal = kKeyQualityReversal.defaultNumber;
    double geometry = kKeyQualityGeometry.defaultNumber;
    double hall_offset = kKeyQualityHallOffset.defaultNumber;
    double hall_agreement = kKeyQualityHallAgreement.defaultNumber;
    double thermoelectric = kKeyQualityThermoelectric.defaultNumber;
    double noise = kKeyQualityNoise.defaultNumber;
    double iv_linearity = kKeyQualityIvLinearity.defaultNumber;  // flagged below
    double field_curvature = kKeyQualityFieldCurvature.defaultNumber;  // standard uncertainties of the quadratic term
};

// Relative standard uncertainties of type B ([Uncertainty]); 0 switches a term off.
struct stTYPE_B {
    double thickness = kKeyUncertaintyThickness.defaultNumber;
    double field = kKeyUncertaintyField.defaultNumber;
    double current = kKeyUncertaintyCurrent.defaultNumber;
};

// Both sections of the settings file.
struct stQUALITY_SETTINGS {
    stQUALITY_LIMITS limits;
    stTYPE_B type_b;
};

// The sheet resistance solver stops below this relative step: the numerics term of a resistivity.
inline constexpr double kSolverTolerance = 1e-6;
// A quadratic term of the field fit smaller than this fraction of the Hall resistance is no second
// carrier, whatever its significance.
inline constexpr double kCurvatureFloor = 0.01;

// One configuration's readings, condensed.
struct stCONFIGURATION {
    int count = 0;  // valid readings; 0: not measured, the checks that need it stay empty
    double mean_ohm = 0.0;
    double sem_ohm = 0.0;  // standard error of the mean, s / sqrt(n) with n - 1 in s
    double volts_plus = 0.0;  // means of the two polarities' voltages (any one unit)
    double volts_minus = 0.0;
};

// s / sqrt(n) (n - 1 in s) from the run's standard error sqrt(|S2 - S1^2/n|) / n of n readings,
// which is smaller by sqrt((n - 1) / n); 0 below 2 readings.
double StandardErrorOfMean(double runStdErr, int n);

// One channel of one resistivity or Hall run.
struct stCHANNEL_RUN {
    bool hall = false;
    // van der Pauw: 0 quick, 1 average, 2 classic, 3 retro4V; Hall: 0 quick, 1 RMFR, 2 RMFRx2.
    int mode = 0;
    bool ac = false;  // readings with both polarities (AC drive)
    std::vector<stCONFIGURATION> configurations;  // in measuring order
    bool valid = false;  // the run has a result for the channel
    double value = 0.0;  // resistivity or Hall coefficient, as the data row has it
    double sheet_ohm = 0.0;  // van der Pauw: the sheet resistance the value came from
    double thickness_mm = 0.0;
    double field_Oe = 0.0;
    int unit_index = 0;  // 0 CGS, 1 SI
    std::optional<double> density;  // Hall: as the data row has them
    std::optional<double> mobility;
    // Hall run with a mobility: the relative standard uncertainty of the resistivity it divides
    // by, without the terms that cancel in the ratio (Assess's resistivity_u_rel_A).
    double resistivity_u_rel_A = 0.0;
    std::optional<double> iv_r_squared;  // the IV curve before this row
};

struct stASSESSMENT {
    datafile::stQUALITY_ROW row;
    // Resistivity: the relative standard uncertainty without thickness and current (type A and
    // numerics), what a later mobility keeps of it. NaN when unknown.
    double resistivity_u_rel_A = 0.0;
    // Hall: the Hall resistance and its standard uncertainty of type A, a point of the field fit.
    double rxy_ohm = 0.0;
    double u_rxy_ohm = 0.0;
};

// The companion row of one channel of a run. Each check is computed only where the mode measured
// what it needs.
stASSESSMENT Assess(const stCHANNEL_RUN& run, const stQUALITY_LIMITS& limits, const stTYPE_B& typeB, int measureId,
                    int channel);

// ---- the Hall resistance against the field ----

struct stFIELD_POINT {
    double field_Oe = 0.0;
    double rxy_ohm = 0.0;
    double u_rxy_ohm = 0.0;  // 0 or NaN: unknown
};

struct stFIELD_FIT {
    bool valid = false;  // two fields or more
    double slope_ohmPerOe = 0.0, u_slope = 0.0;
    double intercept_ohm = 0.0;
    double residual_ohm = 0.0;  // root mean square of the straight line's residuals
    // Rxy = a + b B + c B^2 over three fields or more; u_quadratic from the points' uncertainties.
    bool quadratic_valid = false;
    double quadratic = 0.0, u_quadratic = 0.0;  // ohm / Oe^2
};
stFIELD_FIT FitHallAgainstField(const std::vector<stFIELD_POINT>& points);

// The field fit's companion row (run "field_fit"); nullopt with fewer than three fields.
std::optional<datafile::stQUALITY_ROW> AssessFieldFit(const std::vector<stFIELD_POINT>& points, double thickness_mm,
                                                      int unitIndex, const stQUALITY_LIMITS& limits,
                                                      const stTYPE_B& typeB, int measureId, int channel);

}  // namespace analysis
