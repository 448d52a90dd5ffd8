/*
 * Turns a completed run's record into its data file row, and into the quality rows and
 * uncertainties that go with it. DataRowOf only copies and combines flags, while QualityOf
 * rebuilds each channel's input from its configuration records and lets analysis::Assess judge it.
 * Both read the same record and change nothing in it, so they can be called in either order.
 * QualityLogLine then words one quality row for the log.
 */
#include "measure/RunRecord.h"

#include <cmath>
#include <limits>

namespace measure {

datafile::stDATA_ROW DataRowOf(const stRUN_RECORD& run) {
    datafile::stDATA_ROW row;
    row.hall = run.hall;
    row.start_time_s = run.start_time_s;
    row.values_measured = run.values_measured;
    // Without a reading the ranges still hold their start values, with the minimum (10000 K) above
    // the maximum (-10000 K), so the row has to know not to show them.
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
        // Covers the carrier density alone: a channel can have a valid main value and still no
        // density.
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

stRUN_QUALITY QualityOf(const stRUN_RECORD& run, const analysis::stQUALITY_SETTINGS& settings) {
    stRUN_QUALITY out;
    // The array starts as zeros, which would pass for a perfectly known resistivity; NaN marks the
    // channels skipped below as unknown.
    out.resistivity_u_rel.fill(std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < kChannels; ++i) {
        const int mode = run.modes[i];
        // A negative mode measures nothing, so the row shows nothing of the channel either.
        if (!run.measured[i] || mode < 0) continue;
        const stCONFIG_LIST list = ConfigurationList(run.hall, mode);
        const stCHANNEL_RESULT& r = run.results[i];
        analysis::stCHANNEL_RUN in;
        in.hall = run.hall;
        in.mode = mode;
        in.ac = list.drive_mode == 0;
        // Only the configurations of this mode are read; the array has room for
        // kRecordsPerChannel, and entries past list.count do not belong to the mode.
        for (int k = 0; k < list.count; ++k) {
            const stCONFIG_RESULT& rec = run.records[i][k];
            analysis::stCONFIGURATION c;
            c.count = rec.count;
            c.mean_ohm = rec.resistance_mean_ohm;
            c.sem_ohm = analysis::StandardErrorOfMean(rec.resistance_std_err_ohm, rec.count);
            c.volts_plus = rec.volts_plus_mean_uV;
            c.volts_minus = rec.volts_minus_mean_uV;
            in.configurations.push_back(c);
        }
        in.valid = r.valid;
        in.value = r.main_value;
        in.sheet_ohm = r.sheet_resistance_ohm;
        in.thickness_mm = r.thickness_mm;
        // The first configuration's mean field stands for the whole channel, and it is also the
        // field of the Hall point below.
        in.field_Oe = run.records[i][0].field_mean_Oe;
        in.unit_index = run.unit_index;
        // Values that are not valid are left unset in the input, here and for the mobility and the
        // IV fit, so that no placeholder number is assessed.
        if (r.carrier_density_valid) in.density = r.carrier_density;
        if (r.mobility_valid) {
            in.mobility = r.mobility;
            in.resistivity_u_rel_A = run.kept_resistivity_u_rel[i];
        }
        if (r.iv_valid) in.iv_r_squared = r.iv_r_squared;
        const analysis::stASSESSMENT a =
            analysis::Assess(in, settings.limits, settings.type_b, run.state.measure_id, i + 1);
        // Skipped channels add no row, so a row's index is not its channel: with channels 1 and 3
        // measured, rows[1] is channel 3. The two arrays filled next are indexed by channel.
        out.rows.push_back(a.row);
        out.resistivity_u_rel[i] = a.resistivity_u_rel_A;
        // A point needs a finite Hall resistance and a nonzero field; anything else leaves the
        // channel's optional empty.
        if (run.hall && r.valid && std::isfinite(a.rxy_ohm) && in.field_Oe != 0.0)
            out.field_points[i] = analysis::stFIELD_POINT{in.field_Oe, a.rxy_ohm, a.u_rxy_ohm};
    }
    return out;
}

std::string QualityLogLine(const datafile::stQUALITY_ROW& row) {
    // The empty text tells the caller there is nothing to log.
    if (row.flags.empty()) return {};
    std::string line = "Quality: measure id " + std::to_string(row.measure_id) + ", channel " +
                       std::to_string(row.channel) + " (" + row.run + "):";
    // Flags follow the colon separated by spaces, as in "channel 2 (...): a b" for the flags a and
    // b.
    for (const std::string& f : row.flags) line += " " + f;
    return line;
}

}  // namespace measure
