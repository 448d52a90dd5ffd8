// rbm-emu on canbusd, driven through libNodelink.so the way the bridge module driver drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "emulators/rbm/SampleModel.h"
#include "nodelink/Nodelink.h"
#include "tests/nodelink/CanTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::uint8_t kNode = 21;

class RbmEmu : public testing::Test {
protected:
    void Start(std::vector<std::string> args, bool openBoard = true) {
        ASSERT_GT(m_bus.Port(), 0);
        const std::string address = "NODELINK_BUS=" + m_bus.Address();
        args.insert(args.begin(), {"--model", EXAMPLE_MODEL_PATH, "--relays", Relays(), "--platform", Platform()});
        m_emu = std::make_unique<cantest::ChildProcess>(RBM_EMU_PATH, args, std::vector<std::string>{address});
        const std::string line = m_emu->Line();
        ASSERT_NE(line.find("rbm-emu: node"), std::string::npos) << line;
        setenv("NODELINK_BUS", m_bus.Address().c_str(), 1);
        setenv("NODELINK_SDO_TIMEOUT_MS", "300", 1);
        if (!openBoard) return;
        ASSERT_EQ(HD_InitBoard(&m_board, 0, 0, 0, 1), NL_OK);
        ASSERT_EQ(HD_InitInterface(m_board, 0, 0), NL_OK);
    }
    void TearDown() override {
        if (m_board) HD_ReleaseBoard(m_board);
    }
    std::string Relays() const { return m_dir.Path() + "/relays.state"; }
    std::string Platform() const { return m_dir.Path() + "/platform.txt"; }
    void WriteFile(const std::string& path, const std::string& text) {
        const std::string tmp = path + ".new";
        std::ofstream(tmp) << text;
        std::rename(tmp.c_str(), path.c_str());
    }

    int16_t Read(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& value) {
        std::uint8_t data[1024], error[8];
        std::uint16_t count = 0;
        const int16_t s = HD_ReadSDO(m_board, kNode, 1, index, sub, &count, data, error);
        value.assign(data, data + (s == NL_OK ? count : 0));
        return s;
    }
    std::string Text(std::uint16_t index, std::uint8_t sub) {
        std::vector<std::uint8_t> v;
        EXPECT_EQ(Read(index, sub, v), NL_OK) << std::hex << index;
        return std::string(v.begin(), v.end());
    }
    template <class T>
    int16_t Write(std::uint16_t index, std::uint8_t sub, T value, int16_t mode = 1) {
        std::uint8_t error[8];
        std::uint8_t bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        return HD_WriteSDO(m_board, kNode, mode, index, sub, sizeof value, bytes, error);
    }
    void StartChannel(int c, float current_uA) {
        const std::uint16_t obj = static_cast<std::uint16_t>(0x6000 + c);
        ASSERT_EQ(Write<std::uint8_t>(obj, 4, 1), NL_OK);
        ASSERT_EQ(Write<float>(obj, 5, current_uA), NL_OK);
        const std::uint16_t cob = static_cast<std::uint16_t>(0x100 * c + 0x80 + kNode);
        ASSERT_EQ(HD_CreatePDO(m_board, kNode, static_cast<std::uint8_t>(c), 1, 1, 4, 7, cob, 0), NL_OK);
        ASSERT_EQ(Write<std::uint32_t>(static_cast<std::uint16_t>(0x1800 + c - 1), 1, cob), NL_OK);
        ASSERT_EQ(Write<std::uint8_t>(static_cast<std::uint16_t>(0x1800 + c - 1), 2, 255), NL_OK);
        ASSERT_EQ(Write<std::uint8_t>(obj, 3, 1), NL_OK);
    }
    // The next PDO of channel c, skipping others; nothing after `bound` PDOs of other channels.
    std::optional<float> NextPdo(int c, int bound = 200) {
        for (int i = 0; i < bound; ++i) {
            std::uint8_t n = 0, p = 0, b = 0;
            float v = 0;
            double t = 0;
            if (HD_ReadPDOEx(m_board, &n, &p, &b, &v, &t) != NL_OK) return std::nullopt;
            if (n == kNode && p == c) return v;
        }
        return std::nullopt;
    }

    testing_support::TempDir m_dir;
    cantest::CanBus m_bus;
    std::unique_ptr<cantest::ChildProcess> m_emu;
    std::uint16_t m_board = 0;
};

