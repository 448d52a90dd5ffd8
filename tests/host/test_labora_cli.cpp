// The `labora` program itself, with the fake option: the install tree it makes, running from the
// tree as the platform's executable, the exit status of a run, Ctrl-C, the command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/ChildProcess.h"
#include "tests/host/TextChecks.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

class LaboraCliTest : public ::testing::Test {
protected:
    std::string Root() const { return m_tmp.Path() + "/root"; }

    std::vector<std::string> Args(std::vector<std::string> tail) const {
        std::vector<std::string> args = {LABORA_PATH, "--root", Root(), "--option-library", FAKE_OPTION_PATH};
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    }

    ChildResult Labora(std::vector<std::string> tail, const std::string& input = "") {
        ChildProcess child(Args(std::move(tail)), Env(), input);
        EXPECT_TRUE(child.Started());
        return child.Finish();
    }

    std::map<std::string, std::optional<std::string>> Env() const {
        return {{"XDG_CONFIG_HOME", m_tmp.Path() + "/config"},
                {"RESISTRA_ROOT", std::nullopt},
                {"LABORA_REEXEC", std::nullopt}};
    }

    std::string WriteSequence(const std::string& text) const {
        std::string path = m_tmp.Path() + "/test.seq";
        WriteFile(path, text);
        return path;
    }

    testing_support::TempDir m_tmp;
};

// The option sees the process as the platform's executable in the tree's Labora folder.
TEST_F(LaboraCliTest, RunsFromTheTreeAsEachPlatformsExecutable) {
    struct Row {
        const char* key;
        const char* platformLine;
        const char* exe;
    };
    const Row rows[] = {{"taiga", "platform Taiga (HD.LABORA.TAIGA.1)", "/HdTaiga/Labora/TaigaLBu"},
                        {"fjord", "platform Fjord (HD.LABORA.FJORD.1)", "/HdFjord/Labora/Fjord"},
                        {"steppe", "platform Steppe (HD.LABORA.STEPPE.1)", "/HdSteppe/Labora/Steppe"},
                        {"tundra", "platform Tundra (HD.LABORA.TUNDRA.1)", "/HdTundra/Labora/Tundra"}};
    for (const Row& r : rows) {
        ChildResult res = Labora({"--platform", r.key, "--simulate", "console"}, "host status\n");
        EXPECT_EQ(res.exitCode, 0) << r.key << "\n" << res.out << res.err;
        EXPECT_TRUE(Contains(res.out, r.platformLine)) << res.out;
        EXPECT_TRUE(Contains(res.out, std::string("status line \"installed wnd=0 sim=1 exe=") + Root() + r.exe + "\""))
            << res.out;
        EXPECT_TRUE(fs::is_regular_file(Root() + r.exe)) << r.exe;
    }
}

TEST_F(LaboraCliTest, EmptyInputInstallsAndUninstallsAndLeavesTheTree) {
    ChildResult res = Labora({"console"});
    ASSERT_EQ(res.exitCode, 0) << res.out << res.err;
    std::string base = Root() + "/HdFjord";
    for (const char* dir : {"/Labora", "/Resistra/system", "/Resistra/logfiles", "/Data"})
        EXPECT_TRUE(fs::is_directory(base + dir)) << dir;
    EXPECT_EQ(ReadFile(base + "/Resistra/system/libResistra.so"), ReadFile(FAKE_OPTION_PATH));
    EXPECT_TRUE(fs::exists(base + "/Resistra/system/Resistra.ini"));
    // Without --simulate the option is asked for real hardware.
    res = Labora({"console"}, "host status\n");
    EXPECT_TRUE(Contains(res.out, "sim=0")) << res.out;
}

TEST_F(LaboraCliTest, ARejectedLineStopsTheRunBeforeItStarts) {
    ChildResult res = Labora({"run", WriteSequence("FKRUN fine\nFKRUN bad\n")});
    EXPECT_EQ(res.exitCode, 1) << res.out << res.err;
    EXPECT_TRUE(Contains(res.out, "line 2: FKRUN bad rejected\n")) << res.out;
    EXPECT_TRUE(Contains(res.out, "Sequence not started: 1 of 2 lines rejected\n")) << res.out;
    EXPECT_FALSE(Contains(res.out, "(1 of 2)")) << res.out;
}

