// The option's Qt windows under the offscreen platform: an installed option with the window layer,
// a recording host, the windows opened through the menu commands and the control panel's buttons.
// With RESISTRA_SCREENSHOTS=1 each window is also saved under docs/ui.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/WriteLog.h"
#include "interfaces/SettingsKeys.h"
#include "option/CResistOption.h"
#include "option/CVdpLog.h"
#include "option/CommandList.h"
#include "option/ControlPanel.h"
#include "option/OptionDataFileEnv.h"
#include "option/SampleDialogPort.h"
#include "option/WindowPort.h"
#include "platform/QtStart.h"
#include "seqcmd/CSeqCmdResistMeas.h"
#include "tests/lifecycle/LifecycleFixture.h"
#include "ui/Dialogs.h"
#include "ui/QtPorts.h"
#include "ui/SettingsDialog.h"
#include "ui/WindowLayer.h"
#include "ui/Windows.h"

namespace fs = std::filesystem;

namespace {

// Does nothing unless RESISTRA_SCREENSHOTS is set. The check is for presence, not value, so
// setting it to 0 still turns the pictures on. Pending events are handled before the grab so that
// the picture shows the text and layout just set.
void Shoot(QWidget* w, const char* name) {
    if (!std::getenv("RESISTRA_SCREENSHOTS")) return;
    fs::create_directories(SCREENSHOT_DIR);
    QApplication::processEvents();
    w->grab().save(QString(SCREENSHOT_DIR) + "/" + name + ".png");
}

// Runs `act` on the next modal dialog once it is shown (the caller then runs it with exec()).
void WhenModal(std::function<void(QWidget*)> act) {
    // Must be called before the code that opens the dialog, because that code blocks in exec().
    // The timer fires inside the dialog's own event loop, every 5 ms, until a visible modal widget
    // turns up. `act` has to close the dialog in the end, otherwise the waiting exec() does not
    // return.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before `act` runs: `act` may handle events itself or open another box, and a
        // further timeout would then run it a second time. The timer is in the middle of emitting
        // its signal here, so it is deleted later and not on the spot.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// Searches all descendants of `in` for a widget of type T whose text matches exactly, and returns
// the first one or null. T needs a text() method, so buttons and labels work.
template <class T>
T* Find(QWidget* in, const QString& text) {
    for (T* w : in->findChildren<T*>())
        if (w->text() == text) return w;
    return nullptr;
}

// Handling one event can post others, such as a layout request after a resize, so a single pass
// may leave work behind. Call it before checking a state that follows from queued events.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Each test gets a freshly installed option whose windows are real Qt widgets, while message boxes
// and file dialogs are scripted. Tests act through the widgets or menu commands and then compare
// the widget with the option's own state.
class UiWindows : public testing_support::LifecycleTest {
protected:
    void SetUp() override {
        hostWindow.setWindowTitle("host");
        hostWindow.resize(300, 200);
        // Asking for winId() creates the native window if there is none yet, so Install gets a
        // handle that Qt can map back to hostWindow.
        const int id = static_cast<int>(hostWindow.winId());
        ui::InstallWindowLayer(*option.get());
        // The scripted ports are set after the window layer and before Install, so they are the
        // last ones put in place before the option opens a window. A real file dialog would wait
        // for a user here.
        plat::SetMessageBoxPort(boxes);
        plat::SetFileDialogPort(files);
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so UnInstall is
        // then called on an option that did not install.
        ASSERT_EQ(option->Install(77, id, 1), 0);
        Settle();
        // The cast reaches the concrete Qt windows behind the port interface. Tests use `port`
        // without checking it, which is why SetUp stops when the cast gives null.
        port = std::dynamic_pointer_cast<ui::CQtWindowPort>(Installation()->Ports().windows);
        ASSERT_TRUE(port);
    }
    void TearDown() override {
        // The option goes first, while hostWindow still exists: the log window is a child of
        // hostWindow, and Qt deletes children together with their parent.
        option->UnInstall();
        Settle();
        plat::SetFileDialogPort(nullptr);
    }
    CResistOption& Option() { return *Panel()->Option(); }
    // Reads what the Qt window displays, not the option's stored log, so a window that failed to
    // update is noticed.
    std::string LogText() { return port->LogWindow()->TextArea()->toPlainText().toStdString(); }

    // Members are destroyed in reverse order, so `port` is released before the host window that
    // its windows may have as parent.
    QWidget hostWindow;
    std::shared_ptr<plat::ScriptedFileDialog> files = std::make_shared<plat::ScriptedFileDialog>();
    std::shared_ptr<ui::CQtWindowPort> port;
};

TEST_F(UiWindows, LogWindowShowsTheLinesAndKeepsThoseLoggedWhileHidden) {
    ui::CVdpLogWindow* log = port->LogWindow();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->windowTitle(), "Resistra Log");
    EXPECT_EQ(log->parentWidget(), &hostWindow);
    EXPECT_TRUE(log->isVisible());
    // rfind with start position 0 can match only at index 0, so this is a prefix test. If the text
    // began with a line break, the result would be npos instead of 0.
    EXPECT_EQ(LogText().rfind("01/04/2026 07:08:09 AM  " + std::string(50, '-'), 0), 0u) << "no leading line break";
    EXPECT_NE(LogText().find("\n01/04/2026 07:08:09 AM  Resistra Option Ready"), std::string::npos);
    Shoot(log, "log-window");

    // Closing only hides the window: the same `log` pointer is used again below. The plain
    // LogWindow() is the option's side and port->LogWindow() the Qt side, and both must report the
    // log as hidden.
    log->close();
    Settle();
    EXPECT_FALSE(log->isVisible());
    EXPECT_FALSE(LogWindow()->IsVisible());
    // The line is written off the window thread. Joining before menu item 5 reopens the log makes
    // sure the line is already there when the window comes back.
    std::thread worker([] { WriteLog("from a worker while hidden"); });
    worker.join();
    Option().RunMenuItem(5);
    Settle();
    EXPECT_TRUE(log->isVisible());
    const std::string text = LogText();
    // The substring starts at the last line break and includes it, so the comparison also shows
    // that the worker's line begins a line of its own and that no break follows it.
    const std::string last = text.substr(text.rfind('\n'));
    EXPECT_EQ(last, "\n01/04/2026 07:08:09 AM  from a worker while hidden");

    log->resize(600, 400);
    Settle();
    EXPECT_EQ(log->TextArea()->size(), log->size());
}

// The log keeps its newest lines only; the window follows it past that bound, whether it was
// showing or hidden meanwhile, and ends with the newest line.
TEST_F(UiWindows, LogWindowFollowsTheLogPastItsBound) {
    ui::CVdpLogWindow* log = port->LogWindow();
    ASSERT_TRUE(log);
    for (int i = 0; i < 2000; ++i) LogWindow()->AddLine("shown line " + std::to_string(i));
    Settle();
    // Taking the text from one past the last break gives the newest line without its break. With
    // no break at all, npos + 1 wraps to 0 and the whole text is compared.
    std::string text = LogText();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "shown line 1999");
    log->close();
    Settle();
    for (int i = 0; i < 4000; ++i) LogWindow()->AddLine("hidden line " + std::to_string(i));
    Option().RunMenuItem(5);
    Settle();
    text = LogText();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "hidden line 3999");
    // What the window shows after it fell behind is the log as it is.
    std::string kept = LogWindow()->Text();
    // The stored log has carriage returns that the text widget does not give back, since
    // toPlainText() separates lines with a plain line feed. They are removed so that the two texts
    // can be compared whole.
    kept.erase(std::remove(kept.begin(), kept.end(), '\r'), kept.end());
    EXPECT_EQ(text, kept);
    EXPECT_LE(text.size(), CVdpLog::kMaxText);
}

