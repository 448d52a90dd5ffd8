#pragma once
// The measurement row of the result data file (columns 1 to 76; the data map values follow).
#include <array>
#include <string>

namespace datafile {

// One channel's results as the row shows them.
struct stROW_CHANNEL {
    bool enabled = false;
    double main_value = 0.0;  // resistivity (van der Pauw) or Hall coefficient (Hall)
    double std_err = 0.0;
    double excitation_uA = 0.0;
    double sheet_resistance = 0.0;  // ohm per square, van der Pauw run
    double mean_resistance = 0.0;  // ohm, Hall run
    bool iv_valid = false;
    double iv_r_squared = 0.0;
    int readings = 0;
    int config_code = 0;
    double thickness_mm = 0.0;
    int status = 0;
    bool valid = false;  // gates the carrier density
    double carrier_density = 0.0;
    bool mobility_valid = false;
    double mobility = 0.0;
};

// Everything a measurement row holds apart from the data map values.
struct stDATA_ROW {
    bool hall = false;  // Hall run, else van der Pauw run
    double start_time_s = 0.0;  // option clock
    double temperature_K = 0.0;
    double field_Oe = 0.0;
    double position_deg = 0.0;
    int measure_id = 0;
    std::array<stROW_CHANNEL, 3> channels;
    // Without them the temperature, field and position columns (and the system temperature), or
    // the minimum and maximum columns, stay empty: a run that measured nothing has no values.
    bool values_measured = true;
    bool ranges_measured = true;
    double duration_s = 0.0;
    double min_temperature_K = 0.0;
    double max_temperature_K = 0.0;
    double min_field_Oe = 0.0;
    double max_field_Oe = 0.0;
    double pressure_torr = 0.0;
    int temperature_status = 0;
    int magnet_status = 0;
    int chamber_status = 0;
};

// The nine fields of one channel block, each preceded by ",".
void AppendChannelBlock(std::string& row, const stROW_CHANNEL& channel, bool hall);
// Nine empty fields (",,,,,,,,,").
void AppendEmptyBlock(std::string& row);
// Columns 1 to 76 without a line end; AppendMapValues adds columns 77 to 92.
std::string FormatDataRow(const stDATA_ROW& row);

}  // namespace datafile
