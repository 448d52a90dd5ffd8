// The whole chain against a sample of known properties: `labora --emulate` runs the option on the
// emulated bridge module and switch box, and the resistivity, Hall coefficient, carrier density and
// mobility in the data file must be the model's true values (`rbm-emu --truth`) within what the
// model's imperfections allow.
//
// How far a result may lie from the truth. The module's reading in its AC mode is
// (V+ - V-) / 2I, each voltage with the film's noise s, so one reading scatters by
// sR = s / (sqrt(2) I); a configuration's mean of N readings by sm = sR / sqrt(N). The thermoelectric
// offset cancels in (V+ - V-) and the van der Pauw pair and the Hall resistance of the model are what
// the option's combinations take apart, so noise is all that is left, besides the numerics:
// - resistivity: Rs is homogeneous of degree one in (Ra, Rb) and rises with both, so
//   dRs/Rs = wa dRa/Ra + wb dRb/Rb with wa + wb = 1, and its scatter is at most sm / min(Ra, Rb);
// - Hall coefficient (RMFR: half the difference of two configurations, the misalignment offset
//   cancelling): RH = Rxy 0.1 t / B with Rxy scattering by sm / sqrt(2);
// - carrier density: the relative scatter of RH; mobility: that and the resistivity's in quadrature.
// A result must lie within five of those standard deviations, plus 1e-5 of its value for the
// numerics (the solver stops at a relative step of 1e-6, readings travel as 32-bit floats, densities
// and mobilities are written with six digits). The bound is checked to be tight: under 3 % of the
// value, which the quick Hall mode, keeping the offset, misses by 4 % to several times the value.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "emulators/rbm/SampleModel.h"
#include "tests/host/ChildProcess.h"
#include "tests/host/LaboraEmulateFixture.h"
#include "tests/support/TestSupport.h"

