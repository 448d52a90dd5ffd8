// Lines the option refuses, through the real host: `labora --simulate run` on a sequence file.
// A line refused when the sequence is loaded is named with the option's reason and nothing runs;
// nothing the refused line names is created. A line the engine refuses when it runs, or one that
// takes no reading, is named in the host's error log with its reason; the other lines run, and
// the exit status says that something was not measured.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/ChildProcess.h"
#include "tests/host/TextChecks.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class LaboraRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
    }

    ChildResult Run(const std::string& sequence) {
        testing_support::WriteFile(tmp.Path() + "/a.seq", sequence);
        ChildProcess child(
            {LABORA_PATH, "--simulate", "--speed", "100", "--root", tmp.Path(), "run", tmp.Path() + "/a.seq"},
            {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
             {"RESISTRA_ROOT", std::nullopt},
             {"LABORA_REEXEC", std::nullopt}},
            "");
        EXPECT_TRUE(child.Started());
        return child.Finish();
    }

    std::string Data() const { return tmp.Path() + "/HdFjord/Data"; }

    testing_support::TempDir tmp;
};

TEST_F(LaboraRefusals, EachLineRefusedAtLoadIsNamedWithWhatWasExpectedAndFound) {
    fs::create_directories(tmp.Path() + "/films");
    struct Case {
        std::string line, reason;
    };
    const std::string mobility30 = "VDPMO 1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0";
    const std::vector<Case> cases = {
        {"VDPRE 10 1 100 1 0 100 0 0 100", "VDPRE needs 10 numbers after the mnemonic, found 9"},
        {"VDPHA 10 1 100 1 0 100 0", "VDPHA needs 10 numbers after the mnemonic, found 7"},
        {"VDPRE 10 1 1OO 1 0 100 0 0 100 0", "VDPRE needs 10 numbers after the mnemonic, found 2 before \"1OO\""},
        {mobility30, "VDPMO needs 32 numbers after the mnemonic, found 30"},
        // An unquoted path with a blank: refused before a file named after its first part is made.
        {"VDPDF " + tmp.Path() + "/films/film Y.dat 0",
         "File action \"Y.dat\" after the path " + tmp.Path() +
             "/films/film is not a number; put a path with blanks in double quotes"},
    };
    std::string sequence = "VDPCO a good line\n";
    for (const Case& c : cases) sequence += c.line + "\n";
    const ChildResult res = Run(sequence);
    EXPECT_EQ(res.exitCode, 1) << res.out << res.err;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string named =
            "line " + std::to_string(i + 2) + ": " + cases[i].line + " rejected (" + cases[i].reason + ")\n";
        EXPECT_TRUE(Contains(res.out, named)) << named << "\n" << res.out;
    }
    EXPECT_TRUE(Contains(res.out, "Sequence not started: 5 of 6 lines rejected\n")) << res.out;
    EXPECT_TRUE(fs::is_empty(tmp.Path() + "/films"));
    EXPECT_FALSE(fs::exists(Data() + "/film.dat"));
}

TEST_F(LaboraRefusals, ANumericFileActionKeepsItsRule) {
    const ChildResult res =
        Run("VDPDF \"" + tmp.Path() + "/a b.dat\" 5\nVDPCO in a b\nVDPDF " + tmp.Path() + "/c.dat 0\nVDPCO in c\n");
    EXPECT_EQ(res.exitCode, 0) << res.out << res.err;
    // 5 appends, as 1 does: the file is the one named, not a new version of it.
    EXPECT_TRUE(Contains(testing_support::ReadFile(tmp.Path() + "/a b.dat"), "in a b\r\n"));
    EXPECT_FALSE(fs::exists(tmp.Path() + "/a b_00001.dat"));
    EXPECT_TRUE(Contains(testing_support::ReadFile(tmp.Path() + "/c_00001.dat"), "in c\r\n"));
}

std::vector<std::string> Fields(const std::string& row) { return testing_support::SplitFields(row); }

TEST_F(LaboraRefusals, ALineRefusedWhenItRunsIsNamedWithItsReasonAndTheOthersRun) {
    const std::string data = tmp.Path() + "/r.dat";
    const std::vector<std::string> refused = {"10 1 -100 1 0 100 0 0 100 0", "3 1 nan 0 0 100 0 0 100 0",
                                              "233017 1 100 0 0 100 0 0 100 0"};
    const ChildResult res =
        Run("VDPDF " + data + " 1\nVDPRE 2 1 100 0 0 100 0 0 100 0\nVDPRE " + refused[0] + "\nVDPHA " + refused[1] +
            "\nVDPRE " + refused[2] + "\nVDPRE 2 0 100 0 1 100 0 0 100 0\n");
    EXPECT_EQ(res.exitCode, 1) << res.out << res.err;
    EXPECT_TRUE(Contains(res.out, "Sequence completed: 6 of 6 lines")) << res.out;
    const std::string src = "  error CResMeas::ParseCommand: Measurement not started: ";
    EXPECT_TRUE(Contains(
        res.out, "Host error log:\n" + src + "excitation -100 uA of channel 1 is below 0 in \"" + refused[0] + "\"\n" +
                     src + "excitation nan uA of channel 1 is not a finite number in \"" + refused[1] + "\"\n" + src +
                     "readings 233017 is above 233016 (what 64 MiB of readings hold) in \"" + refused[2] + "\"\n"))
        << res.out;
    // The reason follows the line that gave it.
    EXPECT_TRUE(Contains(res.out,
                         "finished in 0.0 s\n  host log: error CResMeas::ParseCommand: Measurement not "
                         "started: excitation -100 uA of channel 1 is below 0"))
        << res.out;
    // The good lines' rows, and no row of the refused ones.
    const std::vector<std::string> rows = testing_support::DataRows(data);
    ASSERT_EQ(rows.size(), 2u) << testing_support::ReadFile(data);
    EXPECT_NE(Fields(rows[0])[6], "");
    EXPECT_NE(Fields(rows[1])[15], "");
}

TEST_F(LaboraRefusals, ARunThatTakesNoReadingWritesNoValuesAndSaysSo) {
    const std::string data = tmp.Path() + "/n.dat";
    const ChildResult res =
        Run("VDPDF " + data + " 1\nVDPRE 0 1 100 0 0 100 0 0 100 0\nVDPRE 2 1 100 9 0 100 0 0 100 0\n");
    EXPECT_EQ(res.exitCode, 1) << res.out << res.err;
    const std::string src = "  error CResMeas::ControlMeasurement: ";
    EXPECT_TRUE(Contains(res.out, "Host error log:\n" + src + "No reading taken (0 readings per configuration)\n" +
                                      src +
                                      "Channel 1: mode 9 is not a mode of a resistivity run (0 to 3), channel not "
                                      "measured\n" +
                                      src + "No reading taken (no enabled channel has a mode that measures)\n"))
        << res.out;
    // The rows keep their layout; the run values and ranges are empty, not zeros or start values.
    const std::vector<std::string> rows = testing_support::DataRows(data);
    ASSERT_EQ(rows.size(), 2u) << testing_support::ReadFile(data);
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        const std::vector<std::string> f = Fields(row);
        ASSERT_EQ(f.size(), 76u);
        for (size_t col : {2u, 3u, 4u, 67u, 68u, 69u, 70u, 71u}) EXPECT_EQ(f[col], "") << "column " << col + 1;
        for (size_t col = 6; col < 10; ++col) EXPECT_EQ(f[col], "") << "column " << col + 1;
        EXPECT_EQ(f[11], "0");
    }
}

}  // namespace