TEST_F(LaboraCliTest, ACompletedRunListsItsFilesAndSaysWhenItRunsFaster) {
    std::string data = Root() + "/HdFjord/Data";
    ChildResult res =
        Labora({"--speed", "50", "run",
                WriteSequence("FKRUN change " + data + "/run1.dat write " + data + "/run1.dat\nFKRUN worker\n")});
    EXPECT_EQ(res.exitCode, 0) << res.out << res.err;
    EXPECT_TRUE(Contains(res.err, "runs 50 times faster than real time")) << res.err;
    EXPECT_TRUE(Contains(res.out, "line 2 (2 of 2): Fake: worker finished in ")) << res.out;
    EXPECT_TRUE(Contains(res.out, "Sequence completed: 2 of 2 lines in ")) << res.out;
    EXPECT_TRUE(Contains(res.out, "Files written:\n  " + data + "/run1.dat\n")) << res.out;
    EXPECT_EQ(ReadFile(data + "/run1.dat"), "row\r\n");
}

TEST_F(LaboraCliTest, ALoggedErrorGivesANonZeroExit) {
    ChildResult res = Labora({"run", WriteSequence("FKRUN error\n")});
    EXPECT_EQ(res.exitCode, 1) << res.out << res.err;
    EXPECT_TRUE(Contains(res.out, "Host error log:\n  error CFakeOption::Run: fake failure\n")) << res.out;
}

TEST_F(LaboraCliTest, CtrlCAbortsTheLineAndStillUninstalls) {
    ChildProcess child(Args({"run", WriteSequence("FKHNG abortable\nFKRUN never\n")}), Env(), "");
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForOutput("line 1 (1 of 2): Fake: abortable\n"));
    child.Signal(SIGINT);
    ChildResult res = child.Finish();
    EXPECT_EQ(res.exitCode, 130) << res.out << res.err;
    EXPECT_TRUE(Contains(res.err, "interrupted")) << res.err;
    EXPECT_TRUE(Contains(res.out, "Sequence aborted at line 1 (1 of 2)")) << res.out;
    EXPECT_TRUE(Contains(res.out, "warning CFakeOption::Run: abort requested")) << res.out;
}

TEST_F(LaboraCliTest, CtrlCEndsTheConsole) {
    // The console's standard input stays open: only the interrupt ends it.
    ChildProcess child(Args({"console"}), Env(), "host kinds\n", true);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForOutput("FKHNG"));  // installed and answering
    child.Signal(SIGINT);
    ChildResult res = child.Finish(60000, false);
    EXPECT_EQ(res.exitCode, 130) << res.out << res.err;
    EXPECT_TRUE(Contains(res.err, "labora: interrupted")) << res.err;
}

// A labora copied away from its build, and a registry folder that is a file: sentences, not codes.
TEST_F(LaboraCliTest, SaysWhyItCannotStart) {
    std::string copy = m_tmp.Path() + "/elsewhere/bin/labora";
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file(LABORA_PATH, copy);
    fs::permissions(copy, fs::perms::owner_all);
    ChildProcess child({copy, "--root", Root(), "console"}, Env(), "");
    ASSERT_TRUE(child.Started());
    ChildResult res = child.Finish();
    EXPECT_EQ(res.exitCode, 1) << res.err;
    EXPECT_TRUE(Contains(res.err, "labora: no option library to install: labora looked for libResistra.so in " +
                                      m_tmp.Path() + "/elsewhere/lib"))
        << res.err;
    EXPECT_TRUE(Contains(res.err, "--option-library FILE")) << res.err;

    WriteFile(m_tmp.Path() + "/file", "not a folder");
    auto env = Env();
    env["XDG_CONFIG_HOME"] = m_tmp.Path() + "/file";
    ChildProcess blocked(Args({"console"}), env, "");
    ASSERT_TRUE(blocked.Started());
    res = blocked.Finish();
    EXPECT_EQ(res.exitCode, 1) << res.err;
    EXPECT_TRUE(Contains(res.err, "/file is a file, not a folder (XDG_CONFIG_HOME names the folder")) << res.err;

    res = Labora({"--speed", "0.5", "console"});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    EXPECT_TRUE(Contains(res.err, "runs 2 times slower than real time (speed 0.5)")) << res.err;
}

