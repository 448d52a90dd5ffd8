#pragma once
// What a resistivity or Hall run does for each channel and switch configuration, for the sequence
// run and for the quick measure dialog's run alike: the bridge channel on, per configuration the
// box's setting, the settle, calibration and drive, the readings into the arrays, the record they
// condense into and its raw rows, then a resistivity channel off again. The readings loop, with
// its abort or cancel, and the report of a box that refused a configuration belong to each run
// (IConfigurationRun). The run's platform state and ranges are kept here because the readings and
// the raw rows use them.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataFileRecords.h"
#include "measure/Computations.h"
#include "measure/RunRecord.h"

class CBridge;
class CHostApp;
class IBridgeChannels;
class IMeasureOwner;
class IPlatformReadings;

// What a run drives and records: the bridge channels and the platform's readings, as a rule both
// of the one hardware object (which converts).
class CRunHardware {
public:
    CRunHardware(IBridgeChannels& channels, IPlatformReadings& platform) : m_channels(channels), m_platform(platform) {}
    template <class T>
    requires std::derived_from<T, IBridgeChannels> && std::derived_from<T, IPlatformReadings> CRunHardware(T& hardware)
        : m_channels(hardware), m_platform(hardware) {}

    IBridgeChannels& Channels() const { return m_channels; }
    IPlatformReadings& Platform() const { return m_platform; }

private:
    IBridgeChannels& m_channels;
    IPlatformReadings& m_platform;
};

// What a run does its own way inside a configuration.
class IConfigurationRun {
public:
    // The box did not take the configuration; the channel ends with code 2.
    virtual void SwitchFailed(int channel, int configuration) = 0;
    // The relays did not read back as set (the owner's SwitchBoxProblem says how): 0 when the
    // configuration is to be condensed without readings, else the code the channel ends with.
    virtual int SwitchNotVerified(int channel, int configuration) = 0;
    // Takes `count` readings through CConfigurationSteps::TakeReading: 0 when the configuration
    // is to be condensed, else the code the channel ends with.
    virtual int TakeReadings(int channel, int configuration, int driveMode, int count) = 0;
    // The raw marker after the readings.
    virtual std::string EndReadingsMarker(int result) = 0;

protected:
    ~IConfigurationRun() = default;
};

class CConfigurationSteps {
public:
    struct stREAD_INFO {
        double value = 0.0;
        int valid = 0;
    };
    struct stCHANNEL_READINGS {
        std::vector<stREAD_INFO> resistance, current, time, voltsPlus, voltsMinus;
    };
    // What one reading of a configuration takes in memory: an entry in each channel's five arrays
    // and in the temperature, field and position arrays.
    static constexpr std::size_t kBytesPerReading = sizeof(stREAD_INFO) * (measure::kChannels * 5 + 3);
    using Records = std::array<measure::stCONFIG_RESULT, measure::kRecordsPerChannel>;

    // `host` may be null (no simulation flag: every settle wait is spent).
    CConfigurationSteps(IMeasureOwner& owner, CRunHardware hardware, CHostApp* host);

    // The "begin" marker, the ranges emptied (the field's minimum starting at `minField_Oe`), the
    // platform's status and pressure read.
    void BeginRun(double minField_Oe);
    void SetMeasureId(int id) { m_run.measure_id = id; }
    // The platform's state at the run's start, the ranges so far and the run's measure id: the
    // part of the run's record these steps keep.
    const measure::stRUN_STATE& RunState() const { return m_run; }

    // Measures every configuration of the channel's mode until one ends with a code, which it
    // returns; the caller has written the channel's marker.
    int MeasureChannel(CBridge& bridge, int channel, const stCHANNEL_SETUP& setup, bool hall, int readings,
                       IConfigurationRun& run);
    // Reading `i` of the configuration into the arrays: 1 when its resistance is valid.
    int TakeReading(int i, int channel, int driveMode);
    const stCHANNEL_READINGS& Readings(int channel) const { return m_readingArrays[channel - 1]; }

    // The records of channel 1..3, and the samples as the last configuration's readings found them.
    const Records& ChannelRecords(int channel) const { return m_records[channel - 1]; }
    void ClearRecords() { m_records = {}; }
    const datafile::stDATAFILE_DESC& Samples() const { return m_samples; }

    // The record of a run of `request` that these steps measured: its kind, channels (measured
    // when enabled) and modes, the results and run values the caller computed from the records,
    // the owner's unit system, and the state and records kept here.
    measure::stRUN_RECORD Record(const measure::stRUN_REQUEST& request, double startTime_s, double duration_s,
                                 const std::array<measure::stCHANNEL_RESULT, measure::kChannels>& results,
                                 const measure::stRUN_VALUES& values, bool valuesMeasured) const;

    void WriteRawMarker(const std::string& text);
    // A marker row: the text and the time stamp.
    static std::string MarkerRow(std::string_view text);
    // A wait the simulation skips.
    void SettleWait(uint32_t ms);
    bool Simulating() const;

private:
    int MeasureConfiguration(int configuration, int channel, int index, int driveMode);
    void PrepareReadings(int count);
    // The configuration's record, and its raw rows (none when the raw data mode writes none).
    std::vector<std::string> AnalyzeConfiguration(int configuration, int channel, int index);
    bool WritesMarkers() const;

    IMeasureOwner& m_owner;
    IBridgeChannels& m_hw;
    IPlatformReadings& m_platform;
    CHostApp* const m_host;
    // The channel being measured.
    IConfigurationRun* m_channelRun = nullptr;
    bool m_hall = false;
    int m_mode = 0;
    int m_readings = 0;

    measure::stRUN_STATE m_run;
    std::array<Records, measure::kChannels> m_records{};
    std::vector<stREAD_INFO> m_temperature, m_field, m_position;
    std::array<stCHANNEL_READINGS, measure::kChannels> m_readingArrays;
    datafile::stDATAFILE_DESC m_samples;
    double m_configStart_s = 0.0;
};
