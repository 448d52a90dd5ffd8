// The simulated platform behind the host's readings, driven by an instant clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "host/Emulation.h"
#include "host/PlatformModel.h"
#include "interfaces/InstallTree.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks the simulated platform's motion in exact numbers: a test sets a field, temperature,
// position or chamber code, advances a clock that needs no real waiting, and reads back value and
// status together. The fixture installs that clock before a test builds its model, so set calls
// and readings share one time base. Values follow from rate times elapsed time, and a status turns
// stable at the millisecond of arrival. The last two tests add a publisher that copies the model
// into a text file, both on its own period and when a value is asked for.
class PlatformModelTest : public ::testing::Test {
protected:
    std::shared_ptr<plat::InstantClock> m_clock = std::make_shared<plat::InstantClock>();
    // Declared after m_clock because members initialise in order and this one takes the finished
    // clock. Both outlive the models and publishers, which are locals of the test bodies.
    plat::ScopedClock m_scoped{m_clock};
};

// The advances add up: at 250 Oe/s, 2000 ms gives 500 Oe and 3999 ms gives 999.75 Oe, still
// rising. The one further millisecond reaches 1000 Oe and flips the status, and a minute more must
// not overshoot.
TEST_F(PlatformModelTest, FieldSweepsAtItsRateWithMovingCodesUntilStable) {
    CPlatformModel model(90000.0, 250.0);
    struct Step {
        uint32_t advance_ms;
        double field_Oe;
        int status;
    };
    ASSERT_EQ(model.SetField(1000.0, 0.0), 0);  // rate 0: the magnet's own rate
    for (const Step& s : {Step{0, 0.0, CPlatformModel::kFieldRising}, Step{2000, 500.0, CPlatformModel::kFieldRising},
                          Step{1999, 999.75, CPlatformModel::kFieldRising}, Step{1, 1000.0, CPlatformModel::kStable},
                          Step{60000, 1000.0, CPlatformModel::kStable}}) {
        m_clock->Advance(s.advance_ms);
        // Values the model should not report here, so a call that left an output unwritten would
        // fail the checks below.
        double f = -1;
        int status = -1;
        model.GetField(&f, &status);
        EXPECT_DOUBLE_EQ(f, s.field_Oe) << "after +" << s.advance_ms << " ms";
        EXPECT_EQ(status, s.status) << "after +" << s.advance_ms << " ms";
    }
    // Down again at a slower rate of the caller's choosing.
    ASSERT_EQ(model.SetField(-1000.0, 100.0), 0);
    // From 1000 Oe to -1000 Oe at 100 Oe/s takes 20 s. Halfway, the field passes zero and must
    // still count as falling, since zero is not the set point.
    m_clock->Advance(10000);
    double f = 0;
    int status = 0;
    model.GetField(&f, &status);
    EXPECT_DOUBLE_EQ(f, 0.0);
    EXPECT_EQ(status, CPlatformModel::kFieldFalling);
    m_clock->Advance(10000);
    model.GetField(&f, &status);
    EXPECT_DOUBLE_EQ(f, -1000.0);
    EXPECT_EQ(status, CPlatformModel::kStable);
}

// A request beyond the limit is not dropped: SetField returns 1 and takes the nearest limit as its
// set point. The limit itself is still in range and returns 0, and the negative side is clamped
// the same way.
TEST_F(PlatformModelTest, FieldBeyondEachPlatformsMagnetLimitIsClamped) {
    for (const stLABORA_PLATFORM& p : kLaboraPlatforms) {
        CPlatformModel model(p.maxField_Oe, p.fieldRate_OePerSec);
        double max = 0, other = 0, rate = 0;
        model.GetMagnetLimits(&max, &other, &rate);
        EXPECT_EQ(max, p.maxField_Oe) << p.name;
        // A fixed number rather than the table's own entry, so a platform added with another
        // magnet rate fails here until this expectation is reconsidered.
        EXPECT_EQ(rate, 250.0) << p.name;
        EXPECT_EQ(model.SetField(p.maxField_Oe + 1.0, 0.0), 1) << p.name;
        EXPECT_EQ(model.FieldSetpoint(), p.maxField_Oe) << p.name;
        EXPECT_EQ(model.SetField(-1e9, 0.0), 1) << p.name;
        EXPECT_EQ(model.FieldSetpoint(), -p.maxField_Oe) << p.name;
        EXPECT_EQ(model.SetField(p.maxField_Oe, 0.0), 0) << p.name;
    }
}

