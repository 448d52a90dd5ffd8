// The rules of the measuring dialogs without windows: the quick measure and IV curve dialogs on an
// installed option (simulated hardware, recording host, scripted message boxes, instant clock),
// the bridge channels and switch test dialogs on recording hardware.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "core/CHostApp.h"
#include "hardware/CBridge.h"
#include "hardware/CHW_Base.h"
#include "hardware/IBridgeChannels.h"
#include "hardware/IPlatformQuantities.h"
#include "measure/CResMeas.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "option/RawFileAccess.h"
#include "platform/Strings.h"
#include "tests/lifecycle/LifecycleFixture.h"
#include "ui/MeasureControllers.h"

namespace {

// The file is opened in binary mode, so CR LF line ends reach the caller unchanged. A file that
// cannot be opened gives an empty string, not an error, and a test then sees zero lines.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at the newline and drops one carriage return before it, so files with CR LF and with LF
// compare alike. A newline at the end of the text adds no empty line: "a\r\nb\r\n" gives two
// lines. The tests that compare line counts before and after a save depend on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The finish messages a worker posts, run when the test pumps them.
struct PostQueue {
    // The worker thread posts while the test thread pumps, so the queue is touched only under this
    // lock.
    std::mutex m;
    std::deque<std::function<void()>> calls;
    // The returned function holds a pointer to this queue, not a copy of it. The queue must
    // outlive each controller and worker that was given the poster.
    ui::Poster Poster() {
        return [this](std::function<void()> f) {
            std::lock_guard<std::mutex> l(m);
            calls.push_back(std::move(f));
        };
    }
    // Runs the waiting calls in the order they were posted, on the calling thread, and returns how
    // many ran. A return of 0 tells a test that no run had posted a finish message.
    int Pump() {
        int n = 0;
        for (;;) {
            std::function<void()> f;
            {
                // The lock covers only the taking of one call and ends before the call runs. A
                // call that posts again therefore does not deadlock, and what it posts still runs
                // in the same pump.
                std::lock_guard<std::mutex> l(m);
                if (calls.empty()) return n;
                f = std::move(calls.front());
                calls.pop_front();
            }
            f();
            ++n;
        }
    }
};

// Hardware that records what the dialogs do to it and answers a fixed reading; a hook sees each
// resistance reading.
class RecordingHw : public IBridgeChannels, public IPlatformReadings {
public:
    double ReadField() override { return field_Oe; }
    // The reading is counted first, then the hook gets that count (1 for the first reading), and
    // only then is the failing channel looked at. A hook can thus cancel from inside a reading,
    // and that reading still returns its value. The plus and minus pointers may be null.
    double ReadResistance(int channel, double* plus, double* minus, int) override {
        if (plus) *plus = 0;
        if (minus) *minus = 0;
        ++readings;
        if (onReading) onReading(readings);
        return channel == failChannel ? kFailedReading : resistance_ohm;
    }
    // The current tells the channel: 100, 200 and 300 for channels 1 to 3. The switch test expects
    // "300" for channel 3.
    double ReadCurrent(int channel) override { return 100.0 * channel; }
    void DriveOn(int c) override { calls.push_back(plat::Format("DriveOn %d", c)); }
    void DriveOff(int c) override { calls.push_back(plat::Format("DriveOff %d", c)); }
    void EnableChannel(int c) override { calls.push_back(plat::Format("Enable %d", c)); }
    void DisableChannel(int c) override { calls.push_back(plat::Format("Disable %d", c)); }
    void ResetChannel(int c) override { calls.push_back(plat::Format("Reset %d", c)); }
    // The %g format drops trailing zeros, so a current of 250 is recorded as "SetCurrent 3 250"
    // and -8000 as "SetCurrent 2 -8000". The tests compare these exact texts.
    void SetCurrent(int c, float i) override { calls.push_back(plat::Format("SetCurrent %d %g", c, double(i))); }
    void SetCurrentLimit(int c, float i) override { calls.push_back(plat::Format("SetLimit %d %g", c, double(i))); }
    // Just channel 2 reports its drive as on, so a test can tell that the states are read back per
    // channel.
    bool IsDriveOn(int c) override { return c == 2; }
    void SetChannelConfig(int c, double i, double p, int d, int cal, double v) override {
        calls.push_back(plat::Format("Config %d %g %g %d %d %g", c, i, p, d, cal, v));
    }
    int ChannelCount() const override { return 0; }  // no settle waits
    bool KnowsDriveMode() const override { return driveModeKnown; }
    // What a run does besides: not recorded.
    void GetChannelConfig(int, double*, double*, int*, int*, double*) override {}
    void SetDriveMode(int, int) override {}
    void Calibrate(int) override {}
    double ReadTemperature() override { return 0.0; }
    int ReadTemperatureStatus() override { return 0; }
    int ReadFieldStatus() override { return 0; }
    double ReadPosition() override { return 0.0; }
    int ReadPositionStatus() override { return 0; }
    int ReadChamberStatus() override { return 0; }
    double ReadPressure() override { return 0.0; }
    // No dialog reads these: a call is recorded.
    double ReadCurrentLimit(int c) override {
        calls.push_back(plat::Format("ReadLimit %d", c));
        return 0.0;
    }
    bool ReadDriveState(int c) override {
        calls.push_back(plat::Format("ReadDriveState %d", c));
        return false;
    }
    bool driveModeKnown = false;
    double field_Oe = 1000.0;
    double resistance_ohm = 12.5;
    // Counts the readings of all channels together. A test that does a second run sets it back to
    // 0, so that the numbers its hook waits for start again at 1.
    int readings = 0;
    // Channels count from 1, so the 0 set here means that no channel fails.
    int failChannel = 0;
    std::function<void(int)> onReading;
    // The calls in the order they came. There is no lock on this list or on the reading count, so
    // a test waits for the worker before it looks at them.
    std::vector<std::string> calls;
};

// Each test starts with a freshly installed option and no recorded boxes. The controllers are
// built over that option and post their finish messages to the queue here, which the test pumps by
// hand. This lets a test look at the dialog between the end of the worker and the finish message.
class MeasureDialogs : public testing_support::LifecycleTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Install(1), 0);
        // Boxes shown during the installation would otherwise count in the tests that compare the
        // whole list of boxes.
        boxes->Clear();
    }
    CResistOption& Option() { return *Panel()->Option(); }
    // Without hardware of its own a test gets the installed simulator. Recording hardware passed
    // in is not owned by the controller, so tests declare it before the controller and it is
    // destroyed after it.
    std::unique_ptr<ui::CQuickMeasureController> Quick(bool hall, RecordingHw* hw = nullptr) {
        // One object serves both interfaces. The casts give the two branches of the conditional a
        // common type, because a RecordingHw pointer and the fixture's hardware pointer have none
        // of their own.
        IBridgeChannels* channels = hw ? static_cast<IBridgeChannels*>(hw) : Hardware();
        IPlatformReadings* platform = hw ? static_cast<IPlatformReadings*>(hw) : Hardware();
        return std::make_unique<ui::CQuickMeasureController>(hall, &Option(), channels, platform, HostLink(),
                                                             Panel()->Bridge(), posts.Poster());
    }
    // Measure, the worker's run, then the finish message.
    void RunToFinish(ui::CQuickMeasureController& c) {
        c.OnMeasure();
        // The wait must come before the pump. Otherwise the pump could find the queue still empty
        // and return, and the dialog would stay in its measuring state.
        c.WaitForWorker();
        posts.Pump();
    }
    // Creates the data file and makes it the option's current one, so that a later Save has a
    // place to write. Tests count its lines right after this call and compare with that number.
    std::string NewDatafile() {
        const std::string path = tree.DataDir() + "/quick.dat";
        EXPECT_EQ(Option().CreateDatafile(path, Option().Samples()), DatafileCreateResult::Created);
        Option().SetDatafile(path);
        return path;
    }
    // Counts boxes whose whole text is equal to the given one; a box that merely contains the text
    // does not count.
    int BoxCount(const std::string& text) {
        int n = 0;
        for (const std::string& t : BoxTexts()) n += t == text;
        return n;
    }
    // A member of the fixture, so it is still there when the controllers local to a test body are
    // destroyed.
    PostQueue posts;
};