TEST_F(LaboraCliTest, RefusesABadCommandLineOrAnUnreadableSequence) {
    ChildResult res = Labora({"--platform", "arctic", "console"});
    EXPECT_EQ(res.exitCode, 2);
    // The reason and where the usage is, not the whole usage that would scroll the reason away.
    EXPECT_EQ(res.err, "labora: unknown platform arctic (taiga, fjord, steppe or tundra)\nsee labora --help\n");
    res = Labora({"--help"});
    EXPECT_EQ(res.exitCode, 0);
    EXPECT_TRUE(Contains(res.out, "usage: labora")) << res.out;
    res = Labora({"run", m_tmp.Path() + "/missing.seq"});
    EXPECT_EQ(res.exitCode, 2);
    EXPECT_TRUE(Contains(res.err, "labora: no file " + m_tmp.Path() + "/missing.seq\n")) << res.err;
    // A folder reads as no lines at all; it is refused before the option is loaded.
    res = Labora({"run", m_tmp.Path()});
    EXPECT_EQ(res.exitCode, 2) << res.out;
    EXPECT_TRUE(Contains(res.err, "labora: " + m_tmp.Path() + " is a folder, not a sequence file\n")) << res.err;
    EXPECT_FALSE(Contains(res.out, "Sequence completed")) << res.out;
}

// A speed the host cannot hold is refused before anything is laid out or installed.
TEST_F(LaboraCliTest, RefusesASpeedItCannotHoldAndNamesTheHighest) {
    ChildResult res = Labora({"--speed", "1e6", "console"});
    EXPECT_EQ(res.exitCode, 2) << res.err;
    EXPECT_TRUE(Contains(res.err, "the highest speed it holds is 100000")) << res.err;
    EXPECT_FALSE(fs::exists(Root()));
    res = Labora({"--speed", "10000", "console"});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    EXPECT_TRUE(Contains(res.err, "runs 10000 times faster than real time")) << res.err;
}

// The windows need a display: without one labora says so and how to run offscreen, before it lays
// out anything, instead of Qt's abort.
TEST_F(LaboraCliTest, TheWindowCommandsWithoutADisplayAreRefusedPlainly) {
    auto env = Env();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env[name] = std::nullopt;
    const std::string data = m_tmp.Path() + "/some.dat";
    WriteFile(data, "[Header]\r\n[Data]\r\nComment,Time Stamp (sec)\r\n,1\r\n");
    const std::vector<std::vector<std::string>> commands = {
        {"--gui"}, {"--gui", "--simulate", "run", WriteSequence("VDPCO x\n")}, {"plot", data}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front() + " " + command.back());
        ChildProcess child(Args(command), env, "");
        ASSERT_TRUE(child.Started());
        ChildResult res = child.Finish();
        EXPECT_EQ(res.exitCode, 2) << res.err;
        EXPECT_TRUE(Contains(res.err, "labora: no display was found")) << res.err;
        EXPECT_TRUE(Contains(res.err, "QT_QPA_PLATFORM=offscreen labora")) << res.err;
        EXPECT_FALSE(Contains(res.err, "qt.qpa")) << res.err;
    }
    EXPECT_FALSE(fs::exists(Root())) << "nothing is laid out";
}

// The shown series of a plot are written without a display and without the windows' plugin; a
// picture is drawn off screen; a bad preset or a preset for a raw file is a bad command line.
TEST_F(LaboraCliTest, PlotExportsWithoutADisplay) {
    auto env = Env();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env[name] = std::nullopt;
    const std::string data = m_tmp.Path() + "/some.dat";
    WriteFile(data,
              "[Header]\r\n[Data]\r\nComment,Time Stamp (sec),Temperature (K),Magnetic Field (Oe)\r\n"
              ",100.000,300,0\r\n,160.500,300,2000.0\r\n");
    const std::string raw = m_tmp.Path() + "/some.raw";
    WriteFile(raw, "[Header]\r\n[Data]\r\nRBX state,Time (sec),Measure ID,Channel,R (Ohms)\r\n0x1000,5.5,1,2,6.9\r\n");
    auto run = [&](std::vector<std::string> args) {
        ChildProcess child(Args(args), env, "");
        EXPECT_TRUE(child.Started());
        return child.Finish();
    };
    const std::string csv = m_tmp.Path() + "/field.csv";
    ChildResult r = run({"plot", data, "--export", csv});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(csv), "Time Stamp (sec),Magnetic Field (Oe)\n100.000,0\n160.500,2000.0\n")
        << "no results and a field ramp: the field against the time";
    r = run({"plot", raw, "--export", m_tmp.Path() + "/raw.csv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(ReadFile(m_tmp.Path() + "/raw.csv"), "\n5.5,,6.9,,,,\n"));
    r = run({"plot", data, "--preset", "temperature", "--export", m_tmp.Path() + "/t.png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(m_tmp.Path() + "/t.png").rfind("\x89PNG", 0), 0u);
    EXPECT_FALSE(Contains(r.err, "qt.qpa")) << r.err;

    r = run({"plot", data, "--preset", "resistance", "--export", csv});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Contains(r.err, "unknown preset resistance (resistivity, hall,")) << r.err;
    for (const char* out : {"/x.csv", "/x.png"}) {
        r = run({"plot", raw, "--preset", "hall", "--export", m_tmp.Path() + out});
        EXPECT_EQ(r.exitCode, 2) << out;
        EXPECT_TRUE(Contains(r.err, "--preset is for data files; " + raw + " is a raw file")) << r.err;
        EXPECT_FALSE(fs::exists(m_tmp.Path() + out));
    }
    r = run({"plot", m_tmp.Path() + "/none.dat", "--export", csv});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, "none.dat is not there")) << r.err;
    EXPECT_FALSE(fs::exists(Root())) << "nothing is laid out";
}

