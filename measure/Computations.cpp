/*
 * Turns the condensed readings of a run into resistivity, Hall coefficient, carrier density and
 * mobility. The mode tables fix which switch configurations are measured and in which order, and
 * the combining functions rely on that order when they average or subtract records. ComputeChannel
 * combines the records, solves for the sheet resistance or divides by the field, and then
 * withdraws the result if a configuration had no valid reading. A resistivity kept in the result
 * by a van der Pauw run is what gives a later Hall run its mobility, so both must be given the
 * same result objects.
 */
#include "measure/Computations.h"

#include <cmath>
#include <cstdio>

#include "analysis/Physics.h"

namespace measure {

namespace {

using analysis::kPi;

struct stMODE_ROW {
    stCONFIG_LIST list;
    int config_code;
    const char* line_name;
    const char* page_name;
};

// The row index is the mode number. The braces hold the count, the configurations and the drive
// mode: mode 1 measures configurations 1, 3, 5 and 7 in drive mode 0 and reports config code 8.
// Changing the order of the configurations changes what CombineVanDerPauw computes.
const stMODE_ROW kVanDerPauw[] = {
    {{2, {1, 3, 0, 0}, 0}, 4, "quick", "vdP(quick)"},
    {{4, {1, 3, 5, 7}, 0}, 8, "average", "vdP(average)"},
    {{2, {1, 3, 0, 0}, 1}, 2, "classic", "vdP(classic)"},
    {{4, {1, 2, 3, 4}, 1}, 6, "retro4V", "vdP(classic-4V)"},
};
// CombineHall subtracts the second record of a pair from the first, here configuration 8 from 1
// and configuration 4 from 5, so the order of each pair sets the sign of the result.
const stMODE_ROW kHall[] = {
    {{1, {1, 0, 0, 0}, 0}, 2, "quick", "Hall(quick)"},
    {{2, {1, 8, 0, 0}, 0}, 4, "RMFR", "Hall(RMFR)"},
    {{4, {1, 8, 5, 4}, 0}, 8, "RMFRx2", "Hall(average)"},
};

const stMODE_ROW* ModeRow(bool hall, int mode) {
    // ModeCount must agree with the table lengths: it is the only guard on the index.
    if (mode < 0 || mode >= ModeCount(hall)) return nullptr;
    return hall ? &kHall[mode] : &kVanDerPauw[mode];
}

double Square(double v) { return v * v; }

}  // namespace

int ModeCount(bool hall) { return hall ? 3 : 4; }

stCONFIG_LIST ConfigurationList(bool hall, int mode) {
    const stMODE_ROW* row = ModeRow(hall, mode);
    return row ? row->list : stCONFIG_LIST{};
}

int ConfigCode(bool hall, int mode) {
    const stMODE_ROW* row = ModeRow(hall, mode);
    return row ? row->config_code : 0;
}

const char* ModeLineName(bool hall, int mode) {
    const stMODE_ROW* row = ModeRow(hall, mode);
    return row ? row->line_name : nullptr;
}

const char* ModePageName(bool hall, int mode) {
    const stMODE_ROW* row = ModeRow(hall, mode);
    return row ? row->page_name : nullptr;
}

// Each channel has its own hexadecimal digit for the configuration, with the Hall bit just above
// the three configuration bits. Channel 2, configuration 3 in a Hall run gives 0x2080 + 0x10 * 2 =
// 0x20A0. The configuration is not range-checked: 9 on channel 1 would give 0x1008, the code of
// Hall configuration 1.
int SwitchCode(int channel, int configuration, bool hall) {
    const int k = configuration - 1;
    switch (channel) {
        case 1: return (hall ? 0x1008 : 0x1000) + k;
        case 2: return (hall ? 0x2080 : 0x2000) + 0x10 * k;
        case 3: return (hall ? 0x4800 : 0x4000) + 0x100 * k;
        default: return 0;
    }
}

std::string SwitchCodeText(int channel, int configuration, bool hall) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X",
                  static_cast<unsigned>(SwitchCode(channel, configuration, hall)) & 0xFFFFu);
    return text;
}

// One pass over two running sums. For 1, 2, 3 they are 6 and 14, so the mean is 2 and the error is
// sqrt(14 - 36 / 3) / 3 = 0.471.
stMEAN_AND_ERROR MeanAndError(const double* values, std::size_t n) {
    stMEAN_AND_ERROR out;
    if (n == 0) return out;
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        s1 += values[i];
        s2 += values[i] * values[i];
    }
    const double count = static_cast<double>(n);
    out.mean = s1 / count;
    // With nearly equal readings, rounding can make the difference slightly negative; fabs keeps
    // the square root from giving NaN.
    if (n >= 2) out.std_err = std::sqrt(std::fabs(s2 - s1 * s1 / count)) / count;
    return out;
}

