// Speed of the two file operations on the measurement path: the last measure id of a large
// data file, and the open-append-close of one row. Run with --make-file=PATH [--rows=N] to only
// write the million-row file (for comparisons with other tools).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/datafile/DataFileBenchSupport.h"
#include "datafile/MeasureId.h"
#include "datafile/RowAppend.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kRows = 1000000;

std::string BenchFolder() {
    static const testing_support::TempDir folder("resistra-bench");
    return folder.Path();
}

const std::string& MillionRowFile() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/million.dat";
        datafile::bench::WriteMeasurementFile(p, kRows);
        return p;
    }();
    return path;
}

// Every row but the first carries the id 0: the scan from the end finds nothing in the tail and
// must read the whole file, like the forward scan.
const std::string& MillionRowFileWithoutTrailingIds() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/million-no-trailing-ids.dat";
        datafile::bench::WriteMeasurementFile(p, kRows, 1);
        return p;
    }();
    return path;
}

template <int (*Scan)(const std::string&)>
void LastIdBenchmark(benchmark::State& state, const std::string& path, int want) {
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        const int id = Scan(path);
        if (id != want) state.SkipWithError("wrong id");
        benchmark::DoNotOptimize(id);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["rows"] = kRows;
}

void BM_LastMeasureId_MillionRows(benchmark::State& state) {
    LastIdBenchmark<datafile::LastMeasureId>(state, MillionRowFile(), kRows);
}
BENCHMARK(BM_LastMeasureId_MillionRows)->Unit(benchmark::kMicrosecond);

void BM_LastMeasureIdForward_MillionRows(benchmark::State& state) {
    LastIdBenchmark<datafile::LastMeasureIdForward>(state, MillionRowFile(), kRows);
}
BENCHMARK(BM_LastMeasureIdForward_MillionRows)->Unit(benchmark::kMillisecond);

void BM_LastMeasureId_MillionRowsNoTrailingIds(benchmark::State& state) {
    LastIdBenchmark<datafile::LastMeasureId>(state, MillionRowFileWithoutTrailingIds(), 1);
}
BENCHMARK(BM_LastMeasureId_MillionRowsNoTrailingIds)->Unit(benchmark::kMillisecond);

void BM_LastMeasureIdForward_MillionRowsNoTrailingIds(benchmark::State& state) {
    LastIdBenchmark<datafile::LastMeasureIdForward>(state, MillionRowFileWithoutTrailingIds(), 1);
}
BENCHMARK(BM_LastMeasureIdForward_MillionRowsNoTrailingIds)->Unit(benchmark::kMillisecond);

const std::string kRow =
    ",1234.500,300.123456789012,10000,90,42,0.00123456789012345,2.5e-07,100,24.6913578024691,,10,2,0.5,0,,,,,,,,,,"
    ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,0,0,0,0,0,300.123,0,0,0,0";

const std::string& AppendFile() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/append.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr) std::abort();
        std::fputs("[Header]\r\n[Data]\r\ntitles\r\n", f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// What every data file row costs now: the lock, the look at the last byte, the one write.
void BM_AppendRow(benchmark::State& state) {
    const std::string& path = AppendFile();
    for (auto _ : state) {
        if (datafile::AppendRow(path, kRow).status != datafile::AppendStatus::Written)
            state.SkipWithError("append failed");
    }
    state.SetItemsProcessed(state.iterations());
    if (::truncate(path.c_str(), 0) != 0) state.SkipWithError("truncate failed");
}
BENCHMARK(BM_AppendRow);

// The floor: the three system calls with a line that is already built.
void BM_BareOpenWriteClose(benchmark::State& state) {
    const std::string& path = AppendFile();
    const std::string line = kRow + "\r\n";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            state.SkipWithError("write failed");
        }
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations());
    if (::truncate(path.c_str(), 0) != 0) state.SkipWithError("truncate failed");
}
BENCHMARK(BM_BareOpenWriteClose);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--make-file=", 12) == 0) {
            int rows = kRows;
            for (int j = 1; j < argc; ++j) {
                if (std::strncmp(argv[j], "--rows=", 7) == 0) rows = std::atoi(argv[j] + 7);
            }
            datafile::bench::WriteMeasurementFile(argv[i] + 12, rows);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(BenchFolder(), ec);
    return 0;
}
