/*
 * Gives a measurement engine an owner that needs no real option: it hands out the busy token, run
 * status and measurement ids, keeps data and quality rows in memory and writes raw rows to files.
 * Tests steer it through the public fields, which choose failures, and through the callbacks,
 * which let them act in the middle of a run. The mutex guards the run status, the id, the rows,
 * the quality rows and the switch problem text. The remaining plain fields are read without it, so
 * they have to be set before an engine on another thread starts.
 */
#pragma once
// The option as a measurement engine sees it (IMeasureOwner), for the engine tests.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "datafile/RawFiles.h"
#include "hardware/CBridge.h"
#include "measure/IMeasureOwner.h"
#include "platform/Strings.h"
#include "switchbox/CSwitchBoxLink.h"

namespace measure_test {

// The option as the engine sees it; the switch box is a simulated link, which makes the box's
// waits and fills `relays`, the shadow a simulator reads.
class FakeOwner : public IMeasureOwner {
public:
    // The bridge and the relay shadow belong to the caller and have to outlive this object, which
    // keeps a pointer to one and a reference to the other.
    FakeOwner(CBridge* bridge, std::string rawPath, switchbox::CRelayShadow& relays)
        : relays(relays), link(true, "", relays), m_bridge(bridge), m_rawPath(std::move(rawPath)) {
        // A thickness of 0 would turn every computed resistivity into 0, so the samples start with
        // a usable one.
        for (auto& s : samples.samples) s.thickness_mm = 0.5;
    }
    int IsBusy() const override { return busyFlag.IsHeld() ? 1 : 0; }
    CBusyToken TryTakeBusy() override { return busyFlag.TryTake(); }
    int RunStatus() const override {
        std::lock_guard<std::mutex> l(m);
        return runStatus;
    }
    void SetRunStatus(int s) override {
        std::lock_guard<std::mutex> l(m);
        runStatus = s;
    }
    int TakeMeasureId() override {
        std::lock_guard<std::mutex> l(m);
        // Counts up before returning, so the first id is 1. UpcomingMeasureId shows the same
        // number without taking it: with measureId 4 both give 5.
        return ++measureId;
    }
    int UpcomingMeasureId() const override {
        std::lock_guard<std::mutex> l(m);
        return measureId + 1;
    }
    int MeasureId() const {
        std::lock_guard<std::mutex> l(m);
        return measureId;
    }
    datafile::stDATAFILE_DESC Samples() const override { return samples; }
    void AppendDataRow(const std::string& row) override {
        {
            std::lock_guard<std::mutex> l(m);
            rows.push_back(row);
        }
        // Called after the lock is released, because the callback may call Rows() or another
        // locking method, and std::mutex cannot be locked twice by one thread.
        if (onRow) onRow(row);
    }
    void AppendResultRow(const std::string& row, const std::vector<datafile::stQUALITY_ROW>& q) override {
        {
            // The block ends before AppendDataRow, which takes the same mutex. The quality rows
            // are thus already stored when onRow sees the result row.
            std::lock_guard<std::mutex> l(m);
            quality.insert(quality.end(), q.begin(), q.end());
        }
        AppendDataRow(row);
    }
    void AppendQualityRows(const std::vector<datafile::stQUALITY_ROW>& q) override {
        std::lock_guard<std::mutex> l(m);
        quality.insert(quality.end(), q.begin(), q.end());
    }
    analysis::stQUALITY_SETTINGS QualitySettings() const override { return qualitySettings; }
    std::vector<datafile::stQUALITY_ROW> QualityRows() const {
        std::lock_guard<std::mutex> l(m);
        return quality;
    }
    int UnitIndex() const override { return unitIndex.load(); }
    int RawDataMode() const override { return rawMode; }
    bool AppendRawRows(const std::vector<std::string>& rows) override {
        return datafile::AppendRawRows(m_rawPath, datafile::MapTitles{}, rows).status ==
               datafile::AppendStatus::Written;
    }
    bool AppendIvRawRows(const std::vector<std::string>& rows) override {
        // Fails before the file is touched, so nothing is written.
        if (ivRawFails) return false;
        // Swaps the extension of the raw path: run.raw becomes run.ivraw. Without a dot rfind
        // gives npos, and the suffix is added to the whole path.
        return datafile::AppendIvRawRows(m_rawPath.substr(0, m_rawPath.rfind('.')) + ".ivraw", rows).status ==
               datafile::AppendStatus::Written;
    }
    void AppendMapValues(std::string&) override {}
    int OpenSwitchBox() override {
        // Runs before openFails is read, so the callback can still decide whether this opening
        // fails.
        if (onOpen) onOpen();
        return openFails ? -1 : link.OpenSwitchBox("sim");
    }
    int SetSwitchConfiguration(int channel, int configuration, bool hall) override {
        // Recorded ahead of the failure checks, so refused attempts appear too; channel 2,
        // configuration 3 gives "2/3".
        switches.push_back(plat::Format("%d/%d", channel, configuration));
        if (onSwitch) onSwitch(channel, configuration);
        // Returns without reaching the link, so the relays keep their previous setting.
        if (channel == failChannel && configuration == failConfiguration) return -1;
        const int set = link.SetSwitchConfiguration(channel, configuration, hall);
        // Here the link has already switched; just the answer is replaced, as if the relays had
        // not read back as set.
        if (channel == notVerifiedChannel && configuration == notVerifiedConfiguration)
            return CSwitchBoxLink::kNotVerified;
        return set;
    }
    int SendSwitchCommand(int byte) override { return link.SendSwitchCommand(byte); }
    std::string SwitchBoxProblem() const override {
        std::lock_guard<std::mutex> l(m);
        return switchProblem;
    }
    unsigned RelayWord() const override { return relays.RelayWord(); }
    CBridge* Bridge() override { return m_bridge; }

    // Returns a copy made under the lock, so a test can look at it while the engine goes on
    // appending.
    std::vector<std::string> Rows() const {
        std::lock_guard<std::mutex> l(m);
        return rows;
    }

    CBusyFlag busyFlag;
    // Mutable so that the const getters can lock it.
    mutable std::mutex m;
    int runStatus = 0, measureId = 0;
    std::vector<std::string> rows;
    std::vector<datafile::stQUALITY_ROW> quality;
    analysis::stQUALITY_SETTINGS qualitySettings;
    datafile::stDATAFILE_DESC samples;
    int rawMode = 0;
    // Atomic, so a test can change the units during a run without taking the mutex.
    std::atomic<int> unitIndex{0};
    bool openFails = false, ivRawFails = false;
    int failChannel = 0, failConfiguration = 0;
    int notVerifiedChannel = 0, notVerifiedConfiguration = 0;  // the relays do not read back as set
    std::string switchProblem;  // what SwitchBoxProblem says
    std::vector<std::string> switches;
    std::function<void()> onOpen;
    std::function<void(int, int)> onSwitch;
    std::function<void(const std::string&)> onRow;
    switchbox::CRelayShadow& relays;
    CSwitchBoxLink link;

private:
    CBridge* m_bridge;
    std::string m_rawPath;
};

}  // namespace measure_test