namespace {

namespace ts = testing_support;

// Fields of a data row, counted from 0: run values, then the van der Pauw and Hall blocks of nine
// fields per channel, then carrier densities and mobilities.
constexpr size_t kTemperature = 2, kField = 3, kPosition = 4;
constexpr size_t kVdpBlock = 6, kHallBlock = 33, kBlockSize = 9;
constexpr size_t kMain = 0, kExcitation = 2, kReadings = 5, kThickness = 7;
constexpr size_t kDensity = 60, kMobility = 63;
constexpr int kSigmas = 5;
constexpr double kNumerics = 1e-5;

struct stTRUTH_LINE {
    double rho = 0, rh = 0, n = 0, mu = 0;
};

std::string Number(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// What `rbm-emu --truth` prints for the model at a temperature and field.
std::array<stTRUTH_LINE, 3> TruthFromTheEmulator(const std::string& model, double kelvin, double oersted) {
    ChildProcess child({RBM_EMU_PATH, "--truth", model, Number(kelvin), Number(oersted)}, {}, "");
    EXPECT_TRUE(child.Started());
    const ChildResult r = child.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::array<stTRUTH_LINE, 3> truth{};
    std::istringstream lines(r.out);
    std::string word;
    int channel = 0;
    for (int i = 0; i < 3; ++i) {
        lines >> word >> channel;
        EXPECT_EQ(word, "channel");
        EXPECT_EQ(channel, i + 1);
        stTRUTH_LINE& t = truth[static_cast<size_t>(i)];
        lines >> t.rho >> t.rh >> t.n >> t.mu;
    }
    EXPECT_FALSE(lines.fail()) << r.out;
    return truth;
}

double ValueAt(const std::vector<std::string>& row, size_t i) { return std::stod(row.at(i)); }

bool IsVdpRow(const std::vector<std::string>& row) { return row.size() > kMobility && !row[kVdpBlock].empty(); }
bool IsHallRow(const std::vector<std::string>& row) { return row.size() > kMobility && !row[kHallBlock].empty(); }

// One channel's scatter of a configuration mean, from the film's noise and the row's excitation and
// readings (two configurations each in the quick van der Pauw and the RMFR Hall modes).
double MeanScatter(const rbm::stFILM& film, const std::vector<std::string>& row, size_t block) {
    const double current_uA = ValueAt(row, block + kExcitation);
    const double perConfiguration = ValueAt(row, block + kReadings) / 2.0;
    return film.noise_uV / (std::sqrt(2.0) * current_uA) / std::sqrt(perConfiguration);
}

void ExpectWithin(double measured, double truth, double sigma, const std::string& what) {
    const double bound = kSigmas * sigma + kNumerics * std::fabs(truth);
    EXPECT_NEAR(measured, truth, bound) << what << " (" << kSigmas << " sigma of " << sigma << ")";
    EXPECT_LT(bound, 0.03 * std::fabs(truth)) << what << ": the bound says nothing";
}

class FilmChecker {
public:
    FilmChecker(std::string modelPath) : m_modelPath(std::move(modelPath)) {
        std::string why;
        EXPECT_EQ(rbm::ReadSampleModel(m_modelPath, m_model, why), rbm::ModelRead::Ok) << why;
    }

    // A resistivity row; returns each channel's relative scatter for the mobility of later Hall rows.
    std::array<double, 3> CheckResistivity(const std::vector<std::string>& row) {
        const double kelvin = ValueAt(row, kTemperature);
        const auto truth = TruthFromTheEmulator(m_modelPath, kelvin, ValueAt(row, kField));
        std::array<double, 3> relative{};
        for (size_t c = 0; c < 3; ++c) {
            const size_t block = kVdpBlock + c * kBlockSize;
            const rbm::stFILM& film = m_model.films[c];
            const rbm::stFILM_STATE state = rbm::FilmState(film, kelvin, 0.0);
            EXPECT_DOUBLE_EQ(ValueAt(row, block + kThickness), film.thickness_mm) << "channel " << c + 1;
            relative[c] = MeanScatter(film, row, block) / std::min(state.ra_ohm, state.rb_ohm);
            ExpectWithin(ValueAt(row, block + kMain), truth[c].rho, relative[c] * truth[c].rho,
                         "resistivity of channel " + std::to_string(c + 1));
        }
        ++m_checkedRows;
        return relative;
    }

    // A Hall row; with the resistivity's scatter the mobility is checked too.
    void CheckHall(const std::vector<std::string>& row, const std::array<double, 3>* resistivityScatter) {
        const double kelvin = ValueAt(row, kTemperature), oersted = ValueAt(row, kField);
        EXPECT_GT(std::fabs(oersted), 100.0);
        const auto truth = TruthFromTheEmulator(m_modelPath, kelvin, oersted);
        for (size_t c = 0; c < 3; ++c) {
            const size_t block = kHallBlock + c * kBlockSize;
            const rbm::stFILM& film = m_model.films[c];
            const std::string channel = " of channel " + std::to_string(c + 1) + " at " + row[kField] + " Oe";
            EXPECT_DOUBLE_EQ(ValueAt(row, block + kThickness), film.thickness_mm) << channel;
            const double sigmaRh =
                0.1 * film.thickness_mm / std::fabs(oersted) * MeanScatter(film, row, block) / std::sqrt(2.0);
            const double relativeRh = sigmaRh / std::fabs(truth[c].rh);
            ExpectWithin(ValueAt(row, block + kMain), truth[c].rh, sigmaRh, "Hall coefficient" + channel);
            ExpectWithin(ValueAt(row, kDensity + c), truth[c].n, relativeRh * truth[c].n, "carrier density" + channel);
            if (resistivityScatter) {
                const double relativeMu = std::hypot(relativeRh, (*resistivityScatter)[c]);
                ExpectWithin(ValueAt(row, kMobility + c), truth[c].mu, relativeMu * std::fabs(truth[c].mu),
                             "mobility" + channel);
            } else {
                EXPECT_EQ(row[kMobility + c], "") << "a single Hall measurement has no mobility";
            }
        }
        ++m_checkedRows;
    }

    int CheckedRows() const { return m_checkedRows; }

private:
    std::string m_modelPath;
    rbm::stSAMPLE_MODEL m_model;
    int m_checkedRows = 0;
};

std::vector<std::vector<std::string>> MeasurementRows(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& row : ts::DataRows(file)) {
        std::vector<std::string> fields = ts::SplitFields(row);
        if (IsVdpRow(fields) || IsHallRow(fields)) rows.push_back(std::move(fields));
    }
    return rows;
}

class EmulatedFilms : public labora_emulate::LaboraEmulate, public testing::WithParamInterface<const char*> {};

// The demo as it stands: resistivity, Hall at 1000 Oe, and the mobility study at 1000, 2000 and
// 3000 Oe; on Fjord and on Taiga, whose rotator is read from the module.
TEST_P(EmulatedFilms, TheDemoMeasuresTheModelsTrueValues) {
    const std::string platform = GetParam();
    const ChildResult result = RunFile(platform, SAMPLE_MODEL_PATH, DEMO_SEQUENCE_PATH);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto rows = MeasurementRows(DataFolder(platform) + "/demo_00001.dat");
    ASSERT_EQ(rows.size(), 6u);
    FilmChecker check(SAMPLE_MODEL_PATH);
    check.CheckResistivity(rows[0]);
    check.CheckHall(rows[1], nullptr);
    const std::array<double, 3> studyRho = check.CheckResistivity(rows[2]);
    for (size_t i = 3; i < 6; ++i) {
        SCOPED_TRACE("study row " + std::to_string(i - 2));
        EXPECT_NEAR(ValueAt(rows[i], kField), 1000.0 * static_cast<double>(i - 2), 1.0);
        check.CheckHall(rows[i], &studyRho);
    }
    EXPECT_EQ(check.CheckedRows(), 6);
}

INSTANTIATE_TEST_SUITE_P(Platforms, EmulatedFilms, testing::Values("fjord", "taiga"));

// Films thinner than the sample set a new file gets: the thicknesses come from the data file's
// header, each channel its own, and scale the results accordingly.
TEST_F(EmulatedFilms, ThinFilmsMeasuredWithTheThicknessesOfTheirSampleSet) {
    const std::string model = m_tmp.Path() + "/thin.txt";
    ts::WriteFile(model,
                  "[channel 1]\nthickness_mm = 0.0005\ncarrier = n\ndensity_cm3 = 2e17\nmobility_cm2Vs = 4500\n"
                  "anisotropy = 1.25\nmisalignment = 0.02\nthermoelectric_uV = 3\nnoise_uV = 0.05\n"
                  "[channel 2]\nthickness_mm = 0.001\ncarrier = p\ndensity_cm3 = 5e18\nmobility_cm2Vs = 120\n"
                  "misalignment = -0.01\nnoise_uV = 0.05\n"
                  "[channel 3]\nthickness_mm = 0.0002\ncarrier = n\ndensity_cm3 = 3e19\nmobility_cm2Vs = 800\n"
                  "second_carrier = p\nsecond_density_cm3 = 1e19\nsecond_mobility_cm2Vs = 300\n"
                  "anisotropy = 0.8\nmisalignment = 0.03\nnoise_uV = 0.1\n");
    const std::string data = DataFolder() + "/films.dat";
    // The first run only makes the file; its sample set is then given the films' thicknesses, as the
    // sample dialog would.
    ts::WriteFile(m_tmp.Path() + "/make.seq", "VDPDF films.dat 1\n");
    const ChildResult made = RunFile("fjord", model, m_tmp.Path() + "/make.seq");
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    std::string header = ts::ReadFile(data);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"INFO,1,Sample1 ", "INFO,0.0005,Sample1 "},
                                   {"INFO,1,Sample2 ", "INFO,0.001,Sample2 "},
                                   {"INFO,1,Sample3 ", "INFO,0.0002,Sample3 "}}) {
        const size_t at = header.find(from);
        ASSERT_NE(at, std::string::npos) << header;
        header.replace(at, from.size(), to);
    }
    ts::WriteFile(data, header);

    ts::WriteFile(m_tmp.Path() + "/films.seq",
                  "VDPDF films.dat 1\nVDPRE 5 1 100 0 1 100 0 1 100 0\nhost field -2000 250\nhost waitfield\n"
                  "VDPHA 5 1 100 1 1 100 1 1 100 1\n");
    const ChildResult result = RunFile("fjord", model, m_tmp.Path() + "/films.seq");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto rows = MeasurementRows(data);
    ASSERT_EQ(rows.size(), 2u);
    FilmChecker check(model);
    check.CheckResistivity(rows[0]);
    check.CheckHall(rows[1], nullptr);
    EXPECT_EQ(check.CheckedRows(), 2);
}