// ---- quick measure ----

TEST_F(MeasureDialogs, QuickMeasureEstimateFollowsReadingsChannelsAndModes) {
    // The expected text is (readings / 4 + 12) times the number of configurations summed over the
    // selected channels. One reading in mode 0 gives 12.25 x 2 = 24.5, and 65536 readings give
    // 16396 x 2 = 32792. Modes 0 to 3 count 2, 4, 2 and 4 configurations for resistivity, and
    // modes 0 to 2 count 2, 4 and 8 for Hall.
    struct Case {
        bool hall;
        std::string readings;
        std::array<bool, 3> selected;
        std::array<int, 3> mode;
        std::string expected;
    };
    // Readings outside 1 to 65536, with other characters or with nothing in the field give the
    // text "no readings". The length counts too: eight digits pass with leading zeros, nine do
    // not, although both stand for 1. Without a channel the estimate is 0.0 and not an error.
    const Case cases[] = {
        {false, "0", {true, false, false}, {0, 0, 0}, "no readings"},
        {false, "65537", {true, false, false}, {0, 0, 0}, "no readings"},
        {false, "12a", {true, false, false}, {0, 0, 0}, "no readings"},
        {false, "", {true, false, false}, {0, 0, 0}, "no readings"},
        {false, "000000001", {true, false, false}, {0, 0, 0}, "no readings"},  // nine digits
        {false, "00000001", {true, false, false}, {0, 0, 0}, "24.5"},
        {false, "65536", {true, false, false}, {0, 0, 0}, "32792.0"},
        {false, "10", {true, true, true}, {0, 1, 2}, "116.0"},  // (2.5 + 12) x (2 + 4 + 2)
        {false, "10", {false, false, true}, {0, 0, 3}, "58.0"},
        {true, "10", {true, true, true}, {0, 1, 2}, "203.0"},  // x (2 + 4 + 8)
        {true, "10", {false, false, false}, {0, 0, 0}, "0.0"},
    };
    for (const Case& c : cases) {
        auto q = Quick(c.hall);
        q->readings = c.readings;
        q->selected = c.selected;
        q->mode = c.mode;
        EXPECT_EQ(q->EstimateText(), c.expected) << c.readings << " hall " << c.hall;
    }
}

// Both kinds use the same mode numbers with other meanings: mode 2 is the classic van der Pauw
// measurement in one and the averaged Hall measurement in the other. A stored mode number makes
// sense only together with its kind.
TEST_F(MeasureDialogs, QuickMeasureOffersTheKindsModeNames) {
    EXPECT_EQ(Quick(false)->ModeNames(), (std::vector<std::string>{"vdP(quick)", "vdP(average)", "vdP(classic)"}));
    EXPECT_EQ(Quick(true)->ModeNames(), (std::vector<std::string>{"Hall(quick)", "Hall(RMFR)", "Hall(average)"}));
}

TEST_F(MeasureDialogs, QuickMeasureWithoutAChannelSaysSoAndLeavesTheBusyFlagClear) {
    auto q = Quick(false);
    q->selected = {false, false, false};
    q->OnMeasure();
    EXPECT_EQ(BoxCount(ui::CQuickMeasureController::kNoChannel), 1);
    // A start that stops early has to leave the flag free, because a flag left set would block the
    // next dialog run and the next sequence line.
    EXPECT_EQ(Option().IsBusy(), 0);
    EXPECT_FALSE(q->Measuring());
    EXPECT_EQ(q->measureText, "Measure");
    EXPECT_TRUE(q->closeEnabled);
}

TEST_F(MeasureDialogs, HallQuickMeasureAsksAboutANearZeroField) {
    struct Case {
        double field_Oe;
        bool asks;
    };
    // The question depends on the size of the field and not on its sign: 0.4 and -0.4 ask, -0.6
    // does not. The value 0.5 itself no longer counts as near zero.
    for (const Case c : {Case{0.4, true}, Case{-0.4, true}, Case{-0.6, false}, Case{0.5, false}}) {
        boxes->Clear();
        RecordingHw hw;
        hw.field_Oe = c.field_Oe;
        auto q = Quick(true, &hw);
        // No channel: without the question the start steps stop at the channel check.
        q->selected = {false, false, false};
        // Cancel as the answer ends the start at the question. So just one of the two boxes comes
        // up in each case: the field question when it is asked, otherwise the box of the channel
        // check behind it.
        boxes->QueueAnswer(plat::IDCANCEL);
        q->OnMeasure();
        EXPECT_EQ(BoxCount(ui::CQuickMeasureController::kNearZeroField), c.asks ? 1 : 0) << c.field_Oe;
        EXPECT_EQ(BoxCount(ui::CQuickMeasureController::kNoChannel), c.asks ? 0 : 1) << c.field_Oe;
        EXPECT_TRUE(q->measureEnabled);
        EXPECT_EQ(q->measureText, "Measure");
        EXPECT_EQ(Option().IsBusy(), 0);
    }
}

TEST_F(MeasureDialogs, QuickMeasureZeroExcitationAsksAndCancelStartsNothing) {
    auto q = Quick(false);
    q->selected = {true, false, false};
    // Zero lies inside the allowed range of 0 to 8000, so it is not refused as a value. It leads
    // to a question, and Cancel there must leave the dialog as it was.
    q->excitation = {"0", "100", "100"};
    boxes->QueueAnswer(plat::IDCANCEL);
    q->OnMeasure();
    EXPECT_EQ(BoxCount(ui::CQuickMeasureController::kZeroExcitation), 1);
    EXPECT_FALSE(q->Measuring());
    EXPECT_EQ(q->measureText, "Measure");
    EXPECT_EQ(Option().IsBusy(), 0);
}

TEST_F(MeasureDialogs, QuickMeasureInvalidReadingsAreRewrittenWithTheLastValidOnes) {
    auto q = Quick(false);
    q->readings = "7";
    q->selected = {false, false, false};
    q->OnMeasure();  // valid: remembered, then stopped at the channel check
    // There is still no channel selected, but the refusal is about the readings: they are checked
    // before the channels are.
    q->readings = "12a";
    q->OnMeasure();
    // The text goes back to the last valid count, while the refused field still names Readings so
    // that the window knows where to put the focus.
    EXPECT_EQ(q->readings, "7");
    EXPECT_EQ(q->refused.field, ui::stREFUSED_FIELD::Field::Readings);
    EXPECT_EQ(posts.Pump(), 0) << "no run started: nothing to finish";
    EXPECT_EQ(q->measureText, "Measure");
    EXPECT_TRUE(q->measureEnabled);
    EXPECT_FALSE(q->Measuring());
}