// The menu bar holds the option's items as it left them: --menus lists them after Install and
// --open picks one through its action, which a disabled item refuses.
TEST_F(LaboraCliTest, MenuItemsAreListedAndADisabledOneIsRefused) {
    auto env = Env();
    env["QT_QPA_PLATFORM"] = "offscreen";
    auto gui = [&](std::vector<std::string> tail) {
        tail.insert(tail.begin(), {"--gui", "--simulate"});
        ChildProcess child(Args(tail), env, "");
        EXPECT_TRUE(child.Started());
        return child.Finish();
    };
    ChildResult menus = gui({"--menus"});
    EXPECT_EQ(menus.exitCode, 0) << menus.err;
    EXPECT_EQ(menus.out, "&Fake,Open enabled\n&Fake,Closed disabled\n");

    ChildResult closed = gui({"--open", "&Fake,Closed", "--screenshot", m_tmp.Path() + "/closed.png"});
    EXPECT_EQ(closed.exitCode, 1);
    EXPECT_TRUE(Contains(closed.err, "labora: the menu item &Fake,Closed is disabled")) << closed.err;
    EXPECT_FALSE(fs::exists(m_tmp.Path() + "/closed.png"));

    ChildResult open = gui({"--open", "&fake,open", "--screenshot", m_tmp.Path() + "/open.png"});
    EXPECT_EQ(open.exitCode, 0) << open.err;
    EXPECT_TRUE(fs::exists(m_tmp.Path() + "/open.png"));
}

// A sequence written in UTF-8 reaches the option in Windows-1252; what that has no byte for is
// named by its line. A file that is not UTF-8 is passed as it is.
TEST_F(LaboraCliTest, ASequenceInUtf8IsPassedInWindows1252) {
    std::string data = Root() + "/HdFjord/Data";
    struct Row {
        const char* name;
        std::string bytes;
        std::string written;  // what the option got as the file name
        const char* warning;
    };
    const Row rows[] = {
        {"utf8 with mark",
         "\xEF\xBB\xBF; \xE2\x86\x92 in a comment\nFKRUN write " + data + "/\xC2\xB5\xE2\x86\x92.dat\n",
         data + "/\xB5?.dat", "test.seq line 2: no Windows-1252 character for \"\xE2\x86\x92\""},
        {"utf8", "FKRUN write " + data + "/\xE2\x82\xAC\xE2\x86\x92.dat\n", data + "/\x80?.dat",
         "test.seq line 1: no Windows-1252 character for \"\xE2\x86\x92\""},
        {"windows-1252", "FKRUN write " + data + "/\xB5\xB0.dat\n", data + "/\xB5\xB0.dat", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ChildResult res = Labora({"--simulate", "run", WriteSequence(r.bytes)});
        EXPECT_EQ(res.exitCode, 0) << res.out << res.err;
        EXPECT_TRUE(fs::exists(r.written)) << res.out;
        if (r.warning) {
            EXPECT_TRUE(Contains(res.err, r.warning)) << res.err;
        }
        // One warning at most: a comment line is not passed on and needs none.
        EXPECT_EQ(Count(res.err, "Windows-1252"), r.warning ? 1u : 0u) << res.err;
    }
}

}  // namespace
