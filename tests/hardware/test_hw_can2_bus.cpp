// The CAN driver against canbusd and rbm-emu through libNodelink.so. The module's clock and the
// option's clock run at the same scale, so the driver's prescribed waits stay in proportion to
// the emulated conversions while the test runs quickly.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "hardware/CHW_CAN2.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "tests/nodelink/CanTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Given both to the emulator's --speed and to this process's clock; changing one of them alone
// would alter the proportion between the driver's waits and the conversions. At 20, a wait of 1000
// ms takes 50 ms.
constexpr int kSpeed = 20;

// Owns a bus, an emulator process and a driver. StartModule must come before Construct, because it
// puts the bus address into the environment and brings the module up. The members are destroyed in
// reverse order, so the emulator ends before the bus it is connected to.
class Can2Bus : public testing::Test {
protected:
    Can2Bus() {
        plat::SetMessageBoxPort(m_boxes);
        SetLogFilePath(m_dir.Path() + "/log.txt");
        // The sink captures this and may be called from a thread other than the test's, hence the
        // lock around m_log.
        SetLogWindowSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.push_back(line);
        });
    }
    ~Can2Bus() override {
        // The driver goes first, while the log sink and the message box port it may still use are
        // in place. The sink is cleared next, since it refers to members that are about to be
        // destroyed.
        m_driver.reset();
        SetLogWindowSink({});
        SetLogFilePath("");
        plat::SetMessageBoxPort(nullptr);
    }
    // Takes the arguments by value because the options common to all tests are appended to the
    // case's own.
    void StartModule(std::vector<std::string> args) {
        ASSERT_GT(m_bus.Port(), 0);
        args.insert(args.end(), {"--model", EXAMPLE_MODEL_PATH, "--speed", std::to_string(kSpeed), "--info-time",
                                 "1000", "--relays", m_dir.Path() + "/relays.state"});
        m_emu = std::make_unique<cantest::ChildProcess>(RBM_EMU_PATH, args,
                                                        std::vector<std::string>{"NODELINK_BUS=" + m_bus.Address()});
        // The emulator announces its node once it has started; reading that line here keeps the
        // driver from asking for a module that is not up yet.
        ASSERT_NE(m_emu->Line().find("rbm-emu: node"), std::string::npos);
        // The library is loaded into this process and takes its settings from the environment, so
        // they have to be set before Construct. The emulator was given its copy of the address
        // when it was started.
        setenv("NODELINK_BUS", m_bus.Address().c_str(), 1);
        setenv("NODELINK_SDO_TIMEOUT_MS", "300", 1);
    }
    // The new driver is built before the assignment releases an old one. Tests that construct
    // repeatedly therefore reset m_driver first, so that two drivers are not on the bus together.
    void Construct(stCAN_NODES nodes = {}) { m_driver = std::make_unique<CHW_CAN2>(&m_app, NODELINK_PATH, nodes); }
    bool Logged(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looks for a part of a line, so anything the log puts around the message does not matter.
        for (const std::string& l : m_log)
            if (l.find(line) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : m_boxes->Boxes()) texts.push_back(b.text);
        return texts;
    }

    // Declared first and therefore destroyed last: the scaled clock is in force for the whole life
    // of the driver and the emulator.
    plat::ScopedClock m_clock{std::make_shared<plat::ScaledClock>(kSpeed)};
    std::shared_ptr<plat::ScriptedMessageBox> m_boxes = std::make_shared<plat::ScriptedMessageBox>();
    testing_support::TempDir m_dir;
    cantest::CanBus m_bus;
    std::unique_ptr<cantest::ChildProcess> m_emu;
    CHostApp m_app;
    std::unique_ptr<CHW_CAN2> m_driver;
    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

TEST_F(Can2Bus, ConstructionReadsTheModuleTextsSerialNumberAndLevel) {
    StartModule({"--serial", "RBM-7777"});
    Construct();
    ASSERT_EQ(m_driver->ErrorCode, 0) << testing::PrintToString(BoxTexts());
    EXPECT_TRUE(m_driver->Initialised());
    EXPECT_TRUE(Logged("Initializing RBM module"));
    EXPECT_TRUE(Logged("Reading RBM module SROM data, please wait..."));
    EXPECT_EQ(m_app.m_moduleName, "RBM Resistance Bridge");
    EXPECT_EQ(m_app.m_hwVersion, "RBM-HW 3.2");
    EXPECT_EQ(m_app.m_swVersion, "RBM 4.07");
    EXPECT_EQ(m_app.m_serialNumber, "RBM-7777");
    // No --level was given, so this is the emulator's own default; it lies just above the limit of
    // 15 for the drive mode.
    EXPECT_EQ(m_driver->ModuleLevel, 16);
    EXPECT_EQ(m_driver->Initialize(0), 0);
    EXPECT_TRUE(BoxTexts().empty());
}

