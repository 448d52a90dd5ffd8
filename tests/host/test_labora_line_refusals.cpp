// Lines the option refuses, through the real host: `labora --simulate run` on a sequence file.
// A line refused when the sequence is loaded is named with the option's reason and nothing runs;
// nothing the refused line names is created.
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
        ChildProcess child({LABORA_PATH, "--simulate", "--root", tmp.Path(), "run", tmp.Path() + "/a.seq"},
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

}  // namespace
