// The real option under the real host: `labora --simulate console` with empty input installs and
// uninstalls the option on each platform.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/ChildProcess.h"
#include "tests/host/TextChecks.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(LaboraWithTheOption, InstallsAndUninstallsOnEveryPlatform) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH))
        GTEST_SKIP() << "libResistra.so is not built (" << RESISTRA_LIBRARY_PATH << "); build the Resistra target";
    for (const char* name : {"Taiga", "Fjord", "Steppe", "Tundra"}) {
        testing_support::TempDir tmp;
        std::string key = name;
        key[0] = static_cast<char>(key[0] - 'A' + 'a');
        ChildProcess child({LABORA_PATH, "--simulate", "--root", tmp.Path(), "--platform", key, "console"},
                           {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
                            {"RESISTRA_ROOT", std::nullopt},
                            {"LABORA_REEXEC", std::nullopt}},
                           "");
        ASSERT_TRUE(child.Started());
        ChildResult res = child.Finish();
        EXPECT_EQ(res.exitCode, 0) << name << "\n" << res.out << res.err;
        std::string log = testing_support::ReadFile(tmp.Path() + "/Hd" + name + "/Resistra/logfiles/ResistraLog.txt");
        EXPECT_TRUE(Contains(log, std::string(name) + " Resistra Option Release")) << name << "\n" << log;
        EXPECT_TRUE(Contains(log, "Simulating CAN controller board")) << name << "\n" << log;
        EXPECT_TRUE(Contains(log, "Resistra Option Ready")) << name << "\n" << log;
        EXPECT_TRUE(Contains(log, "Resistra Deactivating")) << name << "\n" << log;
    }
}

// Each option binds to its own host although the other platform's host runs beside it.
TEST(LaboraWithTheOption, TwoPlatformsRunSideBySide) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH))
        GTEST_SKIP() << "libResistra.so is not built (" << RESISTRA_LIBRARY_PATH << "); build the Resistra target";
    testing_support::TempDir tmp;
    std::map<std::string, std::optional<std::string>> env = {
        {"XDG_CONFIG_HOME", tmp.Path() + "/config"}, {"RESISTRA_ROOT", std::nullopt}, {"LABORA_REEXEC", std::nullopt}};
    // Tundra is the later one in the option's table, so its option sees the Taiga host first.
    ChildProcess taiga({LABORA_PATH, "--simulate", "--root", tmp.Path(), "--platform", "taiga", "console"}, env,
                       "host kinds\n", true);
    ASSERT_TRUE(taiga.WaitForOutput("VDPMO"));
    ChildProcess tundra({LABORA_PATH, "--simulate", "--root", tmp.Path(), "--platform", "tundra", "console"}, env,
                        "host kinds\n", true);
    EXPECT_TRUE(tundra.WaitForOutput("VDPMO"));
    ChildResult tundraResult = tundra.Finish();
    ChildResult taigaResult = taiga.Finish();
    EXPECT_EQ(taigaResult.exitCode, 0) << taigaResult.err;
    EXPECT_EQ(tundraResult.exitCode, 0) << tundraResult.err;
    for (const char* name : {"Taiga", "Tundra"}) {
        std::string log = testing_support::ReadFile(tmp.Path() + "/Hd" + name + "/Resistra/logfiles/ResistraLog.txt");
        EXPECT_TRUE(Contains(log, std::string(name) + " Resistra Option Release")) << name << "\n" << log;
        EXPECT_TRUE(Contains(log, "Resistra Option Ready")) << name << "\n" << log;
    }
}

std::map<std::string, std::optional<std::string>> ChildEnv(const testing_support::TempDir& tmp) {
    // A CAN bus nobody serves (port 1), whatever runs on this machine's default one.
    return {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
            {"RESISTRA_ROOT", std::nullopt},
            {"LABORA_REEXEC", std::nullopt},
            {"NODELINK_BUS", "socketcand:127.0.0.1:1:can0"}};
}

