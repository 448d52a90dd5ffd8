#include "measure/CResMeas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/AbortEvent.h"
#include "core/CHostApp.h"
#include "core/TimeStamp.h"
#include "core/WriteLog.h"
#include "datafile/UnitLabels.h"
#include "hardware/CBridge.h"
#include "hardware/IBridgeChannels.h"
#include "measure/IMeasureOwner.h"
#include "platform/Automation.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "platform/Strings.h"

namespace {

constexpr const char* kControlSource = "CResMeas::ControlMeasurement";
// What a configuration costs besides its readings, for the progress: the settle waits and about
// three switch box bytes of 1000 ms each.
constexpr double kSettle_ms = 6000.0;
constexpr double kSwitchEstimate_ms = 3000.0;
constexpr uint32_t kStatusInterval_ms = 500;

unsigned Location(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// ---- CMeasurement ----

CMeasurement::CMeasurement(IMeasureOwner& owner) : m_owner(owner), m_abort(CreateAbortEvent()) {}

CMeasurement::~CMeasurement() { CloseAbortEvent(); }

int CMeasurement::StartMeasurement(const std::string& params) {
    (void)params;
    return 1;
}

int CMeasurement::GetResults(plat::Variant* result) {
    if (result) *result = plat::Variant{};
    return 0;
}

void CMeasurement::AbortMeasurement() {
    plat::MessageBox("CMeasurement::AbortMeasurement called", "Resistra Option", plat::MB_OK);
    m_abort->Set();
}

int CMeasurement::CheckForAbort(uint32_t ms) {
    switch (m_abort->Wait(ms)) {
        case plat::WaitResult::Signalled: m_abort->Reset(); return 1;
        case plat::WaitResult::Timeout: return 0;
        case plat::WaitResult::Failed: return 1;
    }
    return 1;
}

// ---- CResMeasBase ----

CResMeasBase::CResMeasBase(IMeasureOwner& owner, IBridgeChannels& channels, CHostApp* host)
    : CMeasurement(owner), m_hw(channels), m_host(host) {
    m_busyState.store(owner.IsBusy() ? 1 : 0);
}

CResMeasBase::~CResMeasBase() {
    // A run still going when the option goes is asked to stop; the derived class has joined it
    // already, this only covers a base used on its own.
    WaitForRun();
}

void CResMeasBase::WaitForRun() { m_worker.Join(); }

void CResMeasBase::StopRun() {
    if (RunActive()) m_stopRequested.store(true);
    WaitForRun();
    m_stopRequested.store(false);
}

int CResMeasBase::StartMeasurement(const std::string& params) {
    if (Tracing(1)) WriteLog("iamhere-run3");
    // The parameters belong to a running worker until it ends.
    WaitForRun();
    m_owner.SetRunStatus(0);
    if (HallFlag()) {
        double field = 0.0;
        int status = 0;
        if (m_host) m_host->GetField(&field, &status);
        WriteLog(plat::Format("Single Hall measurement, field = %.2f", field));
    } else {
        WriteLog("Single Resistivity started");
    }
    measure::stRUN_REQUEST request;
    request.hall = HallFlag() != 0;
    if (ParseCommand(params, request) != 0) return 1;
    m_worker.Start([this, request] { MeasureThreadProc(request); });
    return 0;
}

// A single run's request keeps no resistivity and carries no IV curve, so its row shows neither
// a mobility nor an IV value.
void CResMeasBase::MeasureThreadProc(const measure::stRUN_REQUEST& request) {
    if (Tracing(1)) WriteLog("iamhere-measurethread");
    if (m_host) m_host->SetHoldoffState(1);
    ControlMeasurement(request, nullptr);
    if (m_host) m_host->SetHoldoffState(-1);
}

int CResMeasBase::CheckForAbort(uint32_t ms) {
    const bool stop = m_stopRequested.exchange(false);
    if (!stop && CMeasurement::CheckForAbort(ms) == 0) return 0;
    PerformMeasAbort();
    return 1;
}

void CResMeasBase::PerformMeasAbort() {
    if (m_host) m_host->LogError(2, "CResMeasBase::PerformMeasAbort", "Cancelling Resistivity Measurement.");
    m_owner.AppendDataRow("\"Measurement was Cancelled.\"," + plat::Format("%f", TimeStamp()));
}

// ---- CResMeas ----

CResMeas::CResMeas(IMeasureOwner& owner, CRunHardware hardware, CHostApp* host)
    : CResMeasBase(owner, hardware.Channels(), host), m_steps(owner, hardware, host) {}

// UnInstall during a run: the run sees the abort at its next poll and ends.
CResMeas::~CResMeas() { StopRun(); }

int CResMeas::ParseCommand(const std::string& text, measure::stRUN_REQUEST& request) {
    int readings = 0;
    int enabled[3] = {};
    float excitation[3] = {};
    int mode[3] = {};
    const int fields =
        std::sscanf(text.c_str(), "%d %d %f %d %d %f %d %d %f %d", &readings, &enabled[0], &excitation[0], &mode[0],
                    &enabled[1], &excitation[1], &mode[1], &enabled[2], &excitation[2], &mode[2]);
    // A refused line measures nothing; the error log says why and which line it was, so that the
    // run does not pass for one that measured.
    auto refuse = [this, &text](const std::string& why) {
        std::string line = text.substr(0, std::min<size_t>(text.find_last_not_of(" \t\r\n") + 1, 100));
        LogError("CResMeas::ParseCommand",
                 "Measurement not started: " + why + (line.empty() ? std::string() : " in \"" + line + "\""));
        return 1;
    };
    if (fields != 10) return refuse(plat::Format("a run needs 10 numbers, the line holds %d", fields < 0 ? 0 : fields));
    // Each reading is kept in memory, so the count is bounded; a drive must be a real current.
    if (readings < 0) return refuse(plat::Format("readings %d is below 0", readings));
    if (readings > kMaxReadings)
        return refuse(plat::Format("readings %d is above %d (what %zu MiB of readings hold)", readings, kMaxReadings,
                                   kReadingMemory_bytes >> 20));
    for (int i = 0; i < 3; ++i) {
        const double drive = excitation[i];
        if (!std::isfinite(drive))
            return refuse(plat::Format("excitation %g uA of channel %d is not a finite number", drive, i + 1));
        if (enabled[i] != 0 && drive < 0.0)
            return refuse(plat::Format("excitation %g uA of channel %d is below 0", drive, i + 1));
    }
    request.readings = readings;
    for (int i = 0; i < 3; ++i) request.channels[i] = {enabled[i], excitation[i], mode[i]};
    return 0;
}

void CResMeas::LogError(const char* source, const std::string& text) {
    if (m_host) m_host->LogError(2, source, text);
}

int CResMeas::ControlMeasurement(const measure::stRUN_REQUEST& request,
                                 std::optional<measure::stCOMPLETED_RUN>* completed) {
    if (completed) completed->reset();
    if (Tracing(1)) WriteLog("iamhere-run12meas");
    CBridge* bridge = m_owner.Bridge();
    if (!bridge) return 1;
    const CBusyToken busy = m_owner.TryTakeBusy();
    if (!busy) {
        LogError(kControlSource, "Measurement conflict, unable to start the Resistivity measurement");
        return 0;
    }
    // The busy state follows the token: 0 again before the flag is given back, however the run ends.
    struct BusyState {
        std::atomic<int>& state;
        explicit BusyState(std::atomic<int>& s) : state(s) { state.store(1); }
        ~BusyState() { state.store(0); }
    } busyState(m_busyState);

    // From here on the engine's fields are this run's: the flag keeps every other run out.
    m_request = request;
    const bool hall = m_request.hall;
    for (int i = 0; i < measure::kChannels; ++i) {
        measure::stCHANNEL_RESULT& r = m_results[i];
        r.valid = false;
        r.mobility_valid = false;
        r.kept_resistivity = m_request.kept_resistivity[i];
        r.iv_valid = m_request.iv_r_squared[i].has_value();
        r.iv_r_squared = m_request.iv_r_squared[i].value_or(0.0);
    }
    PlanProgress();

    const double startTime_s = TimeStamp();
    m_abort->Reset();
    m_failure.clear();
    if (m_owner.OpenSwitchBox() != 0) {
        LogError(kControlSource, "Error connecting with switch box, measure cancelled");
        // The port and why it would not open, as the box monitor says it.
        const std::string cause = m_owner.SwitchBoxProblem();
        m_failure = "Error connecting with switch box";
        if (!cause.empty()) {
            LogError(kControlSource, cause);
            WriteLog("Error connecting with switch box: " + cause);
            m_failure += ": " + cause;
        }
        m_owner.SetRunStatus(2);
    } else {
        m_steps.BeginRun(1e9);
        if (Tracing(2)) WriteLog(plat::Format("iamhere-inc1 %x %d", Location(&m_request.hall), hall ? 1 : 0));
        m_steps.SetMeasureId(m_owner.TakeMeasureId());

        for (int channel = 1; channel <= 3; ++channel) {
            if (Tracing(2)) WriteLog(plat::Format("iamhere-inc11 %x %d", Location(&m_request.hall), hall ? 1 : 0));
            if (CheckForAbort(0)) {
                m_owner.SetRunStatus(m_owner.RunStatus() | 1);
                break;
            }
            if (Tracing(2)) WriteLog(plat::Format("iamhere-inc12 %x %d", Location(&m_request.hall), hall ? 1 : 0));
            if (m_request.channels[channel - 1].enabled && MeasureChannel(channel) != 0) {
                m_owner.SetRunStatus(m_owner.RunStatus() | 2);
                break;
            }
        }
        if (Tracing(2)) WriteLog(plat::Format("iamhere-inc19 %x %d", Location(&m_request.hall), hall ? 1 : 0));
        const double duration_s = TimeStamp() - startTime_s;
        m_steps.WriteRawMarker("end");
        m_owner.SendSwitchCommand('Z');
        // Never skipped: the box takes this long to drop its relays.
        plat::Sleep(kFinalWait_ms);
        m_progressDone_ms.store(m_progressTotal_ms.load());

        if (m_owner.RunStatus() == 0) {
            ComputeResults();
            const measure::stRUN_RECORD run =
                m_steps.Record(m_request, startTime_s, duration_s, m_results, m_runValues, m_runValuesMeasured);
            std::string row = datafile::FormatDataRow(measure::DataRowOf(run));
            m_owner.AppendMapValues(row);
            const measure::stRUN_QUALITY quality = measure::QualityOf(run, m_owner.QualitySettings());
            m_owner.AppendResultRow(row, quality.rows);
            for (const datafile::stQUALITY_ROW& q : quality.rows)
                if (const std::string line = measure::QualityLogLine(q); !line.empty()) WriteLog(line);
            // The row keeps its place in the file, but the line measured nothing.
            if (run.state.readings_taken == 0) LogError(kControlSource, NothingMeasuredText());
            ShowStatus(ResultsText(run, quality), true);
            if (completed) *completed = measure::stCOMPLETED_RUN{run, quality};
        }
    }
    return 0;
}

std::string CResMeas::NothingMeasuredText() const {
    std::string why;
    if (m_request.readings == 0) {
        why = "0 readings per configuration";
    } else {
        bool any = false;
        for (const stCHANNEL_SETUP& c : m_request.channels) any = any || c.enabled != 0;
        why = any ? "no enabled channel has a mode that measures" : "no channel is enabled";
    }
    return "No reading taken (" + why + ")";
}

int CResMeas::MeasureChannel(int channel) {
    const stCHANNEL_SETUP& setup = m_request.channels[channel - 1];
    if (setup.mode < 0) return 0;
    if (measure::ConfigurationList(m_request.hall, setup.mode).count == 0) {
        // A mode of no table measures no configuration: the channel would pass for measured.
        LogError(
            kControlSource,
            plat::Format("Channel %d: mode %d is not a mode of a %s run (0 to %d), channel not measured", channel,
                         setup.mode, m_request.hall ? "Hall" : "resistivity", measure::ModeCount(m_request.hall) - 1));
        return 0;
    }
    CBridge* bridge = m_owner.Bridge();
    m_steps.WriteRawMarker(plat::Format("channel %d", channel));
    return m_steps.MeasureChannel(*bridge, channel, setup, m_request.hall, m_request.readings, *this);
}

void CResMeas::SwitchFailed(int channel, int configuration) {
    // Readings in a configuration the box may not hold would be written as if it did.
    const std::string cause = m_owner.SwitchBoxProblem();
    std::string text = plat::Format("Switch configuration %d of channel %d could not be set", configuration, channel);
    if (!cause.empty()) text += " (" + cause + ")";
    LogError("CResMeas::MeasureConfiguration", text + ", channel not measured");
    m_failure = text;
}

int CResMeas::SwitchNotVerified(int channel, int configuration) {
    // As a configuration whose readings all failed: the channel gets no result, the run goes on.
    (void)channel;
    (void)configuration;
    LogError("CResMeas::MeasureConfiguration", m_owner.SwitchBoxProblem() + "; no readings taken");
    // The progress planned for the configuration is done with it.
    AddProgress(kSwitchEstimate_ms + (m_steps.Simulating() ? 0.0 : kSettle_ms) +
                m_request.readings * kReadingEstimate_ms);
    return 0;
}

int CResMeas::TakeReadings(int channel, int configuration, int driveMode, int count) {
    AddProgress(kSwitchEstimate_ms + (m_steps.Simulating() ? 0.0 : kSettle_ms));
    bool aborted = false;
    int taken = 0, failed = 0;
    for (int i = 0; i < count && !aborted; ++i) {
        aborted = CheckForAbort(0) != 0;
        // The reading that the abort interrupts is still taken.
        ++taken;
        if (m_steps.TakeReading(i, channel, driveMode) == 0) ++failed;
        AddProgress(kReadingEstimate_ms);
        // The last reading of a configuration is always shown: its first is what the interval
        // lets through, and the counter would never seem to pass it.
        ShowStatus(plat::Format("%s: channel %d, reading %d of %d (%.0f%%)", m_request.hall ? "Hall" : "Resistivity",
                                channel, i + 1, count, GetProgress()),
                   i + 1 == count);
    }
    // A failed reading is left out of the results; the run says how many there were.
    if (failed > 0)
        LogError("CResMeas::TakeReadings", plat::Format("Channel %d, switch configuration %d: %d of %d readings failed",
                                                        channel, configuration, failed, taken));
    return aborted ? 1 : 0;
}

std::string CResMeas::EndReadingsMarker(int result) {
    (void)result;
    return "end readings";
}

void CResMeas::ComputeResults() {
    const datafile::stDATAFILE_DESC samples = m_owner.Samples();
    std::array<measure::stCHANNEL_INPUT, measure::kChannels> inputs;
    for (int i = 0; i < measure::kChannels; ++i) {
        inputs[i].enabled = m_request.channels[i].enabled != 0;
        inputs[i].mode = m_request.channels[i].mode;
        inputs[i].records = m_steps.ChannelRecords(i + 1).data();
        inputs[i].thickness_mm = samples.samples[i].thickness_mm;
    }
    // Values no configuration measured would be another run's.
    m_runValues = {};
    m_runValuesMeasured = measure::ComputeResults(m_request.hall, m_owner.UnitIndex(), m_request.keep_resistivity,
                                                  inputs, m_results, m_runValues);
}

std::string CResMeas::ResultsText(const measure::stRUN_RECORD& run, const measure::stRUN_QUALITY& quality) {
    const datafile::stUNIT_LABELS& units = datafile::UnitLabels(run.unit_index);
    std::string text = run.hall ? "Hall results:" : "Resistivity results:";
    for (int i = 0; i < measure::kChannels; ++i) {
        if (!run.measured[i]) continue;
        const measure::stCHANNEL_RESULT& r = run.results[i];
        const datafile::stQUALITY_ROW* q = nullptr;
        for (const datafile::stQUALITY_ROW& row : quality.rows)
            if (row.channel == i + 1) q = &row;
        if (!r.valid) {
            text += plat::Format(" Ch%d no result;", i + 1);
            continue;
        }
        const char* unit = run.hall ? units.hall_coefficient : units.resistivity;
        text += plat::Format(" Ch%d %s = %.6g +/- %.3g %s", i + 1, run.hall ? "RH" : "rho", r.main_value,
                             std::fabs(r.std_err), unit);
        // The standard uncertainty (k = 1) of the value, and the checks that failed.
        if (q && q->u_combined) text += plat::Format(", u = %.2g %s", *q->u_combined, unit);
        if (run.hall) {
            if (r.carrier_density_valid)
                text += plat::Format(", n = %.4g %s", r.carrier_density, units.carrier_density);
            if (r.mobility_valid) text += plat::Format(", mu = %.4g %s", r.mobility, units.mobility);
        }
        if (q && !q->flags.empty()) {
            text += ", flags =";
            for (const std::string& f : q->flags) text += " " + f;
        }
        text += ";";
    }
    if (text.back() == ';') text.pop_back();
    return text;
}

// The progress counts estimated milliseconds: per configuration the switch box's bytes and the
// settle waits (skipped in simulation), then the option's 0.1333 s per reading; the final
// 1000 ms wait after the last channel completes it.
void CResMeas::PlanProgress() {
    const double fixed = kSwitchEstimate_ms + (m_steps.Simulating() ? 0.0 : kSettle_ms);
    double total = kFinalWait_ms;
    for (const stCHANNEL_SETUP& ch : m_request.channels) {
        if (!ch.enabled || ch.mode < 0) continue;
        total += measure::ConfigurationList(m_request.hall, ch.mode).count *
                 (fixed + m_request.readings * kReadingEstimate_ms);
    }
    m_progressTotal_ms.store(total);
    m_progressDone_ms.store(0.0);
    m_statusShown = false;
}

void CResMeas::AddProgress(double ms) { m_progressDone_ms.store(m_progressDone_ms.load() + ms); }

double CResMeas::GetProgress() {
    const double total = m_progressTotal_ms.load();
    if (total <= 0.0) return 0.0;
    return std::min(100.0, 100.0 * m_progressDone_ms.load() / total);
}

void CResMeas::ShowStatus(const std::string& text, bool force) {
    if (!m_host) return;
    const uint32_t now = plat::GetTickCount();
    if (!force && m_statusShown && now - m_lastStatusTick < kStatusInterval_ms) return;
    m_lastStatusTick = now;
    m_statusShown = true;
    m_host->DisplayStatus(text);
}