TEST_F(UiWindows, ControlPanelButtonsRunTheirCommands) {
    ui::CDlgMainWindow* panel = port->ControlPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), "Resistra");
    EXPECT_TRUE(panel->logRawData->isChecked());
    EXPECT_FALSE(panel->view->isEnabled());
    Shoot(panel, "control-panel");

    // The box starts ticked. The first click unticks it and the mode becomes 0; the second ticks
    // it and gives 5, which is bit 1 for logging plus the configured 4. The configured bits must
    // therefore outlive the time the box is off.
    Panel()->SetConfiguredRawDataMode(4);
    panel->logRawData->click();
    EXPECT_EQ(Panel()->RawDataMode(), 0);
    panel->logRawData->click();
    EXPECT_EQ(Panel()->RawDataMode(), 5);

    // The button is enabled by hand because no data file is selected yet. That lets the click
    // reach the command's own check, which answers with the message expected below.
    panel->view->setEnabled(true);
    panel->view->click();
    panel->vanDerPauw->setEnabled(true);
    panel->vanDerPauw->click();
    panel->hallEffect->click();
    panel->ivCurve->click();
    // The quick measure dialogs and the IV curve dialog (on the option's scan engine) open.
    const std::vector<std::string> expected = {"Cannot view file. It does not exist"};
    // The whole list of boxes is compared, so this also proves that the van der Pauw, Hall and IV
    // curve buttons opened their dialogs without a message.
    EXPECT_EQ(BoxTexts(), expected);
    auto launcher = std::dynamic_pointer_cast<ui::CQtDialogLauncher>(Installation()->Ports().dialogs);
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(launcher->IvCurveDialog(Option()));
    EXPECT_EQ(launcher->IvCurveDialog(Option())->windowTitle(), "IV Curve Measure");
    ASSERT_TRUE(launcher->QuickMeasureDialog(Option(), false));
    ASSERT_TRUE(launcher->QuickMeasureDialog(Option(), true));
    EXPECT_EQ(launcher->QuickMeasureDialog(Option(), false)->windowTitle(), "van der Pauw Quick Measure");
    EXPECT_EQ(launcher->QuickMeasureDialog(Option(), true)->windowTitle(), "Hall Effect Quick Measure");

    panel->close();
    Settle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(Panel()->IsVisible());
}

