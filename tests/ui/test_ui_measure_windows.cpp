// The measuring dialogs as Qt windows under the offscreen platform, on an installed option with
// the simulator: a quick measurement of each kind and an IV sweep run and saved (the data file and
// the IV raw file read back), the bridge channels dialog, and the switch test dialog's letters
// reaching the switch box emulator. With RESISTRA_SCREENSHOTS=1 each dialog is saved under docs/ui.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/CHostApp.h"
#include "hardware/CHW_Base.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "option/RawFileAccess.h"
#include "platform/QtStart.h"
#include "platform/Strings.h"
#include "switchbox/CSwitchBoxLink.h"
#include "tests/e2e_switchbox/EmulatorProcess.h"
#include "tests/lifecycle/LifecycleFixture.h"
#include "ui/Dialogs.h"
#include "ui/MeasureDialogs.h"
#include "ui/QtPorts.h"
#include "ui/WindowLayer.h"

namespace fs = std::filesystem;

namespace {

// Does nothing unless RESISTRA_SCREENSHOTS is set, whatever its value. The events are processed
// before the grab so that pending layout and repaint work is in the picture.
void Shoot(QWidget* w, const char* name) {
    if (!std::getenv("RESISTRA_SCREENSHOTS")) return;
    fs::create_directories(SCREENSHOT_DIR);
    QApplication::processEvents();
    w->grab().save(QString(SCREENSHOT_DIR) + "/" + name + ".png");
}

// Runs five passes because handling one event can post further ones, such as a close that leads to
// a deferred delete. It does not wait for timers or other threads. A result that comes from a
// running measurement needs WaitUntil.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Runs the event loop until `done` holds or ten seconds of real time have passed.
bool WaitUntil(const std::function<bool()>& done) {
    // QElapsedTimer counts real time, so the limit still holds in a test that replaces the
    // program's clock. The condition is tested before the time, so one that already holds returns
    // true without any event being handled.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Reads in binary and strips a trailing carriage return itself, so CRLF and LF files compare alike
// on every platform. A file that cannot be opened gives an empty list, which callers see as zero
// lines.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A linear sample contact: the rows of the IV curve measurement with V = 50 ohm x I.
class LinearSweep : public ui::IIvSweep {
public:
    bool MeasureIvChannel(int channel, float finalDrive_uA, unsigned steps, int measureId,
                          const std::function<void(const std::string&)>& row,
                          const std::function<bool()>& stop) override {
        // The stop request is asked for once, before the first row. A sweep that has begun
        // delivers all its rows.
        if (stop()) return false;
        // Fewer than two steps are raised to two, which keeps the division by n - 1 below away
        // from zero.
        const unsigned n = steps < 2 ? 2 : steps;
        for (unsigned i = 0; i < n; ++i) {
            // The drive goes from zero to the final value with both ends included: 100 uA in 10
            // steps gives 0, 11.1 and so on up to 100.
            const double current = finalDrive_uA * i / (n - 1);
            // The voltage goes into its channel's own column, so channel - 1 empty fields come
            // before it. The slope also grows by 1 percent per channel, which makes it 50.5 for
            // channel 1 and 51.5 for channel 3, so a mixed-up channel shows in the numbers.
            std::string text = plat::Format("%.3f,%d,%d,%g,", 10.0 + i, measureId, channel, current) +
                               std::string(static_cast<size_t>(channel - 1), ',') +
                               plat::Format("%g", 50.0 * current * (1 + 0.01 * channel));
            // Only the last row of a channel is filled up to the third voltage column and given
            // the closing fields. Earlier rows end at their own voltage.
            if (i == n - 1) text += std::string(static_cast<size_t>(3 - channel), ',') + ",1,,0x0";
            row(text + "\n");
        }
        return true;
    }
};

// Each test starts with an installed option whose dialogs are real Qt windows, and with a message
// box port that records the boxes so they can be checked.
class MeasureWindows : public testing_support::LifecycleTest {
protected:
    void SetUp() override {
        hostWindow.setWindowTitle("host");
        // Asking for winId makes Qt create the native window, so the host has a handle to install
        // against although it is never shown.
        const int id = static_cast<int>(hostWindow.winId());
        // The window layer and the message box port go in before Install, so the installation
        // already runs with them.
        ui::InstallWindowLayer(*option.get());
        plat::SetMessageBoxPort(boxes);
        ASSERT_EQ(option->Install(77, id, 1), 0);
        Settle();
        // The cast proves that the installed option got the Qt launcher as its dialogs port. The
        // tests use it to find the open dialogs.
        launcher = std::dynamic_pointer_cast<ui::CQtDialogLauncher>(Installation()->Ports().dialogs);
        ASSERT_TRUE(launcher);
        // Boxes raised during installation are dropped, so the counts in a test cover that test's
        // own actions.
        boxes->Clear();
    }
    void TearDown() override {
        // The option is uninstalled while hostWindow still exists. Settle then lets the window
        // events this leaves behind run before the fixture is torn down.
        option->UnInstall();
        Settle();
    }
    CResistOption& Option() { return *Panel()->Option(); }
    // Creates the file and makes it the option's current data file. The check is an EXPECT because
    // a gtest ASSERT cannot be used in a function that returns a value.
    std::string NewDatafile(const char* name) {
        const std::string path = tree.DataDir() + "/" + name;
        EXPECT_EQ(Option().CreateDatafile(path, Option().Samples()), DatafileCreateResult::Created);
        Option().SetDatafile(path);
        return path;
    }

    QWidget hostWindow;
    std::shared_ptr<ui::CQtDialogLauncher> launcher;
};

TEST_F(MeasureWindows, QuickMeasureOfEachKindRunsAndSavesItsRow) {
    const std::string path = NewDatafile("quick.dat");
    host->field_Oe = 5000.0;
    struct Case {
        bool hall;
        int item;
        const char* title;
        const char* caption;
        const char* shot;
    };
    const Case cases[] = {{false, 8, "van der Pauw Quick Measure", "Resistivity  (ohm-cm)", "quick-measure-vdp"},
                          {true, 9, "Hall Effect Quick Measure", "Hall Coefficient  (", "quick-measure-hall"}};
    for (const Case& c : cases) {
        // Both kinds append to the same file, so the line count is taken anew for each case.
        const size_t before = Lines(path).size();
        Option().RunMenuItem(c.item);
        Settle();
        auto* dlg = dynamic_cast<ui::CResQuickMeasDlg*>(launcher->QuickMeasureDialog(Option(), c.hall));
        ASSERT_TRUE(dlg) << c.title;
        EXPECT_EQ(dlg->windowTitle().toStdString(), c.title);
        EXPECT_FALSE(dlg->progress->isVisible());
        EXPECT_TRUE(dlg->resultCaption->text().startsWith(c.caption)) << dlg->resultCaption->text().toStdString();
        dlg->channels[1]->setChecked(true);
        dlg->modes[1]->setCurrentIndex(1);
        dlg->readings->setText("6");
        // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to reach
        // the handlers that react to typing.
        dlg->readings->textEdited("6");
        EXPECT_EQ(dlg->estimate->text().toStdString(), "81.0") << "(0.25 x 6 + 12) x (2 + 4)";
        Option().RunMenuItem(c.item);  // a second pick focuses the open one
        Settle();
        EXPECT_EQ(launcher->QuickMeasureDialog(Option(), c.hall), dlg);

        // The click returns while the run goes on under the event loop. The button's text is the
        // sign of progress: Cancel during the run, Measure again when it is over.
        dlg->measure->click();
        EXPECT_EQ(dlg->measure->text(), "Cancel");
        EXPECT_FALSE(dlg->close->isEnabled());
        ASSERT_TRUE(WaitUntil([&] { return dlg->measure->text() == "Measure"; })) << c.title;
        EXPECT_TRUE(boxes->Boxes().empty());
        EXPECT_EQ(Option().IsBusy(), 0);
        // The test ticks only channel 2, so a result for channel 1 means the dialog opened with
        // that channel selected. Channel 3 stays off and its result stays empty.
        EXPECT_FALSE(dlg->results[0]->text().isEmpty());
        EXPECT_FALSE(dlg->results[1]->text().isEmpty());
        EXPECT_TRUE(dlg->results[2]->text().isEmpty());
        EXPECT_GT(dlg->actualReadings->text().toInt(), 0);
        EXPECT_FALSE(dlg->plot->Series().empty());
        EXPECT_EQ(dlg->plot->Series()[0].points.size(), 6u) << "the last configuration's readings";
        ASSERT_TRUE(dlg->save->isEnabled());
        Shoot(dlg, c.shot);

        dlg->save->click();
        EXPECT_FALSE(dlg->save->isEnabled());
        const std::vector<std::string> lines = Lines(path);
        ASSERT_EQ(lines.size(), before + 1) << c.title;
        std::vector<std::string> fields;
        std::stringstream row(lines.back());
        for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
        ASSERT_GT(fields.size(), 10u);
        // The shown result (six digits) is one of the row's values.
        const double shown = dlg->results[0]->text().toDouble();
        // The display is rounded to six digits, which can shift the value by up to 5 parts in a
        // million. The relative tolerance of 1e-5 allows for that.
        EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](const std::string& f) {
            return !f.empty() && std::fabs(std::atof(f.c_str()) - shown) <= std::fabs(shown) * 1e-5;
        })) << lines.back();
        dlg->close->click();
        Settle();
        EXPECT_FALSE(launcher->QuickMeasureDialog(Option(), c.hall));
        // The dialog is gone by now, so these values come from the option, which keeps the
        // settings for the next opening.
        EXPECT_EQ(Option().QuickMeasureSettings(c.hall).readings, 6u);
        EXPECT_TRUE(Option().QuickMeasureSettings(c.hall).selected[1]);
    }
}

