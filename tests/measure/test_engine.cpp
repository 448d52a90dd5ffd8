// The resistivity and Hall engine on the simulated hardware, with a double of the option: the
// runs and what they write, the waits they make, the busy flag, aborts and refused parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/AbortEvent.h"
#include "core/CHostApp.h"
#include "core/TimeStamp.h"
#include "hardware/CBridge.h"
#include "hardware/CHW_Sim.h"
#include "measure/CResMeas.h"
#include "measure/IMeasureOwner.h"
#include "platform/Clock.h"
#include "platform/Strings.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/RelayState.h"
#include "tests/measure/FakeMeasureOwner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace {

namespace ts = testing_support;
using measure_test::FakeOwner;

std::vector<std::string> Split(const std::string& s, char sep) { return testing_support::SplitFields(s, sep); }

// The simulator, with the readings a test names failing as the module's do.
class FailingSim : public CHW_Sim {
public:
    using CHW_Sim::CHW_Sim;
    double ReadResistance(int channel, double* plus, double* minus, int reserved) override {
        const double r = CHW_Sim::ReadResistance(channel, plus, minus, reserved);
        const int n = m_readings[channel & 3]++;
        if (!fails || !fails(channel, n)) return r;
        if (plus) *plus = 0.0;
        if (minus) *minus = 0.0;
        return kFailedReading;
    }
    // (channel, its reading number from 0 in the run) -> the reading fails.
    std::function<bool(int, int)> fails;

private:
    int m_readings[4] = {};
};

class Engine : public ::testing::Test {
protected:
    Engine() {
        app.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
        app.m_simulation = 1;
        engine = std::make_unique<CResMeas>(owner, hw, &app);
    }
    ~Engine() override { engine.reset(); }

    // Starts a run and waits for its thread; the result of StartMeasurement.
    int Run(const std::string& params, int hall = 0) {
        engine->SetHallFlag(hall);
        const int started = engine->StartMeasurement(params);
        engine->WaitForRun();
        return started;
    }
    std::vector<std::string> RawLines() { return ts::ReadLines(rawPath); }
    std::vector<std::string> HoldoffCalls() {
        std::vector<std::string> out;
        for (const ts::HostCall& c : host->Calls())
            if (c.method == "SetHoldoffState") out.push_back(std::to_string(c.args[0].i4));
        return out;
    }
    int CancellationRows() {
        int n = 0;
        for (const std::string& r : owner.Rows()) n += r.rfind("\"Measurement was Cancelled.\",", 0) == 0;
        return n;
    }
    int ErrorsWith(const std::string& text) {
        int n = 0;
        for (const ts::HostLogEntry& e : host->Errors()) n += e.message == text;
        return n;
    }

    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    plat::ComPtr<ts::RecordingHost> host = ts::RecordingHost::Create();
    CHostApp app;
    switchbox::CRelayShadow relays;
    FailingSim hw{&app, &relays};
    CBridge bridge{hw, &app};
    testing_support::TempDir dir;
    std::string rawPath = dir.Path() + "/run.raw";
    FakeOwner owner{&bridge, rawPath, relays};
    std::unique_ptr<CResMeas> engine;
};

// The simulator's resistance of a channel at 300 K and no field.
double SimResistance(int channel) { return (5 + channel) * (std::sqrt(300.0) * 0.05 + 0.3); }

