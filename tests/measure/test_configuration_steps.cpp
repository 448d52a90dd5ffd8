// One channel through the sequence run and through the quick measure run: the hardware calls, the
// switch settings and the waits of each configuration, the raw file's markers and rows, and the
// results. The two runs share these steps; where they differ (the channel and end-of-readings
// markers) each row says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/CHostApp.h"
#include "hardware/CBridge.h"
#include "hardware/IBridgeChannels.h"
#include "hardware/IPlatformQuantities.h"
#include "measure/CResMeas.h"
#include "measure/QuickMeasureRun.h"
#include "platform/Clock.h"
#include "platform/Strings.h"
#include "tests/measure/FakeMeasureOwner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace {

namespace ts = testing_support;
using measure_test::FakeOwner;
using Events = std::vector<std::string>;

// What the hardware, the switch box and the clock were asked, in one list.
class EventLog {
public:
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> l(m_lock);
        m_events.push_back(e);
    }
    Events Take() {
        std::lock_guard<std::mutex> l(m_lock);
        return std::move(m_events);
    }

private:
    std::mutex m_lock;
    Events m_events;
};

class LoggingClock : public plat::InstantClock {
public:
    explicit LoggingClock(EventLog& log) : m_log(log) {}
    void Sleep(uint32_t ms) override {
        m_log.Add(plat::Format("wait %u", ms));
        InstantClock::Sleep(ms);
    }

private:
    EventLog& m_log;
};

// Readings that change from one to the next, so that a mean or a row taken from the wrong reading
// shows; the drive's own calls are recorded.
class ScriptedHw : public IBridgeChannels, public IPlatformReadings {
public:
    // Reads that fail, by the reading's number in the run (from 0).
    struct stFAILS {
        std::set<int> current, resistance, volts;
    };
    ScriptedHw(EventLog& log, stFAILS fails) : m_log(log), m_fails(std::move(fails)) {}
    double ReadTemperature() override {
        m_log.Add("T");
        return 300.0 + 0.25 * m_n;
    }
    double ReadField() override {
        m_log.Add("B");
        return 1000.0 + 10.0 * m_n;
    }
    double ReadPosition() override {
        m_log.Add("P");
        return 45.0;
    }
    double ReadCurrent(int channel) override {
        m_log.Add(plat::Format("I %d", channel));
        return m_fails.current.contains(m_n) ? kFailedReading : 99.5 + 0.1 * m_n;
    }
    double ReadResistance(int channel, double* plus, double* minus, int driveMode) override {
        m_log.Add(plat::Format("R %d %d", channel, driveMode));
        const bool voltsFail = m_fails.volts.contains(m_n);
        const double r = m_fails.resistance.contains(m_n) ? kFailedReading : 12.0 + 0.5 * (m_n % 3);
        if (plus) *plus = voltsFail ? kFailedReading : 1200.0 + 7.0 * m_n;
        if (minus) *minus = voltsFail ? kFailedReading : -1190.0 - 3.0 * m_n;
        ++m_n;
        return r;
    }
    void EnableChannel(int c) override { m_log.Add(plat::Format("EnableChannel %d", c)); }
    void DisableChannel(int c) override { m_log.Add(plat::Format("DisableChannel %d", c)); }
    void SetDriveMode(int c, int mode) override { m_log.Add(plat::Format("SetDriveMode %d %d", c, mode)); }
    void Calibrate(int c) override { m_log.Add(plat::Format("Calibrate %d", c)); }
    void DriveOn(int c) override { m_log.Add(plat::Format("DriveOn %d", c)); }
    void DriveOff(int c) override { m_log.Add(plat::Format("DriveOff %d", c)); }
    // The run's start reads the platform's state: all zero.
    int ReadTemperatureStatus() override { return 0; }
    int ReadFieldStatus() override { return 0; }
    int ReadPositionStatus() override { return 0; }
    int ReadChamberStatus() override { return 0; }
    double ReadPressure() override { return 0.0; }
    // The bridge's settings, which the steps leave to it: not recorded.
    int ChannelCount() const override { return 0; }  // no settle wait
    bool KnowsDriveMode() const override { return true; }
    void GetChannelConfig(int, double*, double*, int*, int*, double*) override {}
    void SetChannelConfig(int, double, double, int, int, double) override {}
    void SetCurrent(int, float) override {}
    void SetCurrentLimit(int, float) override {}
    // No use in a run: a call shows in the log.
    double ReadCurrentLimit(int c) override {
        m_log.Add(plat::Format("ReadCurrentLimit %d", c));
        return 0.0;
    }
    bool ReadDriveState(int c) override {
        m_log.Add(plat::Format("ReadDriveState %d", c));
        return false;
    }
    bool IsDriveOn(int c) override {
        m_log.Add(plat::Format("IsDriveOn %d", c));
        return false;
    }
    void ResetChannel(int c) override { m_log.Add(plat::Format("ResetChannel %d", c)); }

private:
    EventLog& m_log;
    const stFAILS m_fails;
    int m_n = 0;
};

