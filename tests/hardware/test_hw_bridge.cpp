// Bridge channel settings: write-on-change, the settle wait on the instant clock, read-back,
// announcements, the dialog port and the poll thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/CHostApp.h"
#include "hardware/CBridge.h"
#include "hardware/CHW_Sim.h"
#include "platform/Clock.h"

namespace {

// A module that keeps what it is told, records every call, and answers ReadCurrent from a script.
class RecordingHardware : public IBridgeChannels {
public:
    // One channel's settings as the fake module holds them. The order differs from
    // SetChannelConfig's parameters, where voltage comes last: {10, 0, 2000, 1, 1} means current
    // 10, power 0, voltage 2000, drive 1, calibration 1.
    struct Config {
        double current = 0, power = 0, voltage = 0;
        int drive = 0, calibration = 0;
    };

    explicit RecordingHardware(int channelCount = 3) : m_channelCount(channelCount) {}

    // Hands out a copy made under the lock, since a bridge's poll thread may be adding calls while
    // the test compares them.
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(m_);
        return m_calls;
    }
    int Count(const std::string& name) const {
        std::lock_guard<std::mutex> lock(m_);
        int n = 0;
        // The space after the name makes this a whole-word match: without it, counting SetCurrent
        // would also count "SetCurrentLimit 1 100".
        for (const std::string& c : m_calls) n += c.rfind(name + " ", 0) == 0 || c == name;
        return n;
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> lock(m_);
        m_calls.clear();
    }
    // Changes the module's settings without the bridge knowing.
    void Tamper(int channel, Config c) {
        std::lock_guard<std::mutex> lock(m_);
        m_config[channel] = c;
    }
    // ReadCurrent answers these in turn; the last one repeats.
    void ScriptCurrents(std::deque<double> values) {
        std::lock_guard<std::mutex> lock(m_);
        m_currents = std::move(values);
    }
    void SetResistance(double r) {
        std::lock_guard<std::mutex> lock(m_);
        m_resistance = r;
    }

    void GetChannelConfig(int ch, double* current, double* power, int* drive, int* calibration,
                          double* voltage) override {
        // Record locks m_ itself and the mutex isn't recursive, so it has to run before the lock
        // below is taken; the other order would deadlock. The same holds for the other overrides
        // that do both.
        Record("GetChannelConfig", ch);
        std::lock_guard<std::mutex> lock(m_);
        const Config& c = m_config[ch];
        *current = c.current;
        *power = c.power;
        *drive = c.drive;
        *calibration = c.calibration;
        *voltage = c.voltage;
    }
    void SetChannelConfig(int ch, double current, double power, int drive, int calibration, double voltage) override {
        Record("SetChannelConfig", ch, current, power, drive, calibration, voltage);
        std::lock_guard<std::mutex> lock(m_);
        m_config[ch] = {current, power, voltage, drive, calibration};
    }
    // Only recorded: the stored current comes from SetCurrentLimit. A bridge that left out that
    // call would read back the old current.
    void SetCurrent(int ch, float current) override { Record("SetCurrent", ch, current); }
    void SetCurrentLimit(int ch, float current) override {
        Record("SetCurrentLimit", ch, current);
        std::lock_guard<std::mutex> lock(m_);
        m_config[ch].current = current;
    }
    void SetDriveMode(int ch, int mode) override {
        Record("SetDriveMode", ch, mode);
        std::lock_guard<std::mutex> lock(m_);
        m_config[ch].drive = mode;
    }
    double ReadCurrent(int ch) override {
        Record("ReadCurrent", ch);
        std::lock_guard<std::mutex> lock(m_);
        // With no script the module measures 0. Otherwise the front value is taken and removed
        // unless it is the last, so {0, 50, 99.5} answers 0, 50, 99.5, 99.5 and so on.
        if (m_currents.empty()) return 0.0;
        double v = m_currents.front();
        if (m_currents.size() > 1) m_currents.pop_front();
        return v;
    }
    double ReadResistance(int ch, double* plus, double* minus, int) override {
        Record("ReadResistance", ch);
        *plus = *minus = 0;
        std::lock_guard<std::mutex> lock(m_);
        return m_resistance;
    }
    // The bridge has no use for these: a call shows in Calls().
    int ChannelCount() const override { return m_channelCount; }
    bool KnowsDriveMode() const override { return true; }
    double ReadCurrentLimit(int ch) override {
        Record("ReadCurrentLimit", ch);
        return 0.0;
    }
    void DisableChannel(int ch) override { Record("DisableChannel", ch); }
    void EnableChannel(int ch) override { Record("EnableChannel", ch); }
    void Calibrate(int ch) override { Record("Calibrate", ch); }
    void DriveOn(int ch) override { Record("DriveOn", ch); }
    void DriveOff(int ch) override { Record("DriveOff", ch); }
    bool ReadDriveState(int ch) override {
        Record("ReadDriveState", ch);
        return false;
    }
    bool IsDriveOn(int ch) override {
        Record("IsDriveOn", ch);
        return false;
    }
    void ResetChannel(int ch) override { Record("ResetChannel", ch); }

private:
    // Writes a call as its name and arguments with spaces between. Default stream formatting drops
    // trailing zeros, so 100.0f becomes "100" and 2.5f becomes "2.5"; the expected strings in the
    // tests depend on that.
    template <class... A>
    void Record(const char* name, A... args) {
        std::ostringstream s;
        s << name;
        ((s << ' ' << args), ...);
        std::lock_guard<std::mutex> lock(m_);
        m_calls.push_back(s.str());
    }
    const int m_channelCount;
    mutable std::mutex m_;
    std::vector<std::string> m_calls;
    // Indexed by the channel number itself, so 1 to 3 are used and slot 0 stays idle. Nothing
    // checks the range here.
    Config m_config[4];
    std::deque<double> m_currents;
    double m_resistance = 12.5;
};

