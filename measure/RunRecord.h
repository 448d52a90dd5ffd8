#pragma once
// A resistivity or Hall run as values: the request a run is given whole when it starts (the parsed
// sequence line, the mobility study's step, or the quick measure dialog's fields), and the record
// of what a completed run found. DataRowOf is the one place that turns a run's record into its
// data file row; whatever else is made from a completed run is made from the same record.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Quality.h"
#include "datafile/DataRow.h"
#include "measure/Computations.h"

// One channel's run parameters.
struct stCHANNEL_SETUP {
    int enabled = 0;
    float excitation_uA = 100.0f;
    int mode = 0;  // negative: the channel does nothing
};

namespace measure {

struct stRUN_REQUEST {
    bool hall = false;
    int readings = 0;
    std::array<stCHANNEL_SETUP, kChannels> channels{};
    // The mobility study's van der Pauw step: each channel's resistivity is kept in its result.
    bool keep_resistivity = false;
    // The mobility study's Hall steps: the resistivities the Hall coefficients are divided by
    // (0: no mobility for the channel).
    std::array<double, kChannels> kept_resistivity{};
    // Their relative standard uncertainties without thickness and current (which cancel in the
    // mobility), for the mobility's uncertainty; NaN where unknown.
    std::array<double, kChannels> kept_resistivity_u_rel{};
    // The R-squared of the IV curve each channel had just before this run, for the row.
    std::array<std::optional<double>, kChannels> iv_r_squared{};
};

// The platform's state at a run's start and its ranges during the run.
struct stRUN_STATE {
    int measure_id = 0;
    int temperature_status = 0, field_status = 0, chamber_status = 0, position_status = 0;
    double pressure_torr = 0.0;
    double min_temperature_K = 10000.0, max_temperature_K = -10000.0;
    double min_field_Oe = 1e8, max_field_Oe = -1e8;
    // Readings taken (the ranges above hold values only when there was one).
    int readings_taken = 0;
};

struct stRUN_RECORD {
    bool hall = false;
    double start_time_s = 0.0;
    double duration_s = 0.0;
    std::array<bool, kChannels> measured{};  // the channels the row shows
    std::array<stCHANNEL_RESULT, kChannels> results{};
    stRUN_VALUES values;
    // The values come from a configuration with valid readings; without one the run has none.
    bool values_measured = false;
    stRUN_STATE state;
    // What the results were computed from: the unit system, each channel's mode and its
    // configuration records in measuring order.
    int unit_index = 0;
    std::array<int, kChannels> modes{};
    std::array<std::array<stCONFIG_RESULT, kRecordsPerChannel>, kChannels> records{};
    std::array<double, kChannels> kept_resistivity_u_rel{};
};

// What the companion file and the mobility study take from a completed run.
struct stRUN_QUALITY {
    std::vector<datafile::stQUALITY_ROW> rows;  // one per measured channel, in channel order
    // A resistivity run: each channel's relative uncertainty for a later mobility (NaN unknown).
    std::array<double, kChannels> resistivity_u_rel{};
    // A Hall run: each channel's point of the Hall resistance against the field.
    std::array<std::optional<analysis::stFIELD_POINT>, kChannels> field_points{};
};
// The companion rows of the run's data row, from the same record as DataRowOf.
stRUN_QUALITY QualityOf(const stRUN_RECORD& run, const analysis::stQUALITY_SETTINGS& settings);

// A completed run as its callers take it: the record, and its quality computed once where the
// record was made.
struct stCOMPLETED_RUN {
    stRUN_RECORD record;
    stRUN_QUALITY quality;
};
// The option log's line for a row with failed checks; "" for a row without.
std::string QualityLogLine(const datafile::stQUALITY_ROW& row);

// Columns 1 to 76 of the run's row (the data map values are appended to its text).
datafile::stDATA_ROW DataRowOf(const stRUN_RECORD& run);

}  // namespace measure