// Types `text` into `edit` as a user does.
void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->textEdited(text);
}

TEST_F(MeasureWindows, RefusedValuesAreNamedAndTheirFieldTakesTheFocus) {
    Option().RunMenuItem(8);
    Settle();
    auto* quick = dynamic_cast<ui::CResQuickMeasDlg*>(launcher->QuickMeasureDialog(Option(), false));
    ASSERT_TRUE(quick);
    quick->channels[0]->setChecked(true);
    // Taken before "4" is typed. That entry is never accepted, because its run is refused over the
    // excitation, so the later refusal of "12a" brings back this text and not "4".
    const QString keptReadings = quick->readings->text();
    Type(quick->readings, "4");
    Type(quick->excitations[1], "9000");
    quick->measure->click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Channel 2 excitation (uA): \"9000\" is not allowed. Enter a number from 0 to 8000."});
    // focusWidget gives the child that last received setFocus, so the check does not depend on the
    // window being active. Arrays count channels from 0 and the messages count from 1, so index 1
    // is channel 2.
    EXPECT_EQ(quick->focusWidget(), quick->excitations[1]);
    EXPECT_EQ(quick->excitations[1]->selectedText(), "9000");
    EXPECT_EQ(quick->measure->text(), "Measure");
    EXPECT_TRUE(quick->measure->isEnabled());
    EXPECT_EQ(Option().IsBusy(), 0);
    boxes->Clear();
    // The excitation is put right first, so the single box expected next can only be about the
    // readings.
    Type(quick->excitations[1], "100");
    Type(quick->readings, "12a");
    quick->measure->click();
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Readings: \"12a\" is not allowed. Enter a whole number from 1 to 65536."});
    EXPECT_EQ(quick->focusWidget(), quick->readings);
    EXPECT_EQ(quick->readings->text(), keptReadings) << "the last readings taken come back";
    quick->close->click();
    Settle();

    boxes->Clear();
    // The provider hands out the address of this local object, so the dialog that uses it is
    // closed before the test returns.
    LinearSweep sweep;
    launcher->SetIvSweepProvider([&](CResistOption&) { return &sweep; });
    Option().RunMenuItem(2);
    Settle();
    auto* iv = dynamic_cast<ui::CScanExcitQuickMeasDlg*>(launcher->IvCurveDialog(Option()));
    ASSERT_TRUE(iv);
    iv->channels[0]->setChecked(true);
    Type(iv->steps[1], "2.5");
    iv->measure->click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Channel 2 steps: \"2.5\" is not allowed. Enter a whole number from 0 to 100000."});
    EXPECT_EQ(iv->focusWidget(), iv->steps[1]);
    boxes->Clear();
    // The step count is corrected before the drive is spoiled, which again leaves one possible
    // cause for the next box.
    Type(iv->steps[1], "3");
    Type(iv->drives[0], "abc");
    iv->measure->click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Channel 1 excitation (uA): \"abc\" is not allowed. Enter a number from -8000 to 8000."});
    EXPECT_EQ(iv->focusWidget(), iv->drives[0]);
    EXPECT_EQ(iv->measure->text(), "Measure");
    EXPECT_EQ(Option().IsBusy(), 0);
    iv->close->click();
    Settle();
}