// A refused value says which field, what it holds and what the field takes; the field gets the
// focus and nothing starts.
TEST_F(MeasureDialogs, QuickMeasureRefusedValuesSayWhichFieldAndWhatIsAllowed) {
    using Field = ui::stREFUSED_FIELD::Field;
    struct Case {
        std::array<std::string, 3> excitation;
        std::string readings;
        std::string message;
        Field field;
        int channel;
    };
    // The channel is 1 to 3 for an excitation and 0 for the readings, which belong to no channel.
    // An empty field has a message of its own, without quotes around a value. Zero is the lowest
    // excitation allowed but is refused as a number of readings.
    const Case cases[] = {
        {{"100", "9000", "100"},
         "10",
         "Channel 2 excitation (uA): \"9000\" is not allowed. Enter a number from 0 to 8000.",
         Field::Excitation,
         2},
        {{"-5", "100", "100"},
         "10",
         "Channel 1 excitation (uA): \"-5\" is not allowed. Enter a number from 0 to 8000.",
         Field::Excitation,
         1},
        // Channel 3 is not selected, and its field is still checked.
        {{"100", "100", "abc"},
         "10",
         "Channel 3 excitation (uA): \"abc\" is not allowed. Enter a number from 0 to 8000.",
         Field::Excitation,
         3},
        {{"", "100", "100"},
         "10",
         "Channel 1 excitation (uA) is empty. Enter a number from 0 to 8000.",
         Field::Excitation,
         1},
        {{"100", "100", "100"},
         "0",
         "Readings: \"0\" is not allowed. Enter a whole number from 1 to 65536.",
         Field::Readings,
         0},
        {{"100", "100", "100"},
         "65537",
         "Readings: \"65537\" is not allowed. Enter a whole number from 1 to 65536.",
         Field::Readings,
         0},
        {{"100", "100", "100"},
         "12a",
         "Readings: \"12a\" is not allowed. Enter a whole number from 1 to 65536.",
         Field::Readings,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boxes->Clear();
        RecordingHw hw;
        auto q = Quick(false, &hw);
        q->selected = {true, true, false};
        q->excitation = c.excitation;
        q->readings = c.readings;
        q->OnMeasure();
        // The whole list is compared, so a second box after the refusal, such as the busy text or
        // a question, would fail the test too.
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(q->refused.field, c.field);
        EXPECT_EQ(q->refused.channel, c.channel);
        EXPECT_EQ(q->excitation, c.excitation) << "an excitation is left as typed";
        EXPECT_FALSE(q->Measuring());
        EXPECT_EQ(q->measureText, "Measure");
        EXPECT_TRUE(q->measureEnabled);
        EXPECT_EQ(Option().IsBusy(), 0);
        // The hardware must not have been read at all; a refusal after the first reading would be
        // too late.
        EXPECT_EQ(hw.readings, 0);
    }
    // Seven readings are as good as any count from 1 to 65536: the run starts.
    RecordingHw hw;
    auto q = Quick(false, &hw);
    q->selected = {true, false, false};
    q->readings = "7";
    boxes->Clear();
    RunToFinish(*q);
    // No box at all means that the excitation a new dialog starts with is accepted and leads to no
    // question.
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(q->RunStatus(), 0);
    // Channel 1 in its starting mode measures two configurations with 7 readings in each, so 14 in
    // all.
    EXPECT_EQ(hw.readings, 2 * 7);
}

TEST_F(MeasureDialogs, QuickMeasureRunsOnTheSimulatorAndSavesItsRow) {
    const std::string path = NewDatafile();
    // Taken after the file was created, so the lines that creation wrote are in the count and the
    // saved row is the one line on top.
    const size_t before = Lines(ReadFile(path)).size();
    auto q = Quick(false);
    q->selected = {true, false, true};
    q->excitation = {"100", "100", "50"};
    q->mode = {0, 0, 1};
    q->readings = "4";
    q->OnMeasure();
    EXPECT_EQ(q->measureText, "Cancel");
    EXPECT_FALSE(q->closeEnabled);
    EXPECT_FALSE(q->saveEnabled);
    EXPECT_TRUE(q->progressVisible);
    // Channel 1 in mode 0 measures 2 configurations and channel 3 in mode 1 measures 4, with 4
    // readings in each: 8 + 16 = 24. Channel 2 is not selected and adds nothing.
    EXPECT_EQ(q->ReadingsExpected(), 2 * 4 + 4 * 4);
    EXPECT_EQ(Option().IsBusy(), 1);
    q->WaitForWorker();
    // The worker has ended but its finish message still waits in the queue, so the timer here sees
    // a run with its full number of readings that is not yet finished for the dialog.
    q->OnTimer();
    EXPECT_EQ(q->progress, 100) << "24 of 24 readings x 120 %, at most 100";
    // Exactly one message per run. The busy flag, the button text and the result fields change
    // when this message runs, not when the worker ends.
    ASSERT_EQ(posts.Pump(), 1);
    EXPECT_EQ(q->RunStatus(), 0);
    EXPECT_EQ(Option().IsBusy(), 0);
    EXPECT_EQ(q->measureText, "Measure");
    EXPECT_FALSE(q->progressVisible);
    EXPECT_TRUE(q->saveEnabled);
    EXPECT_FALSE(q->resultTexts[0].empty());
    // Channel 2 was not selected, so its field stays empty and does not show a zero that could
    // pass for a result.
    EXPECT_TRUE(q->resultTexts[1].empty());
    EXPECT_FALSE(q->resultTexts[2].empty());
    // Beside each result its standard uncertainty; no check failed on the simulator's films.
    EXPECT_EQ(q->qualityTexts[0].rfind("+/- ", 0), 0u) << q->qualityTexts[0];
    EXPECT_EQ(q->qualityTexts[1], "");
    EXPECT_EQ(q->qualityTexts[2].find('!'), std::string::npos) << q->qualityTexts[2];
    EXPECT_EQ(q->actualReadingsText, "24");
    EXPECT_EQ(q->temperatureText, "300");
    EXPECT_EQ(Lines(ReadFile(path)).size(), before) << "nothing written before Save";

    q->OnSave();
    EXPECT_FALSE(q->saveEnabled);
    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), before + 1);
    const std::string row = lines.back();
    // Only the first four characters are looked up, because the field and the row may show a
    // different number of digits.
    EXPECT_NE(row.find(q->resultTexts[0].substr(0, 4)), std::string::npos) << row;
    EXPECT_EQ(row.find("Cancelled"), std::string::npos);
    // The saved row's companion rows, one per measured channel, beside the data file.
    const std::string companion = path.substr(0, path.size() - 4) + ".quality.csv";
    // The companion's name is the data file's name without its last four characters plus a new
    // ending, so quick.dat leads to quick.quality.csv.
    const std::vector<std::string> quality = Lines(ReadFile(companion));
    // One header line and one row each for channels 1 and 3.
    ASSERT_EQ(quality.size(), 3u) << ReadFile(companion);
    // A companion row starts with the sixth field of the saved row, followed by the channel
    // number. This pair is what links a line of the companion to its row in the data file.
    EXPECT_EQ(quality[1].substr(0, quality[1].find(",resistivity")), testing_support::SplitFields(row)[5] + ",1");
    EXPECT_EQ(quality[2].substr(0, quality[2].find(",resistivity")), testing_support::SplitFields(row)[5] + ",3");
}

TEST_F(MeasureDialogs, QuickMeasureCancelInTheSecondConfigurationStopsWithoutResults) {
    RecordingHw hw;
    auto q = Quick(false, &hw);
    q->selected = {true, true, false};
    q->mode = {0, 0, 0};  // two configurations per channel
    q->readings = "5";
    // Third reading of the second configuration of channel 1.
    hw.onReading = [&](int n) {
        // Channel 1 takes 5 readings in its first configuration, so reading 8 is the third of the
        // second one. The cancel comes from inside the reading, while the run is under way.
        if (n == 5 + 3) q->Cancel();
    };
    RunToFinish(*q);
    // Bit 1 of the run status says that the run was cancelled, and bit 2, checked in the tests
    // with a failing channel, that a reading failed. The tests mask the bit they look for, so
    // other bits may be set beside it.
    EXPECT_EQ(q->RunStatus() & 1, 1);
    // The run stops right at the reading that brought the cancel: 8 readings, not the 10 that
    // would complete the channel.
    EXPECT_EQ(hw.readings, 8);
    EXPECT_EQ(q->Run()->Results()[0].readings, 0) << "no results for the cancelled channel";
    EXPECT_TRUE(q->resultTexts[0].empty());
    EXPECT_TRUE(q->resultTexts[1].empty()) << "channel 2 not measured";
    EXPECT_EQ(q->measureText, "Measure");
    EXPECT_EQ(Option().IsBusy(), 0);
    // The switch-on of channel 2 would be the first sign that the run had gone on to it.
    EXPECT_EQ(std::count(hw.calls.begin(), hw.calls.end(), "Enable 2"), 0);
}

