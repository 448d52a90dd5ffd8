/*
 * Measures a channel one switch configuration at a time: set the relays, calibrate, switch to the
 * drive mode, take the readings and condense them into one record. BeginRun resets the run's
 * extremes and reads the instrument states, so it comes before the first MeasureChannel. The
 * pacing of the readings and the reaction to switch trouble are left to the IConfigurationRun
 * object passed in, while the buffers, the records and the raw rows are kept here. PrepareReadings
 * has to size the buffers before TakeReading writes into them, and AnalyzeConfiguration reads them
 * afterwards.
 */
#include "measure/ConfigurationSteps.h"

#include <algorithm>
#include <cstdio>

#include "core/CHostApp.h"
#include "core/TimeStamp.h"
#include "hardware/CBridge.h"
#include "hardware/IBridgeChannels.h"
#include "hardware/IPlatformQuantities.h"
#include "measure/IMeasureOwner.h"
#include "platform/Clock.h"
#include "platform/Strings.h"
#include "switchbox/CSwitchBoxLink.h"

CConfigurationSteps::CConfigurationSteps(IMeasureOwner& owner, CRunHardware hardware, CHostApp* host)
    : m_owner(owner), m_hw(hardware.Channels()), m_platform(hardware.Platform()), m_host(host) {}

bool CConfigurationSteps::Simulating() const { return m_host && m_host->m_simulation != 0; }

// The delays exist for real hardware, so a simulated run skips them. Without a host the run counts
// as real.
void CConfigurationSteps::SettleWait(uint32_t ms) {
    if (!Simulating()) plat::Sleep(ms);
}

namespace {

// A raw row built a field at a time: a configuration's rows are made between its waits, where
// parsing a printf format for every number cost more than the rest of the run's own work.
class CRawRow {
public:
    // The first cell has no comma and each later one brings its own in front, so a finished row
    // has no trailing separator.
    explicit CRawRow(std::string_view first) {
        m_text.reserve(160);
        m_text += first;
    }
    CRawRow& Time(double s) {
        m_text += ',';
        plat::AppendFixed(m_text, s, 3);
        return *this;
    }
    CRawRow& Int(int v) {
        m_text += ',';
        plat::AppendInt(m_text, v);
        return *this;
    }
    CRawRow& Number(double v) {
        m_text += ',';
        plat::AppendGeneral(m_text, v);
        return *this;
    }
    // The lone comma keeps the following cells in their columns.
    CRawRow& Empty() {
        m_text += ',';
        return *this;
    }
    // A value that could not be read is left empty.
    CRawRow& Reading(double v, bool valid) { return valid ? Number(v) : Empty(); }
    // Moves the text out, so the row object is spent afterwards.
    std::string Take() { return std::move(m_text); }

private:
    std::string m_text;
};

}  // namespace

// The raw data mode is a set of bits: 4 asks for marker rows and 2 for a row per reading, while
// any nonzero value brings the summary row.
bool CConfigurationSteps::WritesMarkers() const { return (m_owner.RawDataMode() & 4) != 0; }

std::string CConfigurationSteps::MarkerRow(std::string_view text) { return CRawRow(text).Time(TimeStamp()).Take(); }

measure::stRUN_RECORD CConfigurationSteps::Record(
    const measure::stRUN_REQUEST& request, double startTime_s, double duration_s,
    const std::array<measure::stCHANNEL_RESULT, measure::kChannels>& results, const measure::stRUN_VALUES& values,
    bool valuesMeasured) const {
    measure::stRUN_RECORD run;
    run.hall = request.hall;
    run.start_time_s = startTime_s;
    run.duration_s = duration_s;
    run.results = results;
    run.values = values;
    run.values_measured = valuesMeasured;
    run.state = m_run;
    run.unit_index = m_owner.UnitIndex();
    for (int i = 0; i < measure::kChannels; ++i) {
        run.measured[i] = request.channels[i].enabled != 0;
        run.modes[i] = request.channels[i].mode;
        run.records[i] = m_records[i];
    }
    run.kept_resistivity_u_rel = request.kept_resistivity_u_rel;
    return run;
}

void CConfigurationSteps::WriteRawMarker(const std::string& text) {
    if (WritesMarkers()) m_owner.AppendRawRows({MarkerRow(text)});
}