// A cancelled run leaves the last completed run's results on show, and Save writes those.
TEST_F(MeasureWindows, QuickMeasureCancelKeepsTheShownResultsForSave) {
    const std::string path = NewDatafile("cancel.dat");
    Option().RunMenuItem(8);
    Settle();
    auto* dlg = dynamic_cast<ui::CResQuickMeasDlg*>(launcher->QuickMeasureDialog(Option(), false));
    ASSERT_TRUE(dlg);
    // Exactly channel 1 is selected, whatever the dialog opened with.
    for (int i = 0; i < 3; ++i) dlg->channels[i]->setChecked(i == 0);
    Type(dlg->readings, "3");
    dlg->measure->click();
    ASSERT_TRUE(WaitUntil([&] { return dlg->measure->text() == "Measure"; }));
    const QString shown = dlg->results[0]->text(), elapsed = dlg->elapsed->text();
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_TRUE(dlg->save->isEnabled());

    // A long run, cancelled at once.
    Type(dlg->readings, "65536");
    dlg->measure->click();
    ASSERT_EQ(dlg->measure->text(), "Cancel");
    EXPECT_FALSE(dlg->save->isEnabled()) << "no Save while measuring";
    // The same button now acts as Cancel. No events are processed between the two clicks, so the
    // run cannot have been shown as finished in between.
    dlg->measure->click();
    ASSERT_TRUE(WaitUntil([&] { return dlg->measure->text() == "Measure"; }));
    // Bit 0 of the run status marks a cancelled run. The other bits are masked out and not
    // checked.
    EXPECT_EQ(dlg->Controller().RunStatus() & 1, 1) << "cancelled";
    EXPECT_EQ(dlg->results[0]->text(), shown);
    EXPECT_EQ(dlg->elapsed->text(), elapsed);
    ASSERT_TRUE(dlg->save->isEnabled());
    // Counted after the cancel, so the one extra line can only come from Save.
    const size_t before = Lines(path).size();
    dlg->save->click();
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), before + 1);
    // Only the first five characters are compared, because the display is rounded and its last
    // digits may differ from the fuller value in the row.
    EXPECT_NE(lines.back().find(shown.left(5).toStdString()), std::string::npos) << lines.back();
    EXPECT_FALSE(dlg->save->isEnabled());
    EXPECT_TRUE(boxes->Boxes().empty());
    dlg->close->click();
    Settle();
}

