// Install and UnInstall: their order of host calls and log lines, the settings they read, the
// hardware they choose, their failure paths and their repetition in one process.
#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/AbortEvent.h"
#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "hardware/CHW_Base.h"
#include "hardware/CanLibrary.h"
#include "option/CResistOption.h"
#include "option/CTaigaSample.h"
#include "option/CVdpLog.h"
#include "option/ControlPanel.h"
#include "option/Prototypes.h"
#include "option/WindowPort.h"
#include "platform/Strings.h"
#include "tests/lifecycle/LifecycleFixture.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using Lifecycle = ts::LifecycleTest;

// Order and repeats are kept, so comparing the result with a full list also catches an extra call
// or one made out of turn.
std::vector<std::string> Names(const std::vector<ts::HostCall>& calls) {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.method);
    return names;
}

// "name(arg, arg)" with the arguments as the host received them.
std::string Render(const ts::HostCall& c) {
    // Outputs are recorded with the value they held on entry.
    std::string s = c.method + "(";
    // The separator goes before each argument but the first, and Describe puts text in quotes,
    // which gives for example AddMenuItem(77, "&View,Resistra", 0).
    for (size_t i = 0; i < c.args.size(); ++i) s += (i ? ", " : "") + c.args[i].Describe();
    return s + ")";
}

// Calls of one method keep their order among themselves. Names checks how the methods interleave,
// and this checks the arguments of one of them.
std::vector<std::string> Rendered(const std::vector<ts::HostCall>& calls, const std::string& method) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.method == method) out.push_back(Render(c));
    return out;
}

// The position in this table fixes the menu id: entry i belongs to id 1001 + i, so "&Measure,Add
// Datafile Comment" at index 6 is 1007. Adding or moving an entry shifts the ids and the deletion
// order expected below.
const char* const kMenuPaths[11] = {
    "&Utilities,Resistra",
    "&Utilities,Resistra,IV Curve",
    "&Utilities,Resistra,Switch Utility",
    "&View,Resistra",
    "&View,Resistra Log",
    "&Help,About Resistra",
    "&Measure,Add Datafile Comment",
    "&Measure,Resistivity",
    "&Measure,Hall Effect",
    "&Sample,Description",
    "&Sample,&Install...",
};

// The whole exchange with the host is compared twice, once for Install and once for UnInstall,
// with the call record cleared in between. The ids 101 to 105 and 1001 to 1011 are the ones the
// recording host hands out.
TEST_F(Lifecycle, InstallAndUnInstallCallTheHostInOrder) {
    ASSERT_EQ(Install(), 0);
    std::vector<ts::HostCall> calls = host->Calls();
    std::vector<std::string> expected = {"GetMagnetLimits"};
    for (int i = 0; i < 11; ++i) expected.push_back("AddMenuItem");
    for (int i = 0; i < 5; ++i) expected.push_back("EnableMenuItem");
    // Each kind is registered and announced before the next one starts, because the announcement
    // needs the id that the registration returned.
    for (int i = 0; i < 5; ++i) {
        expected.push_back("RegisterMeasurement");
        expected.push_back("SetSeqCmdItem");
    }
    EXPECT_EQ(Names(calls), expected);

    std::vector<std::string> adds;
    for (const char* path : kMenuPaths) adds.push_back(plat::Format("AddMenuItem(77, \"%s\", 0)", path));
    EXPECT_EQ(Rendered(calls, "AddMenuItem"), adds);
    // Ids 1007 to 1011 are the last five entries of kMenuPaths, those under Measure and Sample.
    // The first six get no enabling call.
    EXPECT_EQ(Rendered(calls, "EnableMenuItem"),
              (std::vector<std::string>{"EnableMenuItem(77, 1007, 1)", "EnableMenuItem(77, 1008, 1)",
                                        "EnableMenuItem(77, 1009, 1)", "EnableMenuItem(77, 1010, 1)",
                                        "EnableMenuItem(77, 1011, 1)"}));
    EXPECT_EQ(Rendered(calls, "RegisterMeasurement"),
              (std::vector<std::string>{"RegisterMeasurement(77, \"VDPCO\", \"/van der Pauw\", 1)",
                                        "RegisterMeasurement(77, \"VDPDF\", \"/van der Pauw\", 2)",
                                        "RegisterMeasurement(77, \"VDPRE\", \"/van der Pauw\", 3)",
                                        "RegisterMeasurement(77, \"VDPHA\", \"/van der Pauw\", 4)",
                                        "RegisterMeasurement(77, \"VDPMO\", \"/van der Pauw\", 5)"}));
    // Each prototype is announced with the id the host gave its kind and the handle the option listed.
    std::vector<int> protoHandles;
    // The handles are read now because the command list is empty after UnInstall, and the teardown
    // calls expected further down need them again. The kinds are listed in registration order, so
    // index i goes with id 101 + i.
    for (CmdKind k : {CmdKind::VDPCO, CmdKind::VDPDF, CmdKind::VDPRE, CmdKind::VDPHA, CmdKind::VDPMO})
        protoHandles.push_back(option->Commands().PrototypeHandle(k));
    std::vector<std::string> sets;
    for (int i = 0; i < 5; ++i)
        sets.push_back(plat::Format("SetSeqCmdItem(77, %d, %d)", 101 + i, protoHandles[static_cast<size_t>(i)]));
    EXPECT_EQ(Rendered(calls, "SetSeqCmdItem"), sets);

    ASSERT_NE(HostLink(), nullptr);
    ASSERT_NE(Hardware(), nullptr);
    ASSERT_NE(Panel(), nullptr);
    ASSERT_NE(LogWindow(), nullptr);
    EXPECT_EQ(HostLink()->m_optHandle, 77);
    EXPECT_EQ(HostLink()->m_platform, 2);
    EXPECT_EQ(Hardware()->ModuleLevel, 16);
    EXPECT_TRUE(Panel()->IsVisible());
    EXPECT_EQ(Panel()->ParentWindow(), 5);
    EXPECT_TRUE(LogWindow()->IsVisible());
    EXPECT_EQ(LogWindow()->ParentWindow(), 5);
    ASSERT_NE(Installation(), nullptr);
    // This shared pointer is a second owner: it keeps the flags readable after UnInstall has taken
    // the panel and its option object down.
    const std::shared_ptr<OptionFlags> flags = Panel()->Option()->Flags();
    EXPECT_EQ(flags->uninstalling.load(), 0);

    host->ClearCalls();
    EXPECT_EQ(option->UnInstall(), 1);
    calls = host->Calls();
    expected.clear();
    // The item is cleared before its measurement is unregistered, one kind after the other from
    // 101 up to 105.
    for (int i = 0; i < 5; ++i) {
        expected.push_back(plat::Format("ClrSeqCmdItem(77, %d, %d)", 101 + i, protoHandles[static_cast<size_t>(i)]));
        expected.push_back(plat::Format("UnRegisterMeasurement(77, %d)", 101 + i));
    }
    // The entries under "&Utilities,Resistra" go before that entry itself, hence 3, 2, 1; the
    // others follow in ascending order. Item 3, for instance, gives the path at index 2 with id
    // 1003.
    for (int item : {3, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11})
        expected.push_back(plat::Format("DeleteMenuItem(77, \"%s\", %d)", kMenuPaths[item - 1], 1000 + item));
    std::vector<std::string> got;
    for (const auto& c : calls) got.push_back(Render(c));
    EXPECT_EQ(got, expected);

    EXPECT_EQ(HostLink(), nullptr);
    EXPECT_EQ(Hardware(), nullptr);
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_EQ(LogWindow(), nullptr);
    // A dialog still holding the flags learns that the option is going.
    EXPECT_EQ(flags->uninstalling.load(), 1);
    EXPECT_TRUE(option->Commands().Empty());
}