TEST_F(Engine, QuickResistivityRunWritesTheRowTheRawFileAndReleasesEverything) {
    owner.rawMode = 2 | 4;
    ASSERT_EQ(Run("5 1 100 0 0 100 0 0 100 0"), 0);
    EXPECT_EQ(owner.RunStatus(), 0);
    EXPECT_EQ(owner.IsBusy(), 0);
    EXPECT_EQ(engine->IsMeasuring(), 0);
    EXPECT_EQ(HoldoffCalls(), (std::vector<std::string>{"1", "-1"}));
    EXPECT_EQ(owner.MeasureId(), 1);
    EXPECT_EQ(owner.switches, (std::vector<std::string>{"1/1", "1/3"}));

    ASSERT_EQ(owner.Rows().size(), 1u);
    const std::vector<std::string> f = Split(owner.Rows()[0], ',');
    ASSERT_EQ(f.size(), 76u);
    EXPECT_EQ(f[0], "");
    EXPECT_EQ(f[5], "1");
    // The sheet resistance follows from the simulator's resistance: pi/ln2 R within the noise.
    const double sheet = std::stod(f[9]);
    EXPECT_NEAR(sheet / SimResistance(1), M_PI / std::log(2.0), 5e-3);
    EXPECT_NEAR(std::stod(f[6]), sheet * 0.05, 1e-9 * sheet);
    EXPECT_NEAR(std::stod(f[8]), 99.9, 1e-9);  // the simulator's 0.999 of the drive
    EXPECT_EQ(f[11], "10");  // readings of both configurations
    EXPECT_EQ(f[12], "4");
    EXPECT_EQ(f[13], "0.5");
    for (int c = 15; c < 66; ++c) EXPECT_EQ(f[c], "") << "column " << c + 1;

    const std::vector<std::string> raw = RawLines();
    auto it = std::find(raw.begin(), raw.end(), "[Data]");
    ASSERT_NE(it, raw.end());
    std::vector<std::string> kinds;
    for (auto l = it + 2; l != raw.end(); ++l) kinds.push_back(Split(*l, ',')[0]);
    const std::vector<std::string> expected = {
        "begin",     "channel 1",     "switch ch1 1", "dc off", "calibrate", "do readings 5", "end readings", "0x1000",
        "---",       "---",           "---",          "---",    "---",       "analyzed",      "switch ch1 3", "dc off",
        "calibrate", "do readings 5", "end readings", "0x1002", "---",       "---",           "---",          "---",
        "---",       "analyzed",      "end"};
    EXPECT_EQ(kinds, expected);
    const std::vector<std::string> summary = Split(*(it + 2 + 7), ',');
    ASSERT_EQ(summary.size(), 19u);
    EXPECT_EQ(summary[2], "1");  // measure id
    EXPECT_EQ(summary[4], "1");  // van der Pauw
    EXPECT_EQ(summary[7], "5");
    EXPECT_EQ(summary[16], std::to_string(1 | 1 << 4 | 1 << 8 | 1 << 12));
}

TEST_F(Engine, SettleWaitsOnlyOutsideSimulationAndTheFinalWaitAlways) {
    struct Case {
        int simulation;
        int settles;  // 1000/2000 ms settle waits per configuration
    };
    for (const Case c : {Case{1, 0}, Case{0, 4}}) {
        SCOPED_TRACE(c.simulation);
        app.m_simulation = c.simulation;
        clock->ClearWaits();
        ASSERT_EQ(Run("3 1 100 0 0 100 0 0 100 0"), 0);
        const std::vector<uint32_t> s = clock->Sleeps();
        EXPECT_EQ(std::count(s.begin(), s.end(), 2000u), 2 * c.settles / 2);
        // Readings: the simulator's 50 ms each; the box: 1000 ms per byte; the settles.
        EXPECT_EQ(std::count(s.begin(), s.end(), 50u), 6);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.back(), 1000u);  // after the closing 'Z'
        const uint64_t settle_ms = c.settles ? 2 * 6000 : 0;
        // A simulated link opens at once; each configuration sends 'Z' and one letter, the run ends with 'Z'.
        const uint64_t box_ms = 2 * 2000 + 1000;
        EXPECT_EQ(clock->TotalSleptMs(), settle_ms + box_ms + 6 * 50 + 1000);
    }
}

