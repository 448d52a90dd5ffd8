#pragma once
// The quick measure dialog's run: the resistivity or Hall steps of the sequence run for the
// channels the dialog selected, on the dialog's worker thread. It is an object of its own, not the
// option's engine, because the engine's parameters belong to sequence lines, which may be parsed
// while a dialog run holds the busy flag. The differences from the sequence run: its own channel
// and end-of-readings markers, the dialog's cancel polled before each reading (no cancellation
// report or row), an invalid reading ends the readings, results per channel as each ends, and no
// "Z" or final wait. The busy flag is the dialog's business.
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "datafile/DataFileRecords.h"
#include "measure/Computations.h"
#include "measure/ConfigurationSteps.h"
#include "measure/RunRecord.h"

class CHostApp;
class IMeasureOwner;

class CQuickMeasureRun : private IConfigurationRun {
public:
    static constexpr int kCancelled = 1;
    static constexpr int kFailed = 2;
    static constexpr const char* kSwitchBoxError = "Error communicating with switch box, measure cancelled";

    // The readings of the configuration being measured, for the dialog's live plot.
    struct stLIVE {
        int channel = 0;
        int configuration = 0;
        std::vector<double> resistance_ohm;
    };

    // `host` may be null (no simulation flag: every settle wait is spent).
    CQuickMeasureRun(IMeasureOwner& owner, CRunHardware hardware, CHostApp* host);

    // Worker thread. Returns the run status bits (kCancelled, kFailed); `cancelled` is polled
    // before every reading. A channel with mode -1 is not measured; the request's mobility and IV
    // values are not used (the dialog measures neither).
    int Run(const measure::stRUN_REQUEST& request, const std::function<bool()>& cancelled);
    void ClearResults();

    // Written by the worker, read by the dialog's timer.
    int ReadingsTaken() const { return m_readingsTaken.load(); }
    stLIVE Live() const;

    // ---- after the run (the dialog reads them once the worker has finished) ----
    const std::array<measure::stCHANNEL_RESULT, measure::kChannels>& Results() const { return m_results; }
    const measure::stRUN_VALUES& RunValues() const { return m_runValues; }
    // The run's record for its data row (the mobility and IV columns stay empty).
    measure::stRUN_RECORD Record(double duration_s) const;

private:
    int MeasureChannel(int channel);
    // IConfigurationRun: no report of a refused configuration, the cancel polled before each
    // reading, an invalid reading (or relays that did not read back as set) ends the run, the live
    // plot fed.
    void SwitchFailed(int channel, int configuration) override;
    int SwitchNotVerified(int channel, int configuration) override;
    int TakeReadings(int channel, int configuration, int driveMode, int count) override;
    std::string EndReadingsMarker(int result) override;

    IMeasureOwner& m_owner;
    CConfigurationSteps m_steps;
    measure::stRUN_REQUEST m_params;
    std::function<bool()> m_cancelled;
    int m_status = 0;
    std::atomic<int> m_readingsTaken{0};

    std::array<measure::stCHANNEL_RESULT, measure::kChannels> m_results{};
    measure::stRUN_VALUES m_runValues;
    bool m_runValuesTaken = false;
    double m_startTime_s = 0.0;

    mutable std::mutex m_liveLock;
    stLIVE m_live;
};