// The two cases share one tree, and the library copied for the second one stays there. The case
// without a library therefore has to come first.
TEST_F(Lifecycle, LogLinesOfASimulatedInstallation) {
    struct Case {
        const char* what;
        bool versionFile;
        const char* versionText;
    };
    const Case cases[] = {
        {"no option library at the platform's path", false, "Fjord Resistra Option Release 0.0.0 Build 0"},
        {"the built library at the platform's path", true, "Fjord Resistra Option Release " RESISTRA_FILE_VERSION_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the file lets each round compare the complete log instead of searching for its
        // own part.
        ts::WriteFile(tree.LogPath(), "");
        if (c.versionFile) fs::copy_file(RESISTRA_MODULE_PATH, tree.OptionDir() + "/system/libResistra.so");
        option = NewOption();
        ASSERT_EQ(Install(), 0);
        const std::vector<std::string> expected = {
            std::string(50, '-'),
            "Resistra Initializing 1/4/2026 7:08:09 AM ",
            c.versionText,
            "Simulating CAN controller board",
            "  Module Name : Simulation",
            "  HW Version  : Simulation",
            "  SW Version  : Simulation",
            "  Serial No.  : Simulation",
            "Resistra Option running in simulation ",
            "Resistra Option Ready",
        };
        // Comparing the full list also shows that no line comes between these ten, and that the
        // simulator's module lines stand between the opening and closing messages.
        EXPECT_EQ(Log(), expected);
        // The window shows the same lines without the clock value.
        std::string window = LogWindow()->Text();
        // rfind with start 0 can match at the beginning alone, so this is a "starts with" test.
        // The window stamps its lines with a zero-padded date and a twelve-hour time, unlike the
        // text of the initializing line.
        EXPECT_EQ(window.rfind("01/04/2026 07:08:09 AM  " + std::string(50, '-') + "\r\n", 0), 0u) << window;
        EXPECT_NE(window.find("AM  Resistra Option Ready"), std::string::npos);
        // In the window the line end is a separator, so none follows the newest line. The file,
        // checked below, ends each write with one, so its last two characters are a line end.
        EXPECT_NE(window.substr(window.size() - 2), "\r\n");

        ASSERT_EQ(option->UnInstall(), 1);
        std::vector<std::string> after = Log();
        // UnInstall adds exactly one line, which makes eleven.
        EXPECT_EQ(after.size(), expected.size() + 1);
        EXPECT_EQ(after.back(), "Resistra Deactivating");
        std::string raw = ts::ReadFile(tree.LogPath());
        EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    }
}

// Month, day and hour lose their leading zero while minutes and seconds keep two digits. Hour 0 is
// shown as 12 AM, 12 as 12 PM and 13 as 1 PM; 314 days after 1 January 2026 is 11 November.
TEST_F(Lifecycle, InitializingLineDropsLeadingZeros) {
    struct Case {
        std::time_t utc;
        const char* line;
    };
    const Case cases[] = {
        {1767225600, "Resistra Initializing 1/1/2026 12:00:00 AM "},  // midnight
        {1767225600 + 12 * 3600 + 5, "Resistra Initializing 1/1/2026 12:00:05 PM "},  // noon
        {1767225600 + 314 * 86400 + 13 * 3600 + 4 * 60 + 3, "Resistra Initializing 11/11/2026 1:04:03 PM "},
    };
    for (const Case& c : cases) {
        // The time has to be set before Install, which reads the clock for the line under test.
        // That line is log[1], since the row of dashes comes first.
        clock->SetNow(c.utc);
        ts::WriteFile(tree.LogPath(), "");
        ASSERT_EQ(Install(), 0);
        std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1], c.line);
        ASSERT_EQ(option->UnInstall(), 1);
    }
}