TEST_F(Engine, HallRunsOfEachModeFillTheHallBlock) {
    host->field_Oe = 1000.0;
    struct Case {
        int mode;
        std::vector<std::string> switches;
        const char* code;
    };
    const Case cases[] = {{0, {"1/1"}, "2"}, {1, {"1/1", "1/8"}, "4"}, {2, {"1/1", "1/8", "1/5", "1/4"}, "8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        owner.switches.clear();
        owner.rows.clear();
        ASSERT_EQ(Run(plat::Format("4 1 100 %d 0 100 0 0 100 0", c.mode), 1), 0);
        EXPECT_EQ(owner.switches, c.switches);
        ASSERT_EQ(owner.Rows().size(), 1u);
        const std::vector<std::string> f = Split(owner.Rows()[0], ',');
        for (int col = 6; col < 33; ++col) EXPECT_EQ(f[col], "") << col + 1;
        EXPECT_GT(std::stod(f[33]), 0.0);  // the simulator's Hall voltage follows the field
        EXPECT_EQ(f[38], std::to_string(4 * static_cast<int>(c.switches.size())));
        EXPECT_EQ(f[39], c.code);
        EXPECT_GT(std::stod(f[60]), 0.0);  // carrier density
        EXPECT_EQ(f[63], "");  // a single Hall command has no kept resistivity: no mobility
    }
}

// The simulator's Hall voltage follows the field, so the coefficient (voltage over field) and the
// density stay; the computation's own sign rule is tested with fixed records.
TEST_F(Engine, ReversedFieldReversesTheHallVoltageNotTheCoefficient) {
    auto hallCoefficient = [&](double field) {
        host->field_Oe = field;
        owner.rows.clear();
        EXPECT_EQ(Run("4 1 100 1 0 100 0 0 100 0", 1), 0);
        const std::vector<std::string> f = Split(owner.Rows().at(0), ',');
        return std::pair{std::stod(f[33]), std::stod(f[60])};
    };
    const auto [up, nUp] = hallCoefficient(1000.0);
    const auto [down, nDown] = hallCoefficient(-1000.0);
    EXPECT_GT(up, 0.0);
    EXPECT_NEAR(down, up, 2e-3 * up);
    EXPECT_NEAR(nDown, nUp, 2e-3 * nUp);
}

TEST_F(Engine, BusyFlagHeldElsewhereMeasuresNothing) {
    const CBusyToken other = owner.TryTakeBusy();
    ASSERT_EQ(Run("5 1 100 0 0 100 0 0 100 0"), 0);
    EXPECT_EQ(ErrorsWith("Measurement conflict, unable to start the Resistivity measurement"), 1);
    EXPECT_TRUE(owner.Rows().empty());
    EXPECT_TRUE(owner.switches.empty());
    EXPECT_EQ(owner.IsBusy(), 1);
    EXPECT_EQ(owner.RunStatus(), 0);
    EXPECT_EQ(HoldoffCalls(), (std::vector<std::string>{"1", "-1"}));
}

// A refused line starts nothing and says why in the host's error log: the field, its value and
// what is allowed.
TEST_F(Engine, RefusedParametersStartNoThreadAndSayWhy) {
    struct Case {
        const char* text;
        std::string why;
    };
    const Case cases[] = {
        {"", "a run needs 10 numbers, the line holds 0"},
        {"5 1 100 0 0 100 0 0 100", "a run needs 10 numbers, the line holds 9"},
        {"five 1 100 0 0 100 0 0 100 0", "a run needs 10 numbers, the line holds 0"},
        {"5 1 abc 0 0 100 0 0 100 0", "a run needs 10 numbers, the line holds 2"},
        {"233017 1 100 0 0 100 0 0 100 0", "readings 233017 is above 233016 (what 64 MiB of readings hold)"},
        {"-1 1 100 0 0 100 0 0 100 0", "readings -1 is below 0"},
        {"5 1 -100 0 0 100 0 0 100 0", "excitation -100 uA of channel 1 is below 0"},
        {"5 0 100 0 1 100 0 1 -0.5 0", "excitation -0.5 uA of channel 3 is below 0"},
        {"5 1 nan 0 0 100 0 0 100 0", "excitation nan uA of channel 1 is not a finite number"},
        {"5 0 100 0 0 inf 0 0 100 0", "excitation inf uA of channel 2 is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host->ClearCalls();
        EXPECT_EQ(Run(c.text), 1);
        ASSERT_EQ(host->Errors().size(), 1u);
        EXPECT_EQ(host->Errors()[0].level, 2);
        EXPECT_EQ(host->Errors()[0].source, "CResMeas::ParseCommand");
        // The line is named, so that the error log alone says which line measured nothing.
        const std::string line = *c.text ? std::string(" in \"") + c.text + "\"" : std::string();
        EXPECT_EQ(host->Errors()[0].message, "Measurement not started: " + c.why + line);
        EXPECT_TRUE(HoldoffCalls().empty());
    }
    EXPECT_TRUE(owner.Rows().empty());
    // A disabled channel's drive is not looked at; the largest count the memory allows is taken.
    host->ClearCalls();
    EXPECT_EQ(Run("1 1 100 0 0 -5 0 0 100 0"), 0);
    measure::stRUN_REQUEST request;
    EXPECT_EQ(engine->ParseCommand("233016 1 100 0 0 100 0 0 100 0", request), 0);
    EXPECT_EQ(request.readings, CResMeas::kMaxReadings);
    EXPECT_TRUE(host->Errors().empty());
}

// A run that took no reading keeps its row's place, with its run values and ranges empty rather
// than zeros or starting values, and says so at level 2.
TEST_F(Engine, ARunWithoutReadingsWritesNoValuesAndSaysSo) {
    struct Case {
        const char* text;
        std::vector<std::string> errors;
    };
    const std::string src = "CResMeas::ControlMeasurement|";
    const Case cases[] = {
        {"0 1 100 0 0 100 0 0 100 0", {src + "No reading taken (0 readings per configuration)"}},
        {"5 1 100 9 0 100 0 0 100 0",
         {src + "Channel 1: mode 9 is not a mode of a resistivity run (0 to 3), channel not measured",
          src + "No reading taken (no enabled channel has a mode that measures)"}},
        {"5 0 100 0 0 100 0 0 100 0", {src + "No reading taken (no channel is enabled)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host->ClearCalls();
        owner.rows.clear();
        EXPECT_EQ(Run(c.text), 0);
        std::vector<std::string> errors;
        for (const ts::HostLogEntry& e : host->Errors()) errors.push_back(e.source + "|" + e.message);
        EXPECT_EQ(errors, c.errors);
        ASSERT_EQ(owner.Rows().size(), 1u);
        const std::vector<std::string> f = Split(owner.Rows()[0], ',');
        ASSERT_EQ(f.size(), 76u);
        for (size_t col : {2u, 3u, 4u, 67u, 68u, 69u, 70u, 71u}) EXPECT_EQ(f[col], "") << "column " << col + 1;
        EXPECT_NE(f[66], "");  // the duration
        EXPECT_NE(f[72], "");  // the pressure read at the start
    }
    // A Hall run's unknown mode names its own range.
    host->ClearCalls();
    EXPECT_EQ(Run("5 0 100 0 1 100 3 0 100 0", 1), 0);
    ASSERT_FALSE(host->Errors().empty());
    EXPECT_EQ(host->Errors()[0].message,
              "Channel 2: mode 3 is not a mode of a Hall run (0 to 2), channel not measured");
    // A run that measured has its values.
    host->ClearCalls();
    owner.rows.clear();
    EXPECT_EQ(Run("2 1 100 0 0 100 0 0 100 0"), 0);
    EXPECT_TRUE(host->Errors().empty());
    ASSERT_EQ(owner.Rows().size(), 1u);
    const std::vector<std::string> f = Split(owner.Rows()[0], ',');
    for (size_t col : {2u, 3u, 4u, 67u, 68u, 69u, 70u, 71u}) EXPECT_NE(f[col], "") << "column " << col + 1;
}

TEST_F(Engine, AbortBeforeTheRunIsDiscarded) {
    SetAbortEventIfExists();
    ASSERT_EQ(Run("2 1 100 0 0 100 0 0 100 0"), 0);
    EXPECT_EQ(owner.RunStatus(), 0);
    EXPECT_EQ(CancellationRows(), 0);
    EXPECT_EQ(owner.Rows().size(), 1u);
}

TEST_F(Engine, AbortAtAChannelOrDuringReadingsCancelsOnce) {
    struct Case {
        const char* what;
        std::function<void(FakeOwner&)> arm;
        int runStatus;
        size_t switches;
    };
    const Case cases[] = {
        {"at the first channel", [](FakeOwner& o) { o.onOpen = [] { SetAbortEventIfExists(); }; }, 1, 0},
        {"at the second channel",
         [](FakeOwner& o) {
             o.onSwitch = [](int ch, int cfg) {
                 if (ch == 1 && cfg == 3) SetAbortEventIfExists();
             };
         },
         2, 2},
        {"twice in a row",
         [](FakeOwner& o) {
             o.onSwitch = [](int, int) { SetAbortEventIfExists(); };
             o.onRow = [](const std::string&) { SetAbortEventIfExists(); };
         },
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.onOpen = nullptr;
        owner.onSwitch = nullptr;
        owner.onRow = nullptr;
        owner.rows.clear();
        owner.switches.clear();
        host->ClearCalls();
        c.arm(owner);
        ASSERT_EQ(Run("3 1 100 0 1 100 0 0 100 0"), 0);
        EXPECT_EQ(owner.RunStatus(), c.runStatus);
        EXPECT_EQ(owner.switches.size(), c.switches);
        EXPECT_EQ(CancellationRows(), 1);
        EXPECT_EQ(owner.Rows().size(), 1u);  // no data row
        EXPECT_EQ(ErrorsWith("Cancelling Resistivity Measurement."), 1);
        EXPECT_EQ(owner.IsBusy(), 0);
        EXPECT_EQ(HoldoffCalls(), (std::vector<std::string>{"1", "-1"}));
        AbortEvent()->Reset();
    }
}

TEST_F(Engine, ASwitchConfigurationNotSetFailsTheChannel) {
    owner.failChannel = 2;
    owner.failConfiguration = 3;
    // With the link's cause the report names the port; the run keeps the report for its caller.
    for (const std::string cause : {"", "'C' could not be sent to the switch box on /dev/ttyUSB0"}) {
        SCOPED_TRACE(cause);
        host->ClearCalls();
        owner.SetRunStatus(0);
        owner.switches.clear();
        owner.switchProblem = cause;
        ASSERT_EQ(Run("3 1 100 0 1 100 0 1 100 0"), 0);
        EXPECT_EQ(owner.RunStatus(), 2);
        EXPECT_TRUE(owner.Rows().empty());
        EXPECT_EQ(owner.switches, (std::vector<std::string>{"1/1", "1/3", "2/1", "2/3"}));
        const std::string failure =
            "Switch configuration 3 of channel 2 could not be set" + (cause.empty() ? "" : " (" + cause + ")");
        EXPECT_EQ(ErrorsWith(failure + ", channel not measured"), 1);
        EXPECT_EQ(engine->FailureText(), failure);
        EXPECT_EQ(owner.IsBusy(), 0);
    }
}

// Failed readings stay out of the results and are counted per configuration in the error log; a
// channel with a configuration that took no valid reading has no result, the others have theirs.
TEST_F(Engine, FailedReadingsAreCountedPerConfigurationAndAChannelWithoutReadingsHasNoResult) {
    owner.rawMode = 1;
    // Channel 2 fails every reading; channel 3 its first (configuration 1) and its last
    // (configuration 3).
    hw.fails = [](int channel, int n) { return channel == 2 || (channel == 3 && (n == 0 || n == 5)); };
    ASSERT_EQ(Run("3 1 100 0 1 100 0 1 100 0"), 0);
    EXPECT_EQ(owner.RunStatus(), 0);
    std::vector<std::string> errors;
    for (const ts::HostLogEntry& e : host->Errors()) {
        EXPECT_EQ(e.level, 2);
        errors.push_back(e.source + "|" + e.message);
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"CResMeas::TakeReadings|Channel 2, switch configuration 1: 3 of 3 "
                                                "readings failed",
                                                "CResMeas::TakeReadings|Channel 2, switch configuration 3: 3 of 3 "
                                                "readings failed",
                                                "CResMeas::TakeReadings|Channel 3, switch configuration 1: 1 of 3 "
                                                "readings failed",
                                                "CResMeas::TakeReadings|Channel 3, switch configuration 3: 1 of 3 "
                                                "readings failed"}));
    ASSERT_EQ(owner.Rows().size(), 1u);
    const std::vector<std::string> f = Split(owner.Rows()[0], ',');
    // Resistivity blocks start at columns 7, 16 and 25: value, error, drive, sheet resistance, IV,
    // readings.
    for (size_t c : {6u, 7u, 8u, 9u}) EXPECT_EQ(f[c + 9], "") << c;
    EXPECT_EQ(f[20], "0");
    EXPECT_NE(f[6], "");
    EXPECT_EQ(f[11], "6");
    EXPECT_NE(f[24], "");
    EXPECT_EQ(f[29], "4");  // the valid readings only
    EXPECT_FALSE(engine->Results()[1].valid);
    EXPECT_TRUE(engine->Results()[2].valid);
    // The raw summary rows count the valid readings; none shows the failed reading's value.
    std::vector<std::string> counts;
    for (const std::string& line : RawLines()) {
        if (line.rfind("0x", 0) != 0) continue;
        EXPECT_EQ(line.find("-1e+08"), std::string::npos) << line;
        EXPECT_EQ(line.find("-99999999"), std::string::npos) << line;
        counts.push_back(Split(line, ',')[7]);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"3", "3", "0", "0", "2", "2"}));
}

// Relays that do not read back as set cost their configuration its readings, as if they had all
// failed: the channel has no result, the others are measured, the error log names why.
TEST_F(Engine, RelaysThatDoNotReadBackAsSetLeaveTheChannelWithoutAResult) {
    owner.rawMode = 1;
    owner.notVerifiedChannel = 2;
    owner.notVerifiedConfiguration = 3;
    owner.switchProblem =
        "Channel 2, switch configuration 3: the switch box reads back relays 0x0 (none), expected 0x2 (90 deg pattern)";
    int taken[4] = {};
    hw.fails = [&taken](int channel, int) {
        ++taken[channel & 3];
        return false;
    };
    ASSERT_EQ(Run("3 1 100 0 1 100 0 1 100 0"), 0);
    EXPECT_EQ(owner.RunStatus(), 0);
    EXPECT_EQ(owner.switches, (std::vector<std::string>{"1/1", "1/3", "2/1", "2/3", "3/1", "3/3"}));
    EXPECT_EQ(taken[2], 3);  // configuration 1's only
    EXPECT_EQ(taken[3], 6);
    std::vector<std::string> errors;
    for (const ts::HostLogEntry& e : host->Errors()) errors.push_back(e.source + "|" + e.message);
    EXPECT_EQ(errors, std::vector<std::string>{"CResMeas::MeasureConfiguration|" + owner.switchProblem +
                                               "; no readings taken"});
    EXPECT_TRUE(engine->Results()[0].valid);
    EXPECT_FALSE(engine->Results()[1].valid);
    EXPECT_TRUE(engine->Results()[2].valid);
    ASSERT_EQ(owner.Rows().size(), 1u);
    const std::vector<std::string> f = Split(owner.Rows()[0], ',');
    for (size_t c : {6u, 7u, 8u, 9u}) EXPECT_EQ(f[c + 9], "") << c;
    std::vector<std::string> counts;
    for (const std::string& line : RawLines())
        if (line.rfind("0x", 0) == 0) counts.push_back(Split(line, ',')[7]);
    EXPECT_EQ(counts, (std::vector<std::string>{"3", "3", "3", "0", "3", "3"}));
    EXPECT_DOUBLE_EQ(engine->GetProgress(), 100.0);
}

TEST_F(Engine, SwitchBoxThatWillNotOpenCancelsTheRun) {
    owner.openFails = true;
    for (const std::string cause : {"", "The switch box port /dev/ttyUSB0 is in use by another program"}) {
        SCOPED_TRACE(cause);
        host->ClearCalls();
        owner.SetRunStatus(0);
        owner.switchProblem = cause;
        ASSERT_EQ(Run("3 1 100 0 0 100 0 0 100 0"), 0);
        EXPECT_EQ(owner.RunStatus(), 2);
        EXPECT_EQ(ErrorsWith("Error connecting with switch box, measure cancelled"), 1);
        // The cause stands beside the message, as the box monitor shows it.
        EXPECT_EQ(host->Errors().size(), cause.empty() ? 1u : 2u);
        EXPECT_EQ(ErrorsWith(cause), cause.empty() ? 0 : 1);
        EXPECT_EQ(engine->FailureText(),
                  cause.empty() ? "Error connecting with switch box" : "Error connecting with switch box: " + cause);
        EXPECT_TRUE(owner.Rows().empty());
        EXPECT_EQ(owner.IsBusy(), 0);
    }
    // A run that does not fail leaves no failure behind.
    owner.openFails = false;
    owner.SetRunStatus(0);
    ASSERT_EQ(Run("3 1 100 0 0 100 0 0 100 0"), 0);
    EXPECT_EQ(owner.RunStatus(), 0);
    EXPECT_EQ(engine->FailureText(), "");
}

TEST_F(Engine, ProgressReachesOneHundredAndTheStatusLineShowsTheResults) {
    EXPECT_EQ(engine->GetProgress(), 0.0);
    ASSERT_EQ(Run("5 1 100 0 0 100 0 1 100 2"), 0);
    EXPECT_DOUBLE_EQ(engine->GetProgress(), 100.0);
    std::vector<std::string> statuses;
    for (const ts::HostCall& c : host->Calls())
        if (c.method == "DisplayStatus") statuses.push_back(c.args[1].str);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().rfind("Resistivity results: Ch1 rho = ", 0), 0u) << statuses.back();
    EXPECT_NE(statuses.back().find("Ch3 rho = "), std::string::npos);
    // At most a couple of status texts a second of run time, not one per reading.
    EXPECT_LE(statuses.size(), 2 * (clock->TotalSleptMs() / 1000) + 3 * 4);
    // Each configuration's last reading is shown, though it comes within the interval of its first.
    for (int channel : {1, 3}) {
        const std::string last = "Resistivity: channel " + std::to_string(channel) + ", reading 5 of 5 (";
        EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&](const std::string& s) {
            return s.rfind(last, 0) == 0;
        })) << last;
    }
}

