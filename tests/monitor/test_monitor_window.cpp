// The monitor's windows under the offscreen platform, driven through a scripted box: captions, the
// deactivated and busy states, the hidden buttons and the panel below the client area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "monitor/CMonitorWindow.h"
#include "platform/QtStart.h"
#include "tests/monitor/ScriptedBox.h"

namespace {

using monitor::CMonitorWindow;
using monitor_test::ManualClock;
using monitor_test::ScriptedBoxPort;

// Tests the monitor's windows from the outside: widgets are looked up by object name, clicked, and
// compared with the bytes the scripted box got and with the controller's state. The object names
// are therefore part of what the tests rely on, and renaming a widget breaks them even if its
// caption stays. Time moves only through the manual clock, so a test can look at the window in the
// middle of a command. One test runs the real event loop, to see the program end.
template <typename T>
T* Find(QWidget* window, const QString& name) {
    T* widget = window->findChild<T*>(name);
    // ADD_FAILURE records the name and goes on, so the null pointer still reaches the caller; the
    // logged name tells which widget was missing.
    if (!widget) ADD_FAILURE() << "no widget " << name.toStdString();
    return widget;
}

// Nothing is activated here, unlike in the controller's tests, so a test can see the window as it
// starts and calls Activate() itself when it needs it.
class MonitorWindowTest : public ::testing::Test {
protected:
    QPushButton* ButtonNamed(const QString& name) { return Find<QPushButton>(&window, name); }
    QCheckBox* Relay(int kind, int channel) {
        // Built from the kind's number and the channel, as in "relay_3_1". The monitor boxes and
        // the read-back buttons follow the same pattern with their own prefix.
        return Find<QCheckBox>(&window, QString("relay_%1_%2").arg(kind).arg(channel));
    }