// The cases probe the edges of each setting. Node 63 is taken, while 0 and 64 fall back to 21; a
// retro of 3 and a UOM of 2 fall back to 0. Checked takes words and numbers in C notation, so
// 0x0005 gives 5 and 010 gives 8. Section and key names match in either case, and plain line feeds
// will do as line ends.
TEST_F(Lifecycle, SettingsFileValuesReachTheOptionWideState) {
    struct Case {
        const char* ini;
        int canNode, memNode, trace, retro, unitIndex;
        const char* unitSystem;
        unsigned columnMask;
        int configuredRaw;
        int moduleLevel;
    };
    // Run in one process one after the other: every value must be set afresh by each Install.
    const Case cases[] = {
        {"", 21, 0, 0, 0, 0, "CGS", 0, 0, 16},
        {"[CAN]\r\nNode=63\r\nMemNode=63\r\n[DEBUG]\r\ntrace=5\r\nretro=1\r\n[Datafile]\r\nUOM=1\r\n", 63, 63, 5, 1, 1,
         "SI", 0, 0, 16},
        {"[CAN]\r\nNode=0\r\n[DEBUG]\r\nretro=3\r\n[Datafile]\r\nUOM=2\r\n", 21, 0, 0, 0, 0, "CGS", 0, 0, 16},
        {"[CAN]\r\nNode=64\r\n[Data Map]\r\nChecked= All \r\n", 21, 0, 0, 0, 0, "CGS", 0xFFFF, 0, 16},
        {"[Data Map]\r\nChecked=0x0005\r\n[Measure]\r\nRawDataMode=6\r\n", 21, 0, 0, 0, 0, "CGS", 5, 6, 16},
        {"[data map]\nchecked=none\n[debug]\nNewFW=12\n", 21, 0, 0, 0, 0, "CGS", 0, 0, 12},
        {"[Data Map]\r\nChecked=010\r\n", 21, 0, 0, 0, 0, "CGS", 8, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        tree.WriteSettings(c.ini);
        ASSERT_EQ(Install(), 0);
        OptionFlags& flags = Installation()->Flags();
        EXPECT_EQ(flags.canNode.load(), c.canNode);
        EXPECT_EQ(flags.memNode.load(), c.memNode);
        // The trace level belongs to the process-wide log and not to the installation's flags, so
        // a value of 5 left from the second case would show up in the third.
        EXPECT_EQ(OptionLog().TraceLevel(), c.trace);
        EXPECT_EQ(flags.retro.load(), c.retro);
        EXPECT_EQ(option->SeqCmdContext().Retro(), c.retro);
        EXPECT_EQ(flags.unitIndex.load(), c.unitIndex);
        EXPECT_EQ(HostLink()->m_unitSystem, c.unitSystem);
        CResistOption* opt = Panel()->Option();
        ASSERT_NE(opt, nullptr);
        EXPECT_EQ(opt->ColumnMask(), c.columnMask);
        EXPECT_EQ(Hardware()->ModuleLevel, c.moduleLevel);
        // Level 16 counts as new firmware; the case with NewFW=12 gives level 12 and so the older
        // kind.
        EXPECT_EQ(opt->NewFirmware(), c.moduleLevel >= 16);
        // The panel's own initialisation ticks "Log Raw Data" with the mode ticking gives.
        EXPECT_EQ(Panel()->ConfiguredRawDataMode(), c.configuredRaw);
        // Bit 0 stands for the tick and the configured value is joined to it: RawDataMode=6 gives
        // 1 | 6 = 7. Unticking clears the whole mode, and ticking again brings back 7, so the
        // configured value has to be kept apart from the current one.
        EXPECT_EQ(Panel()->RawDataMode(), 1 | c.configuredRaw);
        EXPECT_TRUE(Panel()->LogRawDataChecked());
        Panel()->OnLogRawData(false);
        EXPECT_EQ(Panel()->RawDataMode(), 0);
        Panel()->OnLogRawData(true);
        EXPECT_EQ(Panel()->RawDataMode(), 1 | c.configuredRaw);
        // In simulation the data map file is not read.
        EXPECT_EQ(opt->DataMapFile(), "");
        ASSERT_EQ(option->UnInstall(), 1);
    }
}

TEST_F(Lifecycle, ControlPanelStartsWithItsOwnedObjects) {
    ASSERT_EQ(Install(), 0);
    ASSERT_NE(Panel()->Bridge(), nullptr);
    ASSERT_NE(Panel()->Option(), nullptr);
    ASSERT_NE(Panel()->Sample(), nullptr);
    // A new panel holds a placeholder sample that is not installed, with each value at 1.0.
    EXPECT_EQ(Panel()->Sample()->name, "Unnamed");
    EXPECT_EQ(Panel()->Sample()->installed, 0);
    for (double v : Panel()->Sample()->values) EXPECT_EQ(v, 1.0);
    EXPECT_FALSE(Panel()->InstalledChecked());
    EXPECT_EQ(Panel()->Title(), "Resistra");
    EXPECT_FALSE(Panel()->ViewEnabled());
    EXPECT_FALSE(Panel()->PathTextEnabled());
    EXPECT_EQ(Panel()->Option()->GetDatafile(), "");
    EXPECT_TRUE(Panel()->CanClose());
    EXPECT_TRUE(Panel()->Option()->MenusAdded());
    EXPECT_TRUE(Panel()->Option()->MenusEnabled());
    EXPECT_TRUE(Panel()->Option()->DataLocation().IsOpen());
    // The switch box link is stored in the hardware object, simulated with the option.
    ASSERT_NE(Panel()->Option()->SwitchBox(), nullptr);
    // Both sides have to point at the same link object; a second one would leave the hardware and
    // the option with different switch box states.
    EXPECT_EQ(Hardware()->SwitchBox, Panel()->Option()->SwitchBox());
    // Closing merely hides the panel. The window lives on until UnInstall, so it can be shown
    // again with its state.
    Panel()->OnClose();
    EXPECT_FALSE(Panel()->IsVisible());
    EXPECT_TRUE(Panel()->HasWindow());
}

TEST_F(Lifecycle, SteppeWithoutSimulationGetsTheSimulatorButLogsTheReset) {
    // These two locals override the fixture's Fjord setup until the test ends: the option finds
    // the Steppe tree, and the same recording host answers under the second identifier.
    ts::InstallTree steppe("HdSteppe", "Steppe.exe");
    ts::PublishedHost steppeHost(host.get(), "HD.LABORA.STEPPE.1");
    // A live switch box with no serial library switches the option into simulation.
    ASSERT_EQ(Install(0), 0);
    std::vector<std::string> log = ts::LogTexts(steppe.LogPath());
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2], "Steppe Resistra Option Release 0.0.0 Build 0");
    // The line at index 3 follows the simulate argument of Install, here 0, and says "Resetting";
    // the module lines after it come from the hardware object, which is the simulator.
    EXPECT_EQ(log[3], "Resetting CAN controller board");
    EXPECT_EQ(log[4], "  Module Name : Simulation");
    EXPECT_EQ(HostLink()->m_platform, 3);
    EXPECT_EQ(Hardware()->ModuleLevel, 0) << "only a requested simulation forces the module level";
    EXPECT_EQ(Hardware()->ChannelCount(), 0);
    std::vector<std::string> boxes = BoxTexts();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Switch box communications DLL is missing."), boxes.end());
    // Install was called with 0, so this 1 was raised on the way, when the switch box found no
    // serial library. The line before "Ready" is written after that and reports the final state.
    EXPECT_EQ(HostLink()->m_simulation, 1);
    EXPECT_EQ(log[log.size() - 2], "Resistra Option running in simulation ");
    EXPECT_EQ(log.back(), "Resistra Option Ready");
    EXPECT_EQ(option->UnInstall(), 1);
}