// The maxima start far below, and the minimum temperature far above, what a run is expected to
// read, so the first reading replaces them; the starting minimum field is the caller's choice. The
// states are read once here, and each raw row of the run reports these same values.
void CConfigurationSteps::BeginRun(double minField_Oe) {
    WriteRawMarker("begin");
    m_run.min_temperature_K = 10000.0;
    m_run.max_temperature_K = -10000.0;
    m_run.min_field_Oe = minField_Oe;
    m_run.max_field_Oe = -1e8;
    m_run.readings_taken = 0;
    m_run.temperature_status = m_platform.ReadTemperatureStatus();
    m_run.field_status = m_platform.ReadFieldStatus();
    m_run.chamber_status = m_platform.ReadChamberStatus();
    m_run.position_status = m_platform.ReadPositionStatus();
    m_run.pressure_torr = m_platform.ReadPressure();
}

// Runs the mode's configurations in order and stops at the first nonzero result, which it returns.
// A van der Pauw channel is switched off again even after such a stop. A mode outside the table
// has no configurations and returns 0.
int CConfigurationSteps::MeasureChannel(CBridge& bridge, int channel, const stCHANNEL_SETUP& setup, bool hall,
                                        int readings, IConfigurationRun& run) {
    // Held for the duration of this call and cleared at the end, as the configuration steps reach
    // the run through it.
    m_channelRun = &run;
    m_hall = hall;
    m_mode = setup.mode;
    m_readings = readings;
    m_hw.EnableChannel(channel);
    bridge.SetChannelActive(channel, 1);
    bridge.SetBridgeChannel(channel, setup.excitation_uA, 1000.0f, 0, 1, 4000.0f, 1);

    const measure::stCONFIG_LIST list = measure::ConfigurationList(hall, setup.mode);
    int result = 0;
    // The index, not the configuration number, picks the record: configurations 1, 3, 5 and 7 fill
    // records 0 to 3, the order the combining functions expect.
    for (int index = 0; index < list.count && result == 0; ++index)
        result = MeasureConfiguration(list.configurations[index], channel, index, list.drive_mode);
    // A Hall channel stays driven: the field is changed around it.
    if (!hall) {
        m_hw.DisableChannel(channel);
        bridge.SetChannelActive(channel, 0);
        bridge.SetBridgeChannel(channel, 0.0f, 1000.0f, 0, 1, 4000.0f, 1);
    }
    m_channelRun = nullptr;
    return result;
}

// Outside simulation the waits add up to 1 + 2 + 1 + 2 = 6 seconds before the first reading, so a
// mode with four configurations spends at least 24 seconds settling. The result is 0 to go on with
// the next configuration; anything else ends the channel.
int CConfigurationSteps::MeasureConfiguration(int configuration, int channel, int index, int driveMode) {
    m_configStart_s = TimeStamp();
    // The channel goes to drive mode 0 and settles before the relays move, so they do not switch
    // under the previous configuration's drive mode.
    m_hw.SetDriveMode(channel, 0);
    SettleWait(1000);
    const int set = m_owner.SetSwitchConfiguration(channel, configuration, m_hall);
    if (set == CSwitchBoxLink::kNotVerified) {
        // Readings on relays the box did not set would pass for this configuration's: it gets none.
        const int result = m_channelRun->SwitchNotVerified(channel, configuration);
        if (result != 0) return result;
        // Emptying the buffers keeps the previous configuration's readings out of the analysis,
        // which then records a count of 0. ComputeChannel takes that count as a missing
        // configuration and gives the channel no result.
        PrepareReadings(0);
        std::vector<std::string> rows = AnalyzeConfiguration(configuration, channel, index);
        if (WritesMarkers()) rows.push_back(MarkerRow("analyzed"));
        if (!rows.empty()) m_owner.AppendRawRows(rows);
        return 0;
    }
    if (set != 0) {
        m_channelRun->SwitchFailed(channel, configuration);
        return 2;
    }
    WriteRawMarker(plat::Format("switch ch%d %d", channel, configuration));
    // Calibration is done in drive mode 0 with the drive on and settled. The configuration's own
    // drive mode is set afterwards and gets its own wait.
    m_hw.SetDriveMode(channel, 0);
    m_hw.DriveOn(channel);
    SettleWait(2000);
    WriteRawMarker("dc off");
    m_hw.Calibrate(channel);
    SettleWait(1000);
    WriteRawMarker("calibrate");
    m_hw.SetDriveMode(channel, driveMode);
    SettleWait(2000);
    WriteRawMarker(plat::Format("do readings %d", m_readings));
    PrepareReadings(m_readings);
    const int result = m_channelRun->TakeReadings(channel, configuration, driveMode, m_readings);
    // Done before the result is looked at, so a pass that was broken off also leaves the channel
    // undriven.
    m_hw.SetDriveMode(channel, 0);
    m_hw.DriveOff(channel);
    WriteRawMarker(m_channelRun->EndReadingsMarker(result));
    std::vector<std::string> rows;
    // A broken-off pass is not analysed, so its record stays as it was. The closing marker is
    // written all the same.
    if (result == 0) rows = AnalyzeConfiguration(configuration, channel, index);
    // Nothing but the analysis comes between the rows and the marker: they go in together.
    if (WritesMarkers()) rows.push_back(MarkerRow("analyzed"));
    if (!rows.empty()) m_owner.AppendRawRows(rows);
    return result;
}

