// The option's side of the data file code (host texts, unit system, title dialog, clock) and the
// raw, IV raw and IV curve files and map values bound to the option.
#include <algorithm>
#include <filesystem>

#include "core/CHostApp.h"
#include "datafile/DataFileHeader.h"
#include "datafile/ResistivityHeader.h"
#include "hardware/IModuleObjects.h"
#include "option/RawFileAccess.h"
#include "tests/datafile_mgmt/OptionFixture.h"

namespace {

namespace fs = std::filesystem;
using datafile::TitleDialogResult;
using dm_test::OptionTest;
using dm_test::SampleSet;
using testing_support::ReadFile;
using testing_support::ReadLines;
using testing_support::WriteFile;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using EnvTest = OptionTest;

TEST_F(EnvTest, NewFilesCarryTheHostTextsTheUnitSystemAndTheClockTime) {
    HostLink()->m_moduleName = "RBM-3";
    HostLink()->m_hwVersion = "HW 2";
    HostLink()->m_swVersion = "SW 5";
    HostLink()->m_serialNumber = "00042";
    HostLink()->m_versionText = "Fjord Resistra Option Release 2.0";
    opt->DataFileEnv().SetUnitSystem(1);
    EXPECT_EQ(opt->UnitIndex(), 1);
    EXPECT_EQ(HostLink()->m_unitSystem, "SI");
    ASSERT_EQ(opt->CreateDatafile(Data("si.dat"), SampleSet("T", "", 1, "", 1, "", 1)), DatafileCreateResult::Created);
    const std::string text = ReadFile(Data("si.dat"));
    for (const char* line :
         {"INFO,RBM-3,RBM_MODULE_NAME\r\n", "INFO,HW 2,RBM_HW_VERSION\r\n", "INFO,SW 5,RBM_SOFTWARE_VERSION\r\n",
          "INFO,00042,RBM_SERIAL_NUMBER\r\n", "INFO,Fjord Resistra Option Release 2.0,APPNAME\r\n", "INFO,SI,UOM\r\n",
          "FILEOPENTIME,1767510489.00,1/4/2026,7:08 AM\r\n", "Ch.1 Resistivity (ohm-m)"})
        EXPECT_TRUE(Has(text, line)) << line;

    // Switching to a file whose unit record says SI brings the option back to SI.
    opt->DataFileEnv().SetUnitSystem(0);
    EXPECT_EQ(HostLink()->m_unitSystem, "CGS");
    ASSERT_EQ(opt->ChangeDatafile(Data("si.dat")), DatafileChangeResult::Changed);
    EXPECT_EQ(opt->UnitIndex(), 1);
    EXPECT_EQ(HostLink()->m_unitSystem, "SI");
    opt->DataFileEnv().SetUnitSystem(0);
}

// Header records have no quoting: a comma in an identity text would make a fourth field.
TEST_F(EnvTest, IdentityTextsWithCommasKeepTheInfoRecordsAtThreeFields) {
    HostLink()->m_moduleName = "RBM, emulated";
    HostLink()->m_swVersion = "RBM 4.07, beta";
    HostLink()->m_serialNumber = ",0042,";
    ASSERT_EQ(opt->CreateDatafile(Data("commas.dat"), SampleSet("T", "", 1, "", 1, "", 1)),
              DatafileCreateResult::Created);
    int info = 0;
    for (const std::string& line : ReadLines(Data("commas.dat"))) {
        if (line.rfind("INFO,", 0) != 0) continue;
        ++info;
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 2) << line;
    }
    EXPECT_GE(info, 6);
    const std::string text = ReadFile(Data("commas.dat"));
    for (const char* line : {"INFO,RBM emulated,RBM_MODULE_NAME\r\n", "INFO,RBM 4.07 beta,RBM_SOFTWARE_VERSION\r\n",
                             "INFO,0042,RBM_SERIAL_NUMBER\r\n"})
        EXPECT_TRUE(Has(text, line)) << line;
}

