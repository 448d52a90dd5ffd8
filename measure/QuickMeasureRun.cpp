#include "measure/QuickMeasureRun.h"

#include <algorithm>
#include <cstdio>

#include "core/CHostApp.h"
#include "core/OptionFlags.h"
#include "core/TimeStamp.h"
#include "hardware/CBridge.h"
#include "hardware/CHW_Base.h"
#include "measure/IMeasureOwner.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "platform/Strings.h"

namespace {
void WriteRawLine(std::FILE* f, const std::string& line) {
    const std::string text = line + "\r\n";
    std::fwrite(text.data(), 1, text.size(), f);
}
}  // namespace

CQuickMeasureRun::CQuickMeasureRun(IMeasureOwner& owner, CHW_Base& hardware, CHostApp* host)
    : m_owner(owner), m_hw(hardware), m_host(host) {}

void CQuickMeasureRun::ClearResults() {
    m_results = {};
    m_records = {};
    m_readingsTaken.store(0);
}

CQuickMeasureRun::stLIVE CQuickMeasureRun::Live() const {
    std::lock_guard<std::mutex> lock(m_liveLock);
    return m_live;
}

void CQuickMeasureRun::SettleWait(uint32_t ms) {
    if (!(m_host && m_host->m_simulation != 0)) plat::Sleep(ms);
}

void CQuickMeasureRun::WriteRawMarker(const std::string& text) {
    if ((m_owner.RawDataMode() & 4) == 0) return;
    resistra::FilePtr f = m_owner.OpenRawFile();
    if (f) WriteRawLine(f.get(), plat::Format("%s,%.3f", text.c_str(), TimeStamp()));
}

int CQuickMeasureRun::Run(const stPARAMS& params, const std::function<bool()>& cancelled) {
    m_params = params;
    m_cancelled = cancelled;
    m_status = 0;
    if (m_params.readings <= 0) return m_status;
    m_measureId = m_owner.MeasureId() + 1;
    m_owner.SetMeasureId(m_measureId);
    WriteRawMarker("begin");
    m_minTemperature_K = 10000.0;
    m_maxTemperature_K = -10000.0;
    m_minField_Oe = 1e8;
    m_maxField_Oe = -1e8;
    m_temperatureStatus = m_hw.ReadTemperatureStatus();
    m_fieldStatus = m_hw.ReadFieldStatus();
    m_chamberStatus = m_hw.ReadChamberStatus();
    m_positionStatus = m_hw.ReadPositionStatus();
    m_pressure = m_hw.ReadPressure();
    m_startTime_s = TimeStamp();
    if (m_owner.OpenSwitchBox() != 0) {
        m_status |= kFailed;
        plat::MessageBox(kSwitchBoxError, "Resistra Option", plat::MB_OK | plat::MB_ICONERROR);
        return m_status;
    }
    bool runValuesTaken = false;
    for (int channel = 1; channel <= 3 && m_status == 0; ++channel) {
        const stCHANNEL_SETUP& setup = m_params.channels[channel - 1];
        if (!setup.enabled || setup.mode < 0) continue;
        if (MeasureChannel(channel) != 0) {
            m_status |= kFailed;
            break;
        }
        measure::stCHANNEL_INPUT input;
        input.enabled = true;
        input.mode = setup.mode;
        input.records = m_records[channel - 1].data();
        input.thickness_mm = m_samples.samples[channel - 1].thickness_mm;
        measure::ComputeChannel(m_params.hall, Flags().unitIndex.load(), false, input, m_results[channel - 1]);
        if (!runValuesTaken) {
            const measure::stCONFIG_RESULT& first = m_records[channel - 1][0];
            m_runValues = {first.temperature_mean_K, first.field_mean_Oe, first.position_mean_deg};
            runValuesTaken = true;
        }
    }
    return m_status;
}