TEST_F(MeasureWindows, IvSweepRunsPlotsAndSavesIntoTheIvRawFile) {
    LinearSweep sweep;
    launcher->SetIvSweepProvider([&](CResistOption&) { return &sweep; });
    NewDatafile("iv.dat");
    Option().RunMenuItem(2);
    Settle();
    auto* dlg = dynamic_cast<ui::CScanExcitQuickMeasDlg*>(launcher->IvCurveDialog(Option()));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->windowTitle(), "IV Curve Measure");
    // isVisibleTo asks whether the field would show if the dialog did, so the check is about the
    // field's own hidden state.
    EXPECT_FALSE(dlg->readings->isVisibleTo(dlg));
    // No sweep has run yet, so there is no curve file to view and the dialog answers with a box.
    // That box is cleared so the later check for no boxes holds.
    dlg->view->click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot view file. It does not exist"});
    boxes->Clear();
    // Channel 1 keeps the drive and steps the dialog opened with, while channel 3 gets its own.
    // Channel 2 stays off, hence two plotted series.
    dlg->channels[0]->setChecked(true);
    dlg->channels[2]->setChecked(true);
    dlg->drives[2]->setText("-200");
    dlg->drives[2]->textEdited("-200");
    dlg->steps[2]->setText("5");
    dlg->steps[2]->textEdited("5");
    dlg->measure->click();
    ASSERT_TRUE(WaitUntil([&] { return dlg->measure->text() == "Measure"; }));
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(Option().IsBusy(), 0);
    EXPECT_EQ(dlg->plot->Series().size(), 2u);
    EXPECT_NE(dlg->rSquared->text().indexOf("channel 3, R\u00b2 = 1"), -1) << dlg->rSquared->text().toStdString();
    const std::vector<std::string> curve = Lines(IvCurveFile(HostLink()));
    // The rows are counted from the title line, so the number of header lines above it does not
    // matter.
    const auto title =
        std::find_if(curve.begin(), curve.end(), [](const std::string& l) { return l.rfind("Time (sec),", 0) == 0; });
    ASSERT_NE(title, curve.end());
    EXPECT_EQ(curve.end() - title - 1, 10 + 5) << "one row per step after the title line";
    // Ten lines after the title is channel 1's last row, i = 9: time 10 + 9, current 100 x 9 / 9,
    // voltage 50 x 100 x 1.01 = 5050, then two empty voltage columns.
    EXPECT_EQ(*(title + 10), "19.000,1,1,100,5050,,,1,,0x0");
    // Channel 3's last row has i = 4, so the time is 14. Two empty columns come before 50 x -200 x
    // 1.03 = -10300.
    EXPECT_EQ(curve.back(), "14.000,1,3,-200,,,-10300,1,,0x0");
    Shoot(dlg, "iv-curve");

    dlg->save->click();
    EXPECT_FALSE(dlg->save->isEnabled());
    const std::vector<std::string> raw = Lines(IvRawFilePathFor(Option()));
    // Only a lower limit, since the raw file holds other lines besides the 15 rows.
    ASSERT_GE(raw.size(), 15u);
    EXPECT_EQ(raw.back(), "14.000,1,3,-200,,,-10300,1,,0x0");
    dlg->close->click();
    Settle();
    EXPECT_FALSE(launcher->IvCurveDialog(Option()));
    EXPECT_EQ(Option().IvSettings().drive_uA[2], -200.0f);
}

