// examples/demo.seq under the real host: `labora --simulate run` shows the results of its
// measurements as tables and writes a real data file with its header, the comment rows, a
// resistivity and a Hall row, and a short mobility study with IV curves (the platform sped up, so
// that the switch box's waits do not cost the test half a minute). The demo names its data file
// without a folder, so that it runs unchanged under any install root; the test gives it a fresh one.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/host/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

// The start of a channel's row of a results table, "  1   " with a number after it.
std::string TableRow(int channel) { return "  " + std::to_string(channel) + "   "; }

bool HasLine(const std::string& path, const std::string& line) {
    for (const std::string& l : ts::ReadLines(path))
        if (l == line) return true;
    return false;
}

TEST(DemoSequence, WritesANewDataFileWithItsCommentsOnEveryRun) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built: " << RESISTRA_LIBRARY_PATH;
    ts::TempDir tmp;
    const std::string data = tmp.Path() + "/HdFjord/Data";

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ChildProcess child(
            {LABORA_PATH, "--simulate", "--speed", "20", "--root", tmp.Path(), "run", DEMO_SEQUENCE_PATH},
            {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
             {"RESISTRA_ROOT", std::nullopt},
             {"LABORA_REEXEC", std::nullopt}},
            "");
        ASSERT_TRUE(child.Started());
        ChildResult result = child.Finish();
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

        // The results of both measurements as tables, a row for each film.
        for (const char* header : {"  Resistivity results\n  Ch  rho (ohm-cm)  +/-       \u00B1 u (k = 1, ohm-cm)\n",
                                   "  Hall results\n  Ch  RH (ohm-cm/Oe)  +/-       \u00B1 u (k = 1, ohm-cm/Oe)"}) {
            SCOPED_TRACE(header);
            const size_t at = result.out.find(header);
            ASSERT_NE(at, std::string::npos) << result.out;
            std::vector<std::string> lines;
            std::istringstream table(result.out.substr(at));
            for (std::string line; lines.size() < 5 && std::getline(table, line);) lines.push_back(line);
            ASSERT_EQ(lines.size(), 5u);
            for (int ch = 1; ch <= 3; ++ch)
                EXPECT_EQ(lines[static_cast<size_t>(ch) + 1].rfind(TableRow(ch), 0), 0u)
                    << lines[static_cast<size_t>(ch) + 1];
        }
        // Loading the line made demo.dat; running it started the next free version.
        const std::string made = data + (run == 1 ? "/demo_00001.dat" : "/demo_00002.dat");
        // Only what this run wrote: demo.dat is made by the first run and left alone after.
        const std::string raw = made.substr(0, made.size() - 4) + ".raw";
        const std::string ivRaw = made.substr(0, made.size() - 4) + ".ivraw";
        const std::string quality = made.substr(0, made.size() - 4) + ".quality.csv";
        const std::string beside = made + "\n  " + raw + "\n  " + ivRaw + "\n  " + quality + "\nHost";
        const std::string written =
            run == 1 ? "Files written:\n  " + data + "/demo.dat\n  " + beside : "Files written:\n  " + beside;
        EXPECT_NE(result.out.find(written), std::string::npos) << result.out;
        EXPECT_EQ(ts::ReadLines(made).at(0), "[Header]");
        EXPECT_TRUE(HasLine(made, "TITLE,Default Title"));
        EXPECT_TRUE(HasLine(made, "BYAPP,Resistra,2.0,1.2"));
        EXPECT_TRUE(HasLine(made, "INFO,CGS,UOM"));
        const std::vector<std::string> rows = ts::DataRows(made);
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[0], "Demo run on the simulated platform");
        EXPECT_EQ(rows[1], "Films A, B and C at room temperature");
        EXPECT_EQ(rows[8], "End of demo");
        // The measurement rows: no comment, consecutive measure ids, the Hall row in the field of
        // 1000 Oe, then the study: resistivity at zero field, Hall at 1000, 2000 and 3000 Oe.
        std::vector<std::vector<std::string>> fields;
        for (size_t r = 2; r < 8; ++r) {
            const std::string& row = rows[r];
            fields.emplace_back(1);
            for (char c : row) {
                if (c == ',')
                    fields.back().emplace_back();
                else
                    fields.back().back() += c;
            }
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(i);
            const bool hall = i != 0 && i != 2;
            EXPECT_EQ(fields[i].at(0), "");
            EXPECT_EQ(fields[i].at(5), std::to_string(i + 1));
            EXPECT_EQ(fields[i].at(3), (std::vector<std::string>{"0", "1000", "0", "1000", "2000", "3000"}[i]));
            for (int block : {6, 15, 24}) EXPECT_EQ(fields[i].at(block).empty(), hall) << block;  // resistivities
            for (int block : {33, 42, 51}) EXPECT_EQ(fields[i].at(block).empty(), !hall) << block;  // Hall coeff.
            for (int ch = 0; ch < 3; ++ch) {
                // Mobility only in the study's Hall rows: 1e8 x Hall coefficient / the study's resistivity.
                const std::string& mobility = fields[i].at(63 + ch);
                ASSERT_EQ(mobility.empty(), i < 3) << ch;
                if (i >= 3) {
                    const double expected =
                        1e8 * std::stod(fields[i].at(33 + 9 * ch)) / std::stod(fields[2].at(6 + 9 * ch));
                    EXPECT_NEAR(std::stod(mobility), expected, 1e-5 * expected) << ch;  // six digits
                }
                // The IV R-squared after the study's IV steps (before the resistivity, before the first Hall row).
                const std::string& iv = fields[i].at((hall ? 37 : 10) + 9 * ch);
                ASSERT_EQ(iv.empty(), i != 2 && i != 3) << ch;
                if (!iv.empty()) {
                    EXPECT_NEAR(std::stod(iv), 1.0, 1e-3);
                }
            }
        }
        // The IV raw file beside the data file: 10 steps per channel, twice, with the id of the
        // measurement that followed.
        const std::vector<std::string> ivRows = ts::DataRows(ivRaw);
        ASSERT_EQ(ivRows.size(), 60u);
        EXPECT_EQ(ivRows[0].substr(ivRows[0].find(','), 7), ",3,1,0,");
        EXPECT_NE(ivRows[59].find(",4,3,99.9,,,"), std::string::npos) << ivRows[59];
        EXPECT_EQ(ts::DataRows(data + "/demo.dat"), std::vector<std::string>{});
        // Every line ends in CR LF.
        const std::string bytes = ts::ReadFile(made);
        size_t bare = 0;
        for (size_t i = 0; i < bytes.size(); ++i) bare += bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
        EXPECT_EQ(bare, 0u);
    }
    const std::string log = ts::ReadFile(tmp.Path() + "/HdFjord/Resistra/logfiles/ResistraLog.txt");
    EXPECT_NE(log.find("Sequence Changing Datafile to: " + data + "/demo.dat"), std::string::npos);
    EXPECT_NE(log.find("Sequence datafile comment: End of demo"), std::string::npos);
}

}  // namespace
