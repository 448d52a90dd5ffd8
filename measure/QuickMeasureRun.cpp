/*
 * Runs the selected channels one after another on the worker thread and computes each channel's
 * result as soon as its readings end. Run hands a channel to m_steps, which calls back into the
 * overrides here for the readings, the end marker and switch box trouble. Problems collect as bits
 * in m_status, and the first one stops the run. Only the live plot data and the readings counter
 * are meant for other threads during a run; the results are read after it. Run does not clear old
 * results or the counter, so ClearResults has to come first.
 */
#include "measure/QuickMeasureRun.h"

#include "core/TimeStamp.h"
#include "core/WriteLog.h"
#include "hardware/CBridge.h"
#include "measure/IMeasureOwner.h"
#include "platform/Ports.h"
#include "platform/Strings.h"

CQuickMeasureRun::CQuickMeasureRun(IMeasureOwner& owner, CRunHardware hardware, CHostApp* host)
    : m_owner(owner), m_steps(owner, hardware, host) {}

void CQuickMeasureRun::ClearResults() {
    m_results = {};
    m_steps.ClearRecords();
    m_readingsTaken.store(0);
}

// Returns a copy made under the lock, so the caller can draw from it while the worker goes on
// appending.
CQuickMeasureRun::stLIVE CQuickMeasureRun::Live() const {
    std::lock_guard<std::mutex> lock(m_liveLock);
    return m_live;
}

int CQuickMeasureRun::Run(const measure::stRUN_REQUEST& request, const std::function<bool()>& cancelled) {
    m_params = request;
    m_cancelled = cancelled;
    m_status = 0;
    m_runValuesTaken = false;
    // Leaves before a measure id is taken, so an empty request uses up no number and returns 0.
    if (m_params.readings <= 0) return m_status;
    m_steps.SetMeasureId(m_owner.TakeMeasureId());
    m_steps.BeginRun(1e8);
    m_startTime_s = TimeStamp();
    if (m_owner.OpenSwitchBox() != 0) {
        m_status |= kFailed;
        const std::string cause = m_owner.SwitchBoxProblem();
        if (!cause.empty()) WriteLog("Error communicating with switch box: " + cause);
        plat::MessageBox(kSwitchBoxError, "Resistra Option", plat::MB_OK | plat::MB_ICONERROR);
        return m_status;
    }
    for (int channel = 1; channel <= 3 && m_status == 0; ++channel) {
        const stCHANNEL_SETUP& setup = m_params.channels[channel - 1];
        if (!setup.enabled || setup.mode < 0) continue;
        // A cancelled channel also ends with a code, so the status then holds both bits (1 | 2 =
        // 3); test kCancelled before kFailed.
        if (MeasureChannel(channel) != 0) {
            m_status |= kFailed;
            break;
        }
        measure::stCHANNEL_INPUT input;
        input.enabled = true;
        input.mode = setup.mode;
        // Points into the records held by m_steps and copies nothing, so the input must not
        // outlive them.
        input.records = m_steps.ChannelRecords(channel).data();
        input.thickness_mm = m_steps.Samples().samples[channel - 1].thickness_mm;
        measure::ComputeChannel(m_params.hall, m_owner.UnitIndex(), false, input, m_results[channel - 1]);
        // The run values come from the first channel that can supply them; later channels leave
        // them alone.
        if (!m_runValuesTaken) m_runValuesTaken = measure::TakeRunValues(m_params.hall, input, m_runValues);
    }
    return m_status;
}

int CQuickMeasureRun::MeasureChannel(int channel) {
    const stCHANNEL_SETUP& setup = m_params.channels[channel - 1];
    CBridge* bridge = m_owner.Bridge();
    if (!bridge) return 1;
    m_steps.WriteRawMarker(plat::Format("channel %d %g", channel, static_cast<double>(setup.excitation_uA)));
    return m_steps.MeasureChannel(*bridge, channel, setup, m_params.hall, m_params.readings, *this);
}

// The channel ends with code 2 after this call, and Run turns that into kFailed.
void CQuickMeasureRun::SwitchFailed(int channel, int configuration) {
    // No report here: the run's failed status is what the dialog goes by.
    (void)channel;
    (void)configuration;
}

int CQuickMeasureRun::SwitchNotVerified(int channel, int configuration) {
    // As an invalid reading: the dialog shows the run as failed; the link has logged why.
    (void)channel;
    (void)configuration;
    m_status |= kFailed;
    return 2;
}

int CQuickMeasureRun::TakeReadings(int channel, int configuration, int driveMode, int count) {
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        // Starts the plot afresh for each configuration, with the labels and the emptied list
        // changed under one lock.
        m_live = {channel, configuration, {}};
    }
    for (int i = 0; i < count; ++i) {
        // An empty function means the run cannot be cancelled; calling it unchecked would throw.
        if (m_cancelled && m_cancelled()) {
            m_status |= kCancelled;
            return 1;
        }
        const int valid = m_steps.TakeReading(i, channel, driveMode);
        // Counted before the validity check, so an invalid reading still counts as taken though it
        // never reaches the plot.
        m_readingsTaken.fetch_add(1);
        if (!valid) {
            m_status |= kFailed;
            return 2;
        }
        // Locked only for the append, after the reading is done, so a slow reading does not hold
        // up Live.
        std::lock_guard<std::mutex> lock(m_liveLock);
        m_live.resistance_ohm.push_back(m_steps.Readings(channel).resistance[i].value);
    }
    return 0;
}

std::string CQuickMeasureRun::EndReadingsMarker(int result) { return plat::Format("end readings e=%d", result); }

// The mobility columns stay empty: the dialog measures no mobility.
measure::stRUN_RECORD CQuickMeasureRun::Record(double duration_s) const {
    measure::stRUN_RECORD run =
        m_steps.Record(m_params, m_startTime_s, duration_s, m_results, m_runValues, m_runValuesTaken);
    // A channel without a mode was skipped (the sequence run shows it, as its line enabled it).
    for (int i = 0; i < measure::kChannels; ++i) run.measured[i] = run.measured[i] && run.modes[i] >= 0;
    return run;
}