// Without --simulate the option needs its CAN library and a CAN bus; here at most the library is
// there (built beside the option, labora installs it), never the bus.
TEST(LaboraWithTheOption, AFailedInstallSaysHowToRunWithoutHardware) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH))
        GTEST_SKIP() << "libResistra.so is not built (" << RESISTRA_LIBRARY_PATH << "); build the Resistra target";
    testing_support::TempDir tmp;
    testing_support::WriteFile(tmp.Path() + "/a.seq", "VDPCO x\n");
    ChildProcess child({LABORA_PATH, "--root", tmp.Path(), "run", tmp.Path() + "/a.seq"}, ChildEnv(tmp), "");
    ASSERT_TRUE(child.Started());
    ChildResult res = child.Finish();
    EXPECT_EQ(res.exitCode, 1) << res.out << res.err;
    const bool canLibraryBuilt = fs::exists(fs::path(RESISTRA_LIBRARY_PATH).parent_path() / "libNodelink.so");
    EXPECT_TRUE(Contains(
        res.err, canLibraryBuilt ? "CAN Device could not be initialized." : "Nodelink.dll could not be loaded."))
        << res.err;
    EXPECT_TRUE(Contains(res.err, "run with --simulate")) << res.err;
    EXPECT_TRUE(Contains(res.err, tmp.Path() + "/HdFjord/Resistra/logfiles/ResistraLog.txt")) << res.err;
}

// A data file outside the data folder, named relative to it, and one without a folder: each is
// listed where it is, the numbered version a new-datafile line writes included.
TEST(LaboraWithTheOption, TheSummaryListsTheRunsDataFilesWhereverTheyAre) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH))
        GTEST_SKIP() << "libResistra.so is not built (" << RESISTRA_LIBRARY_PATH << "); build the Resistra target";
    testing_support::TempDir tmp;
    const std::string data = tmp.Path() + "/HdFjord/Data";
    fs::create_directories(tmp.Path() + "/away");
    fs::create_directories(data + "/sub");
    testing_support::WriteFile(tmp.Path() + "/a.seq", "VDPDF \"" + tmp.Path() +
                                                          "/away/far.dat\" 0\nVDPCO one\n"
                                                          "VDPDF sub/near.dat 1\nVDPCO two\n"
                                                          "VDPDF plain.dat 1\nVDPCO three\n");
    ChildProcess child({LABORA_PATH, "--simulate", "--root", tmp.Path(), "run", tmp.Path() + "/a.seq"}, ChildEnv(tmp),
                       "");
    ASSERT_TRUE(child.Started());
    ChildResult res = child.Finish();
    EXPECT_EQ(res.exitCode, 0) << res.out << res.err;
    EXPECT_TRUE(Contains(res.out, "Files written:\n  " + tmp.Path() + "/away/far.dat\n  " + tmp.Path() +
                                      "/away/far_00001.dat\n  " + data + "/sub/near.dat\n  " + data +
                                      "/plain.dat\nHost error log:\n  none\n"))
        << res.out;
}

// RawDataMode of the settings file decides the raw rows of a run that never shows the control panel.
TEST(LaboraWithTheOption, RawDataModeDecidesTheRawRowsOfAConsoleRun) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH))
        GTEST_SKIP() << "libResistra.so is not built (" << RESISTRA_LIBRARY_PATH << "); build the Resistra target";
    struct Case {
        const char* settings;  // [Measure] lines, "" for none
        int summaries, readings, markers;  // raw rows of one configuration-pair run of 3 readings
    };
    for (const Case& c : {Case{"", 2, 0, 0}, Case{"RawDataMode=2\r\n", 2, 6, 0}, Case{"RawDataMode=6\r\n", 2, 6, 1}}) {
        SCOPED_TRACE(c.settings);
        testing_support::TempDir tmp;
        fs::create_directories(tmp.Path() + "/HdFjord/Resistra/system");
        testing_support::WriteFile(tmp.Path() + "/HdFjord/Resistra/system/Resistra.ini",
                                   std::string("[Measure]\r\n") + c.settings);
        testing_support::WriteFile(tmp.Path() + "/a.seq", "VDPDF raw.dat 0\nVDPRE 3 1 100 0 0 100 0 0 100 0\n");
        ChildProcess child(
            {LABORA_PATH, "--simulate", "--speed", "10000", "--root", tmp.Path(), "run", tmp.Path() + "/a.seq"},
            ChildEnv(tmp), "");
        ASSERT_TRUE(child.Started());
        const ChildResult res = child.Finish();
        ASSERT_EQ(res.exitCode, 0) << res.out << res.err;
        int summaries = 0, readings = 0, begins = 0;
        for (const std::string& line : testing_support::ReadLines(tmp.Path() + "/HdFjord/Data/raw_00001.raw")) {
            summaries += line.rfind("0x", 0) == 0;
            readings += line.rfind("---,", 0) == 0;
            begins += line.rfind("begin,", 0) == 0;
        }
        EXPECT_EQ(summaries, c.summaries);
        EXPECT_EQ(readings, c.readings);
        EXPECT_EQ(begins, c.markers);
    }
}

}  // namespace
