#pragma once
// The measurement engines. CMeasurement is the common skeleton (the abort event and its poll);
// CResMeasBase adds the start from a parameter text, the worker thread with the host's hold-off
// around the run and the cancellation report; CResMeas is the resistivity and Hall run.
//
// Threads: StartMeasurement and the abort request come from the host's thread, the run goes on the
// worker thread (or, for the mobility sequence, on its own thread through ControlMeasurement). A
// run is given its request as one value and writes the engine's fields only while it holds the
// busy flag, so no other thread writes them during a run; what other threads read while it runs
// (busy state, progress) is atomic.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileRecords.h"
#include "datafile/DataRow.h"
#include "measure/Computations.h"
#include "measure/ConfigurationSteps.h"
#include "measure/RunRecord.h"
#include "platform/Sync.h"

class CHostApp;
class IBridgeChannels;
class IMeasureOwner;

namespace plat {
struct Variant;
}

class CMeasurement {
public:
    // Creates the process-wide abort event (not signalled) and keeps it until destroyed.
    explicit CMeasurement(IMeasureOwner& owner);
    virtual ~CMeasurement();
    CMeasurement(const CMeasurement&) = delete;
    CMeasurement& operator=(const CMeasurement&) = delete;

    /* 1 */ virtual int StartMeasurement(const std::string& params);
    /* 2 */ virtual int GetResults(plat::Variant* result);
    /* 3 */ virtual void AbortMeasurement();
    // Waits up to `ms` on the abort event (0 = poll): 1 when it was set (and resets it) or the wait
    // failed, 0 on time-out.
    /* 4 */ virtual int CheckForAbort(uint32_t ms);
    /* 5 */ virtual int IsMeasuring() { return 0; }
    /* 6 */ virtual double GetProgress() { return 0.0; }

    IMeasureOwner& Owner() const { return m_owner; }

protected:
    IMeasureOwner& m_owner;
    std::shared_ptr<plat::Event> m_abort;
};

class CResMeasBase : public CMeasurement {
public:
    // `host` may be null (no hold-off, no field, no reports).
    CResMeasBase(IMeasureOwner& owner, IBridgeChannels& channels, CHostApp* host);
    // Asks a running run to stop and waits for its thread.
    ~CResMeasBase() override;

    // Parses `params` (the line without its mnemonic) and starts the worker thread: 0 started,
    // 1 rejected (no thread, no hold-off). A previous run of this engine is waited for first.
    int StartMeasurement(const std::string& params) override;
    int CheckForAbort(uint32_t ms) override;

    // Reads the parameter text into `request` (its Hall flag is the caller's): 0 read, 1 rejected.
    /* 7 */ virtual int ParseCommand(const std::string&, measure::stRUN_REQUEST&) { return 1; }
    // One run of `request` on the calling thread; `completed`, when given, receives the run's
    // record and quality once its data row is written (and stays empty otherwise).
    /* 8 */ virtual int ControlMeasurement(const measure::stRUN_REQUEST&, std::optional<measure::stCOMPLETED_RUN>*) {
        return 1;
    }

    // Set by the caller before StartMeasurement: 0 resistivity, 1 Hall. It goes into the request
    // of the run started next; a running run does not read it.
    void SetHallFlag(int hall) { m_hall.store(hall ? 1 : 0); }
    int HallFlag() const { return m_hall.load(); }
    // Waits until the worker thread of the last started run has ended.
    void WaitForRun();
    // Asks a running run to stop (the abort request) and waits for its thread.
    void StopRun();
    bool RunActive() const { return m_worker.Running(); }
    // A stop request for a run that another thread drives through ControlMeasurement (the mobility
    // sequence): the next poll of an abort takes it and ends its run. Unlike the abort event, a
    // run's start does not discard it, so a request made between two runs ends the next one;
    // withdrawing it drops a request no poll has taken.
    void RequestStop() { m_stopRequested.store(true); }
    void WithdrawStopRequest() { m_stopRequested.store(false); }