// A module on node 9 is found by a driver told to use 9. A driver told to use 21 has to fail and
// name 21, the node it asked for, in its message.
TEST_F(Can2Bus, TheDriverAsksForTheNodeItIsGiven) {
    struct Case {
        int moduleNode, driverNode;
        std::vector<std::string> boxes;
    } cases[] = {
        {9, 9, {}},
        {9, 21, {"RBM CAN module not detected (CAN node 21)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driverNode);
        m_boxes->Clear();
        // The driver is released before its module is stopped, and both before the next pair
        // starts.
        m_driver.reset();
        m_emu.reset();
        StartModule({"--node", std::to_string(c.moduleNode)});
        Construct({c.driverNode, 0});
        EXPECT_EQ(m_driver->Node(), c.driverNode);
        EXPECT_EQ(m_driver->ErrorCode == 0, c.boxes.empty());
        EXPECT_EQ(BoxTexts(), c.boxes);
    }
}

// The two failures come at different stages. Wrong firmware lets the constructor finish with
// ErrorCode 0, and Initialize then returns 1 and sets the error; a silent module already fails in
// the constructor.
TEST_F(Can2Bus, FailuresEndWithTheirMessages) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
        bool constructs;
    } cases[] = {
        {{"--firmware", "XBM 1.00"}, "Incorrect firmware (XBM 1.00), option not loaded", true},
        {{"--silent"}, "RBM CAN module not detected (CAN node 21).", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        m_boxes->Clear();
        m_driver.reset();
        m_emu.reset();
        StartModule(c.args);
        Construct();
        EXPECT_EQ(m_driver->ErrorCode == 0, c.constructs);
        if (c.constructs) {
            EXPECT_EQ(m_driver->Initialize(0), 1);
            EXPECT_NE(m_driver->ErrorCode, 0);
        }
        // Compares the whole list, so a second box for the same failure would be noticed too.
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    }
}

// StartModule is left out deliberately, as it would replace this address with that of the working
// bus.
TEST_F(Can2Bus, NoBusMeansTheDeviceCannotBeInitialized) {
    setenv("NODELINK_BUS", "socketcand:127.0.0.1:1:can0", 1);
    Construct();
    EXPECT_NE(m_driver->ErrorCode, 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"CAN Device could not be initialized."});
    // The driver must give up at the CAN device, before it starts on the module.
    EXPECT_FALSE(Logged("Initializing RBM module"));
}

// The same configuration asks for drive mode 1 at both levels. At 15 the driver keeps 0 in its
// place, at 16 it keeps the 1, and the other settings are stored unchanged either way.
TEST_F(Can2Bus, DriveModeOnlyAboveLevelFifteen) {
    for (int level : {15, 16}) {
        SCOPED_TRACE(level);
        m_driver.reset();
        m_emu.reset();
        StartModule({"--level", std::to_string(level)});
        Construct();
        ASSERT_EQ(m_driver->ErrorCode, 0);
        EXPECT_EQ(m_driver->ModuleLevel, level);
        m_driver->SetChannelConfig(2, 100, 50, 1, 0, 20);
        double current = 0, power = 0, voltage = 0;
        int mode = -1, calibration = -1;
        m_driver->GetChannelConfig(2, &current, &power, &mode, &calibration, &voltage);
        EXPECT_DOUBLE_EQ(current, 100);
        EXPECT_DOUBLE_EQ(power, 50);
        EXPECT_DOUBLE_EQ(voltage, 20);
        EXPECT_EQ(calibration, 0);
        EXPECT_EQ(mode, level > 15 ? 1 : 0);
    }
}