// The menu's IV curve dialog sweeps with the option's own scan engine on the simulator.
TEST_F(MeasureWindows, IvSweepOnTheOptionsEngineWritesOneRowPerStep) {
    NewDatafile("iv-engine.dat");
    Option().RunMenuItem(2);
    Settle();
    auto* dlg = dynamic_cast<ui::CScanExcitQuickMeasDlg*>(launcher->IvCurveDialog(Option()));
    ASSERT_TRUE(dlg);
    dlg->channels[0]->setChecked(true);
    dlg->drives[0]->setText("100");
    dlg->drives[0]->textEdited("100");
    dlg->steps[0]->setText("4");
    dlg->steps[0]->textEdited("4");
    dlg->measure->click();
    ASSERT_TRUE(WaitUntil([&] { return dlg->measure->text() == "Measure"; }));
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(Option().IsBusy(), 0);
    // No sweep provider is set here, so the readings are the engine's own. The test asks for a fit
    // to be shown but not for an exact value.
    EXPECT_NE(dlg->rSquared->text().indexOf("channel 1, R\u00b2 ="), -1) << dlg->rSquared->text().toStdString();
    const std::vector<std::string> curve = Lines(IvCurveFile(HostLink()));
    const auto title =
        std::find_if(curve.begin(), curve.end(), [](const std::string& l) { return l.rfind("Time (sec),", 0) == 0; });
    ASSERT_NE(title, curve.end());
    // An ASSERT, because the loop and the final comparison with the raw file rely on these rows
    // being there.
    ASSERT_EQ(curve.end() - title - 1, 4) << "one row per step";
    for (auto row = title + 1; row != curve.end(); ++row) EXPECT_NE(row->find(",1,"), std::string::npos) << *row;
    dlg->save->click();
    const std::vector<std::string> raw = Lines(IvRawFilePathFor(Option()));
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(raw.back(), curve.back());
    dlg->close->click();
    Settle();
}

