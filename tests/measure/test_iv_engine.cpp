// IV sweeps of the excitation-scan engine: on a bridge whose channel is an exact resistor, on the
// simulator, with stop conditions and with a drive that never settles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CHostApp.h"
#include "hardware/CBridge.h"
#include "hardware/IBridgeChannels.h"
#include "measure/CResMeasScan.h"
#include "measure/IvSweep.h"
#include "platform/Clock.h"
#include "switchbox/RelayState.h"
#include "tests/measure/FakeMeasureOwner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace {

namespace ts = testing_support;

// A module whose channels are 10 ohm resistors carrying exactly the drive set (or, with
// `currentReads`, a fixed current that no drive reaches); it records its calls.
class ResistorModule : public IBridgeChannels {
public:
    double ReadResistance(int, double*, double*, int) override { return 10.0; }
    double ReadCurrent(int channel) override { return stuck ? 0.0 : current[channel]; }
    void SetCurrent(int channel, float uA) override {
        current[channel] = uA;
        calls.push_back("SetCurrent " + std::to_string(channel) + " " + plat::Format("%g", uA));
    }
    void DriveOn(int channel) override { calls.push_back("DriveOn " + std::to_string(channel)); }
    void DriveOff(int channel) override { calls.push_back("DriveOff " + std::to_string(channel)); }
    void EnableChannel(int channel) override { calls.push_back("EnableChannel " + std::to_string(channel)); }
    // The bridge's settings besides the current: not recorded.
    int ChannelCount() const override { return 0; }  // no settle wait
    bool KnowsDriveMode() const override { return true; }
    void GetChannelConfig(int, double*, double*, int*, int*, double*) override {}
    void SetChannelConfig(int, double, double, int, int, double) override {}
    void SetCurrentLimit(int, float) override {}
    void SetDriveMode(int, int) override {}
    // No use in a sweep: a call is recorded.
    double ReadCurrentLimit(int channel) override {
        calls.push_back("ReadCurrentLimit " + std::to_string(channel));
        return 0.0;
    }
    void DisableChannel(int channel) override { calls.push_back("DisableChannel " + std::to_string(channel)); }
    void Calibrate(int channel) override { calls.push_back("Calibrate " + std::to_string(channel)); }
    bool ReadDriveState(int channel) override {
        calls.push_back("ReadDriveState " + std::to_string(channel));
        return false;
    }
    bool IsDriveOn(int channel) override {
        calls.push_back("IsDriveOn " + std::to_string(channel));
        return false;
    }
    void ResetChannel(int channel) override { calls.push_back("ResetChannel " + std::to_string(channel)); }

    bool stuck = false;
    double current[4] = {};
    std::vector<std::string> calls;
};

class IvEngine : public ::testing::Test {
protected:
    IvEngine() {
        app.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
        app.m_simulation = 1;
    }
    IvSweepEnd Sweep(int channel, float final_uA, unsigned steps, CResMeasScan::StopCondition stop = {},
                     IvStopPoints points = IvStopPoints::BeforeChannel) {
        rows.clear();
        return scan.MeasureIvChannel(
            channel, final_uA, steps, 42, [this](const measure::stIV_ROW& r) { rows.push_back(r); }, stop, points);
    }
    // The drives set, each once (the bridge writes an active channel's current twice).
    std::vector<std::string> SetCurrents() const {
        std::vector<std::string> out;
        for (const std::string& c : hw.calls)
            if (c.rfind("SetCurrent", 0) == 0 && (out.empty() || out.back() != c)) out.push_back(c);
        return out;
    }

    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    plat::ComPtr<ts::RecordingHost> host = ts::RecordingHost::Create();
    CHostApp app;
    switchbox::CRelayShadow relays;
    ResistorModule hw;
    CBridge bridge{hw, &app};
    ts::TempDir dir;
    measure_test::FakeOwner owner{&bridge, dir.Path() + "/iv.raw", relays};
    CResMeasScan scan{owner, hw, &app};
    std::vector<measure::stIV_ROW> rows;
};