TEST_F(RbmEmu, ModuleInformationReadAsTheDriverReadsIt) {
    Start({"--info-time", "300"});
    EXPECT_EQ(HD_AddNode(m_board, kNode, 401, 0, 500, 3), NL_OK);
    EXPECT_EQ(HD_SearchNode(m_board, kNode), NL_OK);
    EXPECT_EQ(HD_SetOperational(m_board, kNode), NL_OK);
    EXPECT_EQ(Text(0x1008, 0), "RBM Resistance Bridge");
    EXPECT_EQ(Text(0x1009, 0), "RBM-HW 3.2");
    EXPECT_EQ(Text(0x100A, 0).substr(0, 3), "RBM");
    ASSERT_EQ(Write<std::uint8_t>(0x2050, 2, 1, 2), NL_OK);
    std::vector<std::uint8_t> v;
    int busy = 0;
    int16_t s;
    const auto start = cantest::SteadyClock::now();
    while ((s = Read(0x2050, 1, v)) == NL_NOT_FINISHED &&
           cantest::SteadyClock::now() - start < std::chrono::seconds(10)) {
        ++busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(s, NL_OK);
    EXPECT_GT(busy, 0) << "the transfer reports 10 while it runs";
    ASSERT_EQ(Read(0x2050, 3, v), NL_OK);
    EXPECT_EQ(v, std::vector<std::uint8_t>{0});
    std::string serial;
    std::uint16_t n = 0;
    for (; Write<std::uint16_t>(0x2051, 1, n, n == 0 ? 2 : 1) == NL_OK && serial.empty(); ++n) {
        std::string key = Text(0x2051, 2);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(Read(0x2051, 3, v), NL_OK);
        if (v.at(0) == 9 && key == "HEADER:SERIAL_NUMBER") serial = Text(0x2052, 9);
    }
    EXPECT_EQ(serial, "RBM-0421");
    std::uint8_t error[8];
    const std::uint8_t past[2] = {99, 0};
    EXPECT_EQ(HD_WriteSDO(m_board, kNode, 1, 0x2051, 1, 2, past, error), NL_ERR_SDO_ABORT);
    ASSERT_EQ(Read(0x6001, 0, v), NL_OK);
    EXPECT_EQ(v, std::vector<std::uint8_t>{16});
}

TEST_F(RbmEmu, PdosCarryTheModelsResistanceForTheRelaysAndField) {
    WriteFile(Relays(), "0x000\n");
    WriteFile(Platform(), "temperature_K 300\nfield_Oe 5000\nposition_deg 12.5\n");
    Start({"--speed", "10"});
    ASSERT_EQ(HD_SetOperational(m_board, kNode), NL_OK);
    StartChannel(1, 100.0f);
    rbm::stSAMPLE_MODEL model;
    std::string why;
    ASSERT_EQ(rbm::ReadSampleModel(EXAMPLE_MODEL_PATH, model, why), rbm::ModelRead::Ok);
    const rbm::stFILM_STATE state = rbm::FilmState(model.films[0], 300.0, 5000.0);
    // Noise of 0.05 uV at 100 uA is 0.5 mohm; the first PDOs may still show the earlier relays.
    auto settled = [&](double expected) {
        for (int i = 0; i < 20; ++i) {
            const auto v = NextPdo(1);
            if (!v) return false;
            if (std::fabs(*v - expected) < 0.01) return true;
        }
        return false;
    };
    EXPECT_TRUE(settled(state.ra_ohm)) << state.ra_ohm;
    WriteFile(Relays(), "0x00F\n");  // channel 1: Hall, both patterns, reversed
    EXPECT_TRUE(settled(rbm::ConfigurationResistance(state, 0xF))) << rbm::ConfigurationResistance(state, 0xF);
    WriteFile(Platform(), "temperature_K 300\nfield_Oe -5000\nposition_deg 12.5\n");
    const rbm::stFILM_STATE reversed = rbm::FilmState(model.films[0], 300.0, -5000.0);
    EXPECT_TRUE(settled(rbm::ConfigurationResistance(reversed, 0xF)));
    std::vector<std::uint8_t> v;
    ASSERT_EQ(Read(0x6010, 1, v), NL_OK);
    float position;
    std::memcpy(&position, v.data(), 4);
    EXPECT_FLOAT_EQ(position, 12.5f);
}

TEST_F(RbmEmu, AStoppedChannelSendsNoPdoWhileTheOthersDo) {
    Start({"--speed", "10", "--stop-pdo", "1"});
    ASSERT_EQ(HD_SetOperational(m_board, kNode), NL_OK);
    StartChannel(1, 10.0f);
    StartChannel(2, 10.0f);
    int channel1 = 0, channel2 = 0;
    for (int i = 0; i < 20; ++i) {
        std::uint8_t n, p, b;
        float value;
        double t;
        ASSERT_EQ(HD_ReadPDOEx(m_board, &n, &p, &b, &value, &t), NL_OK);
        (p == 1 ? channel1 : channel2)++;
    }
    EXPECT_EQ(channel1, 0);
    EXPECT_EQ(channel2, 20);
    // Polling still works for the stopped channel.
    std::vector<std::uint8_t> v;
    EXPECT_EQ(Read(0x6001, 1, v), NL_OK);
}

TEST_F(RbmEmu, OptionsForTheDriversFailurePaths) {
    Start({"--firmware", "XBM 9.1", "--level", "15", "--serial", "X-1"});
    EXPECT_EQ(Text(0x100A, 0), "XBM 9.1");
    std::vector<std::uint8_t> v;
    ASSERT_EQ(Read(0x6001, 0, v), NL_OK);
    EXPECT_EQ(v, std::vector<std::uint8_t>{15});
    EXPECT_EQ(Write<std::uint8_t>(0x6001, 16, 1), NL_ERR_SDO_ABORT) << "no drive mode at level 15";
}

TEST_F(RbmEmu, ASilentModuleIsNoNode) {
    Start({"--silent"});
    EXPECT_EQ(HD_SearchNode(m_board, kNode), NL_ERR_SDO_TIMEOUT);
}

TEST(RbmEmuCommandLine, TruthAndMistakes) {
    cantest::ChildProcess truth(RBM_EMU_PATH, {"--truth", EXAMPLE_MODEL_PATH, "300", "5000"});
    EXPECT_EQ(truth.Wait(), 0);
    const std::string out = truth.Rest();
    rbm::stSAMPLE_MODEL model;
    std::string why;
    ASSERT_EQ(rbm::ReadSampleModel(EXAMPLE_MODEL_PATH, model, why), rbm::ModelRead::Ok);
    std::istringstream lines(out);
    for (int c = 1; c <= 3; ++c) {
        std::string word;
        int n = 0;
        double rho, rh, density, mu;
        lines >> word >> n >> rho >> rh >> density >> mu;
        EXPECT_EQ(word, "channel");
        EXPECT_EQ(n, c);
        const rbm::stTRUTH t = rbm::Truth(model.films[static_cast<std::size_t>(c - 1)], 300.0, 5000.0);
        EXPECT_NEAR(rho / t.resistivity_ohmcm, 1.0, 1e-8);
        EXPECT_NEAR(rh / t.hallCoefficient_ohmcmPerOe, 1.0, 1e-8);
        EXPECT_NEAR(density / t.density_cm3, 1.0, 1e-8);
        EXPECT_NEAR(mu / t.mobility_cm2Vs, 1.0, 1e-8);
    }
    struct stCASE {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::vector<stCASE> cases = {
        {{"--truth", "/nonexistent", "300", "0"}, 1, ""},
        {{"--truth", EXAMPLE_MODEL_PATH, "-4", "0"}, 2, ""},
        {{"--node", "0"}, 2, ""},
        {{"--stop-pdo", "4"}, 2, ""},
        {{"--bogus"}, 2, ""},
        {{"--model", "/nonexistent"}, 1, ""},
    };
    for (const stCASE& c : cases) {
        cantest::ChildProcess p(RBM_EMU_PATH, c.args);
        EXPECT_EQ(p.Wait(), c.status) << c.args[0];
    }
    // No bus to join, and a malformed bus setting.
    cantest::ChildProcess nobus(RBM_EMU_PATH, {}, {"NODELINK_BUS=socketcand:127.0.0.1:1:can0"});
    EXPECT_EQ(nobus.Wait(), 1);
    cantest::ChildProcess badbus(RBM_EMU_PATH, {}, {"NODELINK_BUS=socketcand:nowhere"});
    EXPECT_EQ(badbus.Wait(), 2);
}

}  // namespace