// Works on x = 1/Rs. The starting value is already the solution when both resistances are equal:
// 100 and 100 ohm give x = ln 2 / (100 pi) = 0.0022064, so Rs is 453.24 ohm.
stSHEET_SOLUTION SolveSheetResistance(double ra, double rb) {
    stSHEET_SOLUTION out;
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(ra > 0.0) || !(rb > 0.0)) return out;
    double x = 2.0 * std::log(2.0) / ((ra + rb) * kPi);
    double rel = 0.0;
    for (int i = 0; i < 50; ++i) {
        const double g = std::exp(kPi * x * ra);
        const double h = std::exp(kPi * x * rb);
        const double next = x - (1.0 - (1.0 / g + 1.0 / h)) / kPi / (ra / g + rb / h);
        ++out.iterations;
        rel = std::fabs((x - next) / x);
        // Leaves before x takes the new value, so the result is the estimate before the last step,
        // within one part in a million of the next one.
        if (rel < 1e-6) break;
        if (!(next > 0.0)) {
            out.code = SheetSolve::NoSolution;
            out.sheet_resistance_ohm = 0.0;
            return out;
        }
        x = next;
    }
    out.sheet_resistance_ohm = 1.0 / x;
    // A step above 0.1 can remain only after all 50 iterations; a smaller one left at that point
    // is still reported as converged.
    out.code = rel > 0.1 ? SheetSolve::LargeStep : SheetSolve::Converged;
    return out;
}

// Records are indexed by position in the mode's list, not by configuration number. An unknown mode
// returns zeros, and its zero reading count makes ComputeChannel mark the channel invalid.
stCOMBINATION CombineVanDerPauw(int mode, const stCONFIG_RESULT* r) {
    stCOMBINATION c;
    switch (mode) {
        case 0:
        case 2:
            c.ra = r[0].resistance_mean_ohm;
            c.rb = r[1].resistance_mean_ohm;
            c.current_uA = (r[0].current_mean_uA + r[1].current_mean_uA) / 2.0;
            c.readings = r[0].count + r[1].count;
            c.error_square = (Square(r[0].resistance_std_err_ohm) + Square(r[1].resistance_std_err_ohm)) / 2.0;
            break;
        case 1:
        case 3: {
            if (mode == 1) {
                c.ra = (r[0].resistance_mean_ohm + r[2].resistance_mean_ohm) / 2.0;
                c.rb = (r[1].resistance_mean_ohm + r[3].resistance_mean_ohm) / 2.0;
            } else {
                // Configurations 2 and 4 reverse the current, so they enter with the opposite sign.
                c.ra = (r[0].resistance_mean_ohm - r[1].resistance_mean_ohm) / 2.0;
                c.rb = (r[2].resistance_mean_ohm - r[3].resistance_mean_ohm) / 2.0;
            }
            double current = 0.0, e2 = 0.0;
            int n = 0;
            for (int k = 0; k < 4; ++k) {
                current += r[k].current_mean_uA;
                e2 += Square(r[k].resistance_std_err_ohm);
                n += r[k].count;
            }
            c.current_uA = current / 4.0;
            c.error_square = e2 / 4.0;
            // Four configurations of 10 readings count as 40 in mode 1 but as 10 in mode 3. The
            // division is an integer one, so fewer than four readings in total come out as 0.
            c.readings = mode == 1 ? n : n / 4;
            break;
        }
        default: break;
    }
    return c;
}

stCOMBINATION CombineHall(int mode, const stCONFIG_RESULT* r) {
    stCOMBINATION c;
    switch (mode) {
        case 0:
            c.rxy = r[0].resistance_mean_ohm;
            c.current_uA = r[0].current_mean_uA;
            c.readings = r[0].count;
            c.error_square = Square(r[0].resistance_std_err_ohm);
            break;
        case 1:
            c.rxy = (r[0].resistance_mean_ohm - r[1].resistance_mean_ohm) / 2.0;
            c.current_uA = (r[0].current_mean_uA + r[1].current_mean_uA) / 2.0;
            c.readings = r[0].count + r[1].count;
            c.error_square = (Square(r[0].resistance_std_err_ohm) + Square(r[1].resistance_std_err_ohm)) / 2.0;
            break;
        case 2: {
            // Each difference holds the Hall resistance twice, so two of them are divided by 4.
            c.rxy = ((r[0].resistance_mean_ohm - r[1].resistance_mean_ohm) +
                     (r[2].resistance_mean_ohm - r[3].resistance_mean_ohm)) /
                    4.0;
            double current = 0.0, e2 = 0.0;
            for (int k = 0; k < 4; ++k) {
                current += r[k].current_mean_uA;
                e2 += Square(r[k].resistance_std_err_ohm);
                c.readings += r[k].count;
            }
            c.current_uA = current / 4.0;
            c.error_square = e2 / 4.0;
            break;
        }
        default: break;
    }
    return c;
}