    ManualClock clock;
    ScriptedBoxPort port{clock};
    CMonitorWindow window{port, clock};
};

TEST_F(MonitorWindowTest, CaptionsOfTheThreeWindowsAndTheApplication) {
    EXPECT_EQ(window.windowTitle(), "RBX200 Monitor");
    EXPECT_EQ(window.LightWindow()->windowTitle(), "Listing of LED Light codes");
    EXPECT_EQ(window.CommandSetWindow()->windowTitle(), "Command Set Listing of current Firmware");
    EXPECT_EQ(QApplication::applicationDisplayName(), "ResistraBox Monitor");
    // The captions of channels 3 and 2 differ by one blank, and both are compared exactly as they
    // stand. fromUtf8 is there for the degree sign.
    EXPECT_EQ(Relay(switchbox::kPattern180, 3)->text(), QString::fromUtf8("Van der PauwPattern, 180°"));
    EXPECT_EQ(Relay(switchbox::kPattern180, 2)->text(), QString::fromUtf8("Van der Pauw Pattern, 180°"));
    EXPECT_TRUE(ButtonNamed("Close")->font().bold());
    // Each listing window's "Exit" closes it.
    window.LightWindow()->show();
    Find<QPushButton>(window.LightWindow(), "Exit")->click();
    EXPECT_FALSE(window.LightWindow()->isVisible());
}

TEST_F(MonitorWindowTest, StartsDeactivatedAndActivates) {
    // The last name belongs to a hidden button. Being enabled does not depend on being visible, so
    // it is checked with the others.
    const char* const actions[] = {"Read Config",        "Set defaults + read",
                                   "Light Indicator",    "Command Set",
                                   "#1 short",           "#2 short",
                                   "#3 short",           "Query Firmware",
                                   "Update Temperature", "Update Uptime",
                                   "Update Voltage",     "short all three channels"};
    for (const char* name : actions) EXPECT_FALSE(ButtonNamed(name)->isEnabled()) << name;
    EXPECT_FALSE(Relay(switchbox::kHall, 1)->isEnabled());
    window.Controller().Activate();
    for (const char* name : actions) EXPECT_TRUE(ButtonNamed(name)->isEnabled()) << name;
    EXPECT_TRUE(Relay(switchbox::kHall, 1)->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(&window, "Com")->text(), "hallo");
    auto* shown = Find<QCheckBox>(&window, "monitor_3_1");
    // Still disabled after activation: this box shows what was read back and is not for clicking.
    EXPECT_FALSE(shown->isEnabled());
    EXPECT_TRUE(shown->isTristate());
}

TEST_F(MonitorWindowTest, ActionsWaitWhileACommandRuns) {
    window.Controller().Activate();
    port.box().Receive('B', 0);
    ButtonNamed("Read Config")->click();
    // click() runs the command up to its first wait and returns. The clock has not moved yet, so
    // this is the window in its busy state.
    EXPECT_FALSE(ButtonNamed("Update Voltage")->isEnabled());
    EXPECT_FALSE(Relay(switchbox::kPolarityReverse, 2)->isEnabled());
    ASSERT_TRUE(clock.RunUntilIdle());
    EXPECT_TRUE(ButtonNamed("Update Voltage")->isEnabled());
    EXPECT_TRUE(Relay(switchbox::kPolarityReverse, 1)->isChecked());
    EXPECT_EQ(Find<QCheckBox>(&window, "monitor_0_1")->checkState(), Qt::Checked);
    EXPECT_EQ(Find<QLineEdit>(&window, "Temperature")->text(), "24.5");
}

TEST_F(MonitorWindowTest, ARelayClickWritesItsLetter) {
    window.Controller().Activate();
    Relay(switchbox::kPolarityReverse, 2)->click();
    // Brings the first click to its end before the second one. The two clicks check and then clear
    // the box, hence "D" and then "C".
    ASSERT_TRUE(clock.RunUntilIdle());
    Relay(switchbox::kPolarityReverse, 2)->click();
    ASSERT_TRUE(clock.RunUntilIdle());
    EXPECT_EQ(port.bytes(), "DC");
}

TEST_F(MonitorWindowTest, HiddenButtonsAndTheThirdNinetyDegreeReadBack) {
    // isHidden() and not isVisible(): the main window is not shown in this test, so isVisible()
    // would be false for its other buttons too.
    for (const char* name : {"Opto-Test", "short all three channels", "make all three channels active"})
        EXPECT_TRUE(ButtonNamed(name)->isHidden()) << name;
    auto* third = Find<QPushButton>(&window, "readback_1_3");
    // The second and third buttons have the same caption, so only the object name and the byte
    // sent tell them apart.
    EXPECT_EQ(third->text(), "ch2VdP90");
    EXPECT_EQ(Find<QPushButton>(&window, "readback_1_2")->text(), "ch2VdP90");
    EXPECT_EQ(Find<QPushButton>(&window, "readback_3_1")->text(), "ch1Hall");
    EXPECT_TRUE(third->isHidden());
    // click() works on a hidden button but does nothing on a disabled one. The "l" therefore also
    // shows that this button is enabled without Activate().
    third->click();
    ASSERT_TRUE(clock.RunUntilIdle());
    EXPECT_EQ(port.bytes(), "l");
}

TEST_F(MonitorWindowTest, ThePanelOpensBelowTheClientArea) {
    window.show();
    EXPECT_EQ(window.size(), QSize(CMonitorWindow::kClientWidth, CMonitorWindow::kClientHeight));
    auto* panel = Find<QWidget>(&window, "Panel");
    EXPECT_FALSE(panel->isVisible());
    window.ShowPanel(true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_GT(window.height(), CMonitorWindow::kClientHeight);
    // On by default, which is why the "7" sent below goes out with CR LF.
    EXPECT_TRUE(Find<QCheckBox>(&window, "Send new line")->isChecked());
    for (const char* lamp : {"CTS", "DSR", "RLSD", "Ring", "Tx", "Rx"})
        EXPECT_NE(Find<QLabel>(&window, QString("lamp_") + lamp), nullptr);
    // "Send" writes the data field with CR LF; arrivals show in the terminal.
    Find<QLineEdit>(&window, "Data")->setText("7");
    ButtonNamed("Send")->click();
    EXPECT_EQ(port.bytes(), "7\r\n");
    // No command is running, so the box's answer to "7" goes to the terminal, and it is there
    // without the clock moving.
    EXPECT_EQ(window.Controller().State().terminal, "24.5");
    window.ShowPanel(false);
    EXPECT_EQ(window.height(), CMonitorWindow::kClientHeight);
}

// Closing the main window ends the program: the listing windows close with it (they would keep
// the application running) and the port is closed at once.
TEST_F(MonitorWindowTest, ClosingTheMainWindowClosesTheListingsAndThePort) {
    window.show();
    window.Controller().Activate();
    ButtonNamed("Light Indicator")->click();
    // Ends the command, which opens the light window by itself; the other listing is shown by
    // hand, so that two windows are open besides the main one.
    ASSERT_TRUE(clock.RunUntilIdle());
    window.CommandSetWindow()->show();
    ASSERT_TRUE(window.LightWindow()->isVisible());
    // The close from inside the application's loop, as the close box gives it; a loop still
    // running after five seconds ends with 7.
    QTimer::singleShot(0, &window, [this] { window.close(); });
    // Without this limit a window left open would keep exec() from returning and the test would
    // hang. Ending because the last window has closed gives 0, so 7 can only come from here.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0) << "the program goes on running";
    EXPECT_FALSE(window.LightWindow()->isVisible());
    EXPECT_FALSE(window.CommandSetWindow()->isVisible());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(Find<QLineEdit>(&window, "Com")->text(), "");
}

TEST_F(MonitorWindowTest, APortFailureShowsAMessageAndDeactivates) {
    window.Controller().Activate();
    ButtonNamed("Read Config")->click();
    // The message must not wait for an answer: nobody is there to dismiss it, and this call would
    // not return.
    port.Vanish();
    EXPECT_EQ(window.LastMessage(), "The device is gone");
    EXPECT_NE(window.findChild<QWidget*>("PortMessage"), nullptr);
    EXPECT_FALSE(ButtonNamed("Read Config")->isEnabled());
    // The wait of the dropped command is still pending and has to run out without touching the
    // closed port.
    EXPECT_TRUE(clock.RunUntilIdle());
}

}  // namespace

// The application object is built before the tests run and outlives the widgets of every fixture,
// as Qt requires. SetUpApplication() comes before the tests because the first of them checks the
// application's display name.
int main(int argc, char** argv) {
    // Plain ctest, and its test discovery, run without a display.
    plat::UseOffscreenWithoutDisplay();
    plat::PrepareQtProgram(false);
    QApplication app(argc, argv);
    plat::KeepNumbersInCLocale();
    monitor::SetUpApplication();
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit code, which is how ctest learns of a failure.
    return RUN_ALL_TESTS();
}