TEST_F(UiWindows, BrowseToANewFileAsksForTheSamplesAndSelectsIt) {
    const std::string path = tree.DataDir() + "/fresh.dat";
    // The answer has to be queued before the click, as the click runs the file dialog and the
    // sample dialog to their end before it returns.
    files->QueueAnswer(path);
    WhenModal([](QWidget* w) {
        auto* dlg = dynamic_cast<ui::CSamplePropertiesDlg*>(w);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->windowTitle(), "Sample Properties");
        dlg->title->setText("Film run");
        // The comma is there on purpose: the name is stored as "film A", without it.
        dlg->grid->names[0]->setText("film, A");
        dlg->grid->thicknesses[0]->setText("0.25");
        Shoot(dlg, "sample-properties");
        dlg->ok->click();
    });
    port->ControlPanel()->browse->click();
    Settle();
    EXPECT_EQ(Option().GetDatafile(), path);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Option().Samples().samples[0].name, "film A");
    EXPECT_EQ(Option().Samples().samples[0].thickness_mm, 0.25);
    EXPECT_TRUE(port->ControlPanel()->view->isEnabled());
    EXPECT_EQ(port->ControlPanel()->path->text().toStdString(), path);
}

// A VDPDF line run by the host: the panel's window shows the file it chose without waiting for a
// click, and "View" asks the host to plot that file.
TEST_F(UiWindows, AVdpdfLineShowsItsFileOnTheControlPanelAtOnce) {
    ui::CDlgMainWindow* panel = port->ControlPanel();
    ASSERT_TRUE(panel);
    const int id = option->Commands().Prototype(CmdKind::VDPDF)->CommandId();
    // A new file for each of two names (the line's loading makes the named file, so the run takes
    // the next number), then appending to the first file made.
    std::vector<std::string> shown;
    // The empty third entry stands for a line that can't be written yet: it appends (flag 1) to
    // the first file made, whose final name is known only after the first pass. shown.front() is
    // read only in that pass, when two names are already stored.
    for (const std::string& params : {std::string("\"" + tree.DataDir() + "/first.dat\" 0"),
                                      std::string("\"" + tree.DataDir() + "/second.dat\" 0"), std::string()}) {
        const std::string line = params.empty() ? "\"" + shown.front() + "\" 1" : params;
        SCOPED_TRACE(line);
        ASSERT_EQ(option->RunSequenceMeasurement(id, line), 0);
        const std::string file = Option().GetDatafile();
        // Each pass must change the selected file. The third returns to the first file, which
        // still differs from the second, the last one stored at that point.
        EXPECT_NE(file, shown.empty() ? std::string() : shown.back());
        shown.push_back(file);
        EXPECT_EQ(panel->windowTitle().toStdString(), file);
        EXPECT_EQ(panel->path->text().toStdString(), file);
        EXPECT_TRUE(panel->path->isEnabled());
        EXPECT_TRUE(panel->view->isEnabled());
    }
    EXPECT_EQ(shown.back(), shown.front());
    // Forgets the host calls made by the three lines, so that only the plot request from the View
    // click is collected.
    host->ClearCalls();
    panel->view->click();
    std::vector<std::string> graphs;
    // The method name is tested first, so the second argument is read only for DisplayGraph calls.
    // Calls to other methods may have fewer arguments, and at(1) would throw for them.
    for (const auto& call : host->Calls())
        if (std::string path; call.method == "DisplayGraph" && call.args.at(1).ToText(path)) graphs.push_back(path);
    EXPECT_EQ(graphs, std::vector<std::string>{shown.front()});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

// "Settings..." on the control panel: the window shows the file's values, refuses a value outside
// its range without writing, saves the changes in place, hands the keys that take effect at once to
// the option and says which wait for the next Install.
TEST_F(UiWindows, SettingsWindowEditsResistraIniInPlace) {
    // The file mixes what an edit must leave alone: a comment, spaces around one equals sign, CRLF
    // line ends, and a section the option does not know.
    const std::string original =
        "; the lab's own notes\r\n[CAN]\r\nNode = 12\r\nBitrate=500\r\n\r\n[Datafile]\r\nUOM=1\r\n\r\n"
        "[Vendor]\r\nColour=blue\r\n";
    // The file is written after Install, so the flags read next still hold the Install values. The
    // window is expected to show 12 from the file, not the value in force.
    tree.WriteSettings(original);
    const int nodeAtInstall = Installation()->Flags().canNode.load();
    const int unitsAtInstall = Installation()->Flags().unitIndex.load();
    ui::CDlgMainWindow* panel = port->ControlPanel();
    ASSERT_TRUE(panel);
    panel->settings->click();
    Settle();
    auto launcher = std::dynamic_pointer_cast<ui::CQtDialogLauncher>(Installation()->Ports().dialogs);
    ASSERT_TRUE(launcher);
    auto* dlg = dynamic_cast<ui::CSettingsDlg*>(launcher->SettingsDialog(Option()));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->windowTitle(), "Resistra Settings");
    EXPECT_TRUE(dlg->isVisible());
    auto* node = qobject_cast<QLineEdit*>(dlg->FieldOf(kKeyCanNode));
    auto* units = qobject_cast<QComboBox*>(dlg->FieldOf(kKeyDatafileUom));
    auto* noise = qobject_cast<QLineEdit*>(dlg->FieldOf(kKeyQualityNoise));
    auto* rawMode = qobject_cast<QLineEdit*>(dlg->FieldOf(kKeyMeasureRawDataMode));
    // FieldOf gives a general widget, and each cast yields null if the key is missing or has
    // another kind of control. All four are checked here before the first use.
    ASSERT_TRUE(node && units && noise && rawMode);
    EXPECT_EQ(node->text(), "12");
    EXPECT_EQ(units->currentText(), "SI");
    EXPECT_EQ(noise->text(), "0.01");  // the default: the file has none

    // A refused value: the message names it, nothing is written, the field has the focus.
    node->setText("124");
    dlg->save->click();
    EXPECT_EQ(dlg->MessageLabel()->text().toStdString(), "Nothing was saved.\n[CAN] Node=124 is not allowed: 1 to 63");
    EXPECT_EQ(testing_support::ReadFile(tree.SettingsPath()), original);
    // The dialog is asked which child holds its focus. hasFocus() on the field would also depend
    // on the window being active, which a test run can't rely on.
    EXPECT_EQ(dlg->focusWidget(), node);
    Shoot(dlg, "settings");

    node->setText("33");
    units->setCurrentIndex(units->findText("CGS"));
    noise->setText("0.02");
    rawMode->setText("4");
    dlg->save->click();
    // Existing keys change only in their value, so "Node = 33" keeps its spaces. Keys the file
    // lacked get new sections at its end, and nothing else is added. The comparison is byte for
    // byte.
    EXPECT_EQ(testing_support::ReadFile(tree.SettingsPath()),
              "; the lab's own notes\r\n[CAN]\r\nNode = 33\r\nBitrate=500\r\n\r\n[Datafile]\r\nUOM=0\r\n\r\n"
              "[Vendor]\r\nColour=blue\r\n\r\n[Measure]\r\nRawDataMode=4\r\n\r\n[Quality]\r\nNoise=0.02\r\n");
    EXPECT_EQ(dlg->MessageLabel()->text().toStdString(),
              "Saved to " + tree.SettingsPath() +
                  ".\nAt the next Install: [CAN] Node=33, [Datafile] UOM=0.\n"
                  "In effect now: [Measure] RawDataMode=4, [Quality] Noise=0.02.");
    // The keys that wait keep their Install values; the others are in force now.
    EXPECT_EQ(Installation()->Flags().canNode.load(), nodeAtInstall);
    EXPECT_EQ(Installation()->Flags().unitIndex.load(), unitsAtInstall);
    EXPECT_EQ(Option().QualitySettings().limits.noise, 0.02);
    EXPECT_EQ(Panel()->ConfiguredRawDataMode(), 4);
    EXPECT_EQ(Panel()->RawDataMode(), 5) << "Log Raw Data is ticked: 1 and the new bits";

    // One window: the button brings it back.
    panel->settings->click();
    Settle();
    EXPECT_EQ(launcher->SettingsDialog(Option()), dlg);
}

