// The quality checks against the emulated rig: sample models with one known fault each, measured
// through `labora --emulate`, must raise that fault's flag on that channel only, and a clean model
// none. The companion file beside the data file is read as any program would read it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/ChildProcess.h"
#include "tests/host/LaboraEmulateFixture.h"
#include "tests/support/TestSupport.h"

namespace {

namespace ts = testing_support;

// One film per channel, 1 mm thick as a new data file's sample set says; `extra` adds keys per channel.
std::string Model(const std::map<int, std::string>& extra = {}) {
    const char* const films[3] = {
        "carrier = n\ndensity_cm3 = 1.0e14\nmobility_cm2Vs = 4500\nanisotropy = 1.25\nmisalignment = 0.002\n"
        "thermoelectric_uV = 3.0\nnoise_uV = 0.05\n",
        "carrier = p\ndensity_cm3 = 5.0e15\nmobility_cm2Vs = 120\nanisotropy = 1.0\nmisalignment = 0.002\n"
        "thermoelectric_uV = -1.5\nnoise_uV = 0.05\n",
        "carrier = n\ndensity_cm3 = 6.0e15\nmobility_cm2Vs = 800\nsecond_carrier = p\nsecond_density_cm3 = 2.0e15\n"
        "second_mobility_cm2Vs = 300\nanisotropy = 0.8\nmisalignment = 0.005\nthermoelectric_uV = 0.5\n"
        "noise_uV = 0.1\n",
    };
    std::string text;
    for (int c = 1; c <= 3; ++c) {
        text += "[channel " + std::to_string(c) + "]\nthickness_mm = 1.0\n" + films[c - 1];
        auto it = extra.find(c);
        if (it != extra.end()) text += it->second;
    }
    return text;
}

// The companion file's rows as name -> cell.
using Row = std::map<std::string, std::string>;
std::vector<Row> QualityRows(const std::string& path) {
    const std::vector<std::string> lines = ts::ReadLines(path);
    std::vector<Row> rows;
    if (lines.empty()) return rows;
    const std::vector<std::string> names = ts::SplitFields(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = ts::SplitFields(lines[i]);
        EXPECT_EQ(cells.size(), names.size()) << lines[i];
        Row row;
        for (size_t k = 0; k < names.size() && k < cells.size(); ++k) row[names[k]] = cells[k];
        rows.push_back(row);
    }
    return rows;
}

// "channel:run" -> its flags, for every row.
std::map<std::string, std::string> FlagsByChannel(const std::vector<Row>& rows) {
    std::map<std::string, std::string> out;
    for (const Row& r : rows) {
        std::string& flags = out[r.at("channel") + ":" + r.at("run")];
        if (!r.at("flags").empty()) flags += (flags.empty() ? "" : " ") + r.at("flags");
    }
    return out;
}

class QualityEmulated : public labora_emulate::LaboraEmulate {
protected:
    ChildResult RunModel(const std::string& model, const std::string& sequence) {
        ts::WriteFile(m_tmp.Path() + "/model.txt", model);
        ts::WriteFile(m_tmp.Path() + "/run.seq", sequence);
        return RunFile("fjord", m_tmp.Path() + "/model.txt", m_tmp.Path() + "/run.seq");
    }
};

// Resistivity in the "average" mode and Hall in "RMFRx2" at 5000 Oe: every configuration check.
constexpr const char* kResistivityAndHall =
    "VDPDF q.dat 0\nVDPRE 3 1 100 1 1 100 1 1 100 1\nhost field 5000 250\nhost waitfield\n"
    "VDPHA 3 1 100 2 1 100 2 1 100 2\n";

TEST_F(QualityEmulated, ACleanModelRaisesNoFlagAndEveryMeasuredChannelHasItsRow) {
    const ChildResult result = RunModel(Model(), kResistivityAndHall);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<Row> rows = QualityRows(DataFolder() + "/q_00001.quality.csv");
    ASSERT_EQ(rows.size(), 6u);
    const std::vector<std::string> data = ts::DataRows(DataFolder() + "/q_00001.dat");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at("channel") + " " + r.at("run"));
        EXPECT_EQ(r.at("flags"), "");
        EXPECT_NE(r.at("u_combined"), "");
        // The value is the data row's main value, at ten digits.
        for (const std::string& line : data) {
            const std::vector<std::string> f = ts::SplitFields(line);
            if (f.size() < 60 || f[5] != r.at("measure_id")) continue;
            const size_t block = (r.at("run") == "hall" ? 33 : 6) + 9 * (std::stoul(r.at("channel")) - 1);
            EXPECT_NEAR(std::stod(r.at("value")), std::stod(f[block]), 1e-9 * std::fabs(std::stod(f[block])));
        }
        const bool hall = r.at("run") == "hall";
        EXPECT_EQ(r.at("reciprocity").empty(), hall);
        EXPECT_EQ(r.at("hall_agreement").empty(), !hall);
        EXPECT_NE(r.at("thermoelectric"), "");
    }
    // The host's results table shows the standard uncertainty and says its coverage factor.
    EXPECT_NE(result.out.find("\u00B1 u (k = 1"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("! "), std::string::npos) << result.out;
}

