#include "measure/RunRecord.h"

namespace measure {

datafile::stDATA_ROW DataRowOf(const stRUN_RECORD& run) {
    datafile::stDATA_ROW row;
    row.hall = run.hall;
    row.start_time_s = run.start_time_s;
    row.values_measured = run.values_measured;
    row.ranges_measured = run.state.readings_taken > 0;
    row.temperature_K = run.values.temperature_K;
    row.field_Oe = run.values.field_Oe;
    row.position_deg = run.values.position_deg;
    row.measure_id = run.state.measure_id;
    for (int i = 0; i < kChannels; ++i) {
        const stCHANNEL_RESULT& r = run.results[i];
        datafile::stROW_CHANNEL& ch = row.channels[i];
        ch.enabled = run.measured[i];
        ch.main_value = r.main_value;
        ch.std_err = r.std_err;
        ch.excitation_uA = r.excitation_uA;
        ch.sheet_resistance = r.sheet_resistance_ohm;
        ch.mean_resistance = r.mean_resistance_ohm;
        ch.iv_valid = r.iv_valid;
        ch.iv_r_squared = r.iv_r_squared;
        ch.readings = r.readings;
        ch.config_code = r.config_code;
        ch.thickness_mm = r.thickness_mm;
        ch.status = r.status;
        ch.valid = r.valid && r.carrier_density_valid;
        ch.carrier_density = r.carrier_density;
        ch.mobility_valid = r.mobility_valid;
        ch.mobility = r.mobility;
    }
    row.duration_s = run.duration_s;
    row.min_temperature_K = run.state.min_temperature_K;
    row.max_temperature_K = run.state.max_temperature_K;
    row.min_field_Oe = run.state.min_field_Oe;
    row.max_field_Oe = run.state.max_field_Oe;
    row.pressure_torr = run.state.pressure_torr;
    row.temperature_status = run.state.temperature_status;
    row.magnet_status = run.state.field_status;
    row.chamber_status = run.state.chamber_status;
    return row;
}

}  // namespace measure
