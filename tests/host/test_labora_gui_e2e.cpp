// `labora --gui` with the real option under the offscreen platform: the option's menu items reach
// the host's menus and open their windows, a sequence runs from the GUI's list and its data file
// is plotted, and `labora plot` shows a data file without an install tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/host/ChildProcess.h"
#include "tests/host/OptionMenuPaths.h"
#include "tests/host/TextChecks.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class LaboraGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
    }
    ChildResult Gui(std::vector<std::string> args) {
        args.insert(args.begin(), {LABORA_PATH, "--gui", "--simulate", "--root", tmp.Path()});
        ChildProcess child(args,
                           {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
                            {"QT_QPA_PLATFORM", "offscreen"},
                            {"RESISTRA_ROOT", std::nullopt},
                            {"LABORA_REEXEC", std::nullopt},
                            {"LSAN_OPTIONS", "suppressions=" LSAN_QT_SUPPRESSIONS}},
                           "");
        EXPECT_TRUE(child.Started());
        return child.Finish();
    }
    static bool IsPng(const std::string& path) { return testing_support::ReadFile(path).rfind("\x89PNG", 0) == 0; }
    testing_support::TempDir tmp;
};

// Every item the option adds can be picked: the host's items start enabled and the option
// enables its measurement items too.
TEST_F(LaboraGui, MenusListsTheOptionsElevenItemsEnabled) {
    ChildResult r = Gui({"--menus"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (const char* item : kOptionMenuPaths) expected += std::string(item) + " enabled\n";
    EXPECT_EQ(r.out, expected);
}

// --open triggers the item's menu action, as a user's click does, and saves the window it opens.
TEST_F(LaboraGui, EveryMenuItemOfTheOptionOpensItsWindow) {
    // The window each item brings up; none for the items that only restore the control panel (it
    // is up from Install on) and for the comment dialog, which needs a selected data file.
    const std::map<std::string, const char*> windows = {{"&Utilities,Resistra,IV Curve", "IV Curve Measure"},
                                                        {"&Utilities,Resistra,Switch Utility", "Switch Test"},
                                                        {"&View,Resistra Log", "Resistra Log"},
                                                        {"&Help,About Resistra", "Resistra Option"},
                                                        {"&Measure,Resistivity", "van der Pauw Quick Measure"},
                                                        {"&Measure,Hall Effect", "Hall Effect Quick Measure"},
                                                        {"&Sample,Description", "Sample Properties"},
                                                        {"&Sample,&Install...", "Sample"}};
    int n = 0;
    for (const char* item : kOptionMenuPaths) {
        SCOPED_TRACE(item);
        const std::string png = tmp.Path() + "/item" + std::to_string(n++) + ".png";
        ChildResult r = Gui({"--open", item, "--screenshot", png});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(IsPng(png));
        auto it = windows.find(item);
        EXPECT_TRUE(Contains(r.out, "labora: saved the window \"" + std::string(it == windows.end() ? "" : it->second)))
            << r.out;
    }
    ChildResult none = Gui({"--open", "&Sample,Nothing", "--screenshot", tmp.Path() + "/none.png"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(Contains(none.err, "no menu item &Sample,Nothing")) << none.err;
}

TEST_F(LaboraGui, ASequenceRunsFromTheListAndItsDataFileIsPlotted) {
    const std::string seq = tmp.Path() + "/gui.seq";
    testing_support::WriteFile(seq, "VDPDF gui.dat 0\r\nVDPCO from the GUI\r\nVDPRE 3 1 100 0 0 100 0 0 100 0\r\n");
    const std::string png = tmp.Path() + "/run.png";
    ChildResult r = Gui({"--speed", "50", "--screenshot", png, "run", seq});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string data = tmp.Path() + "/HdFjord/Data/gui_00001.dat";
    ASSERT_TRUE(fs::exists(data)) << r.out << r.err;
    EXPECT_TRUE(Contains(testing_support::ReadFile(data), "from the GUI"));
    EXPECT_TRUE(Contains(r.out, "labora: plotted " + data)) << r.out;
    EXPECT_TRUE(IsPng(png));
}

TEST_F(LaboraGui, PlotNeedsNoInstallTree) {
    const std::string data = tmp.Path() + "/some.dat";
    testing_support::WriteFile(data,
                               "[Header]\r\nTITLE,t\r\nSTARTUPAXIS,X,2,LINEAR,AUTO\r\nSTARTUPAXIS,Y1,3,LINEAR,AUTO\r\n"
                               "[Data]\r\nComment,Time Stamp (sec),Temperature (K)\r\n,1,300\r\n,2,290\r\n");
    const std::string root = tmp.Path() + "/root";
    ChildProcess child({LABORA_PATH, "plot", data, "--screenshot", tmp.Path() + "/plot.png"},
                       {{"QT_QPA_PLATFORM", "offscreen"}, {"RESISTRA_ROOT", root}, {"LABORA_REEXEC", std::nullopt}},
                       "");
    ASSERT_TRUE(child.Started());
    ChildResult r = child.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(IsPng(tmp.Path() + "/plot.png"));
    EXPECT_FALSE(fs::exists(root)) << "no install tree, no option";

    ChildProcess missing({LABORA_PATH, "plot", tmp.Path() + "/none.dat"},
                         {{"QT_QPA_PLATFORM", "offscreen"}, {"RESISTRA_ROOT", root}}, "");
    ASSERT_TRUE(missing.Started());
    ChildResult m = missing.Finish();
    EXPECT_EQ(m.exitCode, 1);
    EXPECT_TRUE(Contains(m.err, "none.dat is not there")) << m.err;
}

// Qt's words about the session and the offscreen platform are not the user's concern: without
// XDG_RUNTIME_DIR the program gets a private runtime folder, and the plugin's warnings show only
// with --verbose.
TEST_F(LaboraGui, QtsNoiseStaysOutOfTheOutputUnlessAskedFor) {
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        std::vector<std::string> args = {
            LABORA_PATH, "--gui", "--simulate", "--root", tmp.Path(), "--screenshot", tmp.Path() + "/shot.png"};
        if (verbose) args.push_back("--verbose");
        ChildProcess child(args,
                           {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
                            {"XDG_RUNTIME_DIR", std::nullopt},
                            {"QT_QPA_PLATFORM", "offscreen"},
                            {"RESISTRA_ROOT", std::nullopt},
                            {"LABORA_REEXEC", std::nullopt},
                            {"LSAN_OPTIONS", "suppressions=" LSAN_QT_SUPPRESSIONS}},
                           "");
        ASSERT_TRUE(child.Started());
        ChildResult r = child.Finish();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(Contains(r.err, "XDG_RUNTIME_DIR")) << r.err;
        EXPECT_EQ(Contains(r.err, "This plugin does not support"), verbose) << r.err;
    }
}

}  // namespace
