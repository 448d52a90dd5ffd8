// The per-user registry with 20,000 keys of other programs (about 2.7 MB): what a host start does
// to it (the option registers its type library and class, the host finds the class, the option
// opens its key and reads the remembered data file), a single read (kept from an earlier one, and
// the first), and a single write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/Automation.h"
#include "platform/Registry.h"

namespace {

using namespace plat;

constexpr int kForeignKeys = 20000;

// A configuration home of its own with a registry file of `keys` foreign keys, written in the
// store's own format so that the file is the same before and after any change to the reader.
class RegistryHome {
public:
    explicit RegistryHome(int keys) {
        char pattern[] = "/tmp/bench-registry-XXXXXX";
        m_dir = ::mkdtemp(pattern) ? pattern : "/tmp";
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        std::filesystem::create_directories(m_dir + "/resistra");
        std::string text = "resistra-registry 1\n";
        char line[256];
        for (int i = 0; i < keys; ++i) {
            std::snprintf(line, sizeof line, "key \"Software\\\\Kestrel Works\\\\Survey Suite\\\\Projects\\\\P%05d\"\n",
                          i);
            text += line;
            std::snprintf(line, sizeof line,
                          "value \"Path\" \"/srv/kestrel/survey/projects/p%05d/archive/current/records.db\"\n", i);
            text += line;
        }
        text += "end\n";
        m_bytes = text.size();
        std::ofstream(RegistryStore::User().FilePath(), std::ios::binary | std::ios::trunc) << text;
        // A read kept by the store must be older than the file's last change by more than the
        // file system's time grain; a real registry file is older still.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~RegistryHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    size_t Bytes() const { return m_bytes; }

private:
    std::string m_dir;
    size_t m_bytes = 0;
};

TypeLibDesc OptionLike() {
    TypeLibDesc lib;
    lib.name = "OPTIONLib";
    lib.helpString = "Option OLE Control module";
    lib.libid = *GUID::Parse("{6B1D0A40-3C2E-4F51-9A0B-5E7C1D2E3F40}");
    lib.iface.name = "_DOption";
    lib.iface.iid = *GUID::Parse("{6B1D0A41-3C2E-4F51-9A0B-5E7C1D2E3F40}");
    lib.coclassName = "Option";
    lib.clsid = *GUID::Parse("{6B1D0A42-3C2E-4F51-9A0B-5E7C1D2E3F40}");
    return lib;
}

// The registry calls of a host start: the host's check of the file, the option's registration,
// the host finding the class, the option opening its key and reading the remembered data file.
bool HostStart(const TypeLibDesc& lib, const std::string& path) {
    bool ok = RegistryStore::User().Check().state == RegistryState::Intact;
    ok = ok && Succeeded(RegisterTypeLib(lib, path)) &&
         Succeeded(RegisterServer(lib.clsid, "BenchOption", lib.coclassName, path, false));
    CLSID clsid;
    ok = ok && Succeeded(CLSIDFromProgID("BenchOption", &clsid)) && InprocServerPath(clsid).has_value();
    RegistryKey key = RegistryKey::Open("Software\\Halden\\Resistra");
    ok = ok && key.IsOpen();
    auto dir = key.GetString("DataDir");
    auto file = key.GetString("DataFile");
    benchmark::DoNotOptimize(dir);
    benchmark::DoNotOptimize(file);
    return ok;
}

const std::string kLibraryPath = "/opt/bench/HdFjord/Resistra/system/libResistra.so";

// Every start after the first: the option is registered already.
void BM_HostStart(benchmark::State& state) {
    RegistryHome home(kForeignKeys);
    const TypeLibDesc lib = OptionLike();
    if (!HostStart(lib, kLibraryPath)) state.SkipWithError("a registry operation failed");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the registration is not just written
    for (auto _ : state)
        if (!HostStart(lib, kLibraryPath)) state.SkipWithError("a registry operation failed");
    state.counters["file_bytes"] = static_cast<double>(home.Bytes());
}
BENCHMARK(BM_HostStart)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first start on the file: the option registers itself and its key is made.
void BM_FirstHostStart(benchmark::State& state) {
    const TypeLibDesc lib = OptionLike();
    for (auto _ : state) {
        state.PauseTiming();
        auto home = std::make_unique<RegistryHome>(kForeignKeys);
        state.ResumeTiming();
        if (!HostStart(lib, kLibraryPath)) state.SkipWithError("a registry operation failed");
        state.PauseTiming();
        home.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstHostStart)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadOneValue(benchmark::State& state) {
    RegistryHome home(kForeignKeys);
    RegistryStore store = RegistryStore::User();
    for (auto _ : state) {
        auto v = store.GetString("Software\\Kestrel Works\\Survey Suite\\Projects\\P19999", "Path");
        if (!v) state.SkipWithError("value not found");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ReadOneValue)->Unit(benchmark::kMillisecond)->Iterations(1000);

// The first read in a process, or the first after another process changed the file: one pass
// over the whole file.
void BM_FirstReadOfOneValue(benchmark::State& state) {
    RegistryHome home(kForeignKeys);
    RegistryStore store = RegistryStore::User();
    for (auto _ : state) {
        state.PauseTiming();
        ::utimensat(AT_FDCWD, store.FilePath().c_str(), nullptr, 0);  // a new change time: the kept read is old
        state.ResumeTiming();
        auto v = store.GetString("Software\\Kestrel Works\\Survey Suite\\Projects\\P19999", "Path");
        if (!v) state.SkipWithError("value not found");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_FirstReadOfOneValue)->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor of a first read: the file's bytes into fresh memory and a look at every line.
void BM_ReadTheFileOnly(benchmark::State& state) {
    RegistryHome home(kForeignKeys);
    const std::string path = RegistryStore::User().FilePath();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string text(home.Bytes(), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        size_t lines = 0;
        for (const char* p = text.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p))) != nullptr; ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadTheFileOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WriteOneValue(benchmark::State& state) {
    RegistryHome home(kForeignKeys);
    RegistryStore store = RegistryStore::User();
    int n = 0;
    for (auto _ : state) {
        if (!store.SetString("Software\\Halden\\Resistra", "DataFile", "run" + std::to_string(n++) + ".dat"))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteOneValue)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