TEST_F(Lifecycle, DataMapIsReadOutsideSimulation) {
    // Steppe without simulation, with a serial library and a port that is not there: the option
    // stays out of simulation, so it reads the data map the settings name.
    ts::InstallTree steppe("HdSteppe", "Steppe.exe");
    ts::PublishedHost steppeHost(host.get(), "HD.LABORA.STEPPE.1");
    // With the serial library in place, the absent port costs one box but does not raise the
    // simulation flag. Without this copy the option would switch to simulation and skip the data
    // map.
    fs::copy_file(PORT_LIBRARY_PATH, steppe.OptionDir() + "/system/libport.so");
    const std::string goodMap = steppe.Root() + "/good.map", missingMap = steppe.Root() + "/missing.map";
    // The entry reads as node 5, index 0x6010 and, at the end, the name that appears in the log
    // line for a failed read.
    ts::WriteFile(goodMap, "Channel3=5,0x6010,1,FLT,Rotator angle\r\n");
    struct Case {
        std::string map;
        bool valid;
    };
    for (const Case& c : {Case{goodMap, true}, Case{missingMap, false}}) {
        SCOPED_TRACE(c.map);
        // The boxes are compared as a complete list, so those of the round before must go first.
        // The log file is not emptied, but its line is counted by map path, which differs between
        // the rounds.
        boxes->Clear();
        steppe.WriteSettings("[Switch Box]\r\nPort=" + steppe.Root() + "/no-tty\r\n[Data Map]\r\nFile=" + c.map +
                             "\r\nChecked=0x3\r\n");
        ASSERT_EQ(Install(0), 0);
        CResistOption* opt = Panel()->Option();
        EXPECT_EQ(HostLink()->m_simulation, 0);
        EXPECT_EQ(opt->DataMapFile(), c.map);
        EXPECT_EQ(opt->ColumnMask(), 3u);
        EXPECT_EQ(opt->DataMap().IsValid(), c.valid);
        std::vector<std::string> expectedBoxes = {"Switch Box not connected to USB."};
        // The box breaks the line before the path, whereas the option's own log line puts the path
        // after a colon.
        if (!c.valid) expectedBoxes.push_back("Unable to read OdMap file \n" + c.map);
        EXPECT_EQ(BoxTexts(), expectedBoxes);
        std::vector<std::string> log = ts::LogTexts(steppe.LogPath());
        EXPECT_EQ(std::count(log.begin(), log.end(), "Unable to read OdMap file: " + c.map), c.valid ? 0 : 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "Resistra Option running in simulation "), 0);
        if (c.valid) {
            EXPECT_EQ(opt->DataMap().Entry(3).node, 5);
            EXPECT_EQ(opt->DataMap().Entry(3).index, 0x6010);
            // An entry that cannot be read is logged once, and again after it has read once.
            for (int status : {6, 6, 0, 7, 7}) opt->NoteMapRead(3, status);
            log = ts::LogTexts(steppe.LogPath());
            // Of the calls 6, 6, 0, 7, 7 the first 6 logs and the second is silent; 0 arms the
            // entry again, so the first 7 logs and the last is silent. That leaves one line for
            // each status.
            for (int status : {6, 7}) {
                const std::string line = "Data map entry 3 (\"Rotator angle\") could not be read (status " +
                                         std::to_string(status) + "); its column stays empty";
                EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
            }
        }
        // The next round needs this, because Install refuses with 1 while the option is installed.
        ASSERT_EQ(option->UnInstall(), 1);
    }
}