void ComputeChannel(bool hall, int unit_index, bool keep_resistivity, const stCHANNEL_INPUT& in,
                    stCHANNEL_RESULT& out) {
    const bool si = unit_index == 1;
    out.mobility_valid = false;
    if (!hall) out.kept_resistivity = 0.0;
    // A channel that was not measured keeps the other values of its result unchanged, so a reader
    // has to check the valid flag first.
    if (!in.enabled || in.records == nullptr) {
        out.valid = false;
        out.readings = 0;
        return;
    }
    out.valid = true;
    out.main_value = 0.0;
    out.sheet_resistance_ohm = 0.0;
    out.carrier_density = 0.0;
    out.carrier_density_valid = false;
    const stCOMBINATION c = hall ? CombineHall(in.mode, in.records) : CombineVanDerPauw(in.mode, in.records);
    const double e = std::sqrt(c.error_square);
    const double t = in.thickness_mm;
    double ra = c.ra, rb = c.rb;
    // The main value per ohm of mean resistance when that resistance is 0 (the limit of the
    // standard error's ratio): only a Hall run with a field has one.
    double per_ohm = 0.0;

    if (!hall) {
        // Two negative resistances pass, since their product is positive, and are solved by
        // magnitude. A zero or a pair of opposite signs has no solution.
        if (c.readings < 1 || ra * rb <= 0.0) {
            out.valid = false;
        } else {
            const stSHEET_SOLUTION s = SolveSheetResistance(std::fabs(ra), std::fabs(rb));
            out.sheet_resistance_ohm = s.sheet_resistance_ohm;
            // 453.24 ohm at 0.5 mm gives 453.24 * 0.05 = 22.66 ohm cm, which the SI factor below
            // turns into 0.2266 ohm m.
            out.main_value = s.sheet_resistance_ohm * 0.1 * t;  // mm -> cm
        }
        if (si) out.main_value *= 0.01;
        if (keep_resistivity) out.kept_resistivity = out.main_value;
    } else {
        // Setting both to the Hall resistance makes the shared mean further down come out as that
        // resistance.
        ra = rb = c.rxy;
        const double b = in.records[0].field_mean_Oe;
        if (std::fabs(b) == 0.0) {
            out.valid = false;
        } else {
            out.main_value = c.rxy * 0.1 * t / b;
            per_ohm = 0.1 * t / b;
        }
        if (si) {
            out.main_value *= 100.0;
            per_ohm *= 100.0;
        }
        const double rh = std::fabs(out.main_value);
        if (out.valid && rh > 0.0) {
            out.carrier_density = analysis::CarrierDensity(out.main_value, si);
            out.carrier_density_valid = std::isfinite(out.carrier_density);
        }
        const double rho = out.kept_resistivity;
        // Zero means that no resistivity was kept for this channel, so the mobility stays invalid.
        if (rho != 0.0) {
            out.mobility = (si ? 1.0 : 1e8) * out.main_value / rho;
            out.mobility_valid = std::isfinite(out.mobility);
        }
    }

    out.mean_resistance_ohm = (ra + rb) * 0.5;
    // The resistance's error is scaled by main value over mean resistance: 22.66 from 100 ohm with
    // an error of 1 ohm gives 0.2266.
    double std_err = out.mean_resistance_ohm != 0.0 ? out.main_value / out.mean_resistance_ohm * e : per_ohm * e;
    if (!std::isfinite(std_err)) std_err = 0.0;
    out.std_err = std_err;
    out.excitation_uA = c.current_uA;
    out.readings = c.readings;
    out.config_code = in.records[0].config_code;
    out.thickness_mm = t;
    out.status = 0;

    // A configuration without a valid reading still holds an earlier run's values: whatever the
    // others measured, the channel has no result and its values stay out of the row.
    const stCONFIG_LIST list = ConfigurationList(hall, in.mode);
    // A mode outside the table has an empty list and must not pass as complete just because the
    // loop finds nothing wrong.
    bool complete = list.count > 0;
    for (int k = 0; k < list.count; ++k) complete = complete && in.records[k].count > 0;
    if (!complete) {
        out.valid = false;
        out.readings = 0;
        out.carrier_density_valid = false;
        out.mobility_valid = false;
        if (!hall) out.kept_resistivity = 0.0;
    }
}

bool TakeRunValues(bool hall, const stCHANNEL_INPUT& input, stRUN_VALUES& run) {
    if (!input.enabled || !input.records) return false;
    // The first configuration measured: one without a valid reading holds an earlier run's means.
    const stCONFIG_LIST list = ConfigurationList(hall, input.mode);
    for (int k = 0; k < list.count; ++k) {
        const stCONFIG_RESULT& r = input.records[k];
        if (r.count == 0) continue;
        run.temperature_K = r.temperature_mean_K;
        run.field_Oe = r.field_mean_Oe;
        run.position_deg = r.position_mean_deg;
        return true;
    }
    return false;
}

bool ComputeResults(bool hall, int unit_index, bool keep_resistivity,
                    const std::array<stCHANNEL_INPUT, kChannels>& inputs,
                    std::array<stCHANNEL_RESULT, kChannels>& results, stRUN_VALUES& run) {
    bool runTaken = false;
    for (int ch = 0; ch < kChannels; ++ch) {
        // Runs for each channel even after the run values are found; the lowest channel that can
        // supply them wins.
        ComputeChannel(hall, unit_index, keep_resistivity, inputs[ch], results[ch]);
        if (!runTaken) runTaken = TakeRunValues(hall, inputs[ch], run);
    }
    return runTaken;
}

}  // namespace measure