enum class Path { Sequence, Quick };

struct stOUTCOME {
    Events events;  // from the channel's enable to its last call
    Events rawKinds;  // the raw file's rows by their first field, from the channel marker on
    std::vector<Events> rawRows;  // the summary and reading rows without their time field
    measure::stCHANNEL_RESULT result;
    measure::stRUN_VALUES values;
};

// `notVerified`: the configuration whose relays do not read back as set (0: none).
stOUTCOME RunChannel(Path path, bool hall, int mode, int readings, const ScriptedHw::stFAILS& fails = {},
                     int notVerified = 0) {
    EventLog log;
    auto clock = std::make_shared<LoggingClock>(log);
    plat::ScopedClock scoped{clock};
    CHostApp app;  // not bound, no simulation: every settle wait is spent
    switchbox::CRelayShadow relays;
    ScriptedHw hw{log, fails};
    CBridge bridge{hw, &app};
    ts::TempDir dir;
    const std::string rawPath = dir.Path() + "/run.raw";
    FakeOwner owner{&bridge, rawPath, relays};
    owner.rawMode = 2 | 4;
    owner.notVerifiedChannel = notVerified != 0 ? 1 : 0;
    owner.notVerifiedConfiguration = notVerified;
    owner.onSwitch = [&](int channel, int configuration) {
        log.Add(plat::Format("switch %d %d", channel, configuration));
    };

    stOUTCOME out;
    if (path == Path::Sequence) {
        CResMeas engine(owner, hw, nullptr);
        engine.SetHallFlag(hall);
        EXPECT_EQ(engine.StartMeasurement(plat::Format("%d 1 100 %d 0 100 0 0 100 0", readings, mode)), 0);
        engine.WaitForRun();
        EXPECT_EQ(owner.RunStatus(), 0);
        out.result = engine.Results()[0];
        out.values = engine.RunValues();
    } else {
        CQuickMeasureRun run(owner, hw, nullptr);
        measure::stRUN_REQUEST params;
        params.hall = hall;
        params.readings = readings;
        params.channels = {stCHANNEL_SETUP{1, 100.0f, mode}, stCHANNEL_SETUP{0, 100.0f, -1},
                           stCHANNEL_SETUP{0, 100.0f, -1}};
        // The quick run ends at relays that did not read back as set, as at an invalid reading.
        EXPECT_EQ(run.Run(params, [] { return false; }), notVerified != 0 ? CQuickMeasureRun::kFailed : 0);
        out.result = run.Results()[0];
        out.values = run.RunValues();
    }

    // What comes after the channel (the sequence run's relay release and final wait) is the run's
    // own, not the configuration's.
    const Events all = log.Take();
    auto first = std::find(all.begin(), all.end(), "EnableChannel 1");
    auto last = std::find_if(all.rbegin(), all.rend(), [](const std::string& e) { return e.rfind("wait", 0) != 0; });
    if (first != all.end() && last != all.rend()) out.events.assign(first, last.base());

    const Events raw = ts::ReadLines(rawPath);
    auto data = std::find(raw.begin(), raw.end(), "[Data]");
    if (data == raw.end()) return out;
    bool inChannel = false;
    for (auto line = data + 2; line != raw.end(); ++line) {
        Events fields = ts::SplitFields(*line, ',');
        inChannel = inChannel || fields[0].rfind("channel", 0) == 0;
        if (!inChannel || fields[0] == "end") continue;
        out.rawKinds.push_back(fields[0]);
        if (fields.size() > 2) {
            fields.erase(fields.begin() + 1);
            out.rawRows.push_back(fields);
        }
    }
    return out;
}

