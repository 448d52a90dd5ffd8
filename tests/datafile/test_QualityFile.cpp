// The companion file: its name beside the data file, the header and a row's cells (10 significant
// digits, empty where nothing was measured), and the append that makes the file with its header,
// writes LF and takes a row set back whole when it does not fit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "datafile/QualityFile.h"
#include "tests/datafile/DataFileTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using datafile::AppendStatus;
using datafile::QualityCheck;
using datafile::stQUALITY_ROW;
using datafile::test::ReadBytes;
using datafile::test::WriteBytes;
using testing_support::TempDir;

TEST(QualityFile, SitsBesideTheDataFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"/d/run_00001.dat", "/d/run_00001.quality.csv"},
        {"/d/RUN.DAT", "/d/RUN.quality.csv"},
        {"/d/notes.txt", "/d/notes.txt.quality.csv"},
        {"/d.x/file", "/d.x/file.quality.csv"},
    };
    for (const auto& [data, quality] : cases) EXPECT_EQ(datafile::QualityFilePath(data), quality) << data;
}

TEST(QualityFile, NamesItsColumnsOnceAndFillsOnlyWhatWasMeasured) {
    EXPECT_EQ(datafile::QualityHeaderLine(),
              "measure_id,channel,run,value,u_typeA,u_combined,density,u_density,mobility,u_mobility,flags,"
              "reciprocity,reversal,geometry,hall_offset,hall_agreement,thermoelectric,noise,iv_linearity,"
              "field_linearity,vdp_f,fit_intercept,fit_residual,carrier\n");
    stQUALITY_ROW hall;
    hall.measure_id = 12;
    hall.channel = 2;
    hall.run = "hall";
    hall.value = -6.2415090744607e-4;
    hall.u_typeA = 1.5e-7;
    hall.u_combined = 2.25e-6;
    hall.density = 1e14;
    hall.u_density = 3.6e11;
    hall.Check(QualityCheck::HallOffset) = std::numeric_limits<double>::infinity();
    hall.Check(QualityCheck::Noise) = 0.000123456789012;
    hall.Flag(QualityCheck::HallOffset);
    hall.Flag(QualityCheck::FieldLinearity);
    hall.carrier = "n";
    EXPECT_EQ(datafile::FormatQualityRow(hall),
              "12,2,hall,-0.0006241509074,1.5e-07,2.25e-06,1e+14,3.6e+11,,,hall_offset two_carriers,"
              ",,,inf,,,0.000123456789,,,,,,n");
    // Every row has as many cells as the header.
    const std::string empty = datafile::FormatQualityRow(stQUALITY_ROW{});
    EXPECT_EQ(std::count(empty.begin(), empty.end(), ','), 23);
}

TEST(QualityFile, MakesTheFileWithItsHeaderAndAppendsLfRows) {
    TempDir dir;
    const std::string path = dir / "d.quality.csv";
    stQUALITY_ROW a;
    a.measure_id = 1;
    a.channel = 1;
    a.run = "resistivity";
    a.value = 13.87;
    stQUALITY_ROW b = a;
    b.channel = 3;
    ASSERT_EQ(datafile::AppendQualityRows(path, {a, b}).status, AppendStatus::Written);
    ASSERT_EQ(datafile::AppendQualityRows(path, {a}).status, AppendStatus::Written);
    const std::string row1 = datafile::FormatQualityRow(a) + "\n", row3 = datafile::FormatQualityRow(b) + "\n";
    EXPECT_EQ(ReadBytes(path), datafile::QualityHeaderLine() + row1 + row3 + row1);
    // No byte-order mark, no CR anywhere.
    EXPECT_EQ(ReadBytes(path).substr(0, 10), "measure_id");
    EXPECT_EQ(ReadBytes(path).find('\r'), std::string::npos);

    // An empty file gets the header; a torn last line ends before the new rows.
    WriteBytes(path, "");
    ASSERT_EQ(datafile::AppendQualityRows(path, {a}).status, AppendStatus::Written);
    EXPECT_EQ(ReadBytes(path), datafile::QualityHeaderLine() + row1);
    WriteBytes(path, datafile::QualityHeaderLine() + "1,1,resis");
    const datafile::stAPPEND_RESULT r = datafile::AppendQualityRows(path, {a});
    EXPECT_TRUE(r.endedFragment);
    EXPECT_EQ(ReadBytes(path), datafile::QualityHeaderLine() + "1,1,resis\n" + row1);
    // No folder: nothing made.
    EXPECT_EQ(datafile::AppendQualityRows(dir / "none/x.quality.csv", {a}).status, AppendStatus::Missing);
}

// Under a file size limit the rows of one data row go in together or not at all.
TEST(QualityFile, RowsThatDoNotFitAreTakenBackTogether) {
    TempDir dir;
    const std::string path = dir / "d.quality.csv";
    const std::string before = datafile::QualityHeaderLine() + std::string(700, 'x') + "\n";
    WriteBytes(path, before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        stQUALITY_ROW row;
        row.run = "hall";
        const datafile::stAPPEND_RESULT r = datafile::AppendQualityRows(path, {row, row, row, row, row});
        ::_exit(r.status == AppendStatus::WriteFailed && r.error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