TEST_F(EnvTest, TheTitleDialogPortDecidesTheTitleOfAPromptedHeader) {
    struct Case {
        TitleDialogResult answer;
        const char* entered;
        datafile::HeaderResult result;
        const char* titleLine;  // nullptr: no file
    };
    const Case cases[] = {
        {TitleDialogResult::Ok, "Typed title", datafile::HeaderResult::Ok, "TITLE,Typed title\r\n"},
        {TitleDialogResult::NoTitle, "ignored", datafile::HeaderResult::Ok, "TITLE,Header title\r\n"},
        {TitleDialogResult::Cancel, "ignored", datafile::HeaderResult::Cancelled, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        fs::remove(Data("t.dat"));
        datafile::CResistivityHeader header(opt->DataFileEnv());
        header.ResetHeader();
        header.m_Title = "Header title";
        titles->QueueAnswer(c.answer, c.entered);
        EXPECT_EQ(header.WriteHeader(Data("t.dat")), c.result);
        EXPECT_EQ(titles->Shown().back(), "Header title");
        if (c.titleLine)
            EXPECT_TRUE(Has(ReadFile(Data("t.dat")), c.titleLine));
        else
            EXPECT_FALSE(fs::exists(Data("t.dat")));
    }
    // Nobody to ask: the header keeps its title.
    Installation()->Ports().titles = std::make_shared<CHeadlessTitleDialog>();
    datafile::CResistivityHeader header(opt->DataFileEnv());
    header.ResetHeader();
    header.m_Title = "Kept";
    EXPECT_EQ(header.WriteHeader(Data("h.dat")), datafile::HeaderResult::Ok);
    EXPECT_TRUE(Has(ReadFile(Data("h.dat")), "TITLE,Kept\r\n"));
}

TEST_F(EnvTest, HeaderErrorsGoToTheHostsErrorLog) {
    datafile::CResistivityHeader header(opt->DataFileEnv());
    EXPECT_EQ(header.VerifySignature(Data("missing.dat")), datafile::HeaderResult::FileError);
    EXPECT_EQ(Errors(), std::vector<std::string>{"2|CDataFileHeader::VerifySignature|Error 2 (No such file or "
                                                 "directory) occurred while verifying data file"});
}

using RawFilesTest = OptionTest;

TEST_F(RawFilesTest, RawFilesLiveBesideTheSelectedDataFile) {
    struct Case {
        std::string selected;
        std::string raw, ivraw;
    };
    fs::create_directories(tree.Root() + "/runs");
    const std::vector<Case> cases = {
        {"", Data("VPDdefault.raw"), Data("VPDdefault.ivraw")},
        {tree.Root() + "/runs/run.b.dat", tree.Root() + "/runs/run.b.raw", tree.Root() + "/runs/run.b.ivraw"},
        {tree.Root() + "/runs/s1_00003.dat", tree.Root() + "/runs/s1_00003.raw", tree.Root() + "/runs/s1_00003.ivraw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        opt->SetDatafile(c.selected);
        EXPECT_EQ(RawFilePathFor(*opt), c.raw);
        ASSERT_TRUE(opt->AppendRawRows({"row"}));
        ASSERT_TRUE(opt->AppendIvRawRows({}));
        const std::vector<std::string> lines = ReadLines(c.raw);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0], "[Header]");
        EXPECT_EQ(lines[1], "; Resistra Raw Data File (default extension .raw)");
        // The option's data map gives the last titles (no map in simulation).
        EXPECT_EQ(lines[6].substr(lines[6].size() - 21), "Channel 15,Channel 16");
        EXPECT_EQ(lines[7], "row");
        EXPECT_EQ(ReadLines(c.ivraw).at(1), "; Resistra IV Raw Data File (default extension .ivraw)");
    }
    // Never named after the default data file.
    EXPECT_FALSE(fs::exists(Data("VDPdefault2.raw")));
}

TEST_F(RawFilesTest, TheIvCurveFileIsStartedAfreshBesideTheLog) {
    const std::string path = tree.OptionDir() + "/logfiles/IV_curve.dat";
    EXPECT_EQ(IvCurveFile(HostLink()), path);
    WriteFile(path, "old sweep\r\n");
    WriteFile(path + ".gph", "settings");
    EXPECT_EQ(CreateIvCurveFile(HostLink()), 0);
    EXPECT_FALSE(fs::exists(path + ".gph"));
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "; Resistra IV Curve Data File (default extension .dat)");
    EXPECT_EQ(lines[11].substr(0, 10), "Time (sec)");
}

// A hardware object whose objects hold given bytes.
class ObjectHardware : public IModuleObjects {
public:
    int ReadObject(int node, int index, int subindex, uint16_t* length, uint8_t* data, uint32_t* errorInfo) override {
        (void)errorInfo;
        if (node == 9) return 5;  // an SDO abort
        const std::string& bytes = index == 0x2000 ? text : number;
        (void)subindex;
        *length = static_cast<uint16_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), data);
        return 0;
    }
    std::string number = std::string("\x2a\x00\x00\x00", 4);
    std::string text;
};

TEST_F(RawFilesTest, MapValuesAreReadThroughTheHardwareObject) {
    WriteFile(tree.Root() + "/map.txt",
              "Channel1=5,0x6010,1,S32,Counter\n"
              "Channel2=5,0x2000,0,STR,Long text\n"
              "Channel3=9,0x6010,1,U8,Aborts\n");
    datafile::CDataMap map;
    map.ReadDataMap(tree.Root() + "/map.txt", [](const std::string&) {});
    ASSERT_TRUE(map.IsValid());

    ObjectHardware hardware;
    // Longer than any row buffer: the binding takes all of it and hands on what fits.
    hardware.text = "ab,c" + std::string(3000, 'x');
    std::string row;
    map.AppendMapValues(row, 0x7, HardwareMapReader(&hardware));

    ASSERT_EQ(row.substr(0, 4), ",42,");
    const std::string rest = row.substr(4);
    EXPECT_EQ(rest.substr(0, 4), "abcx");
    EXPECT_EQ(rest.find(','), rest.size() - 14);  // the abort left column 3 empty; 13 more follow
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 16);

    // Without a hardware object nothing is read.
    row.clear();
    map.AppendMapValues(row, 0x7, HardwareMapReader(nullptr));
    EXPECT_EQ(row, std::string(16, ','));
}

}  // namespace