// The magnet's rate caps the one asked for: 4 s at 250 Oe/s is 1000 Oe, whereas 5000 Oe/s would
// already have arrived at 10000 Oe. Passing null for the status shows that a caller may ask for
// the field alone.
TEST_F(PlatformModelTest, FieldRateAboveTheMagnetsRateIsNotUsed) {
    CPlatformModel model(30000.0, 250.0);
    model.SetField(10000.0, 5000.0);
    m_clock->Advance(4000);
    double f = 0;
    model.GetField(&f, nullptr);
    EXPECT_DOUBLE_EQ(f, 1000.0);
}

// The rate is per minute, unlike the field's. Starting at 300 K, one minute at 58 K/min leaves 242
// K, and the remaining 232 K take exactly the four minutes advanced next.
TEST_F(PlatformModelTest, TemperatureApproachesItsSetPointAtItsRate) {
    CPlatformModel model(90000.0, 250.0);
    ASSERT_EQ(model.SetTemperature(10.0, 58.0, 1), 0);  // K/min
    double sp = 0, rate = 0;
    int approach = -1;
    model.GetTemperatureSetpoints(&sp, &rate, &approach);
    EXPECT_EQ(sp, 10.0);
    EXPECT_EQ(rate, 58.0);
    EXPECT_EQ(approach, 1);
    double t = 0;
    int status = 0;
    m_clock->Advance(60000);
    model.GetTemperature(&t, &status);
    EXPECT_DOUBLE_EQ(t, 242.0);
    EXPECT_EQ(status, CPlatformModel::kTemperatureTracking);
    m_clock->Advance(4 * 60000);
    model.GetTemperature(&t, &status);
    EXPECT_DOUBLE_EQ(t, 10.0);
    EXPECT_EQ(status, CPlatformModel::kStable);
    // A rate of 0 keeps the last rate; a set point below the cryostat's range is clamped.
    EXPECT_EQ(model.SetTemperature(0.5, 0.0, 0), 1);
    model.GetTemperatureSetpoints(&sp, &rate, &approach);
    EXPECT_EQ(sp, CPlatformModel::kMinTemperature_K);
    EXPECT_EQ(rate, 58.0);
}

TEST_F(PlatformModelTest, KeepsMovingAcrossTheTickCounterWrap) {
    // Puts the counter 1000 ms before its return to zero. The model is built afterwards, so its
    // ramp starts before the wrap and is read after it; elapsed time must come out as 2000 ms,
    // hence 500 Oe at 250 Oe/s.
    m_clock->SetTick(0xFFFFFFFFu - 999u);
    CPlatformModel model(90000.0, 250.0);
    model.SetField(1000.0, 0.0);
    m_clock->Advance(2000);  // the tick counter wraps after 1000 ms
    double f = 0;
    model.GetField(&f, nullptr);
    EXPECT_DOUBLE_EQ(f, 500.0);
}

// The name is matched without regard to case, and another name returns false. The turn runs at 10
// degrees per second: 3 s towards -90 gives -30, and 6 s more completes it.
TEST_F(PlatformModelTest, RotatorAnswersOnlyToItsName) {
    CPlatformModel model(90000.0, 250.0);
    double p = -1;
    int status = -1;
    EXPECT_FALSE(model.GetPosition("Vertical Rotator", &p, &status));
    ASSERT_TRUE(model.GetPosition("horizontal rotator", &p, &status));
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(status, CPlatformModel::kStable);
    model.SetPosition(-90.0);
    m_clock->Advance(3000);
    model.GetPosition(CPlatformModel::kRotatorName, &p, &status);
    EXPECT_DOUBLE_EQ(p, -30.0);
    EXPECT_EQ(status, CPlatformModel::kPositionMoving);
    m_clock->Advance(6000);
    model.GetPosition(CPlatformModel::kRotatorName, &p, &status);
    EXPECT_DOUBLE_EQ(p, -90.0);
    EXPECT_EQ(status, CPlatformModel::kStable);
}

