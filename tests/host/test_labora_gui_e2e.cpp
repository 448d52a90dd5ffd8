// `labora --gui` with the real option under the offscreen platform: the option's menu items reach
// the host's menus and open their windows, a sequence runs from the GUI's list and its data file
// is plotted, and `labora plot` shows a data file without an install tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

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
    ChildResult Gui(std::vector<std::string> args,
                    const std::map<std::string, std::optional<std::string>>& extra = {}) {
        args.insert(args.begin(), {LABORA_PATH, "--gui", "--simulate", "--root", tmp.Path()});
        std::map<std::string, std::optional<std::string>> env = {
            {"XDG_CONFIG_HOME", tmp.Path() + "/config"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"RESISTRA_ROOT", std::nullopt},
            {"LABORA_REEXEC", std::nullopt},
            {"LSAN_OPTIONS", "suppressions=" LSAN_QT_SUPPRESSIONS}};
        for (const auto& [name, value] : extra) env[name] = value;
        ChildProcess child(args, env, "");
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

// A picture's run has nobody to answer a message box: a file that is not there is refused before
// the window opens, as labora run refuses it, and the lines the list refused are named on
// standard error while the rest run.
TEST_F(LaboraGui, AnUnattendedRunNeverWaitsForAMessageBox) {
    const std::string png = tmp.Path() + "/shot.png";
    ChildResult missing = Gui({"--screenshot", png, "run", tmp.Path() + "/missing.seq"});
    EXPECT_EQ(missing.exitCode, 2) << missing.out << missing.err;
    EXPECT_TRUE(Contains(missing.err, "labora: no file " + tmp.Path() + "/missing.seq\n")) << missing.err;

    const std::string seq = tmp.Path() + "/bad.seq";
    testing_support::WriteFile(seq, "VDPDF bad.dat 0\r\nVDPXX 1\r\nVDPCO still runs\r\n");
    ChildResult r = Gui({"--speed", "50", "--screenshot", png, "run", seq});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "labora: line 2: VDPXX 1 rejected (no measurement is registered as VDPXX)\n")) << r.err;
    EXPECT_TRUE(Contains(testing_support::ReadFile(tmp.Path() + "/HdFjord/Data/bad_00001.dat"), "still runs"));
    EXPECT_TRUE(IsPng(png));
}

// With --screenshot, labora ends with the run's status as labora run does: a line that runs
// past its time-out fails the run.
TEST_F(LaboraGui, AnUnattendedRunEndsWithTheRunsStatus) {
    const std::string seq = tmp.Path() + "/slow.seq";
    testing_support::WriteFile(seq, "VDPDF slow.dat 0\r\nhost wait 30\r\nVDPCO never\r\n");
    ChildResult r =
        Gui({"--speed", "1000", "--line-timeout", "5", "--screenshot", tmp.Path() + "/slow.png", "run", seq});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_FALSE(Contains(testing_support::ReadFile(tmp.Path() + "/HdFjord/Data/slow_00001.dat"), "never"));
}