// The emulator stops the PDOs of channel 2 alone, and channel 1 serves as the comparison. On
// channel 2 the first five readings count 1 to 5 and are polled after the miss; the sixth is
// polled directly and leaves the count at 5. Switching the drive on sets it back to 0, so PDOs get
// another chance.
TEST_F(Can2Bus, ReadingsComeFromPdosUntilFiveAreMissedThenByPolling) {
    StartModule({"--stop-pdo", "2"});
    Construct();
    ASSERT_EQ(m_driver->Initialize(0), 0);
    for (int c : {1, 2}) {
        m_driver->EnableChannel(c);
        m_driver->SetCurrent(c, 10.0f);
        m_driver->DriveOn(c);
        EXPECT_TRUE(m_driver->IsDriveOn(c));
    }
    double plus = 0, minus = 0;
    for (int i = 0; i < 3; ++i) {
        const double r = m_driver->ReadResistance(1, &plus, &minus, 0);
        EXPECT_GT(r, 0) << i;
        EXPECT_NE(plus, 0);
    }
    EXPECT_EQ(m_driver->PdoMissCount[1], 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(m_driver->ReadResistance(2, &plus, &minus, 0), 0);  // polled after each miss
        EXPECT_EQ(m_driver->PdoMissCount[2], i + 1);
    }
    EXPECT_GT(m_driver->ReadResistance(2, &plus, &minus, 0), 0);
    EXPECT_EQ(m_driver->PdoMissCount[2], 5);  // no more PDO waits
    m_driver->DriveOn(2);
    EXPECT_EQ(m_driver->PdoMissCount[2], 0);
}

// The module sends -100000000 for a drive of 0 uA and for a voltage beyond its limit, in its PDOs
// and to a poll (where bit 0 may carry the ready flag): each is the failed reading.
TEST_F(Can2Bus, TheModulesNoReadingValueIsReportedAsTheFailedReading) {
    struct Case {
        const char* what;
        bool pdos;
        float current_uA, voltageLimit_mV;
        bool fails;
    } cases[] = {
        {"100 uA, PDOs", true, 100.0f, 0.0f, false},
        {"100 uA, polled", false, 100.0f, 0.0f, false},
        {"0 uA, PDOs", true, 0.0f, 0.0f, true},
        {"0 uA, polled", false, 0.0f, 0.0f, true},
        {"over the voltage limit, PDOs", true, 100.0f, 0.001f, true},
        {"over the voltage limit, polled", false, 100.0f, 0.001f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_driver.reset();
        m_emu.reset();
        StartModule(c.pdos ? std::vector<std::string>{} : std::vector<std::string>{"--stop-pdo", "3"});
        Construct();
        ASSERT_EQ(m_driver->Initialize(0), 0);
        m_driver->EnableChannel(3);
        // Comes before SetCurrent because the configuration carries a current as well, here 0,
        // which would otherwise overwrite the case's value. A limit of 0.001 mV at 100 uA is
        // already exceeded by any resistance above 0.01 ohm.
        m_driver->SetChannelConfig(3, 0, 0, 0, 1, c.voltageLimit_mV);
        m_driver->SetCurrent(3, c.current_uA);
        m_driver->DriveOn(3);
        for (int i = 0; i < 3; ++i) {
            double plus = 1, minus = 1;
            const double r = m_driver->ReadResistance(3, &plus, &minus, 0);
            if (c.fails) {
                // The driver's own value, not the module's -100000000. Floats of this size are 8
                // apart and cannot tell the two from each other, so the comparison has to be made
                // in double.
                EXPECT_EQ(r, -99999999.0) << i;
                EXPECT_EQ(plus, 0.0);
                EXPECT_EQ(minus, 0.0);
            } else {
                EXPECT_GT(r, 0.0) << i;
            }
        }
        // The readings came the way the case says: from PDOs, or polled after missed ones.
        if (c.pdos)
            EXPECT_EQ(m_driver->PdoMissCount[3], 0);
        else
            EXPECT_EQ(m_driver->PdoMissCount[3], 3);
    }
    // A channel outside 1 to 3, and one enabled but not driving.
    m_driver->DriveOff(3);
    // Set to 1 again so that the zeros below must come from these last two calls.
    double plus = 1, minus = 1;
    EXPECT_EQ(m_driver->ReadResistance(3, &plus, &minus, 0), -99999999.0);
    EXPECT_EQ(m_driver->ReadResistance(0, &plus, &minus, 0), -99999999.0);
    EXPECT_EQ(plus, 0.0);
    EXPECT_EQ(minus, 0.0);
}

}  // namespace
