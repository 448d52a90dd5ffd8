#pragma once
// The van der Pauw and Hall computations of a run: the configuration tables, the statistics of one
// configuration's readings, the sheet resistance solver and the per-channel results. Plain C++:
// no clock, no files, no host, so that tests and benchmarks link this alone.
#include <array>
#include <cstddef>
#include <string>

namespace measure {

constexpr int kChannels = 3;
constexpr int kRecordsPerChannel = 8;

// ---- configuration tables ----

// The switch configurations a mode measures, in order, and the bridge drive mode of its readings
// (0 AC, 1 DC). A mode outside the table measures nothing (count 0).
struct stCONFIG_LIST {
    int count = 0;
    std::array<int, 4> configurations{};
    int drive_mode = 0;
};
stCONFIG_LIST ConfigurationList(bool hall, int mode);
// The value of the "Config" columns; 0 for a mode outside the table.
int ConfigCode(bool hall, int mode);
// The switch code of a channel (1..3) and configuration (1..8), as in the relay tables.
int SwitchCode(int channel, int configuration, bool hall);
// "0x" and four upper-case hexadecimal digits of SwitchCode.
std::string SwitchCodeText(int channel, int configuration, bool hall);
// The mode names of the sequence editor line and of the editor page; nullptr outside the table.
const char* ModeLineName(bool hall, int mode);
const char* ModePageName(bool hall, int mode);
// Number of modes each kind offers (4 resistivity, 3 Hall).
int ModeCount(bool hall);

// ---- one configuration ----

// One configuration's condensed readings, in measuring order per channel.
struct stCONFIG_RESULT {
    int count = 0;  // valid resistance readings
    double first_time_s = 0.0;
    int type = 0;  // 1 van der Pauw, 2 Hall
    int config_code = 0;
    int switch_configuration = 0;
    double resistance_mean_ohm = 0.0;
    double resistance_std_err_ohm = 0.0;
    double current_mean_uA = 0.0;
    double voltage = 0.0;  // current mean x resistance mean
    double temperature_mean_K = 0.0;
    double field_mean_Oe = 0.0;
    double position_mean_deg = 0.0;
    // Means of the two polarities' voltages (uV; the negative one is 0 in DC readings).
    double volts_plus_mean_uV = 0.0;
    double volts_minus_mean_uV = 0.0;
};

struct stMEAN_AND_ERROR {
    double mean = 0.0;
    double std_err = 0.0;
};
// Mean of values[0..n) and the standard error sqrt(|S2 - S1*S1/n|) / n (0 for n < 2); n = 0 gives 0, 0.
stMEAN_AND_ERROR MeanAndError(const double* values, std::size_t n);

// ---- the solver ----

enum class SheetSolve { Converged = 0, LargeStep = 1, NoSolution = 2 };
struct stSHEET_SOLUTION {
    SheetSolve code = SheetSolve::NoSolution;
    double sheet_resistance_ohm = 0.0;  // 0 without a solution
    int iterations = 0;  // Newton steps taken
};
// Solves exp(-pi Ra / Rs) + exp(-pi Rb / Rs) = 1 for Rs by Newton's method on 1/Rs.
stSHEET_SOLUTION SolveSheetResistance(double ra_ohm, double rb_ohm);

// ---- a channel's results ----

// The records of one channel combined by run kind and mode.
struct stCOMBINATION {
    double ra = 0.0, rb = 0.0;  // van der Pauw resistances
    double rxy = 0.0;  // Hall resistance
    double current_uA = 0.0;
    int readings = 0;
    double error_square = 0.0;
};
stCOMBINATION CombineVanDerPauw(int mode, const stCONFIG_RESULT* records);
stCOMBINATION CombineHall(int mode, const stCONFIG_RESULT* records);

struct stCHANNEL_RESULT {
    bool valid = false;
    double main_value = 0.0;  // resistivity or Hall coefficient, in the run's unit system
    double std_err = 0.0;
    double excitation_uA = 0.0;
    double sheet_resistance_ohm = 0.0;  // 0 in a Hall run
    double mean_resistance_ohm = 0.0;
    int readings = 0;
    int config_code = 0;
    double thickness_mm = 0.0;
    int status = 0;
    double carrier_density = 0.0;
    // A zero Hall coefficient has no finite carrier density; the row leaves it empty then.
    bool carrier_density_valid = false;
    double mobility = 0.0;
    bool mobility_valid = false;
    double kept_resistivity = 0.0;
    double iv_r_squared = 0.0;
    bool iv_valid = false;
};

struct stCHANNEL_INPUT {
    bool enabled = false;
    int mode = 0;
    const stCONFIG_RESULT* records = nullptr;  // kRecordsPerChannel, measuring order
    double thickness_mm = 0.0;
};

struct stRUN_VALUES {
    double temperature_K = 0.0;
    double field_Oe = 0.0;
    double position_deg = 0.0;
};

// Fills one channel's results (mobility-valid cleared, the kept resistivity cleared first in a van
// der Pauw run and written when keep_resistivity is set). unit_index: 0 CGS, 1 SI.
void ComputeChannel(bool hall, int unit_index, bool keep_resistivity, const stCHANNEL_INPUT& input,
                    stCHANNEL_RESULT& result);
// The run values from the channel's first configuration with valid readings: false, and `run` left
// as it was, when the channel has none.
bool TakeRunValues(bool hall, const stCHANNEL_INPUT& input, stRUN_VALUES& run);
// All three channels; the run values come from the first configuration with valid readings (the
// first enabled channel's first), and stay as they were when there is none: false then.
bool ComputeResults(bool hall, int unit_index, bool keep_resistivity,
                    const std::array<stCHANNEL_INPUT, kChannels>& inputs,
                    std::array<stCHANNEL_RESULT, kChannels>& results, stRUN_VALUES& run);

}  // namespace measure