// A run that does not complete changes neither the result fields nor Save: Save writes the last
// completed run's row, or stays disabled when there is none or it was saved.
TEST_F(MeasureDialogs, QuickMeasureCancelKeepsThePreviousResultsForSave) {
    const std::string path = NewDatafile();
    const size_t before = Lines(ReadFile(path)).size();
    RecordingHw hw;
    auto q = Quick(false, &hw);
    q->selected = {true, true, false};
    q->readings = "3";
    RunToFinish(*q);
    ASSERT_EQ(q->RunStatus(), 0);
    ASSERT_TRUE(q->saveEnabled);
    // Copies of the shown texts, to compare with what the dialog shows after the cancelled and the
    // failed run.
    const std::array<std::string, 3> shown = q->resultTexts;
    const std::string readingsShown = q->actualReadingsText, elapsedShown = q->elapsedText;
    ASSERT_FALSE(shown[0].empty());

    // Four times the resistance: channel 1 completes, the cancel comes in channel 2.
    hw.resistance_ohm = 50.0;
    // The hook compares with a count from the start of its own run. Without the reset the count
    // would go on from the 12 readings of the first run and the hook would not fire at 8.
    hw.readings = 0;
    hw.onReading = [&](int n) {
        // Channel 1 takes 2 x 3 = 6 readings, so reading 8 is the second one of channel 2. By then
        // the cancelled run has a complete result for channel 1, which must not replace the one
        // shown.
        if (n == 6 + 2) q->Cancel();
    };
    RunToFinish(*q);
    EXPECT_EQ(q->RunStatus() & 1, 1);
    EXPECT_EQ(q->Run()->Results()[0].readings, 6) << "the cancelled run did measure channel 1";
    EXPECT_EQ(q->resultTexts, shown) << "the previous results stay";
    EXPECT_EQ(q->actualReadingsText, readingsShown);
    EXPECT_EQ(q->elapsedText, elapsedShown);
    EXPECT_TRUE(q->saveEnabled);
    EXPECT_EQ(q->measureText, "Measure");
    EXPECT_EQ(Option().IsBusy(), 0);

    q->OnSave();
    std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), before + 1);
    // The row must hold the numbers the user still sees, from the first run. The cancelled run
    // measured four times the resistance, so its values would not match.
    EXPECT_NE(lines.back().find(shown[0].substr(0, 5)), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(shown[1].substr(0, 5)), std::string::npos) << lines.back();
    EXPECT_FALSE(q->saveEnabled);

    // Saved, then a failed run: Save stays disabled, the results stay.
    hw.readings = 0;
    hw.onReading = nullptr;
    // Channel 1 completes again and the first reading of channel 2 fails. With the hook gone, the
    // failed reading alone ends this run.
    hw.failChannel = 2;
    RunToFinish(*q);
    EXPECT_EQ(q->RunStatus() & 2, 2);
    EXPECT_EQ(q->resultTexts, shown);
    EXPECT_FALSE(q->saveEnabled);
    // A Save called directly, without regard to its disabled button, must write nothing either:
    // the completed run's row is already in the file.
    q->OnSave();
    EXPECT_EQ(Lines(ReadFile(path)).size(), before + 1);
}

TEST_F(MeasureDialogs, QuickMeasureWithoutACompletedRunHasNothingToSave) {
    const std::string path = NewDatafile();
    const size_t before = Lines(ReadFile(path)).size();
    RecordingHw hw;
    {
        auto q = Quick(false, &hw);
        q->selected = {true, false, false};
        q->readings = "3";
        hw.onReading = [&](int n) {
            // The second of six readings, so not even one configuration is complete.
            if (n == 2) q->Cancel();
        };
        RunToFinish(*q);
        EXPECT_EQ(q->RunStatus() & 1, 1);
        EXPECT_FALSE(q->saveEnabled) << "the first run was cancelled";
        EXPECT_TRUE(q->resultTexts[0].empty());
        q->OnSave();
        EXPECT_EQ(Lines(ReadFile(path)).size(), before);

        // A completed run left unsaved: the flag kept for the next opening says Save was enabled.
        hw.onReading = nullptr;
        RunToFinish(*q);
        EXPECT_TRUE(q->saveEnabled);
        // Closing stores the dialog's settings in the option, and the state of the Save button
        // goes with them.
        q->OnClose();
    }
    EXPECT_TRUE(Option().QuickMeasureSettings(false).saveEnabled);
    // The stored flag says Save was enabled, but the results went away with the first controller.
    // The new one therefore starts with Save disabled, and a direct call to Save adds no row.
    auto again = Quick(false, &hw);
    EXPECT_FALSE(again->saveEnabled) << "a new window has no results to save";
    again->OnSave();
    EXPECT_EQ(Lines(ReadFile(path)).size(), before);
}

TEST_F(MeasureDialogs, QuickMeasureInvalidReadingFailsTheRun) {
    RecordingHw hw;
    hw.failChannel = 1;
    auto q = Quick(false, &hw);
    q->selected = {true, true, false};
    q->readings = "5";
    RunToFinish(*q);
    EXPECT_EQ(q->RunStatus() & 2, 2);
    // The first reading fails and ends the whole run: neither the other readings of channel 1 nor
    // channel 2 follow.
    EXPECT_EQ(hw.readings, 1);
}

TEST_F(MeasureDialogs, QuickMeasureCloseStoresTheSettingsForTheNextOpening) {
    {
        // This dialog is destroyed before the next one opens, so what the second one shows can
        // only come from the option.
        auto q = Quick(true);
        q->selected = {false, true, true};
        q->excitation = {"1", "2.5", "3"};
        q->mode = {0, 2, 1};
        q->readings = "33";
        q->OnClose();
    }
    auto again = Quick(true);
    EXPECT_EQ(again->selected, (std::array<bool, 3>{false, true, true}));
    EXPECT_EQ(again->excitation[1], "2.5");
    EXPECT_EQ(again->mode[2], 1);
    EXPECT_EQ(again->readings, "33");
    EXPECT_EQ(Quick(false)->readings, "10") << "the other kind keeps its own";
}

// The busy flag keeps a dialog run and a sequence line apart, both ways.
TEST_F(MeasureDialogs, ASequenceLineDuringADialogRunMeasuresNothing) {
    auto q = Quick(false);
    q->selected = {true, false, false};
    q->readings = "2";
    q->OnMeasure();
    q->WaitForWorker();  // the finish message still waits: the dialog holds the busy flag
    CResMeas* engine = Option().ResistEngine();
    // The start itself reports success. The conflict shows up later, as an error message at the
    // host, once the engine's run finds the flag taken.
    ASSERT_EQ(engine->StartMeasurement("2 1 100 0 0 100 0 0 100 0"), 0);
    // The error is looked for after the engine's run has ended; counting earlier could miss it.
    engine->WaitForRun();
    int conflicts = 0;
    for (const auto& e : host->Errors())
        conflicts += e.message == "Measurement conflict, unable to start the Resistivity measurement";
    EXPECT_EQ(conflicts, 1);
    EXPECT_EQ(Option().IsBusy(), 1) << "the dialog's flag stays set";
    // The finish message gives the flag back. Until it runs, the dialog still counts as measuring,
    // although its worker is done.
    posts.Pump();
    EXPECT_EQ(Option().IsBusy(), 0);
}

TEST_F(MeasureDialogs, ADialogMeasureDuringASequenceRunIsRefused) {
    auto q = Quick(false);
    // The flag is taken before the button is pressed and held in a variable, so the dialog meets
    // it as it would during a sequence line.
    const CBusyToken sequenceRun = Option().TryTakeBusy();  // as the engine holds it while a line measures
    q->OnMeasure();
    EXPECT_EQ(BoxCount(ui::CQuickMeasureController::kBusyText), 1);
    EXPECT_FALSE(q->Measuring());
    EXPECT_EQ(q->measureText, "Measure");
}

// ---- IV curve ----