int CQuickMeasureRun::MeasureChannel(int channel) {
    const stCHANNEL_SETUP& setup = m_params.channels[channel - 1];
    CBridge* bridge = m_owner.Bridge();
    if (!bridge) return 1;
    WriteRawMarker(plat::Format("channel %d %g", channel, static_cast<double>(setup.excitation_uA)));
    m_hw.EnableChannel(channel);
    bridge->SetChannelActive(channel, 1);
    bridge->SetBridgeChannel(channel, setup.excitation_uA, 1000.0f, 0, 1, 4000.0f, 1);
    const measure::stCONFIG_LIST list = measure::ConfigurationList(m_params.hall, setup.mode);
    int result = 0;
    for (int index = 0; index < list.count && result == 0; ++index)
        result = MeasureConfiguration(list.configurations[index], channel, index, list.drive_mode);
    if (!m_params.hall) {
        m_hw.DisableChannel(channel);
        bridge->SetChannelActive(channel, 0);
        bridge->SetBridgeChannel(channel, 0.0f, 1000.0f, 0, 1, 4000.0f, 1);
    }
    return result;
}

int CQuickMeasureRun::MeasureConfiguration(int configuration, int channel, int index, int driveMode) {
    m_configStart_s = TimeStamp();
    m_hw.SetDriveMode(channel, 0);
    SettleWait(1000);
    if (m_owner.SetSwitchConfiguration(channel, configuration, m_params.hall) != 0) return 2;
    WriteRawMarker(plat::Format("switch ch%d %d", channel, configuration));
    m_hw.SetDriveMode(channel, 0);
    m_hw.DriveOn(channel);
    SettleWait(2000);
    WriteRawMarker("dc off");
    m_hw.Calibrate(channel);
    SettleWait(1000);
    WriteRawMarker("calibrate");
    m_hw.SetDriveMode(channel, driveMode);
    SettleWait(2000);
    WriteRawMarker(plat::Format("do readings %d", m_params.readings));
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        m_live = {channel, configuration, {}};
    }
    const int result = TakeReadings(channel, driveMode);
    m_hw.SetDriveMode(channel, 0);
    m_hw.DriveOff(channel);
    WriteRawMarker(plat::Format("end readings e=%d", result));
    if (result == 0) AnalyzeConfiguration(configuration, channel, index);
    WriteRawMarker("analyzed");
    return result;
}

int CQuickMeasureRun::TakeReadings(int channel, int driveMode) {
    m_readings.clear();
    m_samples = m_owner.Samples();
    for (int i = 0; i < m_params.readings; ++i) {
        if (m_cancelled && m_cancelled()) {
            m_status |= kCancelled;
            return 1;
        }
        stREADING r;
        r.time_s = TimeStamp();
        r.temperature_K = m_hw.ReadTemperature();
        r.field_Oe = m_hw.ReadField();
        r.position_deg = m_hw.ReadPosition();
        m_minTemperature_K = std::min(m_minTemperature_K, r.temperature_K);
        m_maxTemperature_K = std::max(m_maxTemperature_K, r.temperature_K);
        m_minField_Oe = std::min(m_minField_Oe, r.field_Oe);
        m_maxField_Oe = std::max(m_maxField_Oe, r.field_Oe);
        r.current_uA = m_hw.ReadCurrent(channel);
        r.resistance_ohm = m_hw.ReadResistance(channel, &r.plus_uV, &r.minus_uV, driveMode);
        m_readingsTaken.fetch_add(1);
        if (r.resistance_ohm == CHW_Base::kFailedReading) {
            m_status |= kFailed;
            return 2;
        }
        if (driveMode != 0 && r.current_uA != 0.0) r.resistance_ohm = r.plus_uV / r.current_uA;
        m_readings.push_back(r);
        std::lock_guard<std::mutex> lock(m_liveLock);
        m_live.resistance_ohm.push_back(r.resistance_ohm);
    }
    return 0;
}

