#pragma once
// Runs made the way the engine makes them: readings with a known truth and Gaussian noise, the
// engine's statistics and computations, then the analysis record the engine hands on.
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/Quality.h"
#include "measure/Computations.h"

namespace analysis_test {

// The configuration resistances of a film: the van der Pauw pair with the signs of the current
// (2 and 4 reverse it), and the Hall resistance with its misalignment offset: 8 is the reciprocal
// of 1 (the Hall part changes sign, the offset does not), 5 and 4 the same pair turned.
struct stFILM {
    double ra = 100.0, rb = 80.0;
    double rxy = 2.0, offset = 0.3;
    double noise_ohm = 0.01;  // standard deviation of one resistance reading
    double thickness_mm = 0.5;
};

inline double ConfigurationTruth(const stFILM& f, bool hall, int configuration) {
    if (hall) {
        const double hallSign = (configuration == 8 || configuration == 4) ? -1.0 : 1.0;
        const double offsetSign = (configuration == 1 || configuration == 8) ? 1.0 : -1.0;
        return hallSign * f.rxy + offsetSign * f.offset;
    }
    const double sign = (configuration == 2 || configuration == 4) ? -1.0 : 1.0;
    return sign * ((configuration == 1 || configuration == 2 || configuration == 5) ? f.ra : f.rb);
}

struct stSIMULATED {
    std::array<measure::stCONFIG_RESULT, measure::kRecordsPerChannel> records{};
    measure::stCHANNEL_RESULT result;
    analysis::stCHANNEL_RUN run;
};

// One channel of one run of `readings` readings per configuration at `field_Oe`.
inline stSIMULATED Simulate(const stFILM& film, bool hall, int mode, int readings, double field_Oe, std::mt19937& rng,
                            double keptResistivity = 0.0, double keptUrel = 0.0) {
    stSIMULATED s;
    std::normal_distribution<double> gauss(0.0, 1.0);
    const measure::stCONFIG_LIST list = measure::ConfigurationList(hall, mode);
    s.run.hall = hall;
    s.run.mode = mode;
    s.run.ac = list.drive_mode == 0;
    for (int k = 0; k < list.count; ++k) {
        const int configuration = list.configurations[static_cast<std::size_t>(k)];
        const double truth = ConfigurationTruth(film, hall, configuration);
        std::vector<double> values;
        for (int i = 0; i < readings; ++i) values.push_back(truth + film.noise_ohm * gauss(rng));
        const measure::stMEAN_AND_ERROR me = measure::MeanAndError(values.data(), values.size());
        measure::stCONFIG_RESULT& r = s.records[static_cast<std::size_t>(k)];
        r.count = readings;
        r.resistance_mean_ohm = me.mean;
        r.resistance_std_err_ohm = me.std_err;
        r.current_mean_uA = 100.0;
        r.field_mean_Oe = field_Oe;
        r.switch_configuration = configuration;
        analysis::stCONFIGURATION c;
        c.count = readings;
        c.mean_ohm = me.mean;
        c.sem_ohm = analysis::StandardErrorOfMean(me.std_err, readings);
        // AC: V+ = I R + thermo, V- = -I R + thermo (uV), with no thermoelectric offset here.
        c.volts_plus = 100.0 * me.mean;
        c.volts_minus = -100.0 * me.mean;
        s.run.configurations.push_back(c);
    }
    measure::stCHANNEL_INPUT in;
    in.enabled = true;
    in.mode = mode;
    in.records = s.records.data();
    in.thickness_mm = film.thickness_mm;
    s.result.kept_resistivity = keptResistivity;
    measure::ComputeChannel(hall, 0, false, in, s.result);
    s.run.valid = s.result.valid;
    s.run.value = s.result.main_value;
    s.run.sheet_ohm = s.result.sheet_resistance_ohm;
    s.run.thickness_mm = film.thickness_mm;
    s.run.field_Oe = field_Oe;
    if (s.result.carrier_density_valid) s.run.density = s.result.carrier_density;
    if (s.result.mobility_valid) {
        s.run.mobility = s.result.mobility;
        s.run.resistivity_u_rel_A = keptUrel;
    }
    return s;
}

// The true resistivity (ohm-cm) and Hall coefficient (ohm-cm/Oe) of a film.
inline double TrueResistivity(const stFILM& f) {
    return measure::SolveSheetResistance(f.ra, f.rb).sheet_resistance_ohm * 0.1 * f.thickness_mm;
}
inline double TrueHall(const stFILM& f, double field_Oe) { return f.rxy * 0.1 * f.thickness_mm / field_Oe; }

}  // namespace analysis_test