TEST_F(UiWindows, SampleDescriptionIsOneModelessDialogThatStoresOnOk) {
    auto launcher = std::dynamic_pointer_cast<ui::CQtDialogLauncher>(Installation()->Ports().dialogs);
    ASSERT_TRUE(launcher);
    Option().RunMenuItem(10);
    Option().RunMenuItem(10);
    auto* dlg = dynamic_cast<ui::CSamplePropertiesDlg*>(launcher->SampleDialog(Option()));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(Installation()->Ports().samples->IsEditOpen(Option()));
    EXPECT_FALSE(dlg->isModal());
    // The dialog may have the host, the panel or no parent. The last term counts a dialog without
    // a parent, which neither search can find. Two menu runs must still give a total of one.
    EXPECT_EQ(hostWindow.findChildren<ui::CSamplePropertiesDlg*>().size() +
                  port->ControlPanel()->findChildren<ui::CSamplePropertiesDlg*>().size() +
                  (dlg->parentWidget() ? 0 : 1),
              1u);
    // Index 1 is channel 2 in the message. The refusal must leave the dialog open, since the same
    // controls are corrected and OK is clicked again.
    dlg->grid->thicknesses[1]->setText("0");
    dlg->ok->click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please enter a thickness greater than 0 for channel 2."});
    dlg->grid->thicknesses[1]->setText("3");
    dlg->grid->names[1]->setText("B");
    dlg->ok->click();
    Settle();
    EXPECT_EQ(Option().Samples().samples[1].name, "B");
    EXPECT_EQ(Option().Samples().samples[1].thickness_mm, 3.0);
    EXPECT_FALSE(Installation()->Ports().samples->IsEditOpen(Option()));
}