void CQuickMeasureRun::AnalyzeConfiguration(int configuration, int channel, int index) {
    const bool hall = m_params.hall;
    const size_t n = m_readings.size();
    measure::stCONFIG_RESULT& rec = m_records[channel - 1][index];
    rec = {};
    rec.count = static_cast<int>(n);
    if (n == 0) return;
    std::vector<double> values;
    stREADING mean;
    for (const stREADING& r : m_readings) {
        values.push_back(r.resistance_ohm);
        mean.current_uA += r.current_uA / static_cast<double>(n);
        mean.temperature_K += r.temperature_K / static_cast<double>(n);
        mean.field_Oe += r.field_Oe / static_cast<double>(n);
        mean.position_deg += r.position_deg / static_cast<double>(n);
        mean.plus_uV += r.plus_uV / static_cast<double>(n);
        mean.minus_uV += r.minus_uV / static_cast<double>(n);
    }
    const measure::stMEAN_AND_ERROR stats = measure::MeanAndError(values.data(), n);
    const int code = measure::ConfigCode(hall, m_params.channels[channel - 1].mode);
    rec.first_time_s = m_readings[0].time_s;
    rec.type = hall ? 2 : 1;
    rec.config_code = code;
    rec.switch_configuration = configuration;
    rec.resistance_mean_ohm = stats.mean;
    rec.resistance_std_err_ohm = stats.std_err;
    rec.current_mean_uA = mean.current_uA;
    rec.temperature_mean_K = mean.temperature_K;
    rec.field_mean_Oe = mean.field_Oe;
    rec.position_mean_deg = mean.position_deg;
    rec.voltage = rec.current_mean_uA * rec.resistance_mean_ohm;

    // The raw rows as the sequence run writes them.
    const int rawMode = m_owner.RawDataMode();
    if (rawMode == 0) return;
    resistra::FilePtr f = m_owner.OpenRawFile();
    if (!f) return;
    const double elapsed = TimeStamp() - m_configStart_s;
    const int type = hall ? 2 : 1;
    const int status = (m_temperatureStatus & 0xF) | (m_fieldStatus & 0xF) << 4 | (m_chamberStatus & 0xF) << 8 |
                       (m_positionStatus & 0xF) << 12;
    const stREADING& first = m_readings[0];
    const int nr = static_cast<int>(n);
    std::string summary =
        plat::Format("%s,%.3f,%d,%d,%d,%d,%d,%d,%g,%g,%g,%g,%g,%g,%g,%g,%d,%g,%g",
                     measure::SwitchCodeText(channel, configuration, hall).c_str(), rec.first_time_s, m_measureId,
                     channel, type, code, configuration, nr, rec.resistance_mean_ohm, rec.resistance_std_err_ohm,
                     rec.current_mean_uA, rec.voltage, m_params.readings * elapsed, first.temperature_K, first.field_Oe,
                     first.position_deg, status, mean.plus_uV, mean.minus_uV);
    m_owner.AppendMapValues(summary);
    WriteRawLine(f.get(), summary);
    if ((rawMode & 2) == 0) return;
    for (const stREADING& r : m_readings)
        WriteRawLine(f.get(), plat::Format("---,%.3f,%d,%d,%d,%d,%d,%d,%g,,%g,%g,%g,%g,%g,%g,%d,%g,%g", r.time_s,
                                           m_measureId, channel, type, code, configuration, nr, r.resistance_ohm,
                                           r.current_uA, r.resistance_ohm * r.current_uA, elapsed, first.temperature_K,
                                           first.field_Oe, first.position_deg, status, r.plus_uV, r.minus_uV));
}

resistra::stDATA_ROW CQuickMeasureRun::DataRow(double duration_s) const {
    resistra::stDATA_ROW row;
    row.hall = m_params.hall;
    row.start_time_s = m_startTime_s;
    row.temperature_K = m_runValues.temperature_K;
    row.field_Oe = m_runValues.field_Oe;
    row.position_deg = m_runValues.position_deg;
    row.measure_id = m_measureId;
    for (int i = 0; i < measure::kChannels; ++i) {
        const measure::stCHANNEL_RESULT& r = m_results[i];
        resistra::stROW_CHANNEL& ch = row.channels[i];
        ch.enabled = m_params.channels[i].enabled != 0 && m_params.channels[i].mode >= 0;
        ch.main_value = r.main_value;
        ch.std_err = r.std_err;
        ch.excitation_uA = r.excitation_uA;
        ch.sheet_resistance = r.sheet_resistance_ohm;
        ch.mean_resistance = r.mean_resistance_ohm;
        ch.readings = r.readings;
        ch.config_code = r.config_code;
        ch.thickness_mm = r.thickness_mm;
        ch.status = r.status;
        ch.valid = r.valid && r.carrier_density_valid;
        ch.carrier_density = r.carrier_density;
        ch.mobility_valid = false;
    }
    row.duration_s = duration_s;
    row.min_temperature_K = m_minTemperature_K;
    row.max_temperature_K = m_maxTemperature_K;
    row.min_field_Oe = m_minField_Oe;
    row.max_field_Oe = m_maxField_Oe;
    row.pressure_torr = m_pressure;
    row.temperature_status = m_temperatureStatus;
    row.magnet_status = m_fieldStatus;
    row.chamber_status = m_chamberStatus;
    return row;
}