TEST_F(MeasureWindows, BridgeChannelsDialogShowsTheRowsAndRefusesAValueBeyondItsLimit) {
    CBridge* bridge = Panel()->Bridge();
    ASSERT_TRUE(bridge);
    bridge->OpenChannelDialog();
    Settle();
    auto* dlg = dynamic_cast<ui::CBridgeChannelDlg*>(bridge->Dialog());
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->windowTitle(), "Bridge Channels");
    EXPECT_EQ(dlg->ranges[0]->text(), "+/-(0.010-8000)");
    EXPECT_FALSE(dlg->rows[3].set->isEnabled());
    // The drive mode can be chosen only from module level 16 up, so the expectation follows the
    // simulated hardware's level.
    EXPECT_EQ(dlg->rows[0].driveMode->isEnabled(), Hardware()->ModuleLevel >= 16);
    EXPECT_EQ(bridge->OpenDialogCount(), 1);
    dlg->rows[0].on->click();
    dlg->rows[0].current->setText("9000");
    dlg->rows[0].current->textEdited("9000");
    // 9000 is above the limit of 8000, so Set answers with a box.
    dlg->rows[0].set->click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please enter a value between +/-(0.010 and 8000.0)"});
    dlg->rows[0].current->setText("100");
    dlg->rows[0].power->setText("10");
    dlg->rows[0].voltage->setText("100");
    dlg->rows[0].current->textEdited("100");
    dlg->rows[0].set->click();
    // The box from the refused value was not cleared, so a count of one means that the second Set
    // raised none.
    EXPECT_EQ(boxes->Boxes().size(), 1u);
    // Kept takes the channel number counted from 1, while the dialog's rows count from 0.
    EXPECT_EQ(bridge->Kept(1).current_uA, 100.0f);
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(dlg->rows[0].currentReading->text().toDouble() - 100.0) < 1.0; }))
        << "the poll thread's reading of the driven channel";
    Shoot(dlg, "bridge-channels");
    dlg->closeButton->click();
    Settle();
    EXPECT_FALSE(bridge->Dialog());
    EXPECT_EQ(bridge->OpenDialogCount(), 0);
}

