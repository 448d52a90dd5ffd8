// `labora --simulate run` of a sequence that measures resistivity in every mode and Hall in every
// mode on three channels, with the field set by host lines: once with the option's simulated
// switch box, once with Live=1 against rbx200-emu, whose byte log must hold the letters of every
// configuration of each mode in measuring order. The platform is sped up so that the box's
// waits (1 s per byte and more) cost seconds, not minutes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "measure/Computations.h"
#include "platform/Strings.h"
#include "switchbox/SwitchConfigurations.h"
#include "tests/e2e_switchbox/EmulatorProcess.h"
#include "tests/host/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

struct stLINE {
    bool hall;
    int modes[3];  // per channel
};
// Between them every resistivity mode and every Hall mode, on each channel at least once.
const stLINE kRuns[] = {{false, {0, 1, 2}}, {false, {3, 0, 1}}, {true, {0, 1, 2}}, {true, {2, 0, 1}}};

std::string Sequence(const std::string& dataFile) {
    std::string seq = "VDPDF " + dataFile + " 0\n";
    bool inField = false;
    for (const stLINE& run : kRuns) {
        if (run.hall && !inField) {
            seq += "host field 1000 250\nhost waitfield\n";
            inField = true;
        }
        seq += run.hall ? "VDPHA 3" : "VDPRE 3";
        for (int mode : run.modes) seq += " 1 100 " + std::to_string(mode);
        seq += "\n";
    }
    return seq + "host field 0 250\nhost waitfield\n";
}

std::vector<std::string> Fields(const std::string& row) { return ts::SplitFields(row); }

class SequenceAgainstTheBox : public testing::TestWithParam<bool> {};

TEST_P(SequenceAgainstTheBox, MeasuresEveryModeOnThreeChannels) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built: " << RESISTRA_LIBRARY_PATH;
    const bool live = GetParam();
    e2e::EmulatorProcess box;
    ASSERT_TRUE(box.started());
    ts::TempDir tmp;
    const std::string system = tmp.Path() + "/HdFjord/Resistra/system";
    fs::create_directories(system);
    // The host lays out the rest of the tree and keeps a settings file that is there.
    ts::WriteFile(system + "/Resistra.ini", "[Switch Box]\r\nPort=" + box.device() + "\r\nLive=" + (live ? "1" : "0") +
                                                "\r\n[Measure]\r\nRawDataMode=1\r\n");
    const std::string data = tmp.Path() + "/HdFjord/Data/box.dat";
    ts::WriteFile(tmp.Path() + "/box.seq", Sequence(data));

    ChildProcess child(
        {LABORA_PATH, "--simulate", "--speed", "100", "--root", tmp.Path(), "run", tmp.Path() + "/box.seq"},
        {{"XDG_CONFIG_HOME", tmp.Path() + "/config"}, {"RESISTRA_ROOT", std::nullopt}, {"LABORA_REEXEC", std::nullopt}},
        "");
    ASSERT_TRUE(child.Started());
    ChildResult result = child.Finish();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Sequence completed: 9 of 9 lines"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Host error log:\n  none\n"), std::string::npos) << result.out;

    // What the run shows: a table per measurement, a row per channel.
    size_t tables = 0;
    for (size_t at = result.out.find(" results\n  Ch  "); at != std::string::npos;
         at = result.out.find(" results\n  Ch  ", at + 1))
        ++tables;
    EXPECT_EQ(tables, std::size(kRuns)) << result.out;
    EXPECT_NE(result.out.find("  Resistivity results\n  Ch  rho (ohm-cm)  +/-  "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\u00B1 u (k = 1, ohm-cm)\n  1   "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  Hall results\n  Ch  RH (ohm-cm/Oe)  +/-"), std::string::npos) << result.out;

    // One data row per measurement, every channel's block filled, the Hall rows in 1000 Oe.
    const std::string made = tmp.Path() + "/HdFjord/Data/box_00001.dat";
    const std::vector<std::string> rows = ts::DataRows(made);
    ASSERT_EQ(rows.size(), std::size(kRuns)) << ts::ReadFile(made);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        const std::vector<std::string> f = Fields(rows[i]);
        ASSERT_GT(f.size(), 51u);
        EXPECT_EQ(f[5], std::to_string(i + 1));  // measure id
        EXPECT_EQ(f[3], kRuns[i].hall ? "1000" : "0");
        for (int block : kRuns[i].hall ? std::vector<int>{33, 42, 51} : std::vector<int>{6, 15, 24})
            EXPECT_NE(f[static_cast<size_t>(block)], "") << block;
    }

    // The raw file: one summary row per configuration, in measuring order, and the bytes the box
    // took: per configuration "Z", the Hall letter in a Hall run and the configuration's letters,
    // and a "Z" at the end of each run.
    std::vector<std::string> codes;
    std::string bytes;
    for (const stLINE& run : kRuns) {
        for (int channel = 1; channel <= 3; ++channel) {
            const measure::stCONFIG_LIST list = measure::ConfigurationList(run.hall, run.modes[channel - 1]);
            ASSERT_GT(list.count, 0);
            for (int k = 0; k < list.count; ++k) {
                codes.push_back(switchbox::SwitchCodeText(channel, list.configurations[k], run.hall));
                bytes += switchbox::ConfigurationLetters(channel, list.configurations[k], run.hall);
            }
        }
        bytes += "Z";
    }
    std::vector<std::string> summaries;
    for (const std::string& l : ts::ReadLines(made.substr(0, made.size() - 4) + ".raw"))
        if (l.rfind("0x", 0) == 0) summaries.push_back(l.substr(0, l.find(',')));
    EXPECT_EQ(summaries, codes);
    // The box logs each byte when it reads it from its terminal: on a busy machine the run's last
    // bytes may still wait there when labora has ended, so the log gets a bounded while to catch up.
    std::string logged = box.loggedBytes();
    for (int i = 0; live && logged.size() < bytes.size() && i < 500; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        logged = box.loggedBytes();
    }
    EXPECT_EQ(logged, live ? bytes : "");
}