// Each measured channel of a completed run gets its companion row from the same record as the data
// row: its value is the row's main value, its flags name the failed checks, which the log and the
// status line name too.
TEST_F(Engine, ACompletedRunHandsOnOneCompanionRowPerMeasuredChannel) {
    host->field_Oe = 1000.0;
    // A geometry threshold every film fails, so that the flags show.
    owner.qualitySettings.limits.geometry = 0.5;
    ASSERT_EQ(Run("5 1 100 1 0 100 0 1 100 3"), 0);
    ASSERT_EQ(owner.Rows().size(), 1u);
    const std::vector<std::string> f = Split(owner.Rows()[0], ',');
    const std::vector<datafile::stQUALITY_ROW> q = owner.QualityRows();
    ASSERT_EQ(q.size(), 2u);
    for (const datafile::stQUALITY_ROW& row : q) {
        SCOPED_TRACE(row.channel);
        EXPECT_EQ(row.measure_id, 1);
        EXPECT_EQ(row.run, "resistivity");
        const double main = std::stod(f[6 + 9 * (row.channel - 1)]);
        EXPECT_NEAR(row.value, main, 1e-14 * main);
        ASSERT_TRUE(row.u_combined);
        EXPECT_GT(*row.u_combined, 0.0);
        EXPECT_EQ(row.flags, std::vector<std::string>{"geometry"});
    }
    EXPECT_EQ(q[0].channel, 1);
    EXPECT_EQ(q[1].channel, 3);
    // average on channel 1 has its reciprocity, retro4V on channel 3 its reversal.
    EXPECT_TRUE(q[0].Check(datafile::QualityCheck::Reciprocity));
    EXPECT_FALSE(q[0].Check(datafile::QualityCheck::Reversal));
    EXPECT_TRUE(q[1].Check(datafile::QualityCheck::Reversal));
    EXPECT_FALSE(q[1].Check(datafile::QualityCheck::Thermoelectric)) << "DC readings";
    std::vector<std::string> statuses;
    for (const ts::HostCall& c : host->Calls())
        if (c.method == "DisplayStatus") statuses.push_back(c.args[1].str);
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(statuses.back().find(", u = "), std::string::npos) << statuses.back();
    EXPECT_NE(statuses.back().find(", flags = geometry"), std::string::npos) << statuses.back();

    // A run that does not complete hands on nothing.
    owner.openFails = true;
    ASSERT_EQ(Run("5 1 100 1 0 100 0 0 100 0"), 0);
    EXPECT_EQ(owner.QualityRows().size(), 2u);
}

}  // namespace
