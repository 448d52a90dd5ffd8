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

}  // namespace
