// `labora --emulate` through Install and the data map: the option reads the emulated module's
// identity at Install (or refuses a module of the wrong kind, or one that does not answer), and a
// data map in Resistra.ini fills the extra columns of the result and raw rows from the module's
// objects. The clock runs 20 times faster.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/host/LaboraEmulateFixture.h"

namespace {

using namespace labora_emulate;

constexpr size_t kFirstMapColumn = 76;  // column 77
constexpr size_t kRawFirstMapColumn = 19;
constexpr size_t kMapColumns = 16;

// The map columns of a row whose first map column is `first`.
std::vector<std::string> MapColumns(const std::vector<std::string>& fields, size_t first) {
    if (fields.size() < first + kMapColumns) return {};
    return std::vector<std::string>(fields.begin() + static_cast<std::ptrdiff_t>(first),
                                    fields.begin() + static_cast<std::ptrdiff_t>(first + kMapColumns));
}

// The title row after [Data] and the rows after it.
std::vector<std::string> TitleAndRows(const std::string& path) {
    std::vector<std::string> out;
    bool data = false;
    for (const std::string& l : ts::ReadLines(path)) {
        if (data)
            out.push_back(l);
        else if (l == "[Data]")
            data = true;
    }
    return out;
}

// The texts of the option log's lines, without the date, time and time stamp before them.
std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> texts;
    for (const std::string& line : ts::ReadLines(path)) {
        size_t at = 0;
        for (int blank = 0; blank < 4 && at != std::string::npos; ++blank) {
            at = line.find(' ', at);
            if (at != std::string::npos) ++at;
        }
        if (at != std::string::npos) texts.push_back(line.substr(at));
    }
    return texts;
}

// ---- the data map ----

struct stMAP_CASE {
    const char* checked;
    std::vector<std::string> values;  // the sixteen map columns of the result row
};

class LaboraEmulateDataMap : public LaboraEmulate, public testing::WithParamInterface<stMAP_CASE> {};

// The values examples/rbm-datamap.txt gives against the emulated module once the measurement has
// ended: channel 1 is disabled again (current limit and V+ back at 0), the rotator stands at 30°.
const std::vector<std::string> kAllValues = {"RBM 4.07", "16", "0", "0", "30", "1", "1057", "HEX[10]",
                                             "",         "",   "",  "",  "",   "",  "",     ""};