// A sweep that writes the rows of the IV curve measurement with V = 2 ohm x I + 1 uV.
class FakeSweep : public ui::IIvSweep {
public:
    // Sweeps from 0 to the final drive in equal steps. A drive of 10 with 3 steps gives currents
    // 0, 5 and 10 and voltages 1, 11 and 21. Fewer than 2 steps become 2, which also keeps the
    // division by n - 1 away from zero.
    bool MeasureIvChannel(int channel, float finalDrive_uA, unsigned steps, int measureId,
                          const std::function<void(const std::string&)>& row,
                          const std::function<bool()>& stop) override {
        // Noted before the stop check, so the list also shows a channel that was asked for and
        // then stopped at once. A test that expects {1} thereby proves that the controller did not
        // even ask for channel 2.
        channels.push_back(channel);
        if (stop()) return false;
        const unsigned n = steps < 2 ? 2 : steps;
        for (unsigned i = 0; i < n; ++i) {
            const double current = finalDrive_uA * i / (n - 1);
            // Each channel has its own voltage column. One comma for each channel before this one
            // moves the voltage to its place: none for channel 1, two for channel 3.
            const std::string empty(static_cast<size_t>(channel - 1), ',');
            std::string text = plat::Format("%.3f,%d,%d,%g,", 1.0 * i, measureId, channel, current) + empty +
                               plat::Format("%g", 2 * current + 1);
            // Only the last row of a channel carries the closing columns. The commas for the
            // channels after this one come first, so that these columns line up: channel 1 ends in
            // ",,,1,,0x0" and channel 3 in ",1,,0x0".
            if (i == n - 1) text += std::string(static_cast<size_t>(3 - channel), ',') + ",1,,0x0";
            row(text + "\n");
        }
        // Runs after the channel's last row and before the controller goes on, which is the moment
        // for a cancel between two channels.
        if (afterChannel) afterChannel(channel);
        return true;
    }
    std::vector<int> channels;
    std::function<void(int)> afterChannel;
};

class IvDialog : public MeasureDialogs {
protected:
    std::unique_ptr<ui::CIvCurveController> Iv() {
        ui::stIV_FILES files;
        files.curveFile = [this] { return curveFile; };
        files.createCurveFile = [this] {
            // Opening the file this way empties it, so a run starts with one header line whatever
            // was there before. The 0 returned means success.
            std::ofstream(curveFile, std::ios::binary) << "header\r\n";
            return 0;
        };
        files.displayGraph = [this](const std::string& path) { graphs.push_back(path); };
        files.appendRaw = [this](const std::vector<std::string>& rows) { return Option().AppendIvRawRows(rows); };
        return std::make_unique<ui::CIvCurveController>(Option(), &sweep, files, posts.Poster());
    }
    // This overload hides the quick measure version of the base class, so tests of this fixture
    // that use a quick measure dialog do its steps one by one.
    void RunToFinish(ui::CIvCurveController& c) {
        c.OnMeasure();
        // A refused start has no run to wait for, so tests can use this helper for values that
        // start and for values that do not.
        if (!c.Measuring()) return;
        c.WaitForRunEnd();
        posts.Pump();
    }
    std::string curveFile = tree.DataDir() + "/IV_curve.dat";
    std::vector<std::string> graphs;
    FakeSweep sweep;
};

TEST_F(IvDialog, WithoutAChannelNothingStarts) {
    auto iv = Iv();
    iv->selected = {false, false, false};
    iv->OnMeasure();
    EXPECT_EQ(BoxCount(ui::CIvCurveController::kNoChannel), 1);
    EXPECT_FALSE(iv->Measuring());
    EXPECT_EQ(Option().IsBusy(), 0);
    EXPECT_TRUE(sweep.channels.empty());
}

TEST_F(IvDialog, DrivesBeyond8000uAAreRefused) {
    struct Case {
        std::string drive;
        bool starts;
    };
    // Both limits are allowed, with either sign, since the sign here only gives the direction of
    // the sweep. Half a microampere beyond them is refused.
    const Case cases[] = {{"-8000", true}, {"8000", true}, {"0.01", true}, {"8000.5", false}, {"-8000.5", false}};
    for (const Case& c : cases) {
        boxes->Clear();
        sweep.channels.clear();
        auto iv = Iv();
        iv->selected = {true, false, false};
        iv->drive[0] = c.drive;
        iv->steps[0] = "3";
        RunToFinish(*iv);
        // A number out of range gets a heading line first and then the same sentence as other
        // refused values.
        const std::string refusal = std::string(ui::CIvCurveController::kIllegalDrive) +
                                    "\nChannel 1 excitation (uA): \"" + c.drive +
                                    "\" is not allowed. Enter a number from -8000 to 8000.";
        EXPECT_EQ(BoxCount(refusal), c.starts ? 0 : 1) << c.drive;
        EXPECT_EQ(sweep.channels.size(), c.starts ? 1u : 0u) << c.drive;
        EXPECT_EQ(Option().IsBusy(), 0);
    }
}

TEST_F(IvDialog, RefusedValuesSayWhichFieldAndWhatIsAllowed) {
    using Field = ui::stREFUSED_FIELD::Field;
    struct Case {
        std::array<std::string, 3> drive, steps;
        std::string message;
        Field field;
        int channel;
    };
    // A text that is no number, like "abc", gets the plain sentence; only a number beyond the
    // limits gets the heading about an illegal drive. Steps take whole numbers from 0, so "2.5"
    // and "-1" are refused.
    const Case cases[] = {
        {{"abc", "10", "10"},
         {"3", "3", "3"},
         "Channel 1 excitation (uA): \"abc\" is not allowed. Enter a number from -8000 to 8000.",
         Field::Excitation,
         1},
        {{"10", "10", "10"},
         {"3", "2.5", "3"},
         "Channel 2 steps: \"2.5\" is not allowed. Enter a whole number from 0 to 100000.",
         Field::Steps,
         2},
        {{"10", "10", "10"},
         {"-1", "3", "3"},
         "Channel 1 steps: \"-1\" is not allowed. Enter a whole number from 0 to 100000.",
         Field::Steps,
         1},
        {{"10", "10", "10"},
         {"3", "3", ""},
         "Channel 3 steps is empty. Enter a whole number from 0 to 100000.",
         Field::Steps,
         3},
        {{"10", "10", "9000"},
         {"3", "3", "3"},
         "Illegal drive specified.\nChannel 3 excitation (uA): \"9000\" is not allowed. Enter a number from -8000 to "
         "8000.",
         Field::Excitation,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        boxes->Clear();
        auto iv = Iv();
        // Channel 2 is not selected, yet its wrong number of steps is refused: the fields of all
        // three channels have to be in order before a run starts.
        iv->selected = {true, false, true};
        iv->drive = c.drive;
        iv->steps = c.steps;
        iv->OnMeasure();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(iv->refused.field, c.field);
        EXPECT_EQ(iv->refused.channel, c.channel);
        EXPECT_FALSE(iv->Measuring());
        EXPECT_EQ(iv->measureText, "Measure");
        EXPECT_EQ(Option().IsBusy(), 0);
    }
    EXPECT_TRUE(sweep.channels.empty());
}

TEST(RSquaredText, ShowsTheDigitsThatTellItFromOne) {
    // Six significant digits would round 0.9999996 to "1" and make a fit that is not exact look
    // exact. Values that close to one therefore get as many digits as it takes to tell them apart,
    // while 0.123456789 is shortened to "0.123457".
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},
        {0.9999996, "0.9999996"},
        {0.99999999999, "0.99999999999"},
        {0.95, "0.95"},
        {0.123456789, "0.123457"},
        {0.0, "0"},
        {0.9999994, "0.9999994"},
        {0.999, "0.999"},
        {0.99949, "0.99949"},
    };
    for (const auto& [r2, text] : cases) EXPECT_EQ(ui::FormatRSquared(r2), text) << r2;
}