TEST_F(UiWindows, CommentDialogAppendsToTheSelectedFile) {
    const std::string path = tree.DataDir() + "/c.dat";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is selected. Binary mode keeps the CRLF as written.
    std::ofstream(path, std::ios::binary) << "[Header]\r\n";
    Option().SetDatafile(path);
    Option().RunMenuItem(7);
    auto launcher = std::dynamic_pointer_cast<ui::CQtDialogLauncher>(Installation()->Ports().dialogs);
    auto* dlg = dynamic_cast<ui::CDatafileCommentDlg*>(launcher->CommentDialog(Option()));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->path->text().toStdString(), path);
    EXPECT_FALSE(dlg->ok->isEnabled());
    dlg->comment->setText("warm, then cold");
    EXPECT_TRUE(dlg->ok->isEnabled());
    Shoot(dlg, "datafile-comment");
    dlg->ok->click();
    Settle();
    // The launcher gives up a dialog once it is closed, so `dlg` must not be used from here on.
    EXPECT_EQ(launcher->CommentDialog(Option()), nullptr);
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The comment holds a comma, so it is written in quotes to stay one field, and it ends with
    // CRLF like the header.
    EXPECT_EQ(all, "[Header]\r\n\"warm, then cold\"\r\n");
}

TEST_F(UiWindows, TitleDialogAnswersOkNoTitleAndCancel) {
    struct {
        const char* button;
        datafile::TitleDialogResult result;
        const char* title;
    } cases[] = {{"OK", datafile::TitleDialogResult::Ok, "typed"},
                 {"No Title", datafile::TitleDialogResult::NoTitle, ""},
                 {"Cancel", datafile::TitleDialogResult::Cancel, ""}};
    for (const auto& k : cases) {
        // Capturing `k` by reference is fine because Ask() blocks until the lambda has clicked a
        // button, within the same pass of the loop.
        WhenModal([&k](QWidget* w) {
            auto* dlg = dynamic_cast<ui::CDfTitleDlg*>(w);
            ASSERT_TRUE(dlg);
            EXPECT_EQ(dlg->edit->text(), "Halden Labora Datafile");
            EXPECT_EQ(dlg->edit->selectedText(), "Halden Labora Datafile");
            if (std::string(k.button) == "OK") {
                Shoot(dlg, "title-dialog");
                dlg->edit->setText("");
                dlg->edit->insert("typed");
            }
            Find<QPushButton>(dlg, k.button)->click();
        });
        std::string title;
        EXPECT_EQ(Installation()->Ports().titles->Ask(title), k.result) << k.button;
        EXPECT_EQ(title, k.title) << k.button;
    }
}

