/*
 * Builds one measurement row as text by appending the fields in column order, each with its comma
 * in front. Hall and van der Pauw runs share one layout: blocks and result columns the run does
 * not fill are written as bare commas. Each branch must therefore add as many commas as its
 * counterpart, or the later columns shift, along with the map values appended after column 76.
 */
#include "datafile/DataRow.h"

#include "datafile/TextScan.h"
#include "platform/Strings.h"

namespace datafile {

namespace {

void AppendG15(std::string& row, double v) {
    row += ',';
    plat::AppendGeneral(row, v, 15);
}

void AppendG(std::string& row, double v) {
    row += ',';
    plat::AppendGeneral(row, v);
}

void AppendD(std::string& row, int v) {
    row += ',';
    plat::AppendInt(row, v);
}

}  // namespace

void AppendEmptyBlock(std::string& row) { row += ",,,,,,,,,"; }

// Four values, the iv field and four closing fields make nine, the same count as the empty block.
// An enabled channel without readings blanks only the four values; its reading count,
// configuration, thickness and status are still written.
void AppendChannelBlock(std::string& row, const stROW_CHANNEL& ch, bool hall) {
    if (!ch.enabled) {
        AppendEmptyBlock(row);
        return;
    }
    if (ch.readings >= 1) {
        AppendG15(row, ch.main_value);
        AppendG15(row, ch.std_err);
        AppendG15(row, ch.excitation_uA);
        AppendG15(row, hall ? ch.mean_resistance : ch.sheet_resistance);
    } else {
        row += ",,,,";
    }
    if (ch.iv_valid)
        AppendG15(row, ch.iv_r_squared);
    else
        row += ',';
    AppendD(row, ch.readings);
    AppendD(row, ch.config_code);
    AppendG(row, ch.thickness_mm);
    AppendD(row, ch.status);
}

std::string FormatDataRow(const stDATA_ROW& r) {
    std::string row;  // column 1: no comment
    row.reserve(512);
    row += ',';
    plat::AppendFixed(row, r.start_time_s, 3);
    if (r.values_measured) {
        AppendG15(row, r.temperature_K);
        AppendG15(row, r.field_Oe);
        AppendG15(row, r.position_deg);
    } else {
        row += ",,,";
    }
    AppendD(row, r.measure_id);
    // Three blocks of nine fill columns 7 to 33 for van der Pauw, the next three fill 34 to 60 for
    // Hall.
    for (const stROW_CHANNEL& ch : r.channels) {
        if (r.hall)
            AppendEmptyBlock(row);
        else
            AppendChannelBlock(row, ch, false);
    }
    for (const stROW_CHANNEL& ch : r.channels) {
        if (r.hall)
            AppendChannelBlock(row, ch, true);
        else
            AppendEmptyBlock(row);
    }
    // Columns 61 to 63; the mobilities in 64 to 66 have their own flag.
    for (const stROW_CHANNEL& ch : r.channels) {
        if (r.hall && ch.valid)
            AppendG(row, ch.carrier_density);
        else
            row += ',';
    }
    for (const stROW_CHANNEL& ch : r.channels) {
        if (r.hall && ch.mobility_valid)
            AppendG(row, ch.mobility);
        else
            row += ',';
    }
    AppendG(row, r.duration_s);
    if (r.ranges_measured) {
        AppendG(row, r.min_temperature_K);
        AppendG(row, r.max_temperature_K);
        AppendG(row, r.min_field_Oe);
        AppendG(row, r.max_field_Oe);
    } else {
        row += ",,,,";
    }
    // The system temperature column repeats the run temperature.
    if (r.values_measured)
        AppendG(row, r.temperature_K);
    else
        row += ',';
    AppendG(row, r.pressure_torr);
    AppendD(row, r.temperature_status);
    AppendD(row, r.magnet_status);
    AppendD(row, r.chamber_status);
    return row;
}

}  // namespace datafile