// Collects announcements as the control panel's queue would, for the test thread to hand back.
class AnnouncementQueue {
public:
    void Attach(CBridge& bridge) {
        // Runs on whichever thread announces, the test's own or the poll thread, so the record is
        // added under the lock and a waiting test is woken. It keeps a pointer to this queue.
        bridge.SetAnnouncementReceiver([this](const stBRIDGE_ANNOUNCEMENT& a) {
            std::lock_guard<std::mutex> lock(m_);
            m_records.push_back(a);
            m_cv.notify_all();
        });
    }
    std::vector<stBRIDGE_ANNOUNCEMENT> Records() const {
        std::lock_guard<std::mutex> lock(m_);
        return m_records;
    }
    // Waits (in real time, bounded) until `done` holds for the records so far.
    template <class P>
    bool WaitFor(P done) {
        // The condition is tested before the first wait, so records that came earlier count too.
        // It runs with the lock held and may look only at the list it is given: calling Records()
        // from it would deadlock. False means 20 seconds passed without success.
        std::unique_lock<std::mutex> lock(m_);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return done(m_records); });
    }
    // Failed announcements count as well, since the ok field isn't looked at.
    static int Count(const std::vector<stBRIDGE_ANNOUNCEMENT>& rs, int kind, int channel) {
        int n = 0;
        for (const auto& r : rs) n += r.kind == kind && r.channel == channel;
        return n;
    }

private:
    mutable std::mutex m_;
    std::condition_variable m_cv;
    std::vector<stBRIDGE_ANNOUNCEMENT> m_records;
};

// Puts the instant clock in place for the test, so waits are recorded instead of spent. The clock
// is declared before the scope that uses it, and a bridge made in a test body is gone before any
// of these members is destroyed.
class BridgeTest : public ::testing::Test {
protected:
    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    RecordingHardware hw;
};

