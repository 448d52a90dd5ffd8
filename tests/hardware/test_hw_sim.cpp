// The simulated bridge module and platform, on the instant clock with a recording host.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CHostApp.h"
#include "hardware/CHW_Sim.h"
#include "hardware/SimRandom.h"
#include "platform/Clock.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/RelayState.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::RecordingHost;

// The temperature factor at 300 K: 17.32 * 0.05 + 0.3 = 1.166. Multiplied by 6, 7 or 8 for
// channels 1, 2 and 3 it gives the resistance at zero field, for example 8.162 ohm on channel 2.
const double kG300 = std::sqrt(300.0) * 0.05 + 0.3;

// The simulator gets pointers to app and relays and runs its tick on the scoped clock. It is
// declared last and so destroyed first, while all of these still exist.
class SimTest : public ::testing::Test {
protected:
    // The clock is already in force when this body runs, so the tick of the simulator created here
    // follows the instant clock and moves only when a test advances it.
    SimTest() {
        app.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
        sim = std::make_unique<CHW_Sim>(&app, &relays);
    }

    // Relay letters as the switch box link applies them to its shadow.
    void SendRelays(const std::string& letters) {
        for (char c : letters) relays.Apply(c);
    }
    // Advances one period at a time, so that the tests can reason in single ticks.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) clock->Advance(CHW_Sim::kTickPeriod_ms);
    }
    void Drive(int channel, float current_uA) {
        sim->SetCurrent(channel, current_uA);
        sim->DriveOn(channel);
    }

    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    plat::ComPtr<RecordingHost> host = RecordingHost::Create();
    CHostApp app;
    switchbox::CRelayShadow relays;
    std::unique_ptr<CHW_Sim> sim;
};

// ChannelCount is 0 here, although channels 1 to 3 can be driven and read.
TEST_F(SimTest, ConstructionNamesTheModuleSimulation) {
    EXPECT_EQ(sim->ErrorCode, 0);
    EXPECT_EQ(sim->ChannelCount(), 0);
    EXPECT_EQ(app.m_moduleName, "Simulation");
    EXPECT_EQ(app.m_hwVersion, "Simulation");
    EXPECT_EQ(app.m_swVersion, "Simulation");
    EXPECT_EQ(app.m_serialNumber, "Simulation");
}

// With neither a host application nor a relay state, the simulator falls back to zero field, 0 K
// and normal polarity. The 'B' sent to the fixture's relays would make channel 1 negative if it
// reached this one. Null voltage pointers are allowed for a caller who wants the resistance alone.
TEST_F(SimTest, WithoutHostLinkReadingsAreZero) {
    SendRelays("B");  // not the simulator's: it was given no relay state
    sim.reset();
    CHW_Sim alone(nullptr, nullptr);
    EXPECT_EQ(alone.ReadField(), 0.0);
    EXPECT_EQ(alone.ReadTemperature(), 0.0);
    EXPECT_EQ(alone.ReadTemperatureStatus(), 0);
    alone.SetCurrent(1, 10.0f);
    alone.DriveOn(1);
    // g = 0.3 at 0 K, m = 1: R0 = 6 * 0.3.
    EXPECT_NEAR(alone.ReadResistance(1, nullptr, nullptr, 0), 1.8, 1.8 * 0.0005);
}

// Install makes the simulator before the option object creates the switch box link, so the
// simulator is handed the installation's shadow first and must follow whatever a later link sends.
TEST_F(SimTest, FollowsTheRelayShadowALaterLinkFills) {
    host->temperature_K = 300.0;
    sim = std::make_unique<CHW_Sim>(&app, &relays);
    Drive(1, 100.0f);
    const double expected = 6 * kG300;
    {
        // The inner block ends this link's life while the shadow and the simulator go on; the
        // check after it relies on that.
        CSwitchBoxLink link(true, "", relays);
        link.SendSwitchCommand('Z');
        EXPECT_NEAR(sim->ReadResistance(1, nullptr, nullptr, 0), expected, expected * 0.0005);
        link.SendSwitchCommand('B');  // channel 1 polarity reversed
        EXPECT_NEAR(sim->ReadResistance(1, nullptr, nullptr, 0), -expected, expected * 0.0005);
    }
    // The shadow outlives the link, as the relays outlive the option's connection to the box.
    EXPECT_NEAR(sim->ReadResistance(1, nullptr, nullptr, 0), -expected, expected * 0.0005);
    // A temporary link, gone at the end of this statement. Its 'A' undoes the 'B' that another
    // link sent, which works because both write to the same shadow.
    CSwitchBoxLink(true, "", relays).SendSwitchCommand('A');
    EXPECT_NEAR(sim->ReadResistance(1, nullptr, nullptr, 0), expected, expected * 0.0005);
}