// One configuration's steps: the drive off while the box switches, the drive on to settle, the
// calibration, the drive mode of the readings, the readings, the drive off.
Events Configuration(int configuration, int boxWaits, int driveMode, int readings) {
    Events e = {"SetDriveMode 1 0", "wait 1000", plat::Format("switch 1 %d", configuration)};
    for (int i = 0; i < boxWaits; ++i) e.push_back("wait 1000");
    for (const char* s : {"SetDriveMode 1 0", "DriveOn 1", "wait 2000", "Calibrate 1", "wait 1000"}) e.push_back(s);
    e.push_back(plat::Format("SetDriveMode 1 %d", driveMode));
    e.push_back("wait 2000");
    for (int i = 0; i < readings; ++i)
        for (const std::string& r : {std::string("T"), std::string("B"), std::string("P"), std::string("I 1"),
                                     plat::Format("R 1 %d", driveMode)})
            e.push_back(r);
    e.push_back("SetDriveMode 1 0");
    e.push_back("DriveOff 1");
    return e;
}

struct stCASE {
    const char* name;
    bool hall;
    int mode;
    // The switch configurations, each with the simulated box's waits for its command bytes.
    std::vector<std::pair<int, int>> configurations;
    int driveMode;
};

TEST(ConfigurationSteps, BothRunsStepEachConfigurationAlike) {
    constexpr int kReadings = 3;
    const stCASE cases[] = {
        {"vdP quick", false, 0, {{1, 2}, {3, 3}}, 0},
        {"vdP classic, DC drive", false, 2, {{1, 2}, {3, 3}}, 1},
        {"Hall RMFR", true, 1, {{1, 3}, {8, 5}}, 0},
    };
    for (const stCASE& c : cases) {
        // The bridge's channel setting puts the drive in AC mode.
        Events expected = {"EnableChannel 1", "SetDriveMode 1 0"};
        for (const auto& [configuration, boxWaits] : c.configurations) {
            const Events step = Configuration(configuration, boxWaits, c.driveMode, kReadings);
            expected.insert(expected.end(), step.begin(), step.end());
        }
        // A Hall channel stays driven for the next field; a resistivity channel is released.
        if (!c.hall) expected.push_back("DisableChannel 1");

        Events kinds;
        for (const auto& [configuration, boxWaits] : c.configurations) {
            kinds.push_back(plat::Format("switch ch1 %d", configuration));
            for (const char* k : {"dc off", "calibrate", "do readings 3", "end readings"}) kinds.push_back(k);
            kinds.push_back(measure::SwitchCodeText(1, configuration, c.hall));
            for (int i = 0; i < kReadings; ++i) kinds.push_back("---");
            kinds.push_back("analyzed");
        }

        const stOUTCOME sequence = RunChannel(Path::Sequence, c.hall, c.mode, kReadings);
        const stOUTCOME quick = RunChannel(Path::Quick, c.hall, c.mode, kReadings);
        EXPECT_EQ(sequence.events, expected) << c.name;

        EXPECT_EQ(quick.events, expected) << c.name;

        // The markers where the runs differ: the quick run's channel marker names the drive and
        // its end of readings the readings' code.
        Events sequenceKinds = kinds, quickKinds = kinds;
        sequenceKinds.insert(sequenceKinds.begin(), "channel 1");
        quickKinds.insert(quickKinds.begin(), "channel 1 100");
        for (std::string& k : quickKinds)
            if (k == "end readings") k = "end readings e=0";
        EXPECT_EQ(sequence.rawKinds, sequenceKinds) << c.name;
        EXPECT_EQ(quick.rawKinds, quickKinds) << c.name;

        // The same readings give the same rows and the same result, whichever run took them.
        ASSERT_EQ(sequence.rawRows.size(), c.configurations.size() * (1 + kReadings)) << c.name;
        EXPECT_EQ(quick.rawRows, sequence.rawRows) << c.name;
        EXPECT_TRUE(sequence.result.valid) << c.name;
        EXPECT_EQ(quick.result.readings, sequence.result.readings) << c.name;
        EXPECT_DOUBLE_EQ(quick.result.mean_resistance_ohm, sequence.result.mean_resistance_ohm) << c.name;
        EXPECT_DOUBLE_EQ(quick.result.main_value, sequence.result.main_value) << c.name;
        // The run's values are the means of the first configuration's readings.
        for (const stOUTCOME* o : {&sequence, &quick}) {
            EXPECT_DOUBLE_EQ(o->values.temperature_K, 300.25) << c.name;
            EXPECT_DOUBLE_EQ(o->values.field_Oe, 1010.0) << c.name;
            EXPECT_DOUBLE_EQ(o->values.position_deg, 45.0) << c.name;
        }
    }
}