TEST_F(UiWindows, SampleInstallWaitsForTheChamberCodes) {
    WhenModal([this](QWidget* w) {
        auto* dlg = dynamic_cast<ui::CSampleInstallDlg*>(w);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->windowTitle(), "Sample");
        dlg->next->click();  // vent
        EXPECT_FALSE(dlg->next->isEnabled());
        // Next stays disabled until the host reports the code the step waits for: 2 after the
        // vent, 1 after the purge. Poll() reads the code and Refresh() brings the controls up to
        // date, both called by hand so that the test need not wait for a timer.
        host->chamber = 2;
        dlg->Controller().Poll();
        dlg->Refresh();
        Shoot(dlg, "sample-install");
        dlg->next->click();  // purge
        host->chamber = 1;
        dlg->Controller().Poll();
        dlg->Refresh();
        EXPECT_EQ(dlg->next->text(), "Finish");
        dlg->next->click();
    });
    port->ControlPanel()->installRemove->click();
    Settle();
    EXPECT_TRUE(port->ControlPanel()->installed->isChecked());
}

TEST_F(UiWindows, EditorsReturnOkWithTheEditedValuesAndCancelUnchanged) {
    std::shared_ptr<ISeqCmdEditorPort> editors = option->SeqCmdContext().Editors();
    WhenModal([](QWidget* w) {
        auto* dlg = dynamic_cast<ui::CDlgSeqCmdDatafileComment*>(w);
        ASSERT_TRUE(dlg);
        EXPECT_FALSE(dlg->help->isEnabled());
        dlg->edit->setText("");
        EXPECT_FALSE(dlg->ok->isEnabled());
        dlg->edit->setText("step 2");
        Shoot(dlg, "comment-editor");
        dlg->ok->click();
    });
    std::string comment = "old";
    EXPECT_EQ(editors->EditDatafileComment(comment), kEditorOk);
    EXPECT_EQ(comment, "step 2");

    stCHANGE_DATAFILE_PARAMS params;
    params.folder = tree.DataDir();
    params.fileAction = 1;
    WhenModal([this](QWidget* w) {
        auto* sheet = dynamic_cast<ui::CChgDfilePropSheet*>(w);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->windowTitle(), "Change Datafile Sequence");
        EXPECT_TRUE(sheet->append->isChecked());
        EXPECT_FALSE(sheet->append->isEnabled());
        // Moving to the second tab first gives the later check its meaning: a refused OK must
        // bring back tab 0, where the file name is missing.
        sheet->tabs->setCurrentIndex(1);
        sheet->ok->click();  // no file name yet
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->tabs->currentIndex(), 0);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please select a filename"});
        Shoot(sheet, "change-datafile-editor");
        sheet->cancel->click();
    });
    EXPECT_EQ(editors->EditChangeDatafile(params), kEditorCancelled);
    EXPECT_TRUE(params.fileName.empty());
}

// Through the command: the sheet the line's kind asks for, OK takes the page's values over.
TEST_F(UiWindows, ResistivityAndHallSheetsEditTheLine) {
    CSeqCmdResistMeas hall(option->SeqCmdContext(), 1);
    hall.InitParms();
    WhenModal([](QWidget* w) {
        auto* sheet = dynamic_cast<ui::CResistMeasSheet*>(w);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->windowTitle(), "Hall Effect");
        EXPECT_EQ(sheet->tabs->count(), 1);
        EXPECT_EQ(sheet->tabs->tabText(0), "Measure");
        EXPECT_EQ(sheet->range->text(), "0.01 to 8000");
        ASSERT_EQ(sheet->mode[0]->count(), 3);
        EXPECT_EQ(sheet->mode[0]->itemText(2), "Hall(average)");
        EXPECT_EQ(sheet->readings->text(), "25");
        EXPECT_EQ(sheet->excitation[1]->text(), "100");
        sheet->enabled[0]->click();
        sheet->excitation[0]->setText("0.5");
        sheet->mode[0]->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by
        // the user. It is emitted by hand so that the sheet reacts as it would to a real
        // selection.
        emit sheet->mode[0]->activated(1);
        sheet->readings->setText("x");
        sheet->ok->click();
        EXPECT_TRUE(sheet->isVisible()) << "readings that are no number keep the sheet open";
        sheet->readings->setText("10");
        Shoot(sheet, "resistivity-hall-editor");
        sheet->ok->click();
    });
    EXPECT_EQ(hall.EditSeqCommand(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please enter an integer."});
    // After the 10 readings comes a group of three for each channel: on or off, excitation, mode.
    // Channel 1 is "1 0.5 1" as edited; channels 2 and 3 keep "0 100 0".
    EXPECT_EQ(hall.GetFileString(), "VDPHA 10 1 0.5 1 0 100 0 0 100 0");
    EXPECT_EQ(hall.GetEditorString(), "Single Hall Effect Ch1 0.5uA RMFR Ch2 Off Ch3 Off");

    CSeqCmdResistMeas resist(option->SeqCmdContext(), 0);
    resist.InitParms();
    WhenModal([](QWidget* w) {
        auto* sheet = dynamic_cast<ui::CResistMeasSheet*>(w);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->windowTitle(), "Resistivity");
        EXPECT_EQ(sheet->mode[2]->itemText(0), "vdP(quick)");
        sheet->enabled[2]->click();
        sheet->readings->setText("50");
        sheet->cancel->click();
    });
    // EditSeqCommand returns 0 for OK and 1 for Cancel. The 50 readings and the enabled channel 3
    // are dropped, so the line still shows the initial 25.
    EXPECT_EQ(resist.EditSeqCommand(), 1);
    EXPECT_EQ(resist.GetFileString(), "VDPRE 25 0 100 0 0 100 0 0 100 0") << "Cancel changes nothing";
}