// Qt takes every locale category from the environment; a decimal comma must not reach the
// comma-separated files.
TEST_F(LaboraGui, ALocaleWithADecimalCommaLeavesTheFilesNumbersWhole) {
    const std::string locales = tmp.Path() + "/locales";
    fs::create_directory(locales);
    ChildProcess made({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"}, {}, "");
    if (!made.Started() || made.Finish().exitCode != 0) GTEST_SKIP() << "no de_DE locale source (Debian's locales)";
    // The same line under the C locale and under de_DE: every line of the data and raw files
    // has as many fields in both.
    auto fieldsPerLine = [&](const std::string& name, const std::map<std::string, std::optional<std::string>>& env) {
        const std::string seq = tmp.Path() + "/" + name + ".seq";
        testing_support::WriteFile(seq, "VDPDF " + name + ".dat 0\r\nVDPRE 3 1 100 0 0 100 0 0 100 0\r\n");
        ChildResult r = Gui({"--speed", "50", "--screenshot", tmp.Path() + "/" + name + ".png", "run", seq}, env);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::vector<size_t> counts;
        for (const char* suffix : {".dat", ".raw"}) {
            std::istringstream in(testing_support::ReadFile(tmp.Path() + "/HdFjord/Data/" + name + "_00001" + suffix));
            for (std::string line; std::getline(in, line);) counts.push_back(testing_support::SplitFields(line).size());
        }
        return counts;
    };
    const std::vector<size_t> plain = fieldsPerLine("plain", {{"LC_ALL", "C"}});
    const std::vector<size_t> comma = fieldsPerLine("comma", {{"LOCPATH", locales}, {"LC_ALL", "de_DE.UTF-8"}});
    EXPECT_GT(plain.size(), 20u);
    EXPECT_EQ(comma, plain);
}

// The data rows of a data file: the lines after its column titles that carry a measure id.
std::vector<std::string> MeasureIds(const std::string& dataFile) {
    std::istringstream in(testing_support::ReadFile(dataFile));
    std::vector<std::string> ids;
    bool titles = false;
    for (std::string line; std::getline(in, line);) {
        if (!titles) {
            titles = line.rfind("Comment,", 0) == 0;
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
        if (fields.size() > 5 && !fields[5].empty()) ids.push_back(fields[5]);
    }
    return ids;
}

// --screenshot-at takes the picture while a line measures; the run then goes on to its end and
// writes every row before labora ends.
TEST_F(LaboraGui, ScreenshotAtPicturesTheWindowsWhileALineMeasures) {
    const std::string seq = tmp.Path() + "/at.seq";
    testing_support::WriteFile(seq,
                               "VDPDF at.dat 0\r\nVDPCO mid-run\r\nVDPRE 3 1 100 0 0 100 0 0 100 0\r\n"
                               "VDPRE 3 1 100 0 0 100 0 0 100 0\r\n");
    const std::string png = tmp.Path() + "/at.png";
    // A resistivity line of three readings lasts about 10 s of platform time (1 s here); the first two
    // lines take a fraction of a second, even in a sanitizer's build.
    ChildResult r = Gui({"--speed", "10", "--screenshot", png, "--screenshot-at", "5", "run", seq});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(IsPng(png));
    // "labora: saved the picture 5.0 s into the run (platform time), at line 3 of 4: Single Resistivity ..."
    const std::string said = "labora: saved the picture ";
    const size_t saved = r.out.find(said);
    ASSERT_NE(saved, std::string::npos) << r.out;
    size_t numberEnd = 0;
    EXPECT_GE(std::stod(r.out.substr(saved + said.size()), &numberEnd), 5.0) << r.out;
    const size_t stateAt = saved + said.size() + numberEnd;
    const std::string state = r.out.substr(stateAt, r.out.find('\n', stateAt) - stateAt);
    EXPECT_TRUE(state.rfind(" s into the run (platform time), at line 3 of 4: Single Resistivity", 0) == 0 ||
                state.rfind(" s into the run (platform time), at line 4 of 4: Single Resistivity", 0) == 0)
        << state;
    const std::string data = tmp.Path() + "/HdFjord/Data/at_00001.dat";
    const size_t plotted = r.out.find("labora: plotted " + data);
    EXPECT_NE(plotted, std::string::npos) << r.out;
    EXPECT_LT(saved, plotted) << "the picture comes before the run's end";
    EXPECT_EQ(MeasureIds(data), (std::vector<std::string>{"1", "2"})) << testing_support::ReadFile(data);
    EXPECT_TRUE(Contains(testing_support::ReadFile(data), "mid-run"));
}

// A run shorter than --screenshot-at is pictured at its end, with a warning; a command line without
// a run to time the picture from is refused before anything is laid out.
TEST_F(LaboraGui, ScreenshotAtBeyondTheRunOrWithoutOne) {
    const std::string seq = tmp.Path() + "/short.seq";
    testing_support::WriteFile(seq, "VDPDF short.dat 0\r\nVDPCO short\r\n");
    const std::string png = tmp.Path() + "/end.png";
    ChildResult r = Gui({"--speed", "20", "--screenshot", png, "--screenshot-at", "3600", "run", seq});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(IsPng(png));
    EXPECT_TRUE(Contains(r.err, "labora: warning: the run ended ")) << r.err;
    EXPECT_TRUE(Contains(r.err, " s into it (platform time), before --screenshot-at 3600; the picture shows its end\n"))
        << r.err;
    EXPECT_FALSE(Contains(r.out, "saved the picture")) << r.out;
    EXPECT_TRUE(Contains(testing_support::ReadFile(tmp.Path() + "/HdFjord/Data/short_00001.dat"), "short"));

    testing_support::TempDir other;
    ChildProcess child({LABORA_PATH, "--gui", "--simulate", "--root", other.Path() + "/r", "--screenshot",
                        other.Path() + "/x.png", "--screenshot-at", "5"},
                       {{"QT_QPA_PLATFORM", "offscreen"}, {"LABORA_REEXEC", std::nullopt}}, "");
    ASSERT_TRUE(child.Started());
    ChildResult refused = child.Finish();
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "labora: --screenshot-at needs --gui ... run FILE.seq\nsee labora --help\n");
    EXPECT_FALSE(fs::exists(other.Path() + "/r"));
    EXPECT_FALSE(fs::exists(other.Path() + "/x.png"));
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