TEST_F(IvEngine, AnExactResistorGivesOneAndTheChannelEndsAtZeroAndOff) {
    EXPECT_EQ(Sweep(3, 80.0f, 5), IvSweepEnd::Completed);
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].step, i);
        EXPECT_EQ(rows[i].last, i == 4);
        EXPECT_DOUBLE_EQ(rows[i].current_uA, 20.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(rows[i].voltage_uV, 200.0 * static_cast<double>(i));
        EXPECT_EQ(rows[i].r_squared, i == 4 ? 1.0 : 0.0);
    }
    // Channel 3's voltage is in the third voltage column; the last row adds R-squared and the relays.
    EXPECT_NE(rows[1].text.find(",42,3,20,,,200"), std::string::npos) << rows[1].text;
    EXPECT_EQ(rows[4].text.substr(rows[4].text.find(",42,")),
              ",42,3,80,,,800,1," + measure::IvSwitchStateText(relays.RelayWord()));
    EXPECT_EQ(hw.calls.front(), "DriveOn 3");
    EXPECT_EQ(hw.calls[1], "EnableChannel 3");
    EXPECT_EQ(hw.calls.back(), "DriveOff 3");
    EXPECT_EQ(SetCurrents().back(), "SetCurrent 3 0");
    EXPECT_EQ(bridge.IsChannelActive(3), 1);
}

TEST_F(IvEngine, FewerThanTwoStepsMeasureZeroAndTheFinalDrive) {
    for (unsigned steps : {0u, 1u}) {
        SCOPED_TRACE(steps);
        hw.calls.clear();
        EXPECT_EQ(Sweep(1, 50.0f, steps), IvSweepEnd::Completed);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_DOUBLE_EQ(rows[0].current_uA, 0.0);
        EXPECT_DOUBLE_EQ(rows[1].current_uA, 50.0);
        EXPECT_EQ(rows[1].r_squared, 1.0);
        EXPECT_EQ(SetCurrents(), (std::vector<std::string>{"SetCurrent 1 0", "SetCurrent 1 50", "SetCurrent 1 0"}));
    }
}

TEST_F(IvEngine, ZeroFinalDriveGivesZeroRSquared) {
    EXPECT_EQ(Sweep(2, 0.0f, 4), IvSweepEnd::Completed);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back().r_squared, 0.0);
    EXPECT_NE(rows.back().text.find(",42,2,0,,0,,0,"), std::string::npos) << rows.back().text;
}

TEST_F(IvEngine, StopConditions) {
    // Before the channel: nothing is touched.
    EXPECT_EQ(Sweep(1, 10.0f, 5, [] { return true; }), IvSweepEnd::Stopped);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(hw.calls.empty());
    // Between steps, when the caller asks for it: the channel is still set back and switched off.
    int asked = 0;
    auto afterTwo = [&asked] { return ++asked > 3; };  // before the channel, then before steps 0, 1, 2
    EXPECT_EQ(Sweep(1, 10.0f, 5, afterTwo, IvStopPoints::BeforeEveryStep), IvSweepEnd::Stopped);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(hw.calls.back(), "DriveOff 1");
    EXPECT_EQ(SetCurrents().back(), "SetCurrent 1 0");
    // The dialog's sweep asks only before the channel.
    asked = 0;
    EXPECT_EQ(Sweep(1, 10.0f, 5, afterTwo), IvSweepEnd::Completed);
    EXPECT_EQ(rows.size(), 5u);
}

TEST_F(IvEngine, ADriveThatDoesNotSettleEndsTheSweepAfterItsRow) {
    app.m_simulation = 0;
    hw.stuck = true;
    clock->ClearWaits();
    // The current stays at 0: the first step (0 uA) settles, the second does not.
    EXPECT_EQ(Sweep(1, 10.0f, 5), IvSweepEnd::NotSettled);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(hw.calls.back(), "DriveOff 1");
    EXPECT_EQ(SetCurrents().back(), "SetCurrent 1 0");
    // The settle waits poll every 100 ms, through the clock, for at most 5000 ms each.
    EXPECT_GE(clock->TotalSleptMs(), CBridge::kSettleTime_ms);
    for (uint32_t ms : clock->Sleeps()) EXPECT_EQ(ms, CBridge::kSettlePoll_ms);
}

TEST_F(IvEngine, WithoutBridgeOrOnAnUnknownChannelNothingHappens) {
    measure_test::FakeOwner noBridge{nullptr, dir.Path() + "/x.raw", relays};
    CResMeasScan alone{noBridge, hw, &app};
    EXPECT_EQ(alone.MeasureIvChannel(1, 10.0f, 3, 1, {}, {}), IvSweepEnd::NoBridge);
    EXPECT_EQ(Sweep(4, 10.0f, 3), IvSweepEnd::BadChannel);
    EXPECT_TRUE(hw.calls.empty());
}

}  // namespace
