// The CAN side under faults, through `labora --emulate run`: stand-ins for rbm-emu and canbusd run
// the real ones and put a fault in place once the switch box has set channel 2's second
// configuration (relay word 0x020): the module killed or frozen, the bus killed (or restarted),
// short and foreign PDOs on the bus, garbage text from the bus server, a module whose SDO segments
// carry the wrong toggle bit. After each: the data and raw files hold whole rows, no configuration
// after a fault that cuts the module off counts a reading, no reading counted is another's or zero,
// the failure is in the host's error log and the exit status, a vanished emulator is named, and no
// emulator or temporary folder is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/LaboraEmulateFixture.h"

namespace {

using namespace labora_emulate;

// Waits in the stand-in until the relays reach channel 2's second configuration.
const char* const kWaitForTrigger =
    "dir=$(dirname \"$(readlink /proc/$$/fd/1)\")\n"
    "echo \"$dir\" > \"$MARK/emulate-dir\"\n"
    "until grep -q '^0x020' \"$dir/relays.state\" 2>/dev/null; do\n"
    "  kill -0 $child 2>/dev/null || exit 1\n"
    "  sleep 0.01\n"
    "done\n";

// What happens to the configurations after the fault.
enum class After {
    Lost,  // none takes a reading
    Measured,  // each takes its two
    Either,  // a configuration may lose readings while the bus comes back; the last one has its two
};

struct stCAN_FAULT {
    const char* name;
    const char* module;  // after the trigger, in the rbm-emu stand-in ($child the real one), or null
    const char* bus;  // the same in the canbusd stand-in
    const char* ended;  // the emulator labora must name as ended, or null
    After after;
    const char* named = nullptr;  // a text labora's output must hold besides the error log's
    bool dataMap = false;  // with examples/rbm-datamap.txt as data map, every entry a column
};

const stCAN_FAULT kFaults[] = {
    {"ModuleKilled", "kill -9 $child\n", nullptr, "labora: emulator rbm-emu (pid ", After::Lost},
    {"ModuleFrozen", "kill -STOP $child\nwait $child\n", nullptr, nullptr, After::Lost},
    {"BusKilled", nullptr, "kill -9 $child\n", "labora: emulator canbusd (pid ", After::Lost},
    // The module joins the bus again, as the library does: the run measures once both are back.
    {"BusKilledAndRestarted", nullptr,
     "port=$(head -n 1 \"$dir/canbusd.out\")\nkill -9 $child\nsleep 0.3\n\"$REAL\" --port $port &\nchild=$!\n"
     "wait $child\n",
     nullptr, After::Either},
    // Frames on the module's PDO COB-IDs with 0 to 3 data bytes, and a full one of another node.
    {"ShortAndForeignPdos", nullptr,
     "port=$(head -n 1 \"$dir/canbusd.out\")\n"
     "exec 3<>/dev/tcp/127.0.0.1/$port\n"
     "printf '< open can0 >' >&3; sleep 0.05; printf '< rawmode >' >&3; sleep 0.05\n"
     "while kill -0 $child 2>/dev/null; do\n"
     "  for id in 195 295 395; do printf \"< send $id 0  >< send $id 1 1 >< send $id 3 1 2 3 >\" >&3; done\n"
     "  printf '< send 196 4 0 0 80 3F >' >&3\n"
     "  sleep 0.02\n"
     "done\n",
     nullptr, After::Measured},
    // Stray bytes and malformed, cut and over-long messages before every frame: the library skips
    // them, says so, and reads every frame.
    {"GarbageBetweenFrames", nullptr, "kill -USR1 $child\nwait $child\n", nullptr, After::Measured,
     "which is no socketcand message; ignored"},
    // Every frame garbled: the bus carries nothing the library or the module can read (and the
    // module, reading no request, sends nothing to garble).
    {"GarbledFrames", nullptr, "kill -USR2 $child\nwait $child\n", nullptr, After::Lost},
    // The readings are single transfers; the data map's texts need segments, which the library
    // refuses with the wrong toggle bit: those columns are left empty, never the text read before.
    {"WrongToggle", "kill -USR1 $child\nwait $child\n", nullptr, nullptr, After::Measured, nullptr, true},
};

void PrintTo(const stCAN_FAULT& fault, std::ostream* os) { *os << fault.name; }

class CanFaults : public LaboraEmulate, public testing::WithParamInterface<stCAN_FAULT> {
protected:
    // A folder for LABORA_EMULATOR_DIR: rbx200-emu itself, rbm-emu and canbusd as stand-ins that run
    // the real ones and, with an action, take it after the trigger.
    std::string Emulators(const stCAN_FAULT& fault) {
        const fs::path real = fs::path(LABORA_PATH).parent_path();
        const std::string bin = m_tmp.Path() + "/bin";
        fs::create_directories(bin);
        fs::create_symlink(real / "rbx200-emu", bin + "/rbx200-emu");
        for (const auto& [name, action] : {std::pair{"rbm-emu", fault.module}, std::pair{"canbusd", fault.bus}}) {
            std::string script =
                "#!/bin/bash\nREAL='" + (real / name).string() + "'\nMARK='" + m_tmp.Path() +
                "'\n\"$REAL\" \"$@\" &\nchild=$!\ntrap 'kill -9 $child 2>/dev/null; exit 0' TERM INT\n";
            if (action) script += std::string(kWaitForTrigger) + action;
            script += "wait $child\n";
            ts::WriteFile(bin + "/" + name, script);
            fs::permissions(bin + "/" + name, fs::perms::owner_all);
        }
        return bin;
    }
};

// True when the file is CR LF lines only.
bool WholeLines(const std::string& path) {
    const std::string bytes = ts::ReadFile(path);
    if (!bytes.empty() && !bytes.ends_with("\r\n")) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        else if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\0')
            return false;
    }
    return true;
}