TEST_F(Lifecycle, SimulationSettingAloneKeepsTheCanDriver) {
    // CAN/Simulation raises only the simulation flag: the hardware choice follows bSimulating.
    fs::copy_file(FAKE_CAN_LIBRARY_PATH, tree.LaboraDir() + "/libNodelink.so");
    // The file asks for simulation and the argument of Install does not, which separates the two.
    // Had the argument chosen simulation, log[3] would read "Simulating CAN controller board".
    tree.WriteSettings("[CAN]\r\nSimulation=1\r\n");
    EXPECT_EQ(Install(0), 1);
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[3], "Resetting CAN controller board");
    // The CAN driver, not the simulator, was made: it starts the module (the stand-in library
    // answers nothing, so the firmware check refuses it).
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].caption, "Resistra Option");
    EXPECT_EQ(log[4], "Initializing RBM module");
    EXPECT_EQ(boxes->Boxes()[0].text, "Incorrect firmware (Invalid or missing), option not loaded");
}

TEST_F(Lifecycle, TheExampleSettingsFileMarksTheOptionSimulatingAndLeavesTheHardwareToTheHost) {
    // The checks depend on the contents of this file: it has to turn simulation on and choose SI
    // units, and an edit that changes either one breaks the test.
    const std::string example = ts::ReadFile(EXAMPLE_SETTINGS_PATH);
    // Fjord, the host asking for hardware: the CAN driver is made all the same.
    tree.WriteSettings(example);
    fs::copy_file(FAKE_CAN_LIBRARY_PATH, tree.LaboraDir() + "/libNodelink.so");
    EXPECT_EQ(Install(0), 1);
    ASSERT_GE(Log().size(), 4u);
    EXPECT_EQ(Log()[3], "Resetting CAN controller board");
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    // A box with another text shows that the CAN library was loaded and that Install failed at a
    // later step.
    EXPECT_NE(boxes->Boxes()[0].text, "Nodelink.dll could not be loaded.");
    // A failed Install keeps its log window, and the next Install would reuse it. Taking it down
    // here gives the Steppe part a fresh installation.
    EXPECT_EQ(option->UnInstall(), 1);

    // Steppe (its hardware is the simulator either way), with a serial library: the setting alone
    // keeps the switch box simulated, so the missing port shows no box.
    boxes->Clear();
    ts::InstallTree steppe("HdSteppe", "Steppe.exe");
    ts::PublishedHost steppeHost(host.get(), "HD.LABORA.STEPPE.1");
    steppe.WriteSettings(example);
    fs::copy_file(PORT_LIBRARY_PATH, steppe.OptionDir() + "/system/libport.so");
    ASSERT_EQ(Install(0), 0);
    const std::vector<std::string> log = ts::LogTexts(steppe.LogPath());
    EXPECT_EQ(log[3], "Resetting CAN controller board");
    // The serial library is present, so the flag can't come from a failed load as in the Steppe
    // test above; it comes from the settings file.
    EXPECT_EQ(HostLink()->m_simulation, 1);
    EXPECT_EQ(Hardware()->ModuleLevel, 0) << "only a requested simulation forces the module level";
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(log[log.size() - 2], "Resistra Option running in simulation ");
    EXPECT_EQ(HostLink()->m_unitSystem, "SI");
}