// The module starts with zeros, so the first setting is written in each row. The second is written
// only when it is forced, differs from what the module reads back, or both, which gives totals of
// 1 or 2.
TEST_F(BridgeTest, InactiveChannelWritesOnlyWhatChanged) {
    struct Case {
        const char* name;
        float secondCurrent;
        int secondForce;
        bool tamperBetween;
        int expectedWrites;
    } cases[] = {
        {"same values, force 0", 100.0f, 0, false, 1},
        {"same values, force 1", 100.0f, 1, false, 2},
        {"another current", 200.0f, 0, false, 2},
        {"module changed behind the option's back", 100.0f, 0, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHardware module;
        CBridge bridge(module, nullptr);
        // Channels start out active, and an active one is set through SetCurrent instead of
        // SetChannelConfig, so this has to come first.
        bridge.SetChannelActive(2, 0);
        EXPECT_EQ(bridge.SetBridgeChannel(2, 100.0f, 5.0f, 1, 0, 4000.0f, 0), 0);
        // Only the voltage differs, 3999 against 4000. That is enough to show the comparison is
        // with the module and not with the last command.
        if (c.tamperBetween) module.Tamper(2, {100.0, 5.0, 3999.0, 1, 0});
        EXPECT_EQ(bridge.SetBridgeChannel(2, c.secondCurrent, 5.0f, 1, 0, 4000.0f, c.secondForce), 0);
        EXPECT_EQ(module.Count("SetChannelConfig"), c.expectedWrites);
        EXPECT_EQ(module.Count("SetCurrent"), 0);
        EXPECT_EQ(bridge.Kept(2).command, CBridge::CommandText(2, c.secondCurrent, 5.0, 1, 0, 4000.0));
        EXPECT_EQ(bridge.Kept(2).readBack, CBridge::CommandText(2, c.secondCurrent, 5.0, 1, 0, 4000.0));

        // Once the read-back is current again, a repeat only reads.
        module.ClearCalls();
        EXPECT_EQ(bridge.SetBridgeChannel(2, c.secondCurrent, 5.0f, 1, 0, 4000.0f, 0), 0);
        EXPECT_EQ(module.Calls(), std::vector<std::string>{"GetChannelConfig 2"});
    }
}

// The first read finds calibration 0 where 1 is wanted, which causes the write. The second read
// makes the kept text describe the module after that write.
TEST_F(BridgeTest, TamperedModuleIsWrittenAgainAndReadTwice) {
    CBridge bridge(hw, nullptr);
    bridge.SetChannelActive(1, 0);
    bridge.SetBridgeChannel(1, 10.0f, 1.0f, 0, 1, 100.0f, 0);
    hw.Tamper(1, {10.0, 1.0, 100.0, 0, 0});
    hw.ClearCalls();
    bridge.SetBridgeChannel(1, 10.0f, 1.0f, 0, 1, 100.0f, 0);
    EXPECT_EQ(hw.Calls(), (std::vector<std::string>{"GetChannelConfig 1", "SetChannelConfig 1 10 1 0 1 100",
                                                    "GetChannelConfig 1"}));
}

// An active channel gets the current, its limit and the drive mode one by one, then is watched
// until it settles. The readings 0 and 50 are too far off, and 99.5 lies within 1 % of 100, so
// three looks are made with a 100 ms sleep before each.
TEST_F(BridgeTest, ActiveChannelDrivesEveryTimeAndWaitsForTheCurrent) {
    CBridge bridge(hw, nullptr);
    ASSERT_EQ(bridge.IsChannelActive(1), 1);
    hw.ScriptCurrents({0.0, 50.0, 99.5});
    EXPECT_EQ(bridge.SetBridgeChannel(1, 100.0f, 5.0f, 1, 0, 4000.0f, 0), 0);
    EXPECT_EQ(hw.Calls(),
              (std::vector<std::string>{"SetCurrent 1 100", "SetCurrentLimit 1 100", "SetDriveMode 1 1",
                                        "ReadCurrent 1", "ReadCurrent 1", "ReadCurrent 1", "GetChannelConfig 1"}));
    EXPECT_EQ(clock->Sleeps(), (std::vector<uint32_t>{100, 100, 100}));
    EXPECT_EQ(bridge.Kept(1).command, "BRIDGE 1 100.000 5.000 1 0 4000.0;");
    // The module keeps no power or voltage limit from a constant-current setting.
    EXPECT_EQ(bridge.Kept(1).readBack, "BRIDGE 1 100.000 0.000 1 0 0.0;");

    hw.ClearCalls();
    // Same values and no force, yet the channel is driven again: the skip for unchanged settings
    // belongs to inactive channels.
    bridge.SetBridgeChannel(1, 100.0f, 5.0f, 1, 0, 4000.0f, 0);
    EXPECT_EQ(hw.Count("SetCurrent"), 1);
    EXPECT_EQ(hw.Count("SetChannelConfig"), 0);
}

TEST_F(BridgeTest, SettleWait) {
    struct Case {
        const char* name;
        float target_uA;
        std::deque<double> readings;
        uint32_t limit_ms;
        int settled;
        size_t sleeps;
    } cases[] = {
        {"reaches 1 % on the third look", 100.0f, {0.0, 50.0, 99.2}, 5000, 1, 3},
        {"stays 1.1 % off", 100.0f, {98.9}, 5000, 0, 50},
        {"negative current", -200.0f, {-150.0, -198.5}, 5000, 1, 2},
        {"zero target uses the 0.005 uA floor", 0.0f, {0.004}, 5000, 1, 1},
        {"just outside the floor", 0.0f, {0.006}, 5000, 0, 50},
        {"no time to wait", 100.0f, {100.0}, 0, 0, 0},
        {"limit not a multiple of the poll", 100.0f, {0.0}, 250, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBridge bridge(hw, nullptr);
        hw.ScriptCurrents(c.readings);
        // The module and the clock are shared by all rows, so the script is replaced and the
        // recorded waits are dropped before each one.
        clock->ClearWaits();
        EXPECT_EQ(bridge.WaitForCurrent(3, c.target_uA, c.limit_ms), c.settled);
        EXPECT_EQ(clock->Sleeps(), std::vector<uint32_t>(c.sleeps, CBridge::kSettlePoll_ms));
    }
}

// Channel 2 is active, so a real module would be waited for here. The limit read at the end shows
// that the setting still reached the simulator.
TEST_F(BridgeTest, SimulatorIsNotWaitedFor) {
    CHW_Sim sim(nullptr, nullptr);  // ChannelCount 0
    CBridge bridge(sim, nullptr);
    sim.DriveOn(2);
    clock->ClearWaits();
    EXPECT_EQ(bridge.SetBridgeChannel(2, 250.0f, 10.0f, 0, 1, 100.0f, 0), 0);
    EXPECT_TRUE(clock->Sleeps().empty());
    EXPECT_EQ(sim.ReadCurrentLimit(2), 250.0);
}

// Adds the host application, whose m_simulation flag SetDrive consults. The plain fixture's tests
// pass a null application and so run as if with a real module.
class BridgeDriveTest : public BridgeTest {
protected:
    CHostApp app;
};

TEST_F(BridgeDriveTest, InSimulationDriveReportsSettledWithTheRequest) {
    // The option switches into simulation after the bridge exists when the switch box library is
    // missing, so the flag counts when the drive is set, not when the bridge was made.
    for (bool switchedOnLater : {false, true}) {
        SCOPED_TRACE(switchedOnLater ? "switched on after construction" : "simulating from the start");
        app.m_simulation = switchedOnLater ? 0 : 1;
        CHW_Sim sim(&app, nullptr);
        CBridge bridge(sim, &app);  // drive off: the simulator would measure 0 uA
        app.m_simulation = 1;
        clock->ClearWaits();
        float measured = -1;
        int settled = -1;
        // SetDrive counts from 0 while the module counts from 1, so index 1 drives channel 2, as
        // the limit read below confirms. The request itself comes back as the measured current,
        // although the drive is off.
        EXPECT_EQ(bridge.SetDrive(1, 42.0f, &measured, &settled), 0);
        EXPECT_EQ(settled, 1);
        EXPECT_EQ(measured, 42.0f);
        EXPECT_TRUE(clock->Sleeps().empty());
        EXPECT_EQ(sim.ReadCurrentLimit(2), 42.0);
    }
}

// The readings are used up in order: 0, 0 and 49.8 by the settle wait, which ends there because
// 49.8 is within 0.5 of 50, then 49.9 by one more read that becomes the measured value. That makes
// four reads but only three sleeps.
TEST_F(BridgeDriveTest, DriveKeepsTheOtherSettingsAndWaitsForTheCurrent) {
    app.m_simulation = 0;
    CBridge bridge(hw, &app);
    bridge.SetChannelActive(3, 0);
    hw.Tamper(3, {10.0, 0.0, 2000.0, 1, 1});
    hw.ScriptCurrents({0.0, 0.0, 49.8, 49.9});
    float measured = -1;
    int settled = -1;
    EXPECT_EQ(bridge.SetDrive(2, 50.0f, &measured, &settled), 0);
    EXPECT_EQ(settled, 1);
    EXPECT_NEAR(measured, 49.9f, 1e-4);
    const std::vector<std::string> expected = {
        "GetChannelConfig 3",
        // inactive channel: the new current with the drive, calibration and voltage read back
        "SetChannelConfig 3 50 0 1 1 2000", "GetChannelConfig 3", "SetCurrent 3 50", "ReadCurrent 3", "ReadCurrent 3",
        "ReadCurrent 3", "ReadCurrent 3"};
    EXPECT_EQ(hw.Calls(), expected);
    EXPECT_EQ(clock->Sleeps(), (std::vector<uint32_t>{100, 100, 100}));
}

// A limit set through the bridge wins over the module's own; without one, the module's is kept.
// Two drives in a row are needed, because a limit lost in the first write would show up only in
// the second.
TEST_F(BridgeDriveTest, DriveOnAnInactiveChannelKeepsThePowerLimit) {
    // The read-back power limit is always 0, so a drive that wrote it back would wipe the user's.
    struct Case {
        const char* name;
        double modulePower_uW;
        float userPower_uW;  // < 0: never set through the bridge
        // Compared as text, so it has to be spelled the way the recorder prints it: "7", not
        // "7.0".
        std::string written;  // power limit of both drives' writes
    } cases[] = {
        {"the module's own limit", 7.0, -1.0f, "7"},
        {"the limit the user set", 7.0, 5.0f, "5"},
        {"a user limit over a module at 0", 0.0, 2.5f, "2.5"},
    };
    app.m_simulation = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHardware module;
        // Has to come before the bridge is used, so that the first settings read already finds
        // this power limit.
        module.Tamper(3, {10.0, c.modulePower_uW, 2000.0, 1, 1});
        CBridge bridge(module, &app);
        bridge.SetChannelActive(3, 0);
        if (c.userPower_uW >= 0) {
            ASSERT_EQ(bridge.SetBridgeChannel(3, 10.0f, c.userPower_uW, 1, 1, 2000.0f, 0), 0);
        }
        for (float current : {50.0f, 60.0f}) {
            module.ClearCalls();
            // The reading equals the target, so the drive settles at the first look and the row
            // tests only what was written.
            module.ScriptCurrents({current});
            int settled = 0;
            EXPECT_EQ(bridge.SetDrive(2, current, nullptr, &settled), 0);
            EXPECT_EQ(settled, 1);
            std::vector<std::string> writes;
            for (const std::string& call : module.Calls()) {
                if (call.rfind("SetChannelConfig", 0) == 0) writes.push_back(call);
            }
            const std::string expected =
                "SetChannelConfig 3 " + std::to_string(static_cast<int>(current)) + " " + c.written + " 1 1 2000";
            EXPECT_EQ(writes, std::vector<std::string>{expected});
        }
    }
}

// 3 uA never comes within 0.5 of the wanted 50. SetDrive still returns 0, since the module was
// reached; only the settled flag tells the caller, and the last reading is handed back as
// measured.
TEST_F(BridgeDriveTest, DriveThatNeverSettlesGivesUpAfterFiveSeconds) {
    app.m_simulation = 0;
    CBridge bridge(hw, &app);
    hw.ScriptCurrents({3.0});
    float measured = -1;
    int settled = -1;
    EXPECT_EQ(bridge.SetDrive(0, 50.0f, &measured, &settled), 0);
    EXPECT_EQ(settled, 0);
    EXPECT_EQ(measured, 3.0f);
    // Two settle waits: the active channel's inside SetBridgeChannel, then the drive's own.
    EXPECT_EQ(clock->TotalSleptMs(), 2u * CBridge::kSettleTime_ms);
}

// A refused channel returns 1 and leaves the caller's variables as they were. SetDrive is the
// exception: it clears the settled flag, so a caller that looks only at the flag isn't misled.
TEST_F(BridgeTest, ChannelsOutsideOneToThreeNeverReachTheModule) {
    CBridge bridge(hw, nullptr);
    for (int channel : {4, 0, -1}) {
        SCOPED_TRACE(channel);
        float current = -7, power = -7, voltage = -7;
        int drive = -7, calibration = -7;
        std::string text = "untouched";
        EXPECT_EQ(bridge.GetBridgeChannel(channel, &current, &power, &drive, &calibration, &voltage, &text), 1);
        EXPECT_EQ(current, -7);
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(bridge.SetBridgeChannel(channel, 1, 1, 0, 0, 1, 1), 1);
        EXPECT_EQ(bridge.PollChannel(channel, &current, &power), 1);
    }
    int settled = -1;
    // Index 3 would be channel 4, one past the last.
    EXPECT_EQ(bridge.SetDrive(3, 1.0f, nullptr, &settled), 1);
    EXPECT_EQ(settled, 0);
    EXPECT_TRUE(hw.Calls().empty());
    EXPECT_TRUE(clock->Sleeps().empty());
}

// The power limit is handed back as 0 although the module reports 7, and only the text shows the
// real figure. Callers that need the limit can't take it from this output.
TEST_F(BridgeTest, ReadBackReturnsKeptValuesWithoutPowerLimit) {
    hw.Tamper(2, {-12.5, 7.0, 1500.0, 1, 1});
    CBridge bridge(hw, nullptr);
    float current = 0, power = -1, voltage = 0;
    int drive = 0, calibration = 0;
    std::string text;
    EXPECT_EQ(bridge.GetBridgeChannel(2, &current, &power, &drive, &calibration, &voltage, &text), 0);
    EXPECT_EQ(current, -12.5f);
    EXPECT_EQ(power, 0.0f);
    EXPECT_EQ(drive, 1);
    EXPECT_EQ(calibration, 1);
    EXPECT_EQ(voltage, 1500.0f);
    EXPECT_EQ(text, "BRIDGE 2 -12.500 7.000 1 1 1500.0;");
    // Each output may be null when the caller doesn't want it.
    EXPECT_EQ(bridge.GetBridgeChannel(2, &current, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// Current and power get three decimals and the voltage one, so -0.0125 is shown as -0.013. Texts
// are what the bridge keeps and the tests compare, so a change of format shows up here first.
TEST(BridgeText, CommandTextAndNames) {
    EXPECT_EQ(CBridge::CommandText(1, 100, 5, 1, 0, 4000), "BRIDGE 1 100.000 5.000 1 0 4000.0;");
    EXPECT_EQ(CBridge::CommandText(3, -0.0125, 1000, 0, 1, 1), "BRIDGE 3 -0.013 1000.000 0 1 1.0;");
    // A value too wide for the text is cut at 49 characters.
    const std::string wide = CBridge::CommandText(2, 1e30, 1e30, 0, 0, 1);
    // The current alone takes 31 digits before the point. With the prefix, decimals and space that
    // is 45 characters, so the cut falls four digits into the power and the closing semicolon is
    // lost.
    EXPECT_EQ(wide.size(), 49u);
    EXPECT_EQ(wide.rfind("BRIDGE 2 1000000000000000019884624838656.000 ", 0), 0u);

    struct Case {
        int (*get)(int, std::string*);
        int index;
        int result;
        const char* text;
    } cases[] = {{CBridge::GetDriveModeName, 0, 0, "AC"},
                 {CBridge::GetDriveModeName, 1, 0, "DC"},
                 {CBridge::GetDriveModeName, 2, 1, ""},
                 {CBridge::GetCalibrationModeName, 0, 0, "Disabled"},
                 {CBridge::GetCalibrationModeName, 1, 0, "Enabled"},
                 {CBridge::GetCalibrationModeName, -1, 1, ""}};
    for (const Case& c : cases) {
        // Starts filled, to show that an index out of range empties the text as well as returning
        // 1.
        std::string text = "x";
        EXPECT_EQ(c.get(c.index, &text), c.result) << c.index;
        EXPECT_EQ(text, c.text);
    }
}

// The six outputs are three pairs of a lower and an upper limit.
TEST_F(BridgeTest, Limits) {
    CBridge bridge(hw, nullptr);
    double v[6] = {};
    bridge.GetLimits(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    const double expected[6] = {0.01, 8000, 0.001, 1000, 1.0, 4000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], expected[i]) << i;
}

// The bridge only sends announcements; its settings flag drops when the receiver hands a good
// settings record back through OnAnnouncement. The flag is set from the start, so a new owner
// reads the settings at least once.
TEST_F(BridgeTest, AnnouncementsCarryTheRecordAndSettingsFlag) {
    AnnouncementQueue queue;  // outlives the bridge, whose poll thread announces into it until it stops
    CBridge bridge(hw, nullptr);
    queue.Attach(bridge);
    EXPECT_TRUE(bridge.SettingsChanged());

    bridge.GetBridgeChannel(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    float r = 0, i = 0;
    hw.SetResistance(33.0);
    hw.ScriptCurrents({9.5});
    EXPECT_EQ(bridge.PollChannel(1, &r, &i), 0);
    EXPECT_EQ(r, 33.0f);
    EXPECT_EQ(i, 9.5f);
    EXPECT_EQ(bridge.Kept(1).resistance_ohm, 33.0f);
    EXPECT_EQ(bridge.Kept(1).currentReading_uA, 9.5f);
    // A failed reading is still announced, but with ok 0, so a display can show the failure.
    hw.SetResistance(IBridgeChannels::kFailedReading);
    bridge.PollChannel(3, &r, &i);

    auto records = queue.Records();
    ASSERT_EQ(records.size(), 3u);
    const int expected[3][3] = {{2, 1, 0}, {1, 1, 1}, {3, 0, 1}};  // channel, ok, kind
    for (int n = 0; n < 3; ++n) {
        // A record carries the address of its bridge, which OnAnnouncement uses to turn away
        // records that belong to another one.
        EXPECT_EQ(records[n].bridge, &bridge);
        EXPECT_EQ(records[n].channel, expected[n][0]);
        EXPECT_EQ(records[n].ok, expected[n][1]);
        EXPECT_EQ(records[n].kind, expected[n][2]);
    }

    // Handing back a reading or a failed refresh leaves the flag; a good refresh clears it.
    bridge.OnAnnouncement(records[1]);
    // Made by hand, because the fake module has no way to fail a settings read.
    bridge.OnAnnouncement({&bridge, 2, 0, CBridge::kKindSettings});
    EXPECT_TRUE(bridge.SettingsChanged());
    bridge.OnAnnouncement(records[0]);
    EXPECT_FALSE(bridge.SettingsChanged());

    // Reading the same settings again changes nothing; a changed module sets the flag again.
    bridge.GetBridgeChannel(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(bridge.SettingsChanged());
    // Changes the current from 0 to 1. The bridge notices only at its next read, when the result
    // differs from what it kept.
    hw.Tamper(2, {1.0, 0.0, 0.0, 0, 0});
    bridge.GetBridgeChannel(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(bridge.SettingsChanged());
}

// Stands in for the window and logs what the bridge asks of it. It wakes the poll thread when made
// and reports its end in the destructor, and after that the bridge has no dialog and an open count
// of 0.
class FakeDialog : public IBridgeChannelDialog {
public:
    FakeDialog(CBridge& bridge, std::vector<std::string>& log) : m_bridge(bridge), m_log(log) { m_bridge.WakePoll(); }
    ~FakeDialog() override {
        m_log.push_back("destroyed");
        m_bridge.DialogClosed();
        m_bridge.ForgetDialog(this);
    }
    void BringToFront() override { m_log.push_back("front"); }
    void RefreshSettingsRow(int channel) override { m_log.push_back("settings " + std::to_string(channel)); }
    void RefreshStatusRow(int channel) override { m_log.push_back("status " + std::to_string(channel)); }
    void Close() override {
        // Logged first, because the object is gone after the next statement. Callers must not
        // touch the dialog once Close has returned.
        m_log.push_back("close");
        delete this;
    }

private:
    CBridge& m_bridge;
    std::vector<std::string>& m_log;
};

TEST_F(BridgeTest, DialogPortIsCreatedOnceFedAndClosedWithTheBridge) {
    // Declared outside the block, because the bridge closes its dialog while being destroyed and
    // the dialog then still writes "close" and "destroyed" here.
    std::vector<std::string> log;
    int created = 0;
    {
        CBridge bridge(hw, nullptr);
        bridge.OpenChannelDialog();  // no window system: nothing happens
        EXPECT_EQ(bridge.Dialog(), nullptr);

        bridge.SetDialogFactory([&](CBridge& b) -> IBridgeChannelDialog* {
            ++created;
            return new FakeDialog(b, log);
        });
        bridge.OpenChannelDialog();
        // Both calls log "front": the one that creates the dialog raises it too, and the second
        // raises the existing one without asking the factory again.
        bridge.OpenChannelDialog();
        EXPECT_EQ(created, 1);
        EXPECT_EQ(bridge.OpenDialogCount(), 1);

        // A settings record refreshes the settings row and a reading the status row, each for the
        // record's own channel.
        bridge.OnAnnouncement({&bridge, 2, 1, CBridge::kKindSettings});
        bridge.OnAnnouncement({&bridge, 3, 1, CBridge::kKindReading});
        CBridge other(hw, nullptr);
        bridge.OnAnnouncement({&other, 1, 1, CBridge::kKindReading});  // not this bridge's record
    }
    EXPECT_EQ(log, (std::vector<std::string>{"front", "front", "settings 2", "status 3", "close", "destroyed"}));
}

// The dialog ends itself here, as when a user closes the window, so the bridge has to drop its
// pointer or the next open would raise a deleted object. The second dialog is still open at the
// end and goes with the bridge, while the log still exists.
TEST_F(BridgeTest, ClosedDialogIsForgottenAndReopened) {
    std::vector<std::string> log;
    CBridge bridge(hw, nullptr);
    bridge.SetDialogFactory([&](CBridge& b) -> IBridgeChannelDialog* { return new FakeDialog(b, log); });
    bridge.OpenChannelDialog();
    bridge.Dialog()->Close();
    EXPECT_EQ(bridge.Dialog(), nullptr);
    EXPECT_EQ(bridge.OpenDialogCount(), 0);
    bridge.DialogClosed();  // one close too many never counts below zero
    EXPECT_EQ(bridge.OpenDialogCount(), 0);
    bridge.OpenChannelDialog();
    EXPECT_NE(bridge.Dialog(), nullptr);
    EXPECT_EQ(bridge.OpenDialogCount(), 1);
}

// Readings repeat for as long as a dialog is open, but settings are read once and then again only
// on request. Channel 3 is left out of both.
TEST_F(BridgeTest, PollThreadReadsChannelsOneAndTwoAndTheSettingsOnce) {
    AnnouncementQueue queue;  // outlives the bridge, whose poll thread announces into it until it stops
    CBridge bridge(hw, nullptr);
    queue.Attach(bridge);
    // Until a dialog wakes it, the thread only waits.
    EXPECT_TRUE(queue.Records().empty());

    bridge.WakePoll();
    // With a dialog open it polls again at each 1000 ms time-out.
    ASSERT_TRUE(queue.WaitFor([](const auto& rs) {
        // Three readings of each channel prove that the thread goes round again by itself, since
        // there was only one wake.
        return AnnouncementQueue::Count(rs, CBridge::kKindReading, 1) >= 3 &&
               AnnouncementQueue::Count(rs, CBridge::kKindReading, 2) >= 3;
    }));
    bridge.DialogClosed();
    const auto records = queue.Records();
    EXPECT_EQ(AnnouncementQueue::Count(records, CBridge::kKindReading, 3), 0);
    EXPECT_EQ(AnnouncementQueue::Count(records, CBridge::kKindSettings, 1), 1);
    EXPECT_EQ(AnnouncementQueue::Count(records, CBridge::kKindSettings, 2), 1);
    EXPECT_EQ(AnnouncementQueue::Count(records, CBridge::kKindSettings, 3), 0);
    // The channel follows the name in each recorded call, so " 3" would reveal channel 3. This
    // works because polling only reads; a write could carry a value that begins with 3.
    for (const std::string& call : hw.Calls()) EXPECT_EQ(call.find(" 3"), std::string::npos) << call;
    bool timedOutAfter1000 = false;
    // Looks for a wait that ran out, not one ended by a wake, to show that the repeats came from
    // the poll interval.
    for (const auto& w : clock->Waits())
        timedOutAfter1000 |= w.kind == plat::InstantClock::WaitKind::TimedOut && w.ms == CBridge::kDialogPoll_ms;
    EXPECT_TRUE(timedOutAfter1000);

    // The request goes before the wake, so the pass that the wake starts already finds it. The
    // count of settings records for channel 2 then rises from 1 to 2.
    bridge.RequestSettingsRefresh();
    bridge.WakePoll();
    ASSERT_TRUE(
        queue.WaitFor([](const auto& rs) { return AnnouncementQueue::Count(rs, CBridge::kKindSettings, 2) == 2; }));
}

// Starts and stops the poll thread in varied states: the module changes every 2 rounds, a wake
// comes every 3 and a close every 5. Those periods share no factor, so 100 rounds cover each of
// the 30 combinations, including a close without a wake.
TEST_F(BridgeTest, ManyBridgesStartAndStopCleanly) {
    CHW_Sim sim(nullptr, nullptr);
    sim.SetCurrent(1, 10.0f);
    sim.DriveOn(1);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        AnnouncementQueue queue;  // outlives the bridge
        const bool woken = i % 3 == 0;
        {
            CBridge bridge(i % 2 ? static_cast<IBridgeChannels&>(sim) : static_cast<IBridgeChannels&>(hw), nullptr);
            queue.Attach(bridge);
            if (woken) {
                bridge.WakePoll();
                // Destroyed once its thread is known to be polling.
                ASSERT_TRUE(queue.WaitFor([](const auto& rs) { return !rs.empty(); }));
            }
            if (i % 5 == 0) bridge.DialogClosed();
        }
        // Without a wake the thread only waited, so it announced nothing.
        if (!woken) {
            // Checked after the bridge is destroyed, when its thread has stopped and no late
            // record can arrive.
            EXPECT_TRUE(queue.Records().empty());
        }
    }
}

}  // namespace
