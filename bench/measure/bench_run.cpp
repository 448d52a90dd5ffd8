// A simulated single-channel "quick" resistivity run of 5 readings on the real clock, at speed 1
// and on the scaled clock at 200: its wall time, the waits the run prescribes (the switch box's,
// the simulator's 50 ms per reading, the final 1000 ms; settle waits are skipped in simulation)
// divided by the speed, and their ratio ("wall_per_prescribed", 1 when the run costs nothing
// beyond its waits).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CHostApp.h"
#include "hardware/CBridge.h"
#include "hardware/CHW_Sim.h"
#include "measure/CResMeas.h"
#include "measure/IMeasureOwner.h"
#include "platform/Clock.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/RelayState.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace {

// Stands in for the option as the engine's owner: it hands out the busy token, ids and switch box,
// keeps result rows in memory and sends raw rows to a real file, so the timed run includes that
// file work.
class BenchOwner : public IMeasureOwner {
public:
    BenchOwner(CBridge& bridge, std::string raw, switchbox::CRelayShadow& relays)
        : m_bridge(bridge), m_raw(std::move(raw)), m_relays(relays), m_link(true, "", relays) {}
    int IsBusy() const override { return m_busy.IsHeld() ? 1 : 0; }
    CBusyToken TryTakeBusy() override { return m_busy.TryTake(); }
    int RunStatus() const override { return m_status; }
    void SetRunStatus(int s) override { m_status = s; }
    // Ids start at 1. UpcomingMeasureId gives the number the next call here will return, without
    // using it up.
    int TakeMeasureId() override { return ++m_id; }
    int UpcomingMeasureId() const override { return m_id + 1; }
    datafile::stDATAFILE_DESC Samples() const override { return {}; }
    void AppendDataRow(const std::string& row) override { rows.push_back(row); }
    void AppendResultRow(const std::string& row, const std::vector<datafile::stQUALITY_ROW>&) override {
        rows.push_back(row);
    }
    void AppendQualityRows(const std::vector<datafile::stQUALITY_ROW>&) override {}
    analysis::stQUALITY_SETTINGS QualitySettings() const override { return {}; }
    int UnitIndex() const override { return 0; }
    int RawDataMode() const override { return 2 | 4; }
    // The parameter hides the member of the same name: raw rows go to the file and are not counted
    // in the "rows" counter.
    bool AppendRawRows(const std::vector<std::string>& rows) override {
        return datafile::AppendRawRows(m_rawFile, m_raw, datafile::MapTitles{}, rows).status ==
               datafile::AppendStatus::Written;
    }
    // Returning false reports these rows as not written.
    bool AppendIvRawRows(const std::vector<std::string>&) override { return false; }
    void AppendMapValues(std::string&) override {}
    int OpenSwitchBox() override { return m_link.OpenSwitchBox("sim"); }
    int SetSwitchConfiguration(int c, int k, bool h) override { return m_link.SetSwitchConfiguration(c, k, h); }
    int SendSwitchCommand(int b) override { return m_link.SendSwitchCommand(b); }
    std::string SwitchBoxProblem() const override { return m_link.LastProblem(); }
    unsigned RelayWord() const override { return m_relays.RelayWord(); }
    CBridge* Bridge() override { return &m_bridge; }
    // Grows over all iterations and is read after the last WaitForRun has returned.
    std::vector<std::string> rows;

private:
    CBusyFlag m_busy;
    // Atomic, so that one thread can read a status or id that another sets.
    std::atomic<int> m_status{0}, m_id{0};
    CBridge& m_bridge;
    std::string m_raw;
    datafile::CAppendFile m_rawFile;  // as the option keeps its raw file
    switchbox::CRelayShadow& m_relays;
    CSwitchBoxLink m_link;
};

// Everything is built once, outside the timed loop, and each iteration is one complete run on the
// same engine. Locals are destroyed in reverse order, so the engine goes before the owner, bridge
// and hardware it was given, and the scoped clock outlives them all.
void BM_QuickRun(benchmark::State& state) {
    const double speed = static_cast<double>(state.range(0));
    std::unique_ptr<plat::ScopedClock> scaled;
    // At speed 1 no clock is installed and the run uses the one already in place.
    if (speed != 1.0) scaled = std::make_unique<plat::ScopedClock>(std::make_shared<plat::ScaledClock>(speed));
    auto host = testing_support::RecordingHost::Create();
    CHostApp app;
    app.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
    app.m_simulation = 1;
    switchbox::CRelayShadow relays;
    CHW_Sim hw(&app, &relays);
    CBridge bridge(hw, &app);
    // Declared before the owner, so the folder outlives the raw file object the owner keeps.
    testing_support::TempDir dir;
    BenchOwner owner(bridge, dir.Path() + "/bench.raw", relays);
    CResMeas engine(owner, hw, &app);
    // Two configurations of 'Z' and one letter, the closing 'Z', 10 readings of 50 ms, the final wait.
    const double prescribed_ms = (2 * 2 * 1000.0 + 1000.0 + 10 * 50.0 + 1000.0) / speed;
    std::vector<double> walls;
    for (auto _ : state) {
        // Read straight from steady_clock rather than the platform clock, so the wall time stays
        // in real milliseconds at speed 200 too.
        const auto t0 = std::chrono::steady_clock::now();
        engine.StartMeasurement("5 1 100 0 0 100 0 0 100 0");
        // Without this wait the measured time would not cover the whole run, and the next start
        // could meet one still going.
        engine.WaitForRun();
        walls.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(walls.begin(), walls.end());
    // The median, so one slow run does not shift the result: index 0 of one run, index 5 (the
    // sixth smallest) of ten. The fixed iteration counts keep the list from being empty.
    const double wall_ms = walls[walls.size() / 2];
    state.counters["wall_ms"] = wall_ms;
    // 6500 ms at speed 1 and 32.5 ms at speed 200.
    state.counters["prescribed_ms"] = prescribed_ms;
    state.counters["overhead_ms"] = wall_ms - prescribed_ms;
    // Real cost is not scaled down with the waits, so it shows more at 200: 1 ms of overhead gives
    // about 1.03 there, but 1.00015 at speed 1.
    state.counters["wall_per_prescribed"] = wall_ms / prescribed_ms;
    state.counters["rows"] = static_cast<double>(owner.rows.size());
}
BENCHMARK(BM_QuickRun)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickRun)->Arg(200)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