TEST_F(Lifecycle, MissingCanLibraryFailsInstallAndUnInstallStillCleansUp) {
    // The build's own CAN library is always found by file name, so the driver is pointed at none.
    ts::ScopedEnv missing(CCanLibrary::kPathVariable, tree.Root() + "/no/libNodelink.so");
    EXPECT_EQ(Install(0), 1);
    std::vector<std::string> log = Log();
    // Four lines exactly: Install stops right after announcing the reset. The text of the box is
    // not among them, since the scripted port shows it without logging.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], std::string(50, '-'));
    EXPECT_EQ(log[2], "Fjord Resistra Option Release 0.0.0 Build 0");
    EXPECT_EQ(log[3], "Resetting CAN controller board");
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].caption, "Resistra Option");
    // The mask 0xF0 picks the icon bits out of the box flags, so the choice of buttons does not
    // matter here.
    EXPECT_EQ(boxes->Boxes()[0].flags & 0xF0u, static_cast<unsigned>(plat::MB_ICONWARNING));
    EXPECT_EQ(boxes->Boxes()[0].text, "Nodelink.dll could not be loaded.");

    // Step 11's cleanup: no host link and no hardware; the log window stays.
    EXPECT_EQ(HostLink(), nullptr);
    EXPECT_EQ(Hardware(), nullptr);
    EXPECT_EQ(Panel(), nullptr);
    ASSERT_NE(LogWindow(), nullptr);
    EXPECT_TRUE(option->Commands().Empty());
    // The failure comes before any menu or registration, so there is nothing to take back from the
    // host. That is why the UnInstall below makes no host call at all.
    EXPECT_EQ(Names(host->Calls()), std::vector<std::string>{"GetMagnetLimits"});

    host->ClearCalls();
    EXPECT_EQ(option->UnInstall(), 1);
    EXPECT_EQ(LogWindow(), nullptr);
    EXPECT_TRUE(host->Calls().empty());
    EXPECT_EQ(Log().back(), "Resistra Deactivating");

    // The same object installs once the hardware is there.
    EXPECT_EQ(Install(1), 0);
    // This Install asked for simulation, which needs no CAN library, so it succeeds although the
    // path variable still points at none.
    EXPECT_NE(Panel(), nullptr);
}

TEST_F(Lifecycle, AnInstallThatFailsHalfWayTakesDownWhatItMadeInTheReverseOrder) {
    // The third prototype cannot be made: two kinds are registered, the option object has its menus.
    option->SetPrototypeFactory([](CmdKind kind, CSeqCmdContext& context) -> std::unique_ptr<CSeqCmd_Base> {
        // VDPRE is third in registration order, so VDPCO and VDPDF are complete when the exception
        // comes. Install has to catch it and return 1, as the host expects a result and not an
        // exception.
        if (kind == CmdKind::VDPRE) throw std::bad_alloc();
        return CreatePrototype(kind, context);
    });
    EXPECT_EQ(Install(), 1);
    std::vector<std::string> expected = {"GetMagnetLimits"};
    for (int i = 0; i < 11; ++i) expected.push_back("AddMenuItem");
    for (int i = 0; i < 5; ++i) expected.push_back("EnableMenuItem");
    for (int i = 0; i < 2; ++i) {
        expected.push_back("RegisterMeasurement");
        expected.push_back("SetSeqCmdItem");
    }
    // Undone last made first: the two registrations, then the option object's menus.
    for (int i = 0; i < 2; ++i) {
        // Each registration is undone in the same order of calls as in a normal UnInstall: first
        // the item, then the measurement.
        expected.push_back("ClrSeqCmdItem");
        expected.push_back("UnRegisterMeasurement");
    }
    for (int i = 0; i < 11; ++i) expected.push_back("DeleteMenuItem");
    EXPECT_EQ(Names(host->Calls()), expected);
    // This differs from a missing host or CAN library, after which the log window stays up until
    // UnInstall.
    EXPECT_EQ(Installation(), nullptr) << "nothing of the installation stays, the log window neither";
    EXPECT_TRUE(option->Commands().Empty());
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Resistra Option Ready"), 0);

    // Nothing stays claimed: the same object installs in full.
    option->SetPrototypeFactory({});
    host->ClearCalls();
    EXPECT_EQ(Install(), 0);
    // The empty factory set above restores the usual prototypes, so all five kinds are listed
    // again, with none left over from the failed attempt.
    EXPECT_EQ(option->Commands().Handles().size(), 5u);
    EXPECT_EQ(Log().back(), "Resistra Option Ready");
}

// The windows an installation's objects ask for, in the order they ask.
class RecordingWindows : public IOptionWindowPort {
public:
    // The parent is written into the record so that a test can see the window handle given to
    // Install arrive at both windows.
    void LogWindowCreated(CVdpLog&, int parent) override { calls.push_back(plat::Format("log window %d", parent)); }
    void LogWindowDestroyed(CVdpLog&) override { calls.push_back("log window gone"); }
    void ControlPanelCreated(CDlgMain&, int parent) override { calls.push_back(plat::Format("panel %d", parent)); }
    void ControlPanelDestroyed(CDlgMain&) override { calls.push_back("panel gone"); }
    std::vector<std::string> calls;
};

TEST_F(Lifecycle, WindowsGoInTheReverseOrderAndTheirPortsWithTheInstallation) {
    auto windows = std::make_shared<RecordingWindows>();
    // The weak pointer watches the ports without owning them, so it can tell at the end whether
    // the installation has let go of its share.
    const std::weak_ptr<RecordingWindows> held = windows;
    int made = 0;
    // windows is captured by reference on purpose. A copy inside the factory, which the option
    // keeps, would be one more owner, and the expiry check at the end would fail.
    option->SetPortsFactory([&made, &windows](int mainWnd) {
        ++made;
        EXPECT_EQ(mainWnd, 5);
        stOPTION_PORTS ports;
        ports.windows = windows;
        return ports;
    });
    // No host: the failed Install keeps the log window, and with it its ports.
    tree.SetExecutable(tree.LaboraDir() + "/Fjord.exe", {"bash", "make"});
    EXPECT_EQ(Install(), 1);
    EXPECT_EQ(windows->calls, std::vector<std::string>{"log window 5"});
    tree.SetExecutable(tree.LaboraDir() + "/Fjord.exe", {"bash", "Fjord.exe"});
    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(made, 1) << "the second Install reuses what the first one kept";
    EXPECT_EQ(windows->calls, (std::vector<std::string>{"log window 5", "panel 5"}));

    EXPECT_EQ(option->UnInstall(), 1);
    // The panel goes before the log window, the reverse of how they came, so the log is still
    // there while the panel is taken down.
    EXPECT_EQ(windows->calls, (std::vector<std::string>{"log window 5", "panel 5", "panel gone", "log window gone"}));
    // This drops the test's own share; after that, an owner left behind by UnInstall would keep
    // the object alive.
    windows.reset();
    EXPECT_TRUE(held.expired()) << "the ports go with the installation";
}