    // The results of the last run, per channel 1..3 at index 0..2 (those of a run that did not
    // complete are partial).
    const std::array<measure::stCHANNEL_RESULT, measure::kChannels>& Results() const { return m_results; }

protected:
    // Reports the cancellation and appends the cancellation row (worker thread).
    void PerformMeasAbort();
    void MeasureThreadProc(const measure::stRUN_REQUEST& request);

    IBridgeChannels& m_hw;
    CHostApp* const m_host;
    plat::Thread m_worker;
    std::atomic<int> m_hall{0};
    std::atomic<int> m_busyState{0};
    // A stop request of StopRun: unlike the abort event, the run's start does not discard it.
    std::atomic<bool> m_stopRequested{false};
    std::array<measure::stCHANNEL_RESULT, measure::kChannels> m_results{};
};

class CResMeas : public CResMeasBase, private IConfigurationRun {
public:
    // A configuration's readings are kept in memory until it is analysed; a run may ask for as
    // many as fit in this (233016 readings of 288 bytes, about 8.6 hours of the module's readings).
    static constexpr std::size_t kReadingMemory_bytes = std::size_t{64} << 20;
    static constexpr int kMaxReadings = static_cast<int>(kReadingMemory_bytes / CConfigurationSteps::kBytesPerReading);
    static constexpr uint32_t kFinalWait_ms = 1000;
    // The option's own estimate of one reading, for the progress.
    static constexpr double kReadingEstimate_ms = 133.33333;

    CResMeas(IMeasureOwner& owner, CRunHardware hardware, CHostApp* host);
    ~CResMeas() override;

    int IsMeasuring() override { return m_busyState.load(); }
    // Percent of the run's estimated time done (see ProgressUnits in the source).
    double GetProgress() override;
    // "%d %d %f %d %d %f %d %d %f %d": readings, then enabled, excitation, mode per channel. 0 when
    // all ten fields were read and usable (the request then holds them), else 1, with the reason
    // (the field, its value and what is allowed) in the host's error log.
    int ParseCommand(const std::string& text, measure::stRUN_REQUEST& request) override;
    int ControlMeasurement(const measure::stRUN_REQUEST& request,
                           std::optional<measure::stCOMPLETED_RUN>* completed) override;

    // ---- what the last run left ----
    // The configuration records of channel 1..3 at index 0..2.
    const std::array<measure::stCONFIG_RESULT, measure::kRecordsPerChannel>& Records(int channel) const {
        return m_steps.ChannelRecords(channel);
    }
    const measure::stRUN_VALUES& RunValues() const { return m_runValues; }
    // Why the last run failed (the run status bit of value 2) as far as the run knows, naming the
    // switch box's port where the box was the cause; "" otherwise. For the thread that ran it.
    const std::string& FailureText() const { return m_failure; }

private:
    // The results text the status line shows after the data row of `run`.
    static std::string ResultsText(const measure::stRUN_RECORD& run, const measure::stRUN_QUALITY& quality);
    int MeasureChannel(int channel);
    // IConfigurationRun: the error report, the abort polled before each reading (the reading it
    // interrupts is still taken), progress and status per reading.
    void SwitchFailed(int channel, int configuration) override;
    int SwitchNotVerified(int channel, int configuration) override;
    int TakeReadings(int channel, int configuration, int driveMode, int count) override;
    std::string EndReadingsMarker(int result) override;
    void ComputeResults();
    // "No reading taken" with why, for a run whose request let no reading be taken.
    std::string NothingMeasuredText() const;
    void LogError(const char* source, const std::string& text);
    // Progress bookkeeping in estimated milliseconds; the status line follows at most twice a second.
    void PlanProgress();
    void AddProgress(double ms);
    void ShowStatus(const std::string& text, bool force);

    CConfigurationSteps m_steps;
    // The running run's own copy of its request, taken once it holds the busy flag.
    measure::stRUN_REQUEST m_request;
    std::string m_failure;
    measure::stRUN_VALUES m_runValues;
    bool m_runValuesMeasured = false;

    std::atomic<double> m_progressTotal_ms{0.0};
    std::atomic<double> m_progressDone_ms{0.0};
    uint32_t m_lastStatusTick = 0;
    bool m_statusShown = false;
};