// Gives each buffer of every channel exactly the requested number of fresh entries. A negative
// count is raised to 0 first, because converted to an unsigned size it would be enormous.
void CConfigurationSteps::PrepareReadings(int count) {
    const size_t n = static_cast<size_t>(std::max(count, 0));
    for (std::vector<stREAD_INFO>* v : {&m_temperature, &m_field, &m_position}) v->assign(n, stREAD_INFO{});
    for (stCHANNEL_READINGS& c : m_readingArrays)
        for (std::vector<stREAD_INFO>* v : {&c.resistance, &c.current, &c.time, &c.voltsPlus, &c.voltsMinus})
            v->assign(n, stREAD_INFO{});
    m_samples = m_owner.Samples();
}

// Stores reading i in the buffers and returns 1 if its resistance is usable, else 0. It writes by
// index without growing anything, so i must be below the count given to PrepareReadings and the
// channel within 1..3.
int CConfigurationSteps::TakeReading(int i, int channel, int driveMode) {
    stCHANNEL_READINGS& c = m_readingArrays[channel - 1];
    // Marks the value valid unconditionally; the values that can carry the failure code are stored
    // separately below.
    auto put = [i](std::vector<stREAD_INFO>& v, double value) { v[i] = {value, 1}; };
    put(c.time, TimeStamp());
    // Counts attempts, including those whose resistance turns out invalid.
    ++m_run.readings_taken;
    const double t = m_platform.ReadTemperature();
    put(m_temperature, t);
    m_run.min_temperature_K = std::min(m_run.min_temperature_K, t);
    m_run.max_temperature_K = std::max(m_run.max_temperature_K, t);
    const double b = m_platform.ReadField();
    put(m_field, b);
    m_run.min_field_Oe = std::min(m_run.min_field_Oe, b);
    m_run.max_field_Oe = std::max(m_run.max_field_Oe, b);
    put(m_position, m_platform.ReadPosition());
    constexpr double kFailed = IBridgeChannels::kFailedReading;
    const double current = m_hw.ReadCurrent(channel);
    c.current[i] = {current, current != kFailed ? 1 : 0};
    double plus = 0.0, minus = 0.0;
    double r = m_hw.ReadResistance(channel, &plus, &minus, driveMode);
    int valid = r != kFailed ? 1 : 0;
    // A DC reading is the voltage over the current: without either there is none.
    if (valid && driveMode != 0 && (plus == kFailed || current == kFailed)) valid = 0;
    // Microvolts over microamperes give ohms directly: 50 uV at 10 uA is 5 ohm. At zero current
    // the bridge's own resistance is kept, which avoids a division by zero.
    if (valid && driveMode != 0 && current != 0.0) r = plus / current;
    c.resistance[i] = {r, valid};
    c.voltsPlus[i] = {plus, plus != kFailed ? 1 : 0};
    c.voltsMinus[i] = {minus, minus != kFailed ? 1 : 0};
    return valid;
}