TEST_F(Lifecycle, NoHostFoundFailsCleanly) {
    tree.SetExecutable(tree.LaboraDir() + "/Fjord.exe", {"bash", "make"});
    EXPECT_EQ(Install(), 1);
    // The same sentence has to reach the user as a box and the log as its last line. The version
    // line begins with "Unknown" because no host means no platform name.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Resistra could not find a running host application."});
    EXPECT_EQ(boxes->Boxes()[0].caption, "Resistra Option");
    EXPECT_EQ(Log(), (std::vector<std::string>{std::string(50, '-'), "Resistra Initializing 1/4/2026 7:08:09 AM ",
                                               "Unknown Resistra Option Release 0.0.0 Build 0",
                                               "Resistra could not find a running host application."}));
    EXPECT_EQ(HostLink(), nullptr);
    EXPECT_EQ(Hardware(), nullptr);
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_NE(LogWindow(), nullptr);
    EXPECT_TRUE(host->Calls().empty());

    // Every method stays harmless, and UnInstall takes the window down.
    EXPECT_EQ(option->GetClassItem(101, 0, 0), 0);
    EXPECT_EQ(option->CommandMessage(1001, 0, 0), 0);
    EXPECT_EQ(option->RunSequenceMeasurement(101, "x"), 0);
    EXPECT_EQ(option->UnInstall(), 1);
    EXPECT_EQ(LogWindow(), nullptr);

    // Once the host runs, the same object installs.
    tree.SetExecutable(tree.LaboraDir() + "/Fjord.exe", {"bash", "Fjord.exe"});
    EXPECT_EQ(Install(), 0);
}

TEST_F(Lifecycle, UnwritableLogFolderLosesTheLinesButInstalls) {
    // An ordinary file takes the folder's name, so a log file below that path can be neither
    // opened nor created, whatever rights the test runs with.
    fs::remove_all(tree.OptionDir() + "/logfiles");
    ts::WriteFile(tree.OptionDir() + "/logfiles", "a file where the folder should be");
    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(LogWindow()->Text(), "") << "a line that cannot be written goes nowhere";
    // An abort normally logs "Sequence completed", so this tries a further line that cannot be
    // written, outside Install.
    EXPECT_EQ(option->AbortMeasurement(0, 0), 0);
    EXPECT_EQ(option->UnInstall(), 1);
    // The file is unchanged after three occasions to log: Install, the abort and UnInstall.
    EXPECT_EQ(ts::ReadFile(tree.OptionDir() + "/logfiles"), "a file where the folder should be");
}

TEST_F(Lifecycle, SettingsFileThatIsNotTextGivesTheDefaults) {
    std::string junk;
    // The factor 37 is odd, so each run of 256 steps yields every byte value once, beginning with
    // 11 and 48. The 4096 bytes hold zeros and line ends sixteen times over.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37 + 11) & 0xFF);
    // The length is given because the text contains zero bytes; taken as a plain C string it would
    // end at once and insert nothing. The 15 covers fourteen characters and the closing zero.
    junk.insert(100, "\0[CAN]\0Node=5\n", 15);
    tree.WriteSettings(junk);
    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(OptionLog().TraceLevel(), 0);
    EXPECT_EQ(Installation()->Flags().unitIndex.load(), 0);
    EXPECT_EQ(Panel()->ConfiguredRawDataMode(), 0);
    // Reaching this line shows that the unreadable settings did not stop Install, besides leaving
    // the defaults checked above.
    EXPECT_EQ(Log().back(), "Resistra Option Ready");
}

TEST_F(Lifecycle, OnlyOneObjectHoldsTheOption) {
    ASSERT_EQ(Install(), 0);
    CHostApp* first = HostLink();
    plat::ComPtr<COption> second = NewOption();
    // With the record empty, the check below shows that neither refused Install, nor the second
    // object's UnInstall, reached the host.
    host->ClearCalls();
    EXPECT_EQ(second->Install(78, 0, 1), 1);
    EXPECT_EQ(option->Install(77, 0, 1), 1) << "installed already";
    // UnInstall returns 1 even for an object that holds nothing, so the result alone does not say
    // that something was taken down.
    EXPECT_EQ(second->UnInstall(), 1);
    EXPECT_EQ(HostLink(), first) << "the second object must not take the first one's option down";
    EXPECT_TRUE(host->Calls().empty());
    second.Reset();
    EXPECT_EQ(HostLink(), first);
    // Released without UnInstall, the installed object still takes everything down.
    option.Reset();
    // The record was last cleared before the refused calls, so it now holds just the teardown
    // caused by the release: five measurements and eleven menu entries.
    const std::vector<std::string> calls = Names(host->Calls());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "UnRegisterMeasurement"), 5);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DeleteMenuItem"), 11);
    EXPECT_EQ(Log().back(), "Resistra Deactivating");
    // and gives up its claim: a new object installs.
    plat::ComPtr<COption> third = NewOption();
    EXPECT_EQ(third->Install(79, 0, 1), 0);
    EXPECT_EQ(third->UnInstall(), 1);
}