// On Taiga the position comes from the module's rotator object, which follows the platform's rotator.
TEST_F(EmulatedFilms, TaigasPositionIsTheModulesRotator) {
    ts::WriteFile(m_tmp.Path() + "/turn.seq",
                  "VDPDF turn.dat 0\nhost position 30\nhost wait 5\n"
                  "VDPRE 3 1 100 0 0 100 0 0 100 0\n");
    const ChildResult result = RunFile("taiga", SAMPLE_MODEL_PATH, m_tmp.Path() + "/turn.seq");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto rows = MeasurementRows(DataFolder("taiga") + "/turn_00001.dat");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(ValueAt(rows[0], kPosition), 30.0, 1e-4);
}

// A module that loses its power in the middle of a run: the run goes on to its end, the readings it
// no longer gets are invalid, and the row is still written with what was measured before.
TEST_F(EmulatedFilms, AModuleThatVanishesMidRunLeavesItsChannelsWithoutReadingsInAWrittenRow) {
    // rbm-emu stand-in: the real one, killed once the switch box has set channel 2's second
    // configuration (relay word 0x020), that is after channel 1 and half of channel 2.
    const std::string bin = EmulatorFolder(
        "relays=; previous=\n"
        "for a in \"$@\"; do [ \"$previous\" = --relays ] && relays=$a; previous=$a; done\n"
        "echo \"$NODELINK_SDO_TIMEOUT_MS\" > '" +
        m_tmp.Path() +
        "/sdo-timeout'\n"
        "\"$REAL\" \"$@\" &\n"
        "module=$!\n"
        "trap 'kill $module 2>/dev/null; exit 0' TERM INT\n"
        "while kill -0 $module 2>/dev/null; do\n"
        "  grep -q '^0x020' \"$relays\" 2>/dev/null && kill -9 $module\n"
        "  sleep 0.01\n"
        "done\n");
    // The vanished module's reads time out after a second of clock time: 50 ms at --speed 20.
    const ChildResult result =
        Run("VDPDF gone.dat 0\nVDPRE 3 1 100 0 1 100 0 1 100 0\n", {{"LABORA_EMULATOR_DIR", bin}});
    EXPECT_EQ(ts::ReadFile(m_tmp.Path() + "/sdo-timeout"), "50\n");
    EXPECT_TRUE(result.out.find("Sequence completed: 2 of 2 lines") != std::string::npos) << result.out << result.err;
    // The stand-in ends with its module: labora says which emulator went, and the run failed.
    EXPECT_NE(result.err.find("labora: emulator rbm-emu (pid "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(") exited with status 0 during the run"), std::string::npos) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;

    const auto rows = MeasurementRows(DataFolder() + "/gone_00001.dat");
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string>& row = rows[0];
    // Channel 1 was measured whole; channel 3 got no reading at all, so its results stay empty.
    EXPECT_NE(row[kVdpBlock + kMain], "");
    EXPECT_EQ(row[kVdpBlock + kReadings], "6");
    const size_t third = kVdpBlock + 2 * kBlockSize;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(row[third + i], "") << "field " << third + i << " of channel 3";
    EXPECT_EQ(row[third + kReadings], "0");
    EXPECT_EQ(labora_emulate::ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
}

}  // namespace