// A read that failed is no value: the configuration's means and rows leave it out.
TEST(ConfigurationSteps, FailedReadsStayOutOfTheMeansAndRows) {
    // Readings 0 to 2 are the first configuration's (vdP quick, AC drive); the fields of its
    // summary row (without the time): readings, R, drive (uA), then V+ and V- (uV).
    struct stFAIL_CASE {
        const char* name;
        ScriptedHw::stFAILS fails;
        int readings;
        double current_uA, plus_uV, minus_uV;
        std::vector<int> readingRows;  // the readings that have a row
    } cases[] = {
        {"none", {}, 3, 99.6, 1207.0, -1193.0, {0, 1, 2}},
        {"the current of reading 1", {{1}, {}, {}}, 3, 99.6, 1207.0, -1193.0, {0, 1, 2}},
        {"the resistance of reading 1", {{}, {1}, {}}, 2, 99.6, 1207.0, -1193.0, {0, 2}},
        {"the voltages of reading 1", {{}, {}, {1}}, 3, 99.6, 1207.0, -1193.0, {0, 1, 2}},
        {"the resistance of reading 0, the current of 2", {{2}, {0}, {}}, 2, 99.6, 1210.5, -1194.5, {1, 2}},
    };
    for (const stFAIL_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const stOUTCOME out = RunChannel(Path::Sequence, false, 0, 3, c.fails);
        ASSERT_GE(out.rawRows.size(), 1u + c.readingRows.size());
        const Events& summary = out.rawRows[0];
        ASSERT_GE(summary.size(), 18u);
        EXPECT_EQ(summary[6], std::to_string(c.readings));
        EXPECT_NEAR(std::stod(summary[9]), c.current_uA, 1e-9);
        EXPECT_NEAR(std::stod(summary[16]), c.plus_uV, 1e-9);
        EXPECT_NEAR(std::stod(summary[17]), c.minus_uV, 1e-9);
        for (size_t row = 0; row < c.readingRows.size(); ++row) {
            const Events& reading = out.rawRows[1 + row];
            ASSERT_EQ(reading[0], "---");
            const int n = c.readingRows[row];
            EXPECT_EQ(reading[9], c.fails.current.contains(n) ? "" : plat::Format("%g", 99.5 + 0.1 * n)) << n;
            EXPECT_EQ(reading[16], c.fails.volts.contains(n) ? "" : plat::Format("%g", 1200.0 + 7.0 * n)) << n;
        }
        EXPECT_EQ(out.rawRows[1 + c.readingRows.size()][0], measure::SwitchCodeText(1, 3, false))
            << "no row for a failed reading";
    }
}

// Relays that did not read back as set: the box's waits, then no drive and no reading. The sequence
// run condenses the configuration without readings (its summary row counts none) and goes on; the
// quick run stops there.
TEST(ConfigurationSteps, RelaysNotReadBackAsSetTakeNoReadings) {
    constexpr int kReadings = 3;
    const Events verified = Configuration(1, 2, 0, kReadings);
    const Events unverified = {"SetDriveMode 1 0", "wait 1000", "switch 1 3",      "wait 1000",
                               "wait 1000",        "wait 1000", "DisableChannel 1"};
    struct stPATH_CASE {
        Path path;
        Events kinds;  // configuration 3's raw rows
    } cases[] = {
        {Path::Sequence, {measure::SwitchCodeText(1, 3, false), "analyzed"}},
        {Path::Quick, {}},
    };
    for (const stPATH_CASE& c : cases) {
        SCOPED_TRACE(c.path == Path::Sequence ? "sequence" : "quick");
        const stOUTCOME out = RunChannel(c.path, false, 0, kReadings, {}, 3);
        Events expected = {"EnableChannel 1", "SetDriveMode 1 0"};
        expected.insert(expected.end(), verified.begin(), verified.end());
        expected.insert(expected.end(), unverified.begin(), unverified.end());
        EXPECT_EQ(out.events, expected);
        const Events kinds(out.rawKinds.begin() + 1 + 7 + kReadings, out.rawKinds.end());
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_FALSE(out.result.valid);
        if (c.path == Path::Sequence) {
            ASSERT_EQ(out.rawRows.size(), 1u + kReadings + 1u);
            EXPECT_EQ(out.rawRows.back()[6], "0");  // no readings
        }
    }
}

}  // namespace
