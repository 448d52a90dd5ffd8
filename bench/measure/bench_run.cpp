// A simulated single-channel "quick" resistivity run of 5 readings on the real clock: its wall
// time, the waits the run prescribes (the switch box's, the simulator's 50 ms per reading, the
// final 1000 ms; settle waits are skipped in simulation), and what is left: the engine's own cost
// ("overhead_pct" of the wall time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "core/CHostApp.h"
#include "hardware/CBridge.h"
#include "hardware/CHW_Sim.h"
#include "measure/CResMeas.h"
#include "measure/IMeasureOwner.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/RelayState.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace {

class BenchOwner : public IMeasureOwner {
public:
    BenchOwner(CBridge& bridge, std::string raw) : m_bridge(bridge), m_raw(std::move(raw)) {}
    int IsBusy() const override { return m_busy; }
    int SetBusy() override { return m_busy = 1; }
    int ClearBusy() override { return m_busy = 0; }
    int RunStatus() const override { return m_status; }
    void SetRunStatus(int s) override { m_status = s; }
    int MeasureId() const override { return m_id; }
    void SetMeasureId(int id) override { m_id = id; }
    resistra::stDATAFILE_DESC Samples() const override { return {}; }
    void AppendDataRow(const std::string& row) override { rows.push_back(row); }
    int RawDataMode() const override { return 2 | 4; }
    resistra::FilePtr OpenRawFile() override { return resistra::OpenRawFile(m_raw, resistra::MapTitles{}); }
    resistra::FilePtr OpenIvRawFile() override { return nullptr; }
    void AppendMapValues(std::string&) override {}
    int OpenSwitchBox() override { return m_link.OpenSwitchBox("sim"); }
    int SetSwitchConfiguration(int c, int k, bool h) override { return m_link.SetSwitchConfiguration(c, k, h); }
    int SendSwitchCommand(int b) override { return m_link.SendSwitchCommand(b); }
    CBridge* Bridge() override { return &m_bridge; }
    std::vector<std::string> rows;

private:
    std::atomic<int> m_busy{0}, m_status{0}, m_id{0};
    CBridge& m_bridge;
    std::string m_raw;
    CSwitchBoxLink m_link{true, ""};
};

void BM_QuickRun(benchmark::State& state) {
    auto host = testing_support::RecordingHost::Create();
    CHostApp app;
    app.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
    app.m_simulation = 1;
    CHW_Sim hw(&app, &switchbox::ProcessRelayShadow());
    CBridge bridge(hw, &app);
    testing_support::TempDir dir;
    BenchOwner owner(bridge, dir.Path() + "/bench.raw");
    CResMeas engine(owner, hw, &app);
    // Two configurations of 'Z' and one letter, the closing 'Z', 10 readings of 50 ms, the final wait.
    const double prescribed_ms = 2 * 2 * 1000.0 + 1000.0 + 10 * 50.0 + 1000.0;
    double wall_ms = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine.StartMeasurement("5 1 100 0 0 100 0 0 100 0");
        engine.WaitForRun();
        wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["wall_ms"] = wall_ms;
    state.counters["prescribed_ms"] = prescribed_ms;
    state.counters["overhead_ms"] = wall_ms - prescribed_ms;
    state.counters["overhead_pct"] = 100.0 * (wall_ms - prescribed_ms) / wall_ms;
    state.counters["rows"] = static_cast<double>(owner.rows.size());
}
BENCHMARK(BM_QuickRun)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