TEST_F(IvDialog, CancelBetweenChannelsOneAndTwoLeavesChannelTwoUntouched) {
    auto iv = Iv();
    iv->selected = {true, true, false};
    iv->steps = {"4", "4", "4"};
    sweep.afterChannel = [&](int channel) {
        // The same button starts and cancels, so calling its handler while the run is on is the
        // cancel.
        if (channel == 1) iv->OnMeasure();  // the button reads "Cancel" now
    };
    RunToFinish(*iv);
    EXPECT_EQ(sweep.channels, std::vector<int>{1});
    // The rows of the channel that was completed before the cancel are kept.
    ASSERT_EQ(iv->Rows().size(), 4u);
    // The time takes five characters, so the comma at index 5 ends it. The search from index 6
    // finds the comma after the measure id, and the three characters from there hold the channel
    // number.
    for (const std::string& r : iv->Rows()) EXPECT_EQ(r.substr(r.find(',', 6), 3), ",1,") << r;
    EXPECT_EQ(iv->measureText, "Measure");
    EXPECT_TRUE(iv->closeEnabled);
    EXPECT_EQ(Option().IsBusy(), 0);
}

TEST_F(IvDialog, RunWritesTheCurveFileShowsItAndSaveAppendsTheRowsToTheIvRawFile) {
    NewDatafile();
    auto iv = Iv();
    iv->OnView();
    EXPECT_EQ(BoxCount(ui::CIvCurveController::kNoFile), 1) << "no IV curve file before a run";
    iv->selected = {true, false, true};
    iv->drive = {"10", "10", "30"};
    // One step for channel 3 becomes two points in the sweep, the least that gives a line.
    iv->steps = {"3", "3", "1"};
    RunToFinish(*iv);
    EXPECT_EQ(sweep.channels, (std::vector<int>{1, 3}));
    EXPECT_EQ(graphs, std::vector<std::string>{curveFile});
    const std::vector<std::string> curve = Lines(ReadFile(curveFile));
    // The header, three rows of channel 1 and two rows of channel 3.
    ASSERT_EQ(curve.size(), 1u + 3 + 2);
    // The last row of channel 1: the third point, at 10 uA, with 2 x 10 + 1 = 21 uV. Two empty
    // columns for channels 2 and 3 follow the voltage.
    EXPECT_EQ(curve[3], "2.000,1,1,10,21,,,1,,0x0");
    EXPECT_EQ(curve[5], "1.000,1,3,30,,,61,1,,0x0") << "channel 3: two empty columns before its voltage";
    EXPECT_EQ(Option().MeasureId(), 0) << "the rows show the next run's id without taking it";
    const auto curves = iv->Curves();
    EXPECT_EQ(curves[0].points.size(), 3u);
    EXPECT_EQ(curves[2].points.back(), (std::pair<double, double>{30, 61}));
    // The points lie exactly on a line, so the value is exactly 1. Channel 2 was not measured and
    // has no value at all, which is different from a value of 0.
    EXPECT_EQ(curves[2].r_squared, 1.0);
    EXPECT_FALSE(curves[1].r_squared);
    EXPECT_TRUE(iv->saveEnabled);
    iv->OnView();
    EXPECT_EQ(graphs.size(), 2u);

    iv->OnSave();
    EXPECT_FALSE(iv->saveEnabled);
    // Saving empties the rows and disables the button, so the same curve is not kept for a second
    // Save.
    EXPECT_TRUE(iv->Rows().empty());
    const std::vector<std::string> raw = Lines(ReadFile(IvRawFilePathFor(Option())));
    // A lower bound and not an exact count, because the raw file may hold lines besides the five
    // rows; the last line is compared in full.
    ASSERT_GE(raw.size(), 5u);
    EXPECT_EQ(raw.back(), "1.000,1,3,30,,,61,1,,0x0");
}

// ---- the measure id and the busy flag between a dialog and other measurements ----

TEST_F(MeasureDialogs, EveryTakerGetsAnIdOfItsOwn) {
    Option().SetMeasureId(41);
    EXPECT_EQ(Option().UpcomingMeasureId(), 42);
    EXPECT_EQ(Option().UpcomingMeasureId(), 42) << "a look takes nothing";
    constexpr int kThreads = 4, kTakes = 500;
    std::vector<std::vector<int>> taken(kThreads);
    std::vector<std::thread> threads;
    // Each thread fills its own list, and the outer vector has its full size before the threads
    // start, so the lists need no lock. Only the taking of the id is shared.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTakes; ++i) taken[static_cast<size_t>(t)].push_back(Option().TakeMeasureId());
        });
    for (std::thread& t : threads) t.join();
    std::vector<int> all;
    for (const std::vector<int>& ids : taken) all.insert(all.end(), ids.begin(), ids.end());
    std::sort(all.begin(), all.end());
    // After sorting, equal ids would stand next to each other.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no id handed out twice";
    EXPECT_EQ(all.front(), 42);
    // 4 x 500 = 2000 ids were taken after 41, so the last one is 2041. With the lowest at 42 and
    // no duplicates, this also shows that no id was skipped.
    EXPECT_EQ(Option().MeasureId(), 41 + kThreads * kTakes);

    // The quick measure run takes the id the IV rows would have shown.
    const int upcoming = Option().UpcomingMeasureId();
    auto q = Quick(false);
    q->selected = {true, false, false};
    q->readings = "2";
    RunToFinish(*q);
    EXPECT_EQ(Option().MeasureId(), upcoming);
}

// Answers through the scripted boxes and, when the box with `text` comes up, runs `whileUp` first:
// what another thread does while the user looks at the question.
class BoxesWithAHook : public plat::MessageBoxPort {
public:
    explicit BoxesWithAHook(std::shared_ptr<plat::ScriptedMessageBox> inner) : m_inner(std::move(inner)) {}
    int Show(const std::string& text, const std::string& caption, unsigned flags) override {
        // The hook is cleared before it runs, so it runs once even if the same question comes up
        // again. It runs before the answer is given, so the other holder already has the flag when
        // the dialog goes on.
        if (whileUp && text == hookText) std::exchange(whileUp, nullptr)();
        return m_inner->Show(text, caption, flags);
    }
    std::string hookText;
    std::function<void()> whileUp;

private:
    std::shared_ptr<plat::ScriptedMessageBox> m_inner;
};