TEST_F(MeasureWindows, SwitchUtilityIsOneDialog) {
    Option().RunMenuItem(3);
    // The second pick comes before any event is processed, so the launcher has to recognise a
    // dialog it has only just opened.
    Option().RunMenuItem(3);
    Settle();
    auto* dlg = dynamic_cast<ui::CTestSwitch*>(launcher->SwitchTestDialog(Option()));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->windowTitle(), "Switch Test");
    EXPECT_EQ(dlg->status->text(), "Measurement idle");
    dlg->relays[0][1]->click();
    // The button at index 1 of channel 1 belongs to bit 1 of the relay word, and the mask ignores
    // the other relays.
    EXPECT_EQ(Option().RelayWord() & 0x2, 0x2u) << "the simulated link's shadow";
    dlg->drives[0]->setText("100");
    dlg->drives[0]->textEdited("100");
    dlg->driveOn[0]->click();
    ASSERT_TRUE(WaitUntil([&] {
        // Tick refreshes the dialog from the option's state, so each pass reads an up-to-date
        // status text.
        dlg->Tick();
        return dlg->status->text() == "Measurement idle";
    }));
    EXPECT_TRUE(Hardware()->IsDriveOn(1));
    EXPECT_NEAR(dlg->currents[0]->text().toDouble(), 100.0, 1.0);
    Shoot(dlg, "switch-test");
    // Holding the busy token makes the option look occupied by a sequence. The next Tick must then
    // lock the relay buttons while still showing their state.
    CBusyToken sequenceRun = Option().TryTakeBusy();
    dlg->Tick();
    EXPECT_EQ(dlg->status->text(), "Measurement is in progress, do not change parameters");
    EXPECT_FALSE(dlg->relays[0][0]->isEnabled());
    EXPECT_TRUE(dlg->relays[0][1]->isChecked()) << "read back from the relay state";
    // The token is given back before the dialog closes and the fixture uninstalls the option.
    sequenceRun.Release();
    dlg->close();
    Settle();
}

// The letters of the relay boxes reach the box through the serial library.
TEST(SwitchTestEmulator, RelayLettersReachTheSwitchBox) {
    e2e::EmulatorProcess box;
    ASSERT_TRUE(box.started());
    // The link's waits are the box's, not the test's.
    plat::ScopedClock instant{std::make_shared<plat::InstantClock>()};
    // Declared before the link that is given it, so it is destroyed after the link.
    switchbox::CRelayShadow relays;
    CSwitchBoxLink link(false, PORT_LIBRARY_PATH, relays);
    ASSERT_TRUE(link.HasLibrary());
    ASSERT_EQ(link.OpenSwitchBox(box.device()), 0);
    ui::stSWITCH_TEST_ENV env;
    // Both conditions answer false, so the dialog sees neither a measurement nor an uninstall in
    // progress.
    env.measuring = [] { return false; };
    env.uninstalling = [] { return false; };
    env.sendSwitchCommand = [&](int byte) { return link.SendSwitchCommand(byte); };
    env.relayState = [&link] { return link.GetRelayState(); };
    {
        ui::CTestSwitch dlg(env, nullptr);
        dlg.show();
        dlg.relays[0][0]->click();  // channel 1 polarity on
        dlg.relays[1][3]->click();  // channel 2 Hall on
        dlg.relays[2][2]->click();  // channel 3 180 pattern on
        dlg.relays[0][0]->click();  // and off again
    }
    // The emulator is a separate process and logs the bytes in its own time, so the test waits for
    // all four before comparing.
    ASSERT_TRUE(WaitUntil([&] { return box.loggedBytes().size() >= 4; }));
    // The letters stand in click order. The first relay sends B when switched on and A when
    // switched off, with V and R from the other two channels between them.
    EXPECT_EQ(box.loggedBytes(), "BVRA");
    link.CloseSwitchBox();
}

}  // namespace

int main(int argc, char** argv) {
    // Plain ctest, and its test discovery, run without a display.
    plat::UseOffscreenWithoutDisplay();
    // Comes before the QApplication, as does the choice of platform, because Qt picks its platform
    // plugin when that object is built.
    plat::PrepareQtProgram(false);
    QApplication app(argc, argv);
    // Comes after the QApplication, whose constructor can switch the C library to the user's
    // locale. The number texts compared in these tests need a decimal point.
    plat::KeepNumbersInCLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