INSTANTIATE_TEST_SUITE_P(SimulatedAndLive, SequenceAgainstTheBox, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Live" : "Simulated"; });

// A run the live box cannot serve: the option's texts stay, and the log says the port and why.
class BoxFaults : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
    }
    ChildResult Run(const std::string& device, const std::string& sequence) {
        const std::string system = tmp.Path() + "/HdFjord/Resistra/system";
        fs::create_directories(system);
        ts::WriteFile(system + "/Resistra.ini", "[Switch Box]\r\nPort=" + device + "\r\nLive=1\r\n");
        ts::WriteFile(tmp.Path() + "/box.seq", sequence);
        ChildProcess child(
            {LABORA_PATH, "--simulate", "--speed", "100", "--root", tmp.Path(), "run", tmp.Path() + "/box.seq"},
            {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
             {"RESISTRA_ROOT", std::nullopt},
             {"LABORA_REEXEC", std::nullopt}},
            "");
        EXPECT_TRUE(child.Started());
        return child.Finish();
    }
    // The option log's texts from the first that begins with `from`, without their stamps.
    std::vector<std::string> LogFrom(const std::string& from) const {
        std::vector<std::string> texts;
        for (const std::string& line : ts::ReadLines(tmp.Path() + "/HdFjord/Resistra/logfiles/ResistraLog.txt")) {
            size_t at = 0;
            for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
            const std::string text = at == std::string::npos ? line : line.substr(at + 1);
            if (!texts.empty() || text.rfind(from, 0) == 0) texts.push_back(text);
        }
        return texts;
    }
    ts::TempDir tmp;
};

TEST_F(BoxFaults, APortHeldByAnotherProgramIsNamedBesideTheCancelledMeasurement) {
    e2e::EmulatorProcess box;
    ASSERT_TRUE(box.started());
    // Another program holds the port the way the serial library takes it: an exclusive lock.
    const int held = ::open(box.device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const ChildResult result = Run(box.device(), "VDPRE 3 1 100 0 0 100 0 0 100 0\n");
    ::close(held);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::string cause = "The switch box port " + box.device() + " is in use by another program";
    EXPECT_NE(result.out.find("  error CResMeas::ControlMeasurement: Error connecting with switch box, measure "
                              "cancelled\n  error CResMeas::ControlMeasurement: " +
                              cause + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(LogFrom("Error connecting with switch box").front(), "Error connecting with switch box: " + cause);
    EXPECT_EQ(box.loggedBytes(), "");
}

TEST_F(BoxFaults, AMobilityStudyTheBoxStopsLogsTheFailedConfigurationAndThePortFirst) {
    // The box takes the first configuration's letters, then leaves the line.
    const measure::stCONFIG_LIST list = measure::ConfigurationList(false, 0);
    ASSERT_GE(list.count, 2);
    const std::string first = switchbox::ConfigurationLetters(1, list.configurations[0], false);
    e2e::EmulatorProcess box({"--fail-after", std::to_string(first.size())});
    ASSERT_TRUE(box.started());
    // Resistivity only, channel 1.
    const ChildResult result =
        Run(box.device(), "VDPMO 1 1 1 100 0 0 0 0 0 0 1 100 0 0 0 0 0 0 0 1000 0 1 0 0 0 0 100 10 0 0 0 0\n");
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::vector<std::string> log = LogFrom("Mobility measurement stopped");
    ASSERT_GE(log.size(), 2u) << result.out;
    const std::string second =
        plat::Format("Switch configuration %d of channel 1 could not be set", list.configurations[1]);
    EXPECT_EQ(log[0].rfind("Mobility measurement stopped: " + second + " (The switch box port " + box.device(), 0), 0u)
        << log[0];
    EXPECT_EQ(log[1], "Mobility measurement cancelled bu user");
}

}  // namespace