TEST_P(LaboraEmulateDataMap, FillsTheMapColumnsFromTheModule) {
    fs::create_directories(fs::path(SettingsFile()).parent_path());
    ts::WriteFile(SettingsFile(),
                  std::string("[Data Map]\nFile=") + DATAMAP_PATH + "\nChecked=" + GetParam().checked + "\n");
    const std::string data = DataFolder() + "/map.dat";
    ChildResult result = Run("VDPDF " + data + " 0\nhost position 30\nhost wait 5\nVDPRE 1 1 100 0 0 100 0 0 100 0\n");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err << Log();
    EXPECT_FALSE(Contains(Log(), "OdMap")) << Log();

    const std::vector<std::string> lines = TitleAndRows(DataFolder() + "/map_00001.dat");
    ASSERT_EQ(lines.size(), 2u) << ts::ReadFile(DataFolder() + "/map_00001.dat");
    const std::vector<std::string> titles = MapColumns(ts::SplitFields(lines[0]), kFirstMapColumn);
    ASSERT_EQ(titles.size(), kMapColumns) << lines[0];
    EXPECT_EQ(titles[0], "\"Module software\"");
    EXPECT_EQ(titles[4], "\"Rotator angle (deg.)\"");
    EXPECT_EQ(titles[7], "\"Hardware text\"");
    EXPECT_EQ(titles[8], "Channel 9");
    EXPECT_EQ(titles[15], "Channel 16");

    const std::vector<std::string> row = ts::SplitFields(lines[1]);
    ASSERT_EQ(row.size(), kFirstMapColumn + kMapColumns) << lines[1];
    EXPECT_EQ(MapColumns(row, kFirstMapColumn), GetParam().values) << lines[1];
    // The module's rotator object follows the platform's position, which the row records too.
    EXPECT_EQ(row[4], "30") << lines[1];

    // Each raw summary row carries the map columns as well; the channel is still set up then.
    const std::vector<std::string> raw = TitleAndRows(DataFolder() + "/map_00001.raw");
    ASSERT_GE(raw.size(), 2u) << ts::ReadFile(DataFolder() + "/map_00001.raw");
    EXPECT_EQ(MapColumns(ts::SplitFields(raw[0]), kRawFirstMapColumn)[1], "\"Module level\"") << raw[0];
    for (size_t i = 1; i < raw.size(); ++i) {
        const std::vector<std::string> summary = MapColumns(ts::SplitFields(raw[i]), kRawFirstMapColumn);
        ASSERT_EQ(summary.size(), kMapColumns) << raw[i];
        for (size_t c : {0u, 1u, 4u, 5u, 6u, 7u, 8u, 15u}) EXPECT_EQ(summary[c], GetParam().values[c]) << c << raw[i];
        if (GetParam().values[2].empty()) continue;
        // The current limit of the drive; V+ (column 4) depends on whether a conversion ran since.
        EXPECT_EQ(summary[2], "100") << raw[i];
    }
    EXPECT_EQ(ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Masks, LaboraEmulateDataMap,
    testing::Values(stMAP_CASE{"all", kAllValues},
                    stMAP_CASE{"0x0002", {"", "16", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}}),
    [](const testing::TestParamInfo<stMAP_CASE>& info) { return info.index == 0 ? "All" : "SecondOnly"; });

// ---- Install against the emulated module ----

struct stINSTALL_CASE {
    const char* name;
    std::vector<std::string> emulatorOptions;  // added to rbm-emu's command line
    int exitCode;
    // Whole texts of the option log; labora logs a message box as "caption: text".
    std::vector<std::string> logLines;
    std::vector<std::string> infoLines;  // lines of the data file header; none when Install fails
};

class LaboraEmulateInstall : public LaboraEmulate, public testing::WithParamInterface<stINSTALL_CASE> {
protected:
    // A folder of the real canbusd and rbx200-emu and an rbm-emu that runs the real one with
    // `options` added.
    std::string EmulatorFolder(const std::vector<std::string>& options) {
        std::string script = "exec \"$REAL\" \"$@\"";
        for (const std::string& o : options) script += " '" + o + "'";
        return LaboraEmulate::EmulatorFolder(script + "\n");
    }
};

TEST_P(LaboraEmulateInstall, ReportsTheModuleItFinds) {
    const stINSTALL_CASE& c = GetParam();
    const std::string data = DataFolder() + "/install.dat";
    ChildResult result = Run("VDPDF " + data + " 0\n", {{"LABORA_EMULATOR_DIR", EmulatorFolder(c.emulatorOptions)}});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err << Log();
    const std::vector<std::string> log = LogTexts(m_tmp.Path() + "/HdFjord/Resistra/logfiles/ResistraLog.txt");
    for (const std::string& line : c.logLines)
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\nin\n" << Log();
    if (c.infoLines.empty()) {
        EXPECT_FALSE(Contains(Log(), "Resistra Option Ready")) << Log();
    } else {
        const std::string header = ts::ReadFile(data);
        for (const std::string& line : c.infoLines) EXPECT_TRUE(Contains(header, line + "\r\n")) << line << header;
    }
    EXPECT_EQ(ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Modules, LaboraEmulateInstall,
    testing::Values(
        stINSTALL_CASE{"Rbm",
                       {"--serial", "RBM-7351"},
                       0,
                       {"Initializing RBM module", "Reading RBM module SROM data, please wait...",
                        "  Module Name : RBM Resistance Bridge", "  HW Version  : RBM-HW 3.2",
                        "  SW Version  : RBM 4.07", "  Serial No.  : RBM-7351"},
                       {"INFO,RBM Resistance Bridge,RBM_MODULE_NAME", "INFO,RBM-HW 3.2,RBM_HW_VERSION",
                        "INFO,RBM 4.07,RBM_SOFTWARE_VERSION", "INFO,RBM-7351,RBM_SERIAL_NUMBER"}},
        stINSTALL_CASE{
            "WrongFirmware",
            {"--firmware", "XBM 1.00"},
            1,
            {"  SW Version  : XBM 1.00", "Resistra Option: Incorrect firmware (XBM 1.00), option not loaded"},
            {}},
        stINSTALL_CASE{"Silent", {"--silent"}, 1, {"Resistra Option: RBM CAN module not detected (CAN node 21)."}, {}}),
    [](const testing::TestParamInfo<stINSTALL_CASE>& info) { return info.param.name; });

}  // namespace