TEST_F(IvDialog, ADialogNeverSharesOrClearsAnotherHoldersFlag) {
    enum class Kind { QuickHall, QuickResistivity, Iv };
    struct Case {
        const char* what;
        Kind kind;
        std::array<bool, 3> selected;
        const char* excitation;
        const char* readings;
        // The question during which the other holder takes the flag; nullptr: it holds it already.
        const char* question;
        int runStatus;  // the other measurement's run status
        std::vector<std::string> boxes;  // every box the dialog shows
    };
    using Q = ui::CQuickMeasureController;
    // The cases also fix the order of the start steps. The field question comes first, then the
    // readings check, and a missing channel is reported before a taken flag. The dialog must look
    // at the flag after its questions, because it can be taken while one of them is up.
    const Case cases[] = {
        {"a holder appears while the near-zero field question is up",
         Kind::QuickHall,
         {true, false, false},
         "100",
         "2",
         Q::kNearZeroField,
         0,
         {Q::kNearZeroField, Q::kBusyText}},
        {"a holder appears while the zero excitation question is up",
         Kind::QuickResistivity,
         {true, false, false},
         "0",
         "2",
         Q::kZeroExcitation,
         0,
         {Q::kZeroExcitation, Q::kBusyText}},
        {"no channel selected, a holder appeared during the question",
         Kind::QuickHall,
         {false, false, false},
         "100",
         "2",
         Q::kNearZeroField,
         0,
         {Q::kNearZeroField, Q::kNoChannel}},
        {"invalid readings after the question: they are refused",
         Kind::QuickHall,
         {true, false, false},
         "100",
         "12a",
         Q::kNearZeroField,
         0,
         {Q::kNearZeroField, "Readings: \"12a\" is not allowed. Enter a whole number from 1 to 65536."}},
        {"the IV dialog during a sequence whose cancel bit is set",
         Kind::Iv,
         {true, false, false},
         "100",
         "0",
         nullptr,
         1,
         {ui::CIvCurveController::kBusyText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->Clear();
        sweep.channels.clear();
        auto hooked = std::make_shared<BoxesWithAHook>(boxes);
        plat::SetMessageBoxPort(hooked);
        RecordingHw hw;
        // Close enough to zero for the Hall dialog to ask its question. The resistivity dialog
        // does not ask about the field.
        hw.field_Oe = 0.2;
        // The other measurement: a sequence line's run on another thread.
        CBusyToken elsewhere;
        auto takeElsewhere = [&] {
            // The token moves into the outer variable, so the flag stays taken after this function
            // returns and until the test releases it.
            elsewhere = Option().TryTakeBusy();
            Option().SetRunStatus(c.runStatus);
        };
        if (c.question) {
            hooked->hookText = c.question;
            hooked->whileUp = takeElsewhere;
        } else {
            takeElsewhere();
        }
        if (c.kind == Kind::Iv) {
            auto iv = Iv();
            iv->selected = c.selected;
            // Valid steps, so that the taken flag is the one reason for the refusal.
            iv->steps = {"3", "3", "3"};
            RunToFinish(*iv);
            EXPECT_TRUE(sweep.channels.empty()) << "nothing swept";
        } else {
            auto q = Quick(c.kind == Kind::QuickHall, &hw);
            q->selected = c.selected;
            q->excitation = {c.excitation, c.excitation, c.excitation};
            q->readings = c.readings;
            // No answer is queued for the question. The start steps go on after it, as the second
            // box in the expected list shows.
            q->OnMeasure();
            EXPECT_FALSE(q->Measuring()) << "no second run beside the holder's";
            q->WaitForWorker();
            // With no run started there should be nothing to wait for and nothing to pump. A
            // finish message here could change the flag or the status of the other holder, which
            // the checks below would show.
            posts.Pump();
            EXPECT_EQ(hw.readings, 0) << "nothing measured";
            EXPECT_EQ(q->measureText, "Measure");
            EXPECT_TRUE(q->measureEnabled);
            EXPECT_TRUE(q->closeEnabled);
        }
        ASSERT_TRUE(elsewhere.Held());
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(Option().IsBusy(), 1) << "the holder keeps its flag";
        // In the last case the holder's cancel bit is set. A dialog that cleared the status before
        // it had the flag would undo that cancel.
        EXPECT_EQ(Option().RunStatus(), c.runStatus) << "the holder's run status is untouched";
        // Flag and status go back to their idle values, because the next case uses the same
        // option.
        elsewhere.Release();
        EXPECT_EQ(Option().IsBusy(), 0);
        Option().SetRunStatus(0);
    }
}

// ---- bridge channels ----

class BridgeDialog : public ::testing::Test {
protected:
    BridgeDialog() {
        // The constructor body runs after the members below are built, so the hardware is complete
        // when the controller reads its first state from it.
        hw.driveModeKnown = true;
        c.Initialise();
    }
    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
    // Puts the scripted boxes in place and takes them out again at the end. As it is declared
    // before the controller, it is destroyed after it, and the controller has its box port for its
    // whole life.
    struct Ports {
        explicit Ports(std::shared_ptr<plat::ScriptedMessageBox> b) { plat::SetMessageBoxPort(b); }
        ~Ports() { plat::SetMessageBoxPort(nullptr); }
    } ports{boxes};
    // The order of these three matters: the bridge uses the hardware and the controller uses both,
    // so each is built after and destroyed before what it needs.
    RecordingHw hw;
    CBridge bridge{hw, nullptr};
    ui::CBridgeChannelController c{bridge, hw};
};

TEST_F(BridgeDialog, RangeTextsAndTheFourthRow) {
    EXPECT_EQ(c.rangeTexts, (std::array<std::string, 3>{"+/-(0.010-8000)", "0.001-1000", "1.0-4000.0"}));
    EXPECT_TRUE(c.RowEnabled(3));
    EXPECT_FALSE(c.RowEnabled(4));
    EXPECT_FALSE(c.FieldEnabled(4, ui::CBridgeChannelController::Field::Current));
    EXPECT_TRUE(c.DriveModeEnabled(1));
    // The controller asks the hardware at each call and does not keep the answer from its
    // initialisation, so the change shows at once.
    hw.driveModeKnown = false;
    EXPECT_FALSE(c.DriveModeEnabled(1)) << "the drive mode needs module level 16";
    // In constant current mode the current is the one thing left to edit: power, voltage and the
    // lists are closed.
    c.rows[0].constantCurrent = true;
    EXPECT_TRUE(c.FieldEnabled(1, ui::CBridgeChannelController::Field::Current));
    EXPECT_FALSE(c.FieldEnabled(1, ui::CBridgeChannelController::Field::Power));
    EXPECT_FALSE(c.FieldEnabled(1, ui::CBridgeChannelController::Field::Voltage));
    EXPECT_FALSE(c.ListsEnabled(1));
}

TEST_F(BridgeDialog, SetChecksEachFieldAtItsLimitsInOrder) {
    using F = ui::CBridgeChannelController::Field;
    struct Case {
        std::string current, power, voltage;
        bool constantCurrent;
        std::string message;  // "" = applied
        F field;
    };
    const std::string cur = "Please enter a value between +/-(0.010 and 8000.0)";
    const std::string pow = "Please enter a value between 0.001 and 1000.000";
    const std::string vol = "Please enter a value between 1.0 and 4000.0";
    // Both limits of a range are allowed. The checks go current, power, voltage and stop at the
    // first failure: power "1000.01" with voltage "0" breaks two rules and brings up only the
    // power message. Constant current skips the power check but not the voltage check.
    const Case cases[] = {
        {"0.01", "0.001", "1.0", false, "", F::Current},  {"8000", "1000", "4000", false, "", F::Current},
        {"-8000", "1000", "4000", false, "", F::Current}, {"0.0099", "1", "1", false, cur, F::Current},
        {"8000.1", "1", "1", false, cur, F::Current},     {"abc", "1", "1", false, cur, F::Current},
        {"8000.1", "0", "0", false, cur, F::Current},  // the first failure only
        {"100", "0.0009", "1", false, pow, F::Power},     {"100", "1000.01", "0", false, pow, F::Power},
        {"100", "0", "2", true, "", F::Current},  // constant current: no power check
        {"100", "1", "0.99", false, vol, F::Voltage},     {"100", "1", "4000.1", false, vol, F::Voltage},
        {"100", "1", "4000.1", true, vol, F::Voltage},
    };
    for (const Case& k : cases) {
        boxes->Clear();
        hw.calls.clear();
        // The rows count from 0 and the channels from 1, so this is channel 2. The focus row below
        // is a channel number as well.
        auto& row = c.rows[1];
        row.on = true;
        row.constantCurrent = k.constantCurrent;
        row.current = k.current;
        row.power = k.power;
        row.voltage = k.voltage;
        const bool applied = c.OnSet(2);
        EXPECT_EQ(applied, k.message.empty()) << k.current << " " << k.power << " " << k.voltage;
        if (k.message.empty()) {
            EXPECT_TRUE(boxes->Boxes().empty());
            EXPECT_NE(std::find(hw.calls.begin(), hw.calls.end(), "DriveOn 2"), hw.calls.end());
        } else {
            ASSERT_EQ(boxes->Boxes().size(), 1u);
            EXPECT_EQ(boxes->Boxes()[0].text, k.message);
            EXPECT_EQ(c.focusRow, 2);
            EXPECT_EQ(c.focusField, k.field);
            // A refused value must not switch the drive on, not even with the fields that passed
            // their check.
            EXPECT_EQ(std::find(hw.calls.begin(), hw.calls.end(), "DriveOn 2"), hw.calls.end());
        }
    }
}

TEST_F(BridgeDialog, SetMovesTheFocusToTheNextChannelThatIsOn) {
    for (auto& r : c.rows) {
        r.current = "10";
        r.power = "1";
        r.voltage = "10";
    }
    c.rows[0].on = true;
    c.rows[1].on = false;
    c.rows[2].on = true;
    // The search for the next channel wraps around: from 3 it goes on to 1. From 1 it skips
    // channel 2, which is off, and arrives at 3.
    ASSERT_TRUE(c.OnSet(3));
    EXPECT_EQ(c.focusRow, 1) << "after 3 comes 1";
    ASSERT_TRUE(c.OnSet(1));
    EXPECT_EQ(c.focusRow, 3);
}

TEST_F(BridgeDialog, SetOfAChannelThatIsOffResetsIt) {
    // Setting a channel that is off checks no values. It resets the channel on the hardware and
    // clears the row, so that the fields do not show settings the channel no longer has.
    c.rows[0].on = false;
    c.rows[0].constantCurrent = true;
    ASSERT_TRUE(c.OnSet(1));
    EXPECT_EQ(hw.calls.back(), "Reset 1");
    EXPECT_FALSE(c.rows[0].constantCurrent);
    EXPECT_EQ(c.rows[0].current, "0.0");
    EXPECT_EQ(c.rows[0].power, "0.0");
    EXPECT_EQ(c.rows[0].voltage, "0.0");
}

TEST_F(BridgeDialog, ChannelOnInConstantCurrentModeSetsTheCurrent) {
    c.rows[2].constantCurrent = true;
    c.rows[2].current = "250";
    c.OnChannelOn(3, true);
    EXPECT_EQ(bridge.IsChannelActive(3), 1);
    // The channel is enabled first, then gets its current, and the limit is set to the same value.
    const std::vector<std::string> expected{"Enable 3", "SetCurrent 3 250", "SetLimit 3 250"};
    // The three calls are taken from the end of the list, since the initialisation may have
    // recorded others before them. This check keeps the iterator arithmetic below inside the list.
    ASSERT_GE(hw.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(hw.calls.end() - 3, hw.calls.end()), expected);
    c.OnChannelOn(3, false);
    EXPECT_EQ(hw.calls.back(), "Disable 3");
    EXPECT_EQ(bridge.IsChannelActive(3), 0);
}

// ---- switch test ----

class SwitchTest : public ::testing::Test {
protected:
    SwitchTest() {
        // The environment stands in for the rest of the program. Its functions read the members of
        // this fixture at each call, so a test changes what the dialog sees by setting a member,
        // even after the controller was built.
        env.hardware = &hw;
        env.measuring = [this] { return measuring; };
        env.uninstalling = [] { return false; };
        env.sendSwitchCommand = [this](int byte) {
            sent += static_cast<char>(byte);
            return 0;
        };
        env.relayState = [this] { return relayWord; };
    }
    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
    struct Ports {
        explicit Ports(std::shared_ptr<plat::ScriptedMessageBox> b) { plat::SetMessageBoxPort(b); }
        ~Ports() { plat::SetMessageBoxPort(nullptr); }
    } ports{boxes};
    RecordingHw hw;
    ui::stSWITCH_TEST_ENV env;
    bool measuring = false;
    int relayWord = 0;
    std::string sent;
    PostQueue posts;
};

TEST_F(SwitchTest, RelayBoxesSendTheirLetters) {
    struct Case {
        int channel, kind;
        bool on;
        char letter;
    };
    // The letter counts up from 'A' by 6 for each kind, by 2 for each channel and by 1 for on.
    // Channel 3, kind 1, on: 6 + 4 + 1 = 11 steps from 'A' is 'L'. Channel 3, kind 3, off: 18 + 4
    // = 22 steps is 'W'.
    const Case cases[] = {{1, 0, true, 'B'},  {1, 0, false, 'A'}, {2, 0, true, 'D'}, {3, 1, true, 'L'},
                          {1, 2, false, 'M'}, {3, 3, true, 'X'},  {3, 3, false, 'W'}};
    ui::CSwitchTestController c(env, posts.Poster());
    for (const Case& k : cases) {
        sent.clear();
        c.OnRelay(k.channel, k.kind, k.on);
        EXPECT_EQ(sent, std::string(1, k.letter)) << k.channel << "/" << k.kind;
    }
}

TEST_F(SwitchTest, WhileAMeasurementRunsTheDialogOnlyReadsBack) {
    ui::CSwitchTestController c(env, posts.Poster());
    measuring = true;
    // Four bits for each channel, channel 1 in the lowest, and bit k of a group is relay box k.
    // The word is 0x681: 0x1 sets box 0 of channel 1, 0x8 box 3 of channel 2, and 0x6 boxes 1 and
    // 2 of channel 3.
    relayWord = 0x1 | 0x8 << 4 | 0x6 << 8;  // ch1 polarity, ch2 Hall, ch3 both patterns
    c.OnTimer(false);
    EXPECT_EQ(c.GetState(), ui::CSwitchTestController::State::Measuring);
    EXPECT_EQ(c.status, ui::CSwitchTestController::kBusy);
    EXPECT_FALSE(c.controlsEnabled);
    EXPECT_EQ(c.relays[0], (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(c.relays[1], (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(c.relays[2], (std::array<bool, 4>{false, true, true, false}));
    EXPECT_EQ(c.driveOn, (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(c.currentText[2], "300");
    EXPECT_EQ(c.resistanceText[0], "12.5");
    // Clicks during a measurement are dropped: no letter is sent and no drive is switched, since
    // either would disturb the running measurement.
    c.OnRelay(1, 0, false);
    c.OnDrive(1, false);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(std::count(hw.calls.begin(), hw.calls.end(), "DriveOff 1"), 0);

    measuring = false;
    // The dialog notices the end of the measurement at its next timer call, not by itself.
    c.OnTimer(false);
    EXPECT_EQ(c.status, ui::CSwitchTestController::kIdle);
    EXPECT_TRUE(c.controlsEnabled);
    c.OnTimer(true);  // hidden: nothing but the restart
}

TEST_F(SwitchTest, DriveOnChecksTheDriveThenSetsItOnAWorker) {
    ui::CSwitchTestController c(env, posts.Poster());
    // Beyond either limit, followed by other characters, or empty: each is refused with one box,
    // and the tick for the drive does not stay set.
    for (const std::string bad : {"8000.5", "-9000", "12x", ""}) {
        boxes->Clear();
        c.drive[0] = bad;
        c.OnDrive(1, true);
        ASSERT_EQ(boxes->Boxes().size(), 1u) << bad;
        EXPECT_EQ(boxes->Boxes()[0].text, ui::CSwitchTestController::kIllegalDrive);
        EXPECT_FALSE(c.driveOn[0]);
    }
    CBridge bridge(hw, nullptr);
    env.bridge = &bridge;
    ui::CSwitchTestController d(env, posts.Poster());
    d.drive[1] = "-8000";
    d.OnDrive(2, true);
    // This state lasts until a timer call after the worker has ended. The controls stay closed for
    // that time, so no second click can reach the channel while it is being set.
    EXPECT_EQ(d.status, ui::CSwitchTestController::kSettingDrive);
    EXPECT_FALSE(d.controlsEnabled);
    // The worker writes to the list of calls without a lock, so the test reads it only after this
    // wait.
    d.WaitForDrive();
    // The channel is enabled before anything else and its drive comes on last, when the current is
    // already set.
    EXPECT_EQ(hw.calls.front(), "Enable 2");
    EXPECT_EQ(hw.calls.back(), "DriveOn 2");
    EXPECT_EQ(bridge.IsChannelActive(2), 1);
    EXPECT_NE(std::find(hw.calls.begin(), hw.calls.end(), "SetCurrent 2 -8000"), hw.calls.end())
        << testing::PrintToString(hw.calls);
    d.OnTimer(false);
    EXPECT_EQ(d.GetState(), ui::CSwitchTestController::State::Idle);
    EXPECT_EQ(d.status, ui::CSwitchTestController::kIdle);
    EXPECT_TRUE(d.controlsEnabled);
    d.OnDrive(2, false);
    // Switching off needs no worker: the call is on the hardware as soon as the handler returns.
    EXPECT_EQ(hw.calls.back(), "DriveOff 2");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The result is the exit code, 0 when the tests passed, and this is how a test runner learns
    // of a failure.
    return RUN_ALL_TESTS();
}