// A VDPMO line through the installed option: the three pages, their enabling rules on the real
// controls, a text that is no number keeping the sheet open on its page, and the stored line.
TEST_F(UiWindows, MobilitySheetEditsTheLine) {
    const int kind = option->Commands().Prototype(CmdKind::VDPMO)->CommandId();
    const int line = option->GetClassItem(kind, 0, 0);
    ASSERT_NE(line, 0);
    // The leading 3 goes with channels 1 and 2 being ticked, and the 7 with mobility, resistivity
    // and Hall all being on. The next number, 5, is the resistivity readings.
    const std::string before =
        "VDPMO 3 7 5 100 0 50 1 0 0 0 5 100 0 50 2 0 0 0 0 30000 90000 5 0 0 0 0 100 10 50 10 0 0";
    ASSERT_EQ(option->ParseCommandString(kind, line, before), 0);

    WhenModal([](QWidget* w) {
        auto* sheet = dynamic_cast<ui::CMobilitySheet*>(w);
        ASSERT_TRUE(sheet);
        sheet->resize(560, 300);
        EXPECT_EQ(sheet->windowTitle(), "Mobility");
        ASSERT_EQ(sheet->tabs->count(), 3);
        EXPECT_EQ(sheet->tabs->tabText(0), "Setttings");
        EXPECT_EQ(sheet->tabs->tabText(1), "Resisivity");
        EXPECT_EQ(sheet->tabs->tabText(2), "Hall Effect");
        EXPECT_TRUE(sheet->mobility->isChecked());
        EXPECT_TRUE(sheet->resistivity->isChecked());
        EXPECT_FALSE(sheet->resistivity->isEnabled());
        EXPECT_FALSE(sheet->hall->isEnabled());
        EXPECT_TRUE(sheet->channel[1]->isChecked());
        EXPECT_FALSE(sheet->channel[2]->isChecked());
        EXPECT_EQ(sheet->ivExcitation[1]->text(), "50");
        EXPECT_FALSE(sheet->ivSteps[2]->isEnabled());
        Shoot(sheet, "mobility-settings");

        // While mobility is ticked, the other two measurements are held on and locked. Unticking
        // it unlocks them but leaves them ticked, so Hall needs a click of its own to go off.
        sheet->mobility->click();
        EXPECT_TRUE(sheet->hall->isEnabled());
        EXPECT_TRUE(sheet->hall->isChecked());
        sheet->hall->click();

        sheet->tabs->setCurrentIndex(1);
        EXPECT_EQ(sheet->resMode[1]->currentText(), "vdP(average)");
        EXPECT_EQ(sheet->resIv->itemText(1), "Before measurement");
        EXPECT_TRUE(sheet->resExcitation[1]->isEnabled());
        EXPECT_FALSE(sheet->resMode[2]->isEnabled());
        Shoot(sheet, "mobility-resistivity");
        sheet->resReadings->setText("x");

        sheet->tabs->setCurrentIndex(2);
        EXPECT_TRUE(sheet->hallExcitation[0]->isEnabled()) << "first shown: set by the channel alone";
        EXPECT_EQ(sheet->hallMode[1]->currentText(), "Hall(average)");
        EXPECT_EQ(sheet->spacing->itemText(2), QString::fromUtf8("H\u00b2"));
        EXPECT_EQ(sheet->spacing->itemText(3), QString::fromUtf8("H\u00bd"));
        EXPECT_EQ(sheet->finalField->text(), "90000");
        EXPECT_TRUE(sheet->finalField->isEnabled());
        Shoot(sheet, "mobility-hall");
        sheet->initialOnly->click();
        EXPECT_FALSE(sheet->finalField->isEnabled());
        EXPECT_FALSE(sheet->fieldPoints->isEnabled());
        EXPECT_FALSE(sheet->spacing->isEnabled());
        // A disabled combo box still takes an index set by code, and the choice is stored even
        // though the user could not make it now.
        sheet->spacing->setCurrentIndex(1);
        emit sheet->spacing->activated(1);

        // OK is clicked on the Hall page while the bad text is on the resistivity page. The sheet
        // must go back to tab 1 to show the field at fault.
        sheet->ok->click();
        EXPECT_TRUE(sheet->isVisible()) << "readings that are no number keep the sheet open";
        EXPECT_EQ(sheet->tabs->currentIndex(), 1);
        sheet->resReadings->setText("8");
        sheet->ok->click();
    });
    EXPECT_EQ(option->EditSeqCommand(kind, line), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please enter an integer."});
    // Four numbers differ from `before`: 7 becomes 1 as only resistivity is left, readings 5
    // become 8, the 0 before 30000 becomes 1 for initial only, and the spacing after "5 0" becomes
    // 1. The 90000 stays although its field was disabled.
    const std::string after =
        "VDPMO 3 1 8 100 0 50 1 0 0 0 5 100 0 50 2 0 0 0 1 30000 90000 5 0 1 0 0 100 10 50 10 0 0";
    EXPECT_EQ(option->GetFileString(kind, line), after);
    EXPECT_EQ(option->GetEditorString(kind, line), "Resistivity Ch1 Ch2");

    WhenModal([](QWidget* w) {
        auto* sheet = dynamic_cast<ui::CMobilitySheet*>(w);
        ASSERT_TRUE(sheet);
        sheet->channel[0]->click();
        sheet->fieldPoints->setText("9");
        sheet->cancel->click();
    });
    EXPECT_EQ(option->EditSeqCommand(kind, line), 1);
    EXPECT_EQ(option->GetFileString(kind, line), after) << "Cancel changes nothing";
}

TEST(QtMessageBox, ButtonsIconAndAnswer) {
    struct {
        unsigned flags;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::Icon icon;
    } cases[] = {{plat::MB_OK | plat::MB_ICONERROR, QMessageBox::Ok, plat::IDOK, QMessageBox::Critical},
                 {plat::MB_YESNO | plat::MB_ICONQUESTION, QMessageBox::No, plat::IDNO, QMessageBox::Question},
                 {plat::MB_OKCANCEL | plat::MB_ICONWARNING | plat::MB_TASKMODAL, QMessageBox::Cancel, plat::IDCANCEL,
                  QMessageBox::Warning}};
    ui::CQtMessageBox port;
    for (const auto& k : cases) {
        WhenModal([&k](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->windowTitle(), "Caption");
            EXPECT_EQ(box->icon(), k.icon);
            box->button(k.press)->click();
        });
        // Show() blocks until the button is pressed, so the lambda has to be armed first. The
        // third case adds MB_TASKMODAL, which must not disturb how the buttons and icon are picked
        // out of the flags.
        EXPECT_EQ(port.Show("Text", "Caption", k.flags), k.answer);
    }
}

