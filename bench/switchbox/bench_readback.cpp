// The relay read-back's cost per configuration, against rbx200-emu on a pseudo-terminal through the
// real libport.so: the real time of setting channel 2 to configuration 3 ("Z", "J", "C") with and
// without the read-back, and the read-back of a box that answers nothing. The instant clock takes
// the prescribed waits, which the counters report ("prescribed_ms" per configuration: the box's
// 1000 ms waits, and the query wait a silent box costs).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/RelayState.h"
#include "tests/e2e_switchbox/EmulatorProcess.h"

namespace {

void Configure(benchmark::State& state, const std::vector<std::string>& box, bool verify, int expected) {
    auto clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scoped(clock);
    e2e::EmulatorProcess emulator(box);
    if (!emulator.started()) {
        state.SkipWithError("rbx200-emu did not start");
        return;
    }
    switchbox::CRelayShadow relays;
    CSwitchBoxLink link(false, PORT_LIBRARY_PATH, relays);
    link.SetVerify(verify);
    link.SetPortName(emulator.link().string());
    if (link.OpenSwitchBox() != 0) {
        state.SkipWithError("the port did not open");
        return;
    }
    clock->ClearWaits();
    uint64_t prescribed = 0;
    for (auto _ : state) {
        if (link.SetSwitchConfiguration(2, 3, false) != expected) {
            state.SkipWithError(link.LastProblem().c_str());
            break;
        }
        for (const plat::InstantClock::Wait& wait : clock->Waits()) prescribed += wait.ms;
        clock->ClearWaits();
    }
    state.counters["prescribed_ms"] =
        benchmark::Counter(static_cast<double>(prescribed), benchmark::Counter::kAvgIterations);
}

void BM_ConfigurationWithoutReadBack(benchmark::State& state) { Configure(state, {}, false, 0); }
void BM_ConfigurationWithReadBack(benchmark::State& state) { Configure(state, {}, true, 0); }
void BM_ConfigurationReadBackOfASilentBox(benchmark::State& state) {
    Configure(state, {"--mute-after", "0"}, true, CSwitchBoxLink::kNotVerified);
}

BENCHMARK(BM_ConfigurationWithoutReadBack)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConfigurationWithReadBack)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConfigurationReadBackOfASilentBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
