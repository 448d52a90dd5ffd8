// Raw, IV raw and IV curve files: names, headers written once, title lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datafile/RawFiles.h"
#include "tests/datafile/DataFileTestSupport.h"

namespace datafile::test {
namespace {

// Tests that pin down where the raw, IV raw and IV curve files go and which bytes they hold. The
// path cases compare derived names alone, while the RawFileTest cases write into a temporary
// folder and read the bytes back. The two append functions keep an existing file and add to it,
// whereas CreateIvCurveFile starts over on each call, so a second call on the same path is checked
// for opposite outcomes.
struct NameCase {
    const char* data_file;
    const char* extension;
    const char* raw;
};

TEST(RawFilePath, DerivedFromTheSelectedDataFile) {
    // Only the last suffix is replaced: "/runs/run.b.dat" becomes "/runs/run.b.raw". An empty data
    // file name falls back to VPDdefault in the folder given as second argument, here "/data".
    const NameCase cases[] = {
        {"/runs/s1_00003.dat", kRawExtension, "/runs/s1_00003.raw"},
        {"/runs/s1_00003.dat", kIvRawExtension, "/runs/s1_00003.ivraw"},
        {"/runs/run.b.dat", kRawExtension, "/runs/run.b.raw"},
        {"/runs.d/noext", kRawExtension, "/runs.d/noext.raw"},  // only the last component counts
        {"noext", kRawExtension, "noext.raw"},
        {"rel.dat", kRawExtension, "rel.raw"},
        {"/runs/trailing.", kRawExtension, "/runs/trailing.raw"},
        {"", kRawExtension, "/data/VPDdefault.raw"},
        {"", kIvRawExtension, "/data/VPDdefault.ivraw"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(RawFilePath(c.data_file, "/data", c.extension), c.raw) << c.data_file;
}

class RawFileTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test finds files left by
    // another.
    TempDir dir;
};

TEST_F(RawFileTest, RawFileGetsItsHeaderOnFirstUseOnly) {
    MapTitles titles = DefaultMapTitles();
    // The quotes are part of the title and must show up unchanged in the title line.
    titles[2] = "\"Third\"";
    const std::string path = dir / "s1.raw";
    ASSERT_EQ(AppendRawRows(path, titles, {"row1"}).status, AppendStatus::Written);
    // The default titles are passed on purpose: the header already stands, so "Third" must stay
    // and no second header may follow.
    ASSERT_EQ(AppendRawRows(path, DefaultMapTitles(), {"row2"}).status, AppendStatus::Written);
    const std::vector<std::string> lines = SplitLines(ReadBytes(path));
    // Seven header lines, from [Header] to the column titles, plus the two rows.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "[Header]");
    EXPECT_EQ(lines[1], "; Resistra Raw Data File (default extension .raw)");
    EXPECT_EQ(lines[2].substr(0, 2), "; ");
    EXPECT_EQ(lines[3], "DATATYPE, COMMENT, 1");
    EXPECT_EQ(lines[4], "DATATYPE, TIME, 2");
    EXPECT_EQ(lines[5], "[Data]");
    EXPECT_EQ(lines[6],
              "RBX state,Time (sec),Measure ID,Channel,VdP/Hall,Config,Switch,Readings,R (Ohms),R.Std.Err.,"
              "Drive (uA),Volts (uV),Elapsed time (sec),Temperature (K),Magnetic Field (Oe),Position (deg),"
              "Status (code),Volts+ (uV),Volts- (uV),Channel 1,Channel 2,\"Third\",Channel 4,Channel 5,Channel 6,"
              "Channel 7,Channel 8,Channel 9,Channel 10,Channel 11,Channel 12,Channel 13,Channel 14,Channel 15,"
              "Channel 16");
    EXPECT_EQ(lines[7], "row1");
    EXPECT_EQ(lines[8], "row2");
    EXPECT_NE(ReadBytes(path).find("Volts- (uV),Channel 1"), std::string::npos);
    EXPECT_EQ(ReadBytes(path).find("\n\n"), std::string::npos);
}

TEST_F(RawFileTest, IvRawFileHeaderAndTitles) {
    const std::string path = dir / "s1.ivraw";
    // With no rows the file is still made, so what is read back is the header alone.
    ASSERT_EQ(AppendIvRawRows(path, {}).status, AppendStatus::Written);
    const std::string expected =
        "[Header]\r\n; Resistra IV Raw Data File (default extension .ivraw)\r\n; Copyright (c) Halden. All rights "
        "reserved.\r\nDATATYPE,TIME,1\r\nDATATYPE,COMMENT,9\r\nSTARTUPAXIS,X,1,LINEAR,AUTO\r\n"
        "STARTUPAXIS,Y1,4,LINEAR,AUTO\r\nSTARTUPAXIS,Y2,5,LINEAR,AUTO\r\n[Data]\r\nTime (sec),Measure ID,Channel,"
        "Current (uA),Voltage1 (uV),Voltage2 (uV),Voltage3 (uV),R-squared,RBX state\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
    ASSERT_EQ(AppendIvRawRows(path, {}).status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), expected) << "an existing file is neither truncated nor given a second header";
}

TEST_F(RawFileTest, RowsForAFolderThatIsMissingAreRefusedAsMissing) {
    // The append makes a file that does not exist, but not the folder it would stand in.
    EXPECT_EQ(AppendRawRows(dir / "missing/x.raw", DefaultMapTitles(), {"row"}).status, AppendStatus::Missing);
    EXPECT_EQ(AppendIvRawRows(dir / "missing/x.ivraw", {"row"}).status, AppendStatus::Missing);
}

TEST_F(RawFileTest, IvCurveFileStartsFreshAndDropsTheGraphSettings) {
    ::mkdir((dir / "logfiles").c_str(), 0777);
    const std::string path = IvCurveFilePath(dir.Path());
    EXPECT_EQ(path, dir / "logfiles/IV_curve.dat");
    // The old content is longer than the new header, so a tail would remain if the file were
    // overwritten without being cut.
    WriteBytes(path, std::string(5000, 'o'));
    WriteBytes(GraphSettingsPath(path), "graph");
    ASSERT_EQ(CreateIvCurveFile(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path + ".gph"));
    const std::string expected =
        "[Header]\r\n; Resistra IV Curve Data File (default extension .dat)\r\n; Copyright (c) Halden. All rights "
        "reserved.\r\nDATATYPE,COMMENT,9\r\nDATATYPE,TIME,1\r\nSTARTUPAXIS,X,4,LINEAR,AUTO\r\n"
        "STARTUPAXIS,Y1,5,LINEAR,AUTO\r\nSTARTUPAXIS,Y1,6,LINEAR,AUTO\r\nSTARTUPAXIS,Y1,7,LINEAR,AUTO\r\n"
        "TIMEMODE,SECONDS\r\n[Data]\r\nTime (sec),Measure ID,Channel,Current (uA),Voltage1 (uV),Voltage2 (uV),"
        "Voltage3 (uV),R-squared,RBX state\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
    // The first call removed the graph settings, so this one runs without them and must not count
    // that as an error.
    ASSERT_EQ(CreateIvCurveFile(path), 0) << "no companion to delete is fine";
    EXPECT_EQ(ReadBytes(path), expected);

    // A companion that cannot be deleted (here a folder with a file in it) is ignored.
    ::mkdir(GraphSettingsPath(path).c_str(), 0777);
    // The file inside keeps the folder from being removed, even by a call that deletes empty
    // folders.
    WriteBytes(GraphSettingsPath(path) + "/keep", "x");
    ASSERT_EQ(CreateIvCurveFile(path), 0);
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(RawFileTest, IvCurveFileThatCannotBeDeletedIsStillCutToTheNewHeader) {
    // A descriptor's link under /proc/self/fd cannot be unlinked, not even by root, yet opening
    // it reaches the file behind it.
    const std::string real = dir / "IV_curve.dat";
    WriteBytes(real, std::string(5000, 'o'));
    // The descriptor must stay open until CreateIvCurveFile returns, since its link under
    // /proc/self/fd goes away with it.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::access(path.c_str(), F_OK) != 0) {
        ::close(fd);
        GTEST_SKIP() << "no /proc";
    }
    // Guards the premise: if deletion worked here, the test would no longer show that the content
    // is cut in place.
    ASSERT_NE(::unlink(path.c_str()), 0) << "the path must resist deletion";
    EXPECT_EQ(CreateIvCurveFile(path), 0);
    ::close(fd);
    // Read through the real name, the file must hold the header and none of the 5000 old bytes.
    EXPECT_EQ(ReadBytes(real), IvCurveFileHeaderText());
}

TEST_F(RawFileTest, IvCurveFileInAMissingFolderReportsTheCause) {
    // The result is an errno value, with 0 for success, not an AppendStatus.
    EXPECT_EQ(CreateIvCurveFile(dir / "none/IV_curve.dat"), ENOENT);
}

}  // namespace
}  // namespace datafile::test
