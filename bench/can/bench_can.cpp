// The CAN side's round trips on the local bus: an expedited SDO read from rbm-emu through
// libNodelink.so, the whole module information read, and beside them the bus's own floor (a raw
// frame ping-pong through canbusd between two bare clients, the same four hops as an SDO exchange)
// and the same SDO read made by python3-can. Each reports the median of its rounds in microseconds.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "nodelink/Nodelink.h"
#include "tests/nodelink/CanTestSupport.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::uint8_t kNode = 21;

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ThreadCpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// canbusd and rbm-emu for the whole run.
struct stRIG {
    cantest::CanBus bus;
    std::unique_ptr<cantest::ChildProcess> emu;
    std::uint16_t board = 0;
    stRIG() {
        emu = std::make_unique<cantest::ChildProcess>(
            RBM_EMU_PATH, std::vector<std::string>{"--model", EXAMPLE_MODEL_PATH, "--info-time", "0"},
            std::vector<std::string>{"NODELINK_BUS=" + bus.Address()});
        emu->Line();
        setenv("NODELINK_BUS", bus.Address().c_str(), 1);
        if (HD_InitBoard(&board, 0, 0, 0, 1) != NL_OK || HD_InitInterface(board, 0, 0) != NL_OK) board = 0;
    }
    ~stRIG() {
        if (board) HD_ReleaseBoard(board);
    }
    static stRIG& Get() {
        static stRIG rig;
        return rig;
    }
};

int16_t ReadSdo(std::uint16_t board, std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>* out = nullptr) {
    std::uint8_t data[1024], error[8];
    std::uint16_t count = 0;
    const int16_t s = HD_ReadSDO(board, kNode, 1, index, sub, &count, data, error);
    if (out) out->assign(data, data + (s == NL_OK ? count : 0));
    return s;
}

void BM_BusFloorPingPong(benchmark::State& state) {
    stRIG& rig = stRIG::Get();
    cantest::Peer a(rig.bus.Port()), b(rig.bus.Port());
    // Speaking once ends canbusd's short hold for new clients.
    for (cantest::Peer* p : {&a, &b}) {
        p->SendText("< echo >");
        p->Message();
    }
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        while (!stop) {
            const auto f = b.Frame(std::chrono::milliseconds(50));
            if (f && f->id == 0x123) b.Send(cantest::MakeFrame(0x124, {0x4F, 0x01, 0x60, 0x00, 0x10, 0, 0, 0}));
        }
    });
    // Identifiers the emulated module ignores, so that only the echo answers.
    const auto ping = cantest::MakeFrame(0x123, {0x40, 0x01, 0x60, 0x00, 0, 0, 0, 0});
    std::vector<double> rounds;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        a.Send(ping);
        auto f = a.Frame(std::chrono::seconds(1));
        while (f && f->id != 0x124) f = a.Frame(std::chrono::seconds(1));
        rounds.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count());
        if (!f) state.SkipWithError("the echo did not come back");
    }
    stop = true;
    echo.join();
    state.counters["median_us"] = Median(rounds);
}
BENCHMARK(BM_BusFloorPingPong)->Iterations(3000)->UseRealTime();

void BM_NodelinkExpeditedSdoRead(benchmark::State& state) {
    stRIG& rig = stRIG::Get();
    if (!rig.board) {
        state.SkipWithError("no board");
        return;
    }
    std::vector<double> rounds, cpu;
    for (auto _ : state) {
        const double cpu0 = ThreadCpu_us();
        const auto start = SteadyClock::now();
        const int16_t s = ReadSdo(rig.board, 0x6001, 0);
        rounds.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count());
        cpu.push_back(ThreadCpu_us() - cpu0);
        if (s != NL_OK) state.SkipWithError("SDO read failed");
    }
    state.counters["median_us"] = Median(rounds);
    state.counters["caller_cpu_us"] = Median(cpu);
}
BENCHMARK(BM_NodelinkExpeditedSdoRead)->Iterations(3000)->UseRealTime();

// The driver's module information read without its 100 ms polls (the emulator's file transfer is
// instant here): three texts, the transfer start and two progress reads, then the entry search.
void BM_NodelinkModuleInformationRead(benchmark::State& state) {
    stRIG& rig = stRIG::Get();
    std::vector<double> rounds;
    int transfers = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        transfers = 0;
        std::vector<std::uint8_t> v;
        for (std::uint16_t index : {0x1008, 0x1009, 0x100A}) transfers += ReadSdo(rig.board, index, 0, &v) == NL_OK;
        std::uint8_t error[8];
        const std::uint8_t one = 1;
        transfers += HD_WriteSDO(rig.board, kNode, 2, 0x2050, 2, 1, &one, error) == NL_OK;
        while (ReadSdo(rig.board, 0x2050, 1) == NL_NOT_FINISHED) ++transfers;
        ++transfers;
        transfers += ReadSdo(rig.board, 0x2050, 3) == NL_OK;
        std::string serial;
        for (std::uint16_t n = 0; serial.empty(); ++n) {
            const std::uint8_t entry[2] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
            ++transfers;
            if (HD_WriteSDO(rig.board, kNode, n ? 1 : 2, 0x2051, 1, 2, entry, error) != NL_OK) break;
            ReadSdo(rig.board, 0x2051, 2, &v);
            std::string key(v.begin(), v.end());
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ReadSdo(rig.board, 0x2051, 3, &v);
            transfers += 2;
            if (!v.empty() && v[0] == 9 && key == "HEADER:SERIAL_NUMBER") {
                ReadSdo(rig.board, 0x2052, 9, &v);
                ++transfers;
                serial.assign(v.begin(), v.end());
            }
        }
        rounds.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count());
        if (serial.empty()) state.SkipWithError("no serial number");
    }
    state.counters["median_us"] = Median(rounds);
    state.counters["transfers"] = transfers;
}
BENCHMARK(BM_NodelinkModuleInformationRead)->Iterations(200)->UseRealTime();

// python3-can against the same rbm-emu; its own timing, read back from the script.
void BM_PythonCanExpeditedSdoRead(benchmark::State& state) {
    stRIG& rig = stRIG::Get();
    std::string line;
    for (auto _ : state) {
        const std::string command =
            std::string(SYSTEM_PYTHON) + " -B " + PYTHON_RTT_SCRIPT + " " + std::to_string(rig.bus.Port()) + " 2000";
        FILE* p = popen(command.c_str(), "r");
        char buffer[256] = {};
        if (p && fgets(buffer, sizeof buffer, p)) line = buffer;
        if (p) pclose(p);
    }
    double median = 0, minimum = 0;
    if (std::sscanf(line.c_str(), "%lf %lf", &median, &minimum) != 2) {
        state.SkipWithError(("python3-can: " + line).c_str());
        return;
    }
    state.counters["median_us"] = median;
    state.counters["min_us"] = minimum;
}
BENCHMARK(BM_PythonCanExpeditedSdoRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
