// The option's WriteData for one result row (open, append, close through the selected file) next
// to the bare system calls that it needs, on the same file system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "datafile/DataFileRecords.h"
#include "interfaces/TypeLibrary.h"
#include "option/COption.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "tests/support/TestSupport.h"

namespace ts = testing_support;

namespace {

// A result row of the usual width (76 fields).
std::string Row() {
    // The leading comma makes an empty first field, so this start holds 6 fields and the loop's 70
    // bring the row to 76.
    std::string row = ",31557600.123,300.000,0,0,17";
    for (int i = 0; i < 70; ++i) row += ",1.23456789012345";
    return row;
}

// Member order matters: the install tree and the published host exist before the option is
// created, and are destroyed after it.
struct InstalledOption {
    ts::InstallTree tree;
    plat::ComPtr<ts::RecordingHost> host = ts::RecordingHost::Create();
    ts::PublishedHost published{host.get(), "HD.LABORA.FJORD.1"};
    plat::ComPtr<COption> option = COption::Create(*OptionTypeLibrary());
    std::string file;

    InstalledOption() {
        if (option->Install(1, 0, 1) != 0) throw std::runtime_error("Install failed");
        CResistOption* opt = option->Installation()->Panel()->Option();
        datafile::stDATAFILE_DESC set;
        set.title = "bench";
        file = tree.DataDir() + "/bench.dat";
        // The file must be created and then selected with SetDatafile before WriteData has a
        // target.
        if (opt->CreateDatafile(file, set) != DatafileCreateResult::Created)
            throw std::runtime_error("CreateDatafile failed");
        opt->SetDatafile(file);
    }
    // Runs before any member is destroyed, so the tree and host are still there during the
    // uninstall.
    ~InstalledOption() { option->UnInstall(); }
};

// Installing and creating the file happen before the loop, so only WriteData is timed.
void BM_WriteData(benchmark::State& state) {
    InstalledOption installed;
    CResistOption* opt = installed.option->Installation()->Panel()->Option();
    const std::string row = Row();
    for (auto _ : state) {
        if (opt->WriteData(row) != RowWriteResult::Written) state.SkipWithError("WriteData failed");
    }
    // The 2 extra bytes stand for the CRLF, which the bare benchmark has in its line, so both
    // rates count the same bytes per row.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (row.size() + 2)));
}
BENCHMARK(BM_WriteData);

void BM_BareOpenAppendClose(benchmark::State& state) {
    ts::TempDir dir;
    const std::string path = dir.Path() + "/bare.dat";
    // The file has to exist first, because the open below passes no O_CREAT.
    ts::WriteFile(path, "[Header]\r\n");
    const std::string line = Row() + "\r\n";
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // A short write counts as a failure too, since only a whole line is comparable with
        // WriteData's row.
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_BareOpenAppendClose);

}  // namespace

BENCHMARK_MAIN();