// Raw summary rows: the readings count, the mean resistance, then after the 19 fields of the row the
// data map's columns (entry 1 "Module software", entry 8 "Hardware text").
constexpr size_t kReadings = 7, kResistance = 8, kMapSoftware = 19, kMapHardwareText = 26;

TEST_P(CanFaults, WholeRowsNoReadingAfterTheFaultAndTheFailureNamed) {
    const stCAN_FAULT& fault = GetParam();
    if (fault.dataMap) {
        fs::create_directories(fs::path(SettingsFile()).parent_path());
        ts::WriteFile(SettingsFile(), std::string("[Data Map]\r\nFile=") + DATAMAP_PATH + "\r\nChecked=all\r\n");
    }
    const ChildResult result =
        Run("VDPDF faults.dat 0\nVDPRE 2 1 100 0 1 100 0 1 100 0\n", {{"LABORA_EMULATOR_DIR", Emulators(fault)}});
    const std::string data = DataFolder() + "/faults_00001.dat", raw = DataFolder() + "/faults_00001.raw";
    EXPECT_TRUE(WholeLines(data)) << ts::ReadFile(data);
    EXPECT_TRUE(WholeLines(raw)) << ts::ReadFile(raw);

    // The configurations' summary rows in their order: channel 1's two, channel 2's, channel 3's.
    std::vector<std::vector<std::string>> summaries;
    for (const std::string& line : ts::ReadLines(raw))
        if (line.rfind("0x", 0) == 0) summaries.push_back(ts::SplitFields(line));
    ASSERT_EQ(summaries.size(), 6u) << ts::ReadFile(raw);
    const size_t log = result.out.find("Host error log:");
    ASSERT_NE(log, std::string::npos) << result.out;
    bool failed = false;
    for (size_t i = 0; i < summaries.size(); ++i) {
        SCOPED_TRACE(i);
        const int readings = std::stoi(summaries[i][kReadings]);
        // A reading counted is a measured one, never the module's zero or a padded frame's.
        if (readings > 0) {
            EXPECT_GT(std::stod(summaries[i][kResistance]), 1.0) << ts::ReadFile(raw);
        }
        if (i < 3) {
            EXPECT_EQ(readings, 2) << "before the fault";
        } else if (fault.after == After::Lost) {
            EXPECT_EQ(readings, 0) << "after the fault: a stale PDO is no reading";
        } else if (fault.after == After::Measured || i == summaries.size() - 1) {
            EXPECT_EQ(readings, 2) << "after the fault";
        }
        // Every configuration short of its readings is named with their count.
        const std::string named = "Channel " + std::to_string(i / 2 + 1) + ", switch configuration " +
                                  (i % 2 == 0 ? "1" : "3") + ": " + std::to_string(2 - readings) +
                                  " of 2 readings failed";
        EXPECT_EQ(result.out.find(named, log) != std::string::npos, readings < 2) << named << "\n" << result.out;
        failed = failed || readings < 2;
        if (fault.dataMap) {
            ASSERT_GT(summaries[i].size(), kMapHardwareText);
            // What was read before the fault, never after it.
            EXPECT_EQ(summaries[i][kMapSoftware], i < 3 ? "RBM 4.07" : "");
            EXPECT_EQ(summaries[i][kMapHardwareText], i < 3 ? "HEX[10]" : "");
        }
    }
    EXPECT_EQ(result.exitCode, failed ? 1 : 0) << result.out << result.err;
    if (fault.named) {
        EXPECT_NE((result.out + result.err).find(fault.named), std::string::npos) << result.out << result.err;
    }
    if (fault.dataMap) {
        EXPECT_NE(Log().find("Data map entry 1 (\"Module software\") could not be read"), std::string::npos) << Log();
    }
    if (fault.ended) {
        EXPECT_NE(result.err.find(fault.ended), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err.find("during the run"), std::string::npos) << result.err;
    }

    EXPECT_EQ(ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
    const std::string dir = ts::ReadFile(m_tmp.Path() + "/emulate-dir");
    ASSERT_FALSE(dir.empty()) << "the fault was never put in place";
    EXPECT_FALSE(fs::exists(dir.substr(0, dir.find('\n')))) << dir;
}

INSTANTIATE_TEST_SUITE_P(CanSide, CanFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<stCAN_FAULT>& info) { return info.param.name; });

}  // namespace