TEST_F(QualityEmulated, EachPlantedFaultFlagsItsChannelOnly) {
    // Ten times the example's anisotropy on channel 1, a misalignment of 2 on channel 2.
    // The quick resistivity mode and RMFR are enough for both checks.
    const ChildResult result = RunModel(Model({{1, "anisotropy = 12.5\n"}, {2, "misalignment = 2\n"}}),
                                        "VDPDF q.dat 0\nVDPRE 3 1 100 0 1 100 0 1 100 0\nhost field 5000 250\n"
                                        "host waitfield\nVDPHA 3 1 100 1 1 100 1 1 100 1\n");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::map<std::string, std::string> flags = FlagsByChannel(QualityRows(DataFolder() + "/q_00001.quality.csv"));
    const std::map<std::string, std::string> expected = {
        {"1:resistivity", "geometry"}, {"2:resistivity", ""}, {"3:resistivity", ""}, {"1:hall", ""},
        {"2:hall", "hall_offset"},     {"3:hall", ""},
    };
    EXPECT_EQ(flags, expected);
    const std::string log = Log();
    EXPECT_NE(log.find("Quality: measure id 1, channel 1 (resistivity): geometry"), std::string::npos) << log;
    EXPECT_NE(log.find("Quality: measure id 2, channel 2 (hall): hall_offset"), std::string::npos) << log;
    EXPECT_NE(result.out.find("! geometry"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("! hall_offset"), std::string::npos) << result.out;
}

// A mobility study (quick resistivity, RMFR Hall at 5000, 12500 and 20000 Oe) with IV curves of five
// steps before its resistivity: channel 3 has a contact that is not ohmic
// and a second carrier (the two-band model bends its Hall resistance), channels 1 and 2 one carrier.
TEST_F(QualityEmulated, AMobilityStudyFlagsTheNonOhmicContactAndTheSecondCarrierOnly) {
    const std::string model = Model({{3,
                                      "density_cm3 = 1.0e15\nmobility_cm2Vs = 5000\nmobility_exponent = 0\n"
                                      "second_density_cm3 = 5.0e15\nsecond_mobility_cm2Vs = 300\n"
                                      "second_mobility_exponent = 0\nnonlinearity_per_100uA = 0.2\n"}});
    const ChildResult result =
        RunModel(model,
                 "VDPDF s.dat 0\n"
                 "VDPMO 7 7 3 100 0 100 0 100 0 1 3 100 1 100 1 100 1 0 0 5000 20000 3 0 0 0 0 100 5 100 5 100 5\n");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<Row> rows = QualityRows(DataFolder() + "/s_00001.quality.csv");
    const std::map<std::string, std::string> flags = FlagsByChannel(rows);
    const std::map<std::string, std::string> expected = {
        {"1:resistivity", ""}, {"2:resistivity", ""}, {"3:resistivity", "iv_linearity"},
        {"1:hall", ""},        {"2:hall", ""},        {"3:hall", ""},
        {"1:field_fit", ""},   {"2:field_fit", ""},   {"3:field_fit", "two_carriers"},
    };
    EXPECT_EQ(flags, expected);

    // The one-carrier channels' fitted Hall coefficients are the model's.
    ChildProcess truth({RBM_EMU_PATH, "--truth", m_tmp.Path() + "/model.txt", "300", "20000"}, {}, "");
    const ChildResult t = truth.Finish();
    ASSERT_EQ(t.exitCode, 0) << t.err;
    std::istringstream lines(t.out);
    std::map<std::string, double> trueRh;
    for (std::string word, channel; lines >> word >> channel;) {
        double rho = 0, rh = 0, n = 0, mu = 0;
        lines >> rho >> rh >> n >> mu;
        trueRh[channel] = rh;
    }
    int fits = 0;
    for (const Row& r : rows) {
        if (r.at("run") != "field_fit") continue;
        ++fits;
        EXPECT_NE(r.at("field_linearity"), "");
        if (r.at("channel") == "3") continue;
        const double rh = trueRh.at(r.at("channel"));
        EXPECT_NEAR(std::stod(r.at("value")), rh, 0.01 * std::fabs(rh)) << "channel " << r.at("channel");
        EXPECT_EQ(r.at("carrier"), r.at("channel") == "1" ? "n" : "p");
    }
    EXPECT_EQ(fits, 3);
}

}  // namespace