TEST_F(Lifecycle, AbortSetsTheEventOnlyWhenItExists) {
    ASSERT_EQ(Install(), 0);
    // The event is closed first to show that an abort without one is harmless and still returns 0.
    CloseAbortEvent();
    EXPECT_EQ(option->AbortMeasurement(0, 0), 0);
    std::shared_ptr<plat::Event> event = CreateAbortEvent();
    EXPECT_FALSE(event->IsSet());
    EXPECT_EQ(option->QueryAbort(0), 0);
    EXPECT_TRUE(event->IsSet());
    // Without this reset the event would still be set by QueryAbort, and the check after
    // AbortMeasurement would prove nothing.
    event->Reset();
    EXPECT_EQ(option->AbortMeasurement(5, 1), 0);
    EXPECT_TRUE(event->IsSet());
    CloseAbortEvent();
    EXPECT_EQ(option->QueryAbort(0), 0);
    std::vector<std::string> log = Log();
    // Four calls in all, two with the event and two without: the line is logged in either case.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Sequence completed"), 4);
}

// Each cycle uses a new object and another option handle, 1 to 100, so a claim, a window or a
// registration left by one cycle would stop the next. The fixture's own object is not installed
// here, as it would hold the option.
TEST_F(Lifecycle, HundredInstallationsInOneProcess) {
    for (int cycle = 0; cycle < 100; ++cycle) {
        plat::ComPtr<COption> opt = NewOption();
        ASSERT_EQ(opt->Install(cycle + 1, 0, 1), 0) << cycle;
        // A few lines, as a host would make while editing a sequence.
        int line = opt->GetClassItem(opt->Commands().Prototype(CmdKind::VDPRE)->CommandId(), 0, 0);
        // The returned number is the handle of the new sequence line; 0 would mean that none was
        // made, and the toolbar text below is asked for by this handle.
        EXPECT_NE(line, 0);
        EXPECT_EQ(opt->GetToolbarString(0, line), "Single Resistivity");
        opt->AbortMeasurement(0, 0);
        ASSERT_EQ(opt->UnInstall(), 1) << cycle;
        ASSERT_EQ(HostLink(), nullptr);
        ASSERT_EQ(Hardware(), nullptr);
        ASSERT_EQ(Panel(), nullptr);
        ASSERT_EQ(LogWindow(), nullptr);
    }
    std::vector<std::string> log = Log();
    // The log is not emptied between cycles, so equal counts of 100 show that each start has its
    // end and that no line was lost or doubled.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Resistra Option Ready"), 100);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Resistra Deactivating"), 100);
}

}  // namespace

// The log object keeps what its window's edit box holds: the newest lines up to kMaxText
// characters, whole lines from the front, so a long headless run's log costs no more. The
// position it reports lets a window that fell behind start again from the text as it is.
TEST(LogWindowText, KeepsTheNewestLinesWithinItsBound) {
    CHeadlessWindowPort windows;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string last;  // the text's last line
    };
    std::vector<std::string> many;
    // Each line has 24 characters, 26 with its separator, which makes 129,998 for all 5000. If
    // kMaxText is ever raised to 130,024 or more, this count has to grow too, or the last check of
    // the test fails.
    for (int i = 0; i < 5000; ++i) many.push_back(plat::Format("line %05d of a long run", i));
    // In the second case the long line has kMaxText + 103 characters. Its tail alone fills the
    // bound exactly, so "first" is dropped and the long line is cut at the front.
    const Case cases[] = {
        {"many short lines", many, "line 04999 of a long run"},
        {"one line longer than the bound",
         {"first", std::string(CVdpLog::kMaxText + 100, 'x') + "end"},
         std::string(CVdpLog::kMaxText - 3, 'x') + "end"},
        {"few lines", {"a", "b"}, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVdpLog log(windows);
        std::uint64_t added = 0;
        for (const std::string& line : c.lines) {
            // Counts what an unlimited text would hold, with two characters of line end before
            // each line but the first: "a" and "b" give 1 + 2 + 1 = 4. The test on added works as
            // long as a case does not begin with an empty line.
            added += (added ? 2 : 0) + line.size();
            log.AddLine(line);
        }
        std::uint64_t dropped = 0;
        const std::string text = log.Text(&dropped);
        EXPECT_LE(text.size(), CVdpLog::kMaxText);
        // The number dropped is the position of the text's first character in the whole stream.
        // For the long line, 5 + 2 + kMaxText + 103 characters were added and kMaxText remain, so
        // 110 were dropped.
        EXPECT_EQ(dropped + text.size(), added);
        // With no line feed in the text, as after the overlong line, the whole text is its last
        // line.
        EXPECT_EQ(text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1), c.last);
        // This picks the case of many lines; the other two have two lines each and do not begin
        // with "line ".
        if (c.lines.size() > 2) {
            // Whole lines only, and as many as fit.
            EXPECT_EQ(text.rfind("line ", 0), 0u) << text.substr(0, 40);
            // One more line with its separator would go past the bound, so no more was dropped
            // than needed.
            EXPECT_GT(text.size() + many[0].size() + 2, CVdpLog::kMaxText);
        }
    }
}