TEST_F(PlatformModelTest, ChamberCodesSetThePressure) {
    CPlatformModel model(90000.0, 250.0);
    struct Row {
        int code;
        int result;
        int chamber;
        double pressure_torr;
    };
    // One model takes the rows in order, so each expectation builds on the row before: sealing
    // shows 760 torr because venting left it there, and the refused codes 0 and 6 return 1 while
    // the pumping state stays.
    const Row rows[] = {
        {CPlatformModel::kChamberVentedSealed, 0, 2, 760.0},
        {CPlatformModel::kChamberSealed, 0, 3, 760.0},  // sealing keeps the pressure it had
        {CPlatformModel::kChamberPumpContinuous, 0, 4, 0.01},
        {0, 1, 4, 0.01},  // refused: nothing changes
        {6, 1, 4, 0.01},
        {CPlatformModel::kChamberPurgedSealed, 0, 1, 5.0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(model.SetChamber(r.code), r.result) << r.code;
        int chamber = 0, status = 0;
        double pressure = 0;
        model.GetChamber(&chamber);
        model.GetPressure(&pressure, &status);
        EXPECT_EQ(chamber, r.chamber) << r.code;
        EXPECT_EQ(pressure, r.pressure_torr) << r.code;
    }
}

// rbm-emu learns the platform from this file: the model's state from the start and as it moves,
// every 100 ms of the clock, and nothing more once the publisher is gone.
TEST_F(PlatformModelTest, PublisherWritesTheModelToTheModulesPlatformFile) {
    testing_support::TempDir tmp;
    const std::string file = tmp.Path() + "/platform.txt";
    CPlatformModel model(90000.0, 250.0);
    model.SetField(1000.0, 0.0);
    model.SetPosition(90.0);
    {
        CPlatformPublisher publisher(model, file);
        // One millisecond short of the period the file still holds the starting values, although
        // the field has moved on to 24.75 Oe. So the first write comes with the publisher's
        // construction, not with its first period.
        m_clock->Advance(CPlatformPublisher::kPeriod_ms - 1);
        EXPECT_EQ(testing_support::ReadFile(file), "temperature_K 300.000000\nfield_Oe 0.000\nposition_deg 0.000\n");
        // Completes the first 100 ms: 250 Oe/s gives 25 Oe and 10 degrees per second gives 1
        // degree.
        m_clock->Advance(1);
        EXPECT_EQ(testing_support::ReadFile(file), "temperature_K 300.000000\nfield_Oe 25.000\nposition_deg 1.000\n");
        m_clock->Advance(3900);
        EXPECT_EQ(testing_support::ReadFile(file),
                  "temperature_K 300.000000\nfield_Oe 1000.000\nposition_deg 40.000\n");
    }
    // The publisher's scope has ended, so the file is deleted and ten periods pass. A write still
    // scheduled would create it again.
    std::remove(file.c_str());
    m_clock->Advance(1000);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The option measures as soon as the host reports the field stable, so the module must have that
// field by then: each call that reports a value has written it first, whenever it falls between
// the publisher's periods.
TEST_F(PlatformModelTest, PublisherHasWrittenWhatTheHostReportsBeforeTheCallerHearsIt) {
    struct Row {
        const char* key;
        std::function<void(CPlatformModel&)> set;
        std::function<int(CPlatformModel&, double*)> get;  // the status
    };
    const Row rows[] = {
        {"field_Oe", [](CPlatformModel& m) { m.SetField(1000.0, 250.0); },
         [](CPlatformModel& m, double* v) {
             int status = 0;
             m.GetField(v, &status);
             return status;
         }},
        {"temperature_K", [](CPlatformModel& m) { m.SetTemperature(310.0, 60.0, 0); },
         [](CPlatformModel& m, double* v) {
             int status = 0;
             m.GetTemperature(v, &status);
             return status;
         }},
        {"position_deg", [](CPlatformModel& m) { m.SetPosition(30.0); },
         [](CPlatformModel& m, double* v) {
             int status = 0;
             m.GetPosition(CPlatformModel::kRotatorName, v, &status);
             return status;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        testing_support::TempDir tmp;
        const std::string file = tmp.Path() + "/platform.txt";
        CPlatformModel model(90000.0, 250.0);
        // Declared after the model it refers to and the directory it writes in, so it is destroyed
        // before either.
        CPlatformPublisher publisher(model, file);
        // Half a period in, so the movement does not begin on one of the publisher's own writes.
        m_clock->Advance(CPlatformPublisher::kPeriod_ms / 2);
        row.set(model);
        // Status 0 is not the stable code, so the loop is entered. The poll limit only ends a run
        // that never settles; the field's 4 s, for example, take 109 polls of 37 ms.
        int status = 0, polls = 0;
        // Polled off the publisher's period, as a host's caller does.
        while (status != CPlatformModel::kStable && ++polls < 10000) {
            m_clock->Advance(37);
            double reported = 0.0;
            // The value has to be asked for before the file is read, since it is this call that
            // must bring the file up to date.
            status = row.get(model, &reported);
            std::istringstream text(testing_support::ReadFile(file));
            std::string key;
            // If the key is missing from the file, the -1 remains and the comparison fails instead
            // of passing by chance.
            double value = 0.0, written = -1.0;
            while (text >> key >> value)
                if (key == row.key) written = value;
            // The tolerance allows for the file's rounding: field and position are written with
            // three decimals, so they can differ from the reported value by up to 0.0005.
            ASSERT_NEAR(written, reported, 1e-3)
                << "poll " << polls << (status == CPlatformModel::kStable ? ", stable" : "");
        }
        EXPECT_EQ(status, CPlatformModel::kStable);
    }
}

}  // namespace
