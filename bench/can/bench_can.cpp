// The CAN side's round trips on the local bus, all against the same canbusd and rbm-emu: an
// expedited SDO read through libNodelink.so, the same read by python3-can's socketcand client, and
// the floor, a bare client that sends the request and reads the answer on its own socket in the
// calling thread. The three take turns in blocks, each block on a fresh connection, so that a
// shared machine's load falls on all of them alike. Beside them the module information read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "nodelink/Nodelink.h"
#include "tests/nodelink/CanTestSupport.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::uint8_t kNode = 21;
constexpr int kBlocks = 12;
constexpr int kRoundsPerBlock = 200;
constexpr int kWarmUp = 20;

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Since_us(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
}

// canbusd and rbm-emu for the whole run.
struct stRIG {
    cantest::CanBus bus;
    std::unique_ptr<cantest::ChildProcess> emu;
    stRIG() {
        emu = std::make_unique<cantest::ChildProcess>(
            RBM_EMU_PATH, std::vector<std::string>{"--model", EXAMPLE_MODEL_PATH, "--info-time", "0"},
            std::vector<std::string>{"NODELINK_BUS=" + bus.Address()});
        emu->Line();
        setenv("NODELINK_BUS", bus.Address().c_str(), 1);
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

std::uint16_t OpenBoard() {
    std::uint16_t board = 0;
    if (HD_InitBoard(&board, 0, 0, 0, 1) != NL_OK) return 0;
    if (HD_InitInterface(board, 0, 0) != NL_OK) {
        HD_ReleaseBoard(board);
        return 0;
    }
    return board;
}

// One block of the library: its rounds in microseconds (empty when a read failed).
std::vector<double> LibraryBlock() {
    std::vector<double> rounds;
    const std::uint16_t board = OpenBoard();
    if (!board) return rounds;
    for (int i = 0; i < kWarmUp + kRoundsPerBlock; ++i) {
        const auto start = SteadyClock::now();
        if (ReadSdo(board, 0x6001, 0) != NL_OK) {
            rounds.clear();
            break;
        }
        if (i >= kWarmUp) rounds.push_back(Since_us(start));
    }
    HD_ReleaseBoard(board);
    return rounds;
}

// One block of the floor: the request out and the answer in on the caller's own connection.
std::vector<double> FloorBlock(int port) {
    std::vector<double> rounds;
    cantest::Peer peer;
    if (!peer.Open(port)) return rounds;
    const auto request = cantest::MakeFrame(0x615, {0x40, 0x01, 0x60, 0x00, 0, 0, 0, 0});
    for (int i = 0; i < kWarmUp + kRoundsPerBlock; ++i) {
        const auto start = SteadyClock::now();
        peer.Send(request);
        auto f = peer.Frame(std::chrono::seconds(1));
        while (f && f->id != 0x595) f = peer.Frame(std::chrono::seconds(1));
        if (!f) {
            rounds.clear();
            break;
        }
        if (i >= kWarmUp) rounds.push_back(Since_us(start));
    }
    return rounds;
}

// python3-can in a process of its own that makes a block on each request.
class PythonClient {
public:
    explicit PythonClient(int port) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string python = SYSTEM_PYTHON, script = PYTHON_RTT_SCRIPT, portText = std::to_string(port);
        std::string dashB = "-B";
        char* argv[] = {python.data(), dashB.data(), script.data(), portText.data(), nullptr};
        if (posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_to = fdopen(in[1], "w");
        m_from = fdopen(out[0], "r");
        m_ready = ReadLine(&m_why) && m_why == "ready";
    }
    ~PythonClient() {
        if (m_to) fclose(m_to);
        if (m_from) fclose(m_from);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    bool Ready() const { return m_ready; }
    const std::string& Why() const { return m_why; }
    std::vector<double> Block() {
        std::vector<double> rounds;
        std::string line;
        if (!m_ready || std::fprintf(m_to, "%d\n", kRoundsPerBlock) < 0 || std::fflush(m_to) != 0 || !ReadLine(&line))
            return rounds;
        std::istringstream in(line);
        for (double t; in >> t;) rounds.push_back(t);
        return rounds;
    }

private:
    bool ReadLine(std::string* line) {
        line->clear();
        if (!m_from) return false;
        for (int c; (c = std::fgetc(m_from)) != EOF && c != '\n';) line->push_back(static_cast<char>(c));
        return !line->empty();
    }
    pid_t m_pid = -1;
    FILE* m_to = nullptr;
    FILE* m_from = nullptr;
    bool m_ready = false;
    std::string m_why;
};

void BM_SdoReadInBlocks(benchmark::State& state) {
    stRIG& rig = stRIG::Get();
    PythonClient python(rig.bus.Port());
    std::vector<double> library, floor, py;
    int blocks = 0, fasterThanPython = 0, withinFloor = 0;
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            // The order turns with each block, so that no client always follows the same one.
            std::vector<double> l, f, p;
            for (int k = 0; k < 3; ++k) {
                switch ((b + k) % 3) {
                    case 0: l = LibraryBlock(); break;
                    case 1: f = FloorBlock(rig.bus.Port()); break;
                    case 2: p = python.Block(); break;
                }
            }
            if (l.empty() || f.empty()) {
                state.SkipWithError(l.empty() ? "an SDO read failed" : "the floor's answer did not come");
                return;
            }
            ++blocks;
            if (!p.empty() && Median(l) < Median(p)) ++fasterThanPython;
            if (Median(l) <= 1.15 * Median(f)) ++withinFloor;
            library.insert(library.end(), l.begin(), l.end());
            floor.insert(floor.end(), f.begin(), f.end());
            py.insert(py.end(), p.begin(), p.end());
        }
    }
    state.counters["library_us"] = Median(library);
    state.counters["floor_us"] = Median(floor);
    state.counters["library_per_floor"] = Median(library) / Median(floor);
    state.counters["blocks"] = blocks;
    state.counters["blocks_within_1.15_floor"] = withinFloor;
    if (python.Ready() && !py.empty()) {
        state.counters["python_us"] = Median(py);
        state.counters["library_per_python"] = Median(library) / Median(py);
        state.counters["blocks_library_faster"] = fasterThanPython;
    } else {
        state.SetLabel("python3-can: " + python.Why());
    }
}
BENCHMARK(BM_SdoReadInBlocks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The driver's module information read without its 100 ms polls (the emulator's file transfer is
// instant here): three texts, the transfer start and two progress reads, then the entry search.
void BM_NodelinkModuleInformationRead(benchmark::State& state) {
    stRIG::Get();
    const std::uint16_t board = OpenBoard();
    if (!board) {
        state.SkipWithError("no board");
        return;
    }
    std::vector<double> rounds;
    int transfers = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        transfers = 0;
        std::vector<std::uint8_t> v;
        for (std::uint16_t index : {0x1008, 0x1009, 0x100A}) transfers += ReadSdo(board, index, 0, &v) == NL_OK;
        std::uint8_t error[8];
        const std::uint8_t one = 1;
        transfers += HD_WriteSDO(board, kNode, 2, 0x2050, 2, 1, &one, error) == NL_OK;
        while (ReadSdo(board, 0x2050, 1) == NL_NOT_FINISHED) ++transfers;
        ++transfers;
        transfers += ReadSdo(board, 0x2050, 3) == NL_OK;
        std::string serial;
        for (std::uint16_t n = 0; serial.empty(); ++n) {
            const std::uint8_t entry[2] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
            ++transfers;
            if (HD_WriteSDO(board, kNode, n ? 1 : 2, 0x2051, 1, 2, entry, error) != NL_OK) break;
            ReadSdo(board, 0x2051, 2, &v);
            std::string key(v.begin(), v.end());
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ReadSdo(board, 0x2051, 3, &v);
            transfers += 2;
            if (!v.empty() && v[0] == 9 && key == "HEADER:SERIAL_NUMBER") {
                ReadSdo(board, 0x2052, 9, &v);
                ++transfers;
                serial.assign(v.begin(), v.end());
            }
        }
        rounds.push_back(Since_us(start));
        if (serial.empty()) state.SkipWithError("no serial number");
    }
    HD_ReleaseBoard(board);
    state.counters["median_us"] = Median(rounds);
    state.counters["transfers"] = transfers;
}
BENCHMARK(BM_NodelinkModuleInformationRead)->Iterations(100)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