// The host's values are all different from the simulator's defaults, so a value that was not
// passed on would show. The field status is the simulator's own: 1 for a settled field, not the
// host's 9.
TEST_F(SimTest, TemperatureAndFieldComeFromTheHostButFieldStatusDoesNot) {
    host->temperature_K = 77.5;
    host->temperatureStatus = 4;
    host->field_Oe = -1234.5;
    host->fieldStatus = 9;
    EXPECT_EQ(sim->ReadTemperature(), 77.5);
    EXPECT_EQ(sim->ReadTemperatureStatus(), 4);
    EXPECT_EQ(sim->ReadField(), -1234.5);
    EXPECT_EQ(sim->ReadFieldStatus(), 1);
}

// The sequence is fixed here rather than left to the C library's rand, whose numbers differ
// between platforms. The exact test of the reading formula depends on the first two values, 16838
// and 5758.
TEST(SimRandom, IsThePortableGeneratorSeededWithOne) {
    CSimRandom noise;
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627};
    for (int value : expected) EXPECT_EQ(noise.Next(), value);
    noise.Seed(1);
    // Seeding again starts the sequence over, and the pair holds the two draws in the order they
    // were made.
    EXPECT_EQ(noise.NextPair(), std::make_pair(16838, 5758));
    for (int i = 0; i < 100000; ++i) {
        int v = noise.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CSimRandom::kRandMax);
    }
}

TEST_F(SimTest, ReadingFollowsTheFormulaExactly) {
    // Channel 2, zero field, 300 K, normal polarity, 100 uA, with the generator at its start.
    host->temperature_K = 300.0;
    host->field_Oe = 0.0;
    Drive(2, 100.0f);
    // Must directly precede the reading: any other draw in between would shift the two numbers
    // used below.
    sim->Noise().Seed(1);
    double plus = 0, minus = 0;
    const double r = sim->ReadResistance(2, &plus, &minus, 0);

    const double r0 = 7.0 * (std::sqrt(300.0) * 0.05 + 0.3);
    // The noise factor runs from 0.9995 to 1.0005. The draw 16838 gives 1.000014 and the draw 5758
    // gives 0.999676, so the mean of both copies is 8.1609 ohm.
    const double r1 = (16838 * 0.001 / 32767 + 0.9995) * r0;
    const double r2 = (5758 * 0.001 / 32767 + 0.9995) * r0;
    EXPECT_NEAR(r, (r1 + r2) * 0.5, 1e-12);
    // The second draw belongs to the plus voltage and the first to the minus voltage. The current
    // is 0.999 of the 100 uA that were set, hence 99.9.
    EXPECT_NEAR(plus, 99.9 * r2, 1e-9);
    EXPECT_NEAR(minus, -99.9 * r1, 1e-9);
    EXPECT_NEAR(r, 8.16, 0.01);
    EXPECT_NEAR(sim->ReadCurrent(2), 99.9, 1e-9);
    EXPECT_NEAR(plus, 815.0, 1.0);
    EXPECT_NEAR(minus, -815.0, 1.0);
}

struct ReadingCase {
    const char* name;
    int channel;
    double field_Oe;
    double temperature_K;
    const char* relays;  // letters sent to the box before the reading
    float current_uA;
    double expected_ohm;  // the result without noise, with its sign
};

// Joins the simulator fixture with the table of cases below, so each case gets a new simulator,
// clock and relay state.
class SimReading : public SimTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(SimReading, ResistanceAndVoltagesWithinTheNoiseBand) {
    const ReadingCase& c = GetParam();
    host->field_Oe = c.field_Oe;
    host->temperature_K = c.temperature_K;
    SendRelays(c.relays);
    Drive(c.channel, c.current_uA);
    // Forgets earlier waits, so that the list checked at the end holds those of the twenty
    // readings and nothing else.
    clock->ClearWaits();