TEST(QtMessageBox, AWorkerThreadsBoxIsMadeOnTheWindowThread) {
    ui::CQtMessageBox port;
    QThread* made = nullptr;
    WhenModal([&made](QWidget* w) {
        made = w->thread();
        qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click();
    });
    // 0 means no answer yet. It works because the loop below ends only on a nonzero result, which
    // IDYES is.
    std::atomic<int> answer{0};
    // The worker waits in Show() for a box that lives on this thread, so this thread must keep
    // handling events until the answer arrives. Joining before the loop would leave both threads
    // waiting for each other.
    std::thread worker([&] { answer = port.Show("from a worker", "Resistra", plat::MB_YESNO); });
    while (answer == 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(answer, plat::IDYES);
    EXPECT_EQ(made, QApplication::instance()->thread());
}

TEST(QtFileDialog, FilterInQtForm) {
    // The input is a list of label and pattern pairs split by bars. The label's own pattern is not
    // repeated, "*.*" becomes "*", and the closing bar adds no empty entry.
    EXPECT_EQ(ui::QtFilter("Data files (*.dat)|*.dat|All files (*.*)|*.*|"), "Data files (*.dat);;All files (*)");
}

}  // namespace

int main(int argc, char** argv) {
    // Plain ctest, and its test discovery, run without a display.
    plat::UseOffscreenWithoutDisplay();
    // Both platform calls come before QApplication, because Qt picks its platform plugin while
    // that object is constructed.
    plat::PrepareQtProgram(false);
    QApplication app(argc, argv);
    // Comes after QApplication, whose constructor may take over the system's locale on Unix. With
    // a decimal comma in force, C functions would misread a text such as "0.25".
    plat::KeepNumbersInCLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