// Condenses the buffered readings into the record for this index, then builds the raw rows for the
// caller to append. The record is completed before the raw mode is looked at, so the results do
// not depend on what is written to the raw file.
std::vector<std::string> CConfigurationSteps::AnalyzeConfiguration(int configuration, int channel, int index) {
    const bool hall = m_hall;
    stCHANNEL_READINGS& c = m_readingArrays[channel - 1];
    std::vector<double> list;
    list.reserve(c.resistance.size());
    for (const stREAD_INFO& r : c.resistance)
        if (r.valid) list.push_back(r.value);
    const size_t n = list.size();
    measure::stCONFIG_RESULT& rec = m_records[channel - 1][index];
    // Written even when it is 0. The other fields are then left alone, and the count is what tells
    // later steps to ignore them.
    rec.count = static_cast<int>(n);
    // Over the readings of a valid resistance whose own read succeeded too; 0 when there are none.
    auto meanOf = [&c](const std::vector<stREAD_INFO>& v) {
        double s = 0.0;
        size_t count = 0;
        for (size_t i = 0; i < v.size() && i < c.resistance.size(); ++i) {
            // With resistances valid at readings 0 and 2 but the current failed at 2, the
            // current's mean is that of reading 0 alone.
            if (!c.resistance[i].valid || !v[i].valid) continue;
            s += v[i].value;
            ++count;
        }
        return count > 0 ? s / static_cast<double>(count) : 0.0;
    };
    const int code = measure::ConfigCode(hall, m_mode);
    if (n > 0) {
        const measure::stMEAN_AND_ERROR stats = measure::MeanAndError(list.data(), n);
        // The time of the first attempt, even if that attempt gave no valid resistance. The entry
        // exists because n is above 0.
        rec.first_time_s = c.time[0].value;
        rec.type = hall ? 2 : 1;
        rec.config_code = code;
        rec.switch_configuration = configuration;
        rec.resistance_mean_ohm = stats.mean;
        rec.resistance_std_err_ohm = stats.std_err;
        rec.current_mean_uA = meanOf(c.current);
        rec.temperature_mean_K = meanOf(m_temperature);
        rec.field_mean_Oe = meanOf(m_field);
        rec.position_mean_deg = meanOf(m_position);
        // The product of the two means, which can differ from the mean of the per-reading
        // voltages.
        rec.voltage = rec.current_mean_uA * rec.resistance_mean_ohm;
        rec.volts_plus_mean_uV = meanOf(c.voltsPlus);
        rec.volts_minus_mean_uV = meanOf(c.voltsMinus);
    }

    const int rawMode = m_owner.RawDataMode();
    if (rawMode == 0) return {};
    const double now = TimeStamp();
    const double elapsed = now - m_configStart_s;
    const int type = hall ? 2 : 1;
    // Packs four states into one number, four bits each with temperature lowest: 1, 4, 1 and 1
    // give 0x1141, written as 4417.
    const int status = (m_run.temperature_status & 0xF) | (m_run.field_status & 0xF) << 4 |
                       (m_run.chamber_status & 0xF) << 8 | (m_run.position_status & 0xF) << 12;
    // After an unverified switch the buffers are empty and there is no first reading to take these
    // from.
    const bool any = !m_temperature.empty();
    const double t0 = any ? m_temperature[0].value : 0.0;
    const double b0 = any ? m_field[0].value : 0.0;
    const double p0 = any ? m_position[0].value : 0.0;
    const double plusMean = n > 0 ? rec.volts_plus_mean_uV : 0.0;
    const double minusMean = n > 0 ? rec.volts_minus_mean_uV : 0.0;
    const int nr = static_cast<int>(n);
    const int id = m_run.measure_id;
    std::string summary = CRawRow(measure::SwitchCodeText(channel, configuration, hall))
                              .Time(n > 0 ? rec.first_time_s : now)
                              .Int(id)
                              .Int(channel)
                              .Int(type)
                              .Int(code)
                              .Int(configuration)
                              .Int(nr)
                              .Number(rec.resistance_mean_ohm)
                              .Number(rec.resistance_std_err_ohm)
                              .Number(rec.current_mean_uA)
                              .Number(rec.voltage)
                              .Number(m_readings * elapsed)
                              .Number(t0)
                              .Number(b0)
                              .Number(p0)
                              .Int(status)
                              .Number(plusMean)
                              .Number(minusMean)
                              .Take();
    // Must come before the summary is moved into the rows below, which leaves the string without
    // its text.
    m_owner.AppendMapValues(summary);
    // The configuration's rows go in together: whole, or none of them.
    std::vector<std::string> rows = {std::move(summary)};
    // A row for every valid reading; a value that could not be read is left empty.
    for (size_t i = 0; i < c.resistance.size() && (rawMode & 2) != 0; ++i) {
        const stREAD_INFO& r = c.resistance[i];
        if (!r.valid) continue;
        const stREAD_INFO& current = c.current[i];
        // Has the same 19 columns as the summary. The dashes stand where the switch code would be,
        // and the empty cell is the standard error, which a single reading does not have. The
        // count column still gives the whole configuration's valid readings.
        rows.push_back(CRawRow("---")
                           .Time(c.time[i].value)
                           .Int(id)
                           .Int(channel)
                           .Int(type)
                           .Int(code)
                           .Int(configuration)
                           .Int(nr)
                           .Number(r.value)
                           .Empty()
                           .Reading(current.value, current.valid)
                           .Reading(r.value * current.value, current.valid)
                           .Number(elapsed)
                           .Number(t0)
                           .Number(b0)
                           .Number(p0)
                           .Int(status)
                           .Reading(c.voltsPlus[i].value, c.voltsPlus[i].valid)
                           .Reading(c.voltsMinus[i].value, c.voltsMinus[i].valid)
                           .Take());
    }
    return rows;
}