    for (int i = 0; i < 20; ++i) {
        double plus = 0, minus = 0;
        const double r = sim->ReadResistance(c.channel, &plus, &minus, 0);
        const double current = sim->ReadCurrent(c.channel);
        // Half the width of the noise, 0.05 percent of the expected value, plus a little for
        // rounding at its edges.
        const double band = std::fabs(c.expected_ohm) * 0.0005 + 1e-12;
        EXPECT_NEAR(r, c.expected_ohm, band);
        // Each polarity carries the current times one noisy copy of the resistance, with opposite
        // signs whichever relay reverses it, and their difference gives the result back.
        EXPECT_NEAR(plus, current * c.expected_ohm, std::fabs(current) * band);
        EXPECT_NEAR(minus, -current * c.expected_ohm, std::fabs(current) * band);
        EXPECT_NEAR((plus - minus) / (2 * current), r, 1e-9);
    }
    // One wait of the fixed length per reading; an additional or a missing sleep would make the
    // lists differ.
    EXPECT_EQ(clock->Sleeps(), std::vector<uint32_t>(20, CHW_Sim::kReadingWait_ms));
}

// The field factor of channel 2 at 30000 Oe, 10 / 1.414 + 1 = 8.071. Channel 1 has 10 + 1 = 11
// there, and channel 3 at 15000 Oe has half of 10 / 1.732, plus 1, which is 3.887. At zero field
// the factor is 1.
const double kM30k2 = 10.0 / std::sqrt(2.0) + 1.0;

// Two things turn the sign: a reversed polarity, and a negative field together with the channel's
// own Hall bit. When both apply, as with "XF" on channel 3, they cancel and the result is
// positive. ColdSample checks the temperature term: 2 * 0.05 + 0.3 = 0.4, times 8 gives 3.2 ohm.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimReading,
    ::testing::Values(
        ReadingCase{"Channel2ZeroField", 2, 0.0, 300.0, "", 100.0f, 7 * kG300},
        ReadingCase{"NegativeFieldWithHallBitIsNegative", 2, -30000.0, 300.0, "V", 100.0f, -7 * kM30k2* kG300},
        ReadingCase{"NegativeFieldWithoutHallBitStaysPositive", 2, -30000.0, 300.0, "", 100.0f, 7 * kM30k2* kG300},
        ReadingCase{"PositiveFieldWithHallBitStaysPositive", 2, 30000.0, 300.0, "V", 100.0f, 7 * kM30k2* kG300},
        ReadingCase{"AnotherChannelsHallBitDoesNotCount", 1, -30000.0, 300.0, "V", 50.0f, 6 * (10.0 + 1.0) * kG300},
        ReadingCase{"ReversedPolarityNegatesTheResult", 1, 0.0, 300.0, "B", 100.0f, -6 * kG300},
        ReadingCase{"ReversedPolarityWithHallAtNegativeField", 3, -15000.0, 300.0, "XF", 10.0f,
                    (8 * (10.0 / std::sqrt(3.0) * 0.5 + 1.0) * kG300)},
        ReadingCase{"ColdSample", 3, 0.0, 4.0, "", 1000.0f, 8 * 0.4},
        ReadingCase{"NegativeCurrent", 2, 0.0, 300.0, "", -100.0f, 7 * kG300}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

// A reading that cannot be made gives 0 for the resistance and both voltages, yet takes as long as
// any other, so the caller's timing does not depend on the channel's state.
TEST_F(SimTest, NoReadingWithoutDriveOrCurrentButTheWaitStillHappens) {
    struct Case {
        const char* name;
        int channel;
        float current_uA;
        bool driveOn;
    } cases[] = {{"drive off", 1, 100.0f, false},
                 {"zero current", 2, 0.0f, true},
                 {"channel 4", 4, 100.0f, true},
                 {"channel 0", 0, 100.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->SetCurrent(c.channel, c.current_uA);
        if (c.driveOn)
            sim->DriveOn(c.channel);
        else
            sim->DriveOff(c.channel);
        clock->ClearWaits();
        // Odd starting values, so that the zeros below must have been written by the call.
        double plus = 123, minus = 456;
        EXPECT_EQ(sim->ReadResistance(c.channel, &plus, &minus, 0), 0.0);
        EXPECT_EQ(plus, 0.0);
        EXPECT_EQ(minus, 0.0);
        EXPECT_EQ(clock->Sleeps(), std::vector<uint32_t>{CHW_Sim::kReadingWait_ms});
    }
}

// Commands 1, 2 and 5 pass through an intermediate state for 100 ticks: command 1 reports 4 up to
// tick 99 and 1 from tick 100. Commands 0, 3 and 4 hold their state, and the unknown ones, 6 and
// -1, report 1.
TEST_F(SimTest, ChamberCommandsAndTheirCountdown) {
    struct Case {
        int command;
        int stateAtOnce;
        int stateAfter99Ticks;
        int stateAfter100Ticks;
    } cases[] = {{0, 3, 3, 3}, {1, 4, 4, 1}, {2, 5, 5, 2}, {3, 8, 8, 8},
                 {4, 9, 9, 9}, {5, 6, 6, 7}, {6, 1, 1, 1}, {-1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command));
        sim = std::make_unique<CHW_Sim>(&app, &relays);
        sim->SetChamber(c.command);
        EXPECT_EQ(sim->ReadChamberStatus(), c.stateAtOnce);
        Ticks(99);
        EXPECT_EQ(sim->ReadChamberStatus(), c.stateAfter99Ticks);
        Ticks(1);
        EXPECT_EQ(sim->ReadChamberStatus(), c.stateAfter100Ticks);
        // The countdown must not run a second time once it has finished.
        Ticks(200);
        EXPECT_EQ(sim->ReadChamberStatus(), c.stateAfter100Ticks);
    }
}

// The 50 ticks of the first command do not count for the second. After 149 ticks in all, just 99
// belong to the second, so it still reports 5 and reaches 2 one tick later.
TEST_F(SimTest, ANewChamberCommandRestartsTheCountdown) {
    sim->SetChamber(1);
    Ticks(50);
    sim->SetChamber(2);
    Ticks(99);
    EXPECT_EQ(sim->ReadChamberStatus(), 5);
    Ticks(1);
    EXPECT_EQ(sim->ReadChamberStatus(), 2);
}

// The field moves by the rate of 100 Oe per tick and the last step is cut to end at the set point:
// -200 goes to -250, not to -300. The tick of arrival counts as the first of five. In the case
// "up" it is tick 3, so the status turns from 6 to 1 at tick 7. A set point equal to the present
// field reports 7, like a downward move.
TEST_F(SimTest, FieldMovesInStepsAndSettlesOnTheFifthTickAtTheSetPoint) {
    struct Case {
        const char* name;
        double before_Oe;  // reached first, up to the tick that reports it stable
        double setpoint_Oe;
        int statusAtOnce;
        std::vector<double> fields;  // after each tick
        std::vector<int> statuses;
    } cases[] = {
        {"up", 0, 300, 6, {100, 200, 300, 300, 300, 300, 300, 300}, {6, 6, 6, 6, 6, 6, 1, 1}},
        {"down by a partial step", 0, -250, 7, {-100, -200, -250, -250, -250, -250, -250}, {7, 7, 7, 7, 7, 7, 1}},
        {"already there", 0, 0, 7, {0, 0, 0, 0, 0, 0}, {7, 7, 7, 7, 1, 1}},
        {"back down", 200, 0, 7, {100, 0, 0, 0, 0, 0}, {7, 7, 7, 7, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim = std::make_unique<CHW_Sim>(&app, &relays);
        // A new simulator starts at a field of 0, so a case that begins there needs no preparatory
        // move.
        if (c.before_Oe != 0) {
            sim->SetField(c.before_Oe, 100);
            // Stops at the first tick that reports 1. The bound of 100 ticks turns a field that
            // does not settle into a failed assertion instead of an endless loop.
            for (int i = 0; i < 100 && sim->ReadFieldStatus() != 1; ++i) Ticks(1);
            ASSERT_EQ(sim->SimulatedField(), c.before_Oe);
            ASSERT_EQ(sim->ReadFieldStatus(), 1);
        }

        sim->SetField(c.setpoint_Oe, 100);
        EXPECT_EQ(sim->ReadFieldStatus(), c.statusAtOnce);
        for (size_t i = 0; i < c.fields.size(); ++i) {
            Ticks(1);
            EXPECT_EQ(sim->SimulatedField(), c.fields[i]) << "tick " << i + 1;
            EXPECT_EQ(sim->ReadFieldStatus(), c.statuses[i]) << "tick " << i + 1;
        }
        Ticks(23);
        EXPECT_EQ(sim->ReadFieldStatus(), 1);
    }
}

// Three ticks bring the field to 300 Oe, and three more after the reversal bring it back to 0.
// That last tick is the first at the set point; three further ones make four, and the next
// completes the five.
TEST_F(SimTest, ReversingWhileMovingKeepsTheStatusUnsettled) {
    sim->SetField(1000, 100);
    Ticks(3);
    sim->SetField(0, 100);
    EXPECT_EQ(sim->ReadFieldStatus(), 7);
    Ticks(3);
    EXPECT_EQ(sim->SimulatedField(), 0.0);
    Ticks(3);
    EXPECT_EQ(sim->ReadFieldStatus(), 7);
    Ticks(1);
    EXPECT_EQ(sim->ReadFieldStatus(), 1);
}

TEST_F(SimTest, RotatorAndAuxValuesChangeOnTheTick) {
    sim->SetPosition(45.0);
    EXPECT_EQ(sim->ReadPosition(), 0.0);
    EXPECT_EQ(sim->ReadAuxValue1(), 0.0);
    EXPECT_EQ(sim->ReadAuxValue2(), 0.0);
    // One millisecond short of the period nothing may have changed; the next advance completes the
    // tick and the new position appears in a single jump.
    clock->Advance(CHW_Sim::kTickPeriod_ms - 1);
    EXPECT_EQ(sim->ReadPosition(), 0.0);
    clock->Advance(1);
    EXPECT_EQ(sim->ReadPosition(), 45.0);
    EXPECT_EQ(sim->ReadPositionStatus(), 1);
    EXPECT_EQ(sim->ReadAuxValue1(), 1.234);
    EXPECT_EQ(sim->ReadAuxValue2(), 678.9);
    EXPECT_EQ(sim->ReadPressure(), 0.001);
}

// The getter overwrites the -1 start values with zeros before anything was set, so a caller gets
// defined values from a new simulator.
TEST_F(SimTest, AuxStateIsStoredAndReturned) {
    int on = -1, c = -1;
    double a = -1, b = -1, d = -1;
    sim->GetAuxState(&on, &a, &b, &c, &d);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(sim->SetAuxState(1, 2.5, 3.5, 4, 5.5), 0);
    sim->GetAuxState(&on, &a, &b, &c, &d);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(a, 2.5);
    EXPECT_EQ(b, 3.5);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(d, 5.5);
}

// SetChannelConfig, SetCurrent and SetCurrentLimit write the same stored number, and the last call
// wins: 150, then 5, then 7. Each is therefore visible through the other functions.
TEST_F(SimTest, ChannelSettingsShareOneCurrent) {
    sim->SetChannelConfig(2, 150.0, 20.0, 1, 0, 3000.0);
    double current = 0, power = 0, voltage = 0;
    int drive = -1, calibration = -1;
    sim->GetChannelConfig(2, &current, &power, &drive, &calibration, &voltage);
    EXPECT_EQ(current, 150.0);
    EXPECT_EQ(power, 20.0);
    EXPECT_EQ(drive, 1);
    EXPECT_EQ(calibration, 0);
    EXPECT_EQ(voltage, 3000.0);
    EXPECT_EQ(sim->ReadCurrentLimit(2), 150.0);

    sim->SetCurrent(2, 5.0f);
    EXPECT_EQ(sim->ReadCurrentLimit(2), 5.0);
    sim->SetCurrentLimit(2, 7.0f);
    sim->SetDriveMode(2, 0);
    sim->GetChannelConfig(2, &current, &power, &drive, &calibration, &voltage);
    EXPECT_EQ(current, 7.0);
    EXPECT_EQ(drive, 0);

    // Other channels untouched.
    sim->GetChannelConfig(1, &current, &power, &drive, &calibration, &voltage);
    EXPECT_EQ(current, 0.0);
    EXPECT_EQ(calibration, 0);
}

// The current read back is 0.999 of the one set, so 40 gives 39.96, and it is 0 while the drive is
// off. ResetChannel clears the settings and the drive, but leaves calibration at 1, whereas a
// channel that was not configured reports 0.
TEST_F(SimTest, DriveStateAndReset) {
    Drive(3, 40.0f);
    EXPECT_TRUE(sim->IsDriveOn(3));
    EXPECT_TRUE(sim->ReadDriveState(3));
    EXPECT_NEAR(sim->ReadCurrent(3), 39.96, 1e-9);
    sim->DriveOff(3);
    EXPECT_EQ(sim->ReadCurrent(3), 0.0);
    // Switched on again so that the reset has something to switch off.
    sim->DriveOn(3);
    sim->SetChannelConfig(3, 40.0, 1.0, 1, 0, 2.0);
    sim->ResetChannel(3);
    double current = -1, power = -1, voltage = -1;
    int drive = -1, calibration = -1;
    sim->GetChannelConfig(3, &current, &power, &drive, &calibration, &voltage);
    EXPECT_EQ(current, 0.0);
    EXPECT_EQ(power, 0.0);
    EXPECT_EQ(drive, 0);
    EXPECT_EQ(calibration, 1);
    EXPECT_EQ(voltage, 0.0);
    EXPECT_FALSE(sim->IsDriveOn(3));
}

TEST_F(SimTest, ChannelsOutsideOneToThreeAreIgnored) {
    for (int channel : {0, 4, -1}) {
        sim->SetChannelConfig(channel, 1, 2, 1, 1, 3);
        sim->SetCurrent(channel, 5.0f);
        sim->DriveOn(channel);
        double current = -1;
        // For such a channel the getter leaves its outputs alone: current keeps its -1 and is not
        // set to 0.
        sim->GetChannelConfig(channel, &current, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(current, -1.0);
        EXPECT_FALSE(sim->IsDriveOn(channel));
        EXPECT_EQ(sim->ReadCurrent(channel), 0.0);
        EXPECT_EQ(sim->ReadCurrentLimit(channel), 0.0);
    }
}

// The length starts at 7 and must come back as 0, so that a caller who overlooks the 99 does not
// take the buffer for an answer.
TEST_F(SimTest, ReadObjectHasNoModule) {
    uint16_t length = 7;
    uint8_t data[8] = {};
    uint32_t error = 0;
    EXPECT_EQ(sim->ReadObject(21, 0x1008, 0, &length, data, &error), 99);
    EXPECT_EQ(length, 0);
}

TEST_F(SimTest, DestroyedSimulatorNoLongerTicks) {
    sim->SetField(1000, 100);
    sim.reset();
    // A timer left behind would tick a freed object here.
    Ticks(5);
    // The set point of 1000 Oe went with the old simulator: after one tick the new one is still at
    // 0 and not at 100.
    sim = std::make_unique<CHW_Sim>(&app, &relays);
    Ticks(1);
    EXPECT_EQ(sim->SimulatedField(), 0.0);
}

// Readings, settings and the tick from several threads at once, on a fast real clock.
TEST(SimThreads, TickAndCallersShareStateSafely) {
    // Set before the simulator is created, so its tick runs on this clock too. At 100 times normal
    // speed a sleep of 10 ms lasts about 0.1 ms.
    plat::ScopedClock fast(std::make_shared<plat::ScaledClock>(100.0));
    auto host = RecordingHost::Create();
    CHostApp app;
    app.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
    switchbox::CRelayShadow relays;
    {
        // The threads hold references to sim, so they are joined inside this block, before it is
        // destroyed.
        CHW_Sim sim(&app, &relays);
        for (int ch = 1; ch <= 3; ++ch) {
            sim.SetCurrent(ch, 10.0f * ch);
            sim.DriveOn(ch);
        }
        std::atomic<bool> bad{false};
        std::vector<std::thread> threads;
        for (int ch = 1; ch <= 2; ++ch) {
            // The channel is captured by value, because the loop variable changes while the thread
            // is already running.
            threads.emplace_back([&sim, &bad, ch] {
                for (int i = 0; i < 100; ++i) {
                    double plus, minus;
                    // The readings stay positive even though the field changes its sign, because
                    // no thread sets a Hall bit or reverses the polarity of channels 1 and 2. A
                    // torn or mixed state would show as zero or a negative value.
                    if (sim.ReadResistance(ch, &plus, &minus, 0) <= 0) bad = true;
                }
            });
        }
        threads.emplace_back([&sim, &relays] {
            CSwitchBoxLink link(true, "", relays);
            for (int i = 0; i < 200; ++i) {
                link.SendSwitchCommand(i % 2 ? 'L' : 'K');  // a relay of channel 3, read by no reader
                sim.SetField(i % 2 ? 1000.0 : -1000.0, 100);
                // Runs through 0 to 5, the commands that have a state of their own, and keeps
                // restarting the countdown while the tick works on it.
                sim.SetChamber(i % 6);
                sim.SetPosition(i);
                sim.SetCurrent(3, static_cast<float>(i));
                (void)sim.ReadFieldStatus();
                (void)sim.ReadChamberStatus();
                plat::Sleep(10);
            }
        });
        for (auto& t : threads) t.join();
        EXPECT_FALSE(bad);
    }
}

}  // namespace
