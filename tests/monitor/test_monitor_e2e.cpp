// box_monitor against rbx200-emu on a pseudo-terminal, through QSerialPort. The box's waits run ten
// times faster than prescribed; the characters themselves travel in real time.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <functional>

#include "emulators/rbx200/CSwitchBoxModel.h"
#include "monitor/CMonitorWindow.h"
#include "platform/QtStart.h"
#include "tests/e2e_switchbox/EmulatorProcess.h"

namespace {

using monitor::CMonitorWindow;
using monitor::MonitorCommand;

// Runs the real monitor window, serial port and clock against an emulator process, and the
// finished program as a process of its own. Commands only start when called; their waits and
// replies arrive through Qt's event loop, so each test pumps that loop with Until() until the
// state it expects has come. The emulator's log and state give the box's side, the controller's
// state the monitor's. The speed factor applies to the monitor's clock alone.
constexpr double kSpeed = 10;

// Runs the event loop until `done` holds or a bound passes.
bool Until(const std::function<bool()>& done, int bound_ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds without any
    // event being processed.
    while (!done()) {
        // Gives up with false instead of hanging; the ASSERT at the call then reports which
        // condition did not come true.
        if (timer.elapsed() > bound_ms) return false;
        // Timers and serial data are delivered only from here. The 10 ms limit brings control back
        // to the condition even while events keep coming.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class MonitorE2eTest : public ::testing::Test {
protected:
    MonitorE2eTest() {
        // Given in the clock's scaled time: 200 * 10 = 2000 ms there last 200 ms in reality. The
        // characters do not travel faster with the clock, so the time-out has to be stretched by
        // the same factor.
        timing.readTimeout_ms = static_cast<int>(200 * kSpeed);  // 200 ms of real time
    }
    // In SetUp() and not in the constructor, because ASSERT needs a function it can return from; a
    // failure here also keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(emulator.started());
        monitor::stPORT_SETTINGS settings;
        settings.port = QString::fromStdString(emulator.device());
        ASSERT_TRUE(window.OpenPort(settings)) << window.LastMessage().toStdString();
    }
    void RunToEnd(MonitorCommand command) {
        ASSERT_TRUE(window.Controller().Run(command));
        ASSERT_TRUE(Until([this] { return !window.Controller().State().busy; }));
    }
    const monitor::stMONITOR_STATE& state() { return window.Controller().State(); }

    // Declared first and so destroyed last: the window and the serial port are gone before the
    // emulator's end of the line is. The window, which uses the members above it, goes first.
    e2e::EmulatorProcess emulator;
    monitor::CQtSerialPort serial;
    monitor::CQtMonitorClock clock{kSpeed};
    monitor::stMONITOR_TIMING timing;
    CMonitorWindow window{serial, clock, timing, &serial};
};

TEST_F(MonitorE2eTest, SetRelaysThenReadConfig) {
    ASSERT_TRUE(window.Controller().ClickRelay(switchbox::kHall, 2, true));
    // Both conditions are needed: an idle controller has written its byte, but only the emulator's
    // state shows that it arrived. 0x080 is bit 7, the Hall relay of channel 2.
    ASSERT_TRUE(Until([this] { return !state().busy && emulator.state() == "0x080\n"; }));
    RunToEnd(MonitorCommand::ReadConfig);
    // "V" comes from the click. Read Config adds no letter after "u", since the box's answer
    // agrees with the check box.
    EXPECT_EQ(emulator.loggedBytes(), "Vacegiksuwmoq%7685bdfhjlnprtvx");
    EXPECT_TRUE(state().relay[switchbox::RelayStateBit(switchbox::kHall, 2)]);
    EXPECT_TRUE(state().monitor[switchbox::RelayStateBit(switchbox::kHall, 2)]);
    EXPECT_EQ(state().firmware, "RBX200 v1.07");
    EXPECT_EQ(state().temperature, "24.5");
    EXPECT_EQ(state().voltage, "12.02");
    EXPECT_EQ(state().status.rfind("RBX200 OK relays=0x080", 0), 0u) << state().status;
    EXPECT_EQ(state().terminal, "");
    EXPECT_TRUE(state().active);
    // The port's modem-line calls fail on a pseudo-terminal; that is no failure.
    EXPECT_FALSE(serial.LinesAvailable());
    EXPECT_TRUE(window.LastMessage().isEmpty()) << window.LastMessage().toStdString();
}

TEST_F(MonitorE2eTest, Listings) {
    RunToEnd(MonitorCommand::LightIndicator);
    EXPECT_EQ(state().lightListing, rbx200::CSwitchBoxModel::LightCodeListing());
    EXPECT_TRUE(window.LightWindow()->isVisible());
    RunToEnd(MonitorCommand::CommandSet);
    EXPECT_EQ(state().commandSetListing, rbx200::CSwitchBoxModel::CommandSetListing());
    EXPECT_TRUE(window.CommandSetWindow()->isVisible());
    EXPECT_TRUE(window.CommandSetWindow()->Memo()->toPlainText().startsWith("RBX200 command set"));
}

// With a listing window open, closing the main window frees the device for another program.
TEST_F(MonitorE2eTest, ClosingTheMainWindowFreesThePort) {
    window.show();
    RunToEnd(MonitorCommand::LightIndicator);
    ASSERT_TRUE(window.LightWindow()->isVisible());
    window.close();
    EXPECT_FALSE(window.LightWindow()->isVisible());
    EXPECT_FALSE(serial.IsOpen());
    // A second open of the device in the same process serves as the other program: flock() locks
    // belong to the open file, not to the process, so the two would conflict. O_NOCTTY keeps the
    // pseudo-terminal from becoming the controlling terminal.
    const int other = open(emulator.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes a held lock an immediate error; without it the test would block here.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the monitor still holds the port";
    close(other);
}

TEST_F(MonitorE2eTest, TerminalShowsWhatArrivesOutsideACommand) {
    ASSERT_TRUE(window.Controller().Send("7", false));
    // The reply may come in pieces, so the test waits for the whole text and not for the first
    // character.
    ASSERT_TRUE(Until([this] { return state().terminal == "24.5"; }));
}

TEST_F(MonitorE2eTest, TheDeviceVanishingMidCommand) {
    ASSERT_TRUE(window.Controller().Run(MonitorCommand::ReadConfig));
    // Three of the 29 bytes have reached the box, so the command is certainly under way when the
    // emulator is stopped.
    ASSERT_TRUE(Until([this] { return emulator.loggedBytes().size() >= 3; }));
    emulator.Stop(SIGUSR1);
    ASSERT_TRUE(Until([this] { return !window.LastMessage().isEmpty(); }));
    // The message has to name the device, so that the user can tell which port was lost.
    EXPECT_NE(window.LastMessage().indexOf(QString::fromStdString(emulator.device())), -1)
        << window.LastMessage().toStdString();
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(state().active);
    EXPECT_FALSE(serial.IsOpen());
}

// Does without the fixture, whose SetUp() would open the port before the other lock could be
// taken.
TEST(MonitorPortLock, ADeviceLockedByAnotherProgramIsRefused) {
    e2e::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.started());
    const int other = open(emulator.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    monitor::CQtSerialPort serial;
    monitor::stPORT_SETTINGS settings;
    settings.port = QString::fromStdString(emulator.device());
    QString message;
    EXPECT_EQ(serial.Open(settings, message), monitor::OpenResult::InUse);
    EXPECT_NE(message.indexOf("in use by another program"), -1) << message.toStdString();
    EXPECT_FALSE(serial.IsOpen());
    // Closing the only descriptor of that open file releases its lock. The same CQtSerialPort then
    // opens the device, so a refusal must leave the object fit for another try.
    close(other);
    EXPECT_EQ(serial.Open(settings, message), monitor::OpenResult::Opened) << message.toStdString();
    // While the monitor holds it, the other program's lock fails.
    const int again = open(emulator.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_NE(flock(again, LOCK_EX | LOCK_NB), 0);
    close(again);
}

TEST(MonitorProgram, ScreenshotAfterReadConfig) {
    e2e::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.started());
    e2e::TempDir dir;
    const QString png = QString::fromStdString(dir.Path()) + "/main.png";
    QProcess program;
    program.start(BOX_MONITOR_PATH,
                  {"--port", QString::fromStdString(emulator.device()), "--speed", "10", "--screenshot", png});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // A picture that is missing or cannot be read loads as a null image of width 0, so this also
    // checks that the file was written.
    EXPECT_TRUE(QImage(png).width() == CMonitorWindow::kClientWidth);
    // The emulator saw a complete Read Config, which the program ran without a click from anyone.
    EXPECT_EQ(emulator.loggedBytes(), "acegiksuwmoq%7685bdfhjlnprtvx");
}

TEST(MonitorProgram, AMissingPortIsReportedAndTheWindowStillRenders) {
    e2e::TempDir dir;
    const QString png = QString::fromStdString(dir.Path()) + "/main.png";
    QProcess program;
    // The path lies in a new temporary directory, so no device or file can be there by chance.
    program.start(BOX_MONITOR_PATH, {"--port", QString::fromStdString(dir.Path()) + "/nothing", "--screenshot", png});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_NE(program.readAllStandardError().indexOf("cannot be opened"), -1);
    // The exit code reports the missing port, yet the picture is still written: the failure does
    // not end the program before it has drawn its window.
    EXPECT_FALSE(QImage(png).isNull());
}

// Without a display the program says so instead of Qt's abort; its help and a bad option need none.
TEST(MonitorProgram, WithoutADisplayHelpWorksAndTheWindowIsRefusedPlainly) {
    // The child gets a copy of this process's environment with the three variables removed, so a
    // display or platform set here, for the tests themselves, does not reach it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    struct Row {
        QStringList args;
        int exitCode;
        const char* out;
        const char* err;
    };
    const Row rows[] = {
        {{"--help"}, 0, "--screenshots <DIR>", ""},
        {{}, 2, "", "box_monitor: no display was found"},
        {{"--speed", "5"}, 2, "", "QT_QPA_PLATFORM=offscreen box_monitor"},
        {{"--bogus"}, 2, "", "see box_monitor --help"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(BOX_MONITOR_PATH, r.args);
        ASSERT_TRUE(program.waitForFinished(30000));
        const std::string out = program.readAllStandardOutput().toStdString();
        const std::string err = program.readAllStandardError().toStdString();
        // An abort would end the process as a crash, whose exit code means nothing, so the way it
        // ended is checked along with the code.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(program.exitCode(), r.exitCode) << err;
        EXPECT_NE(out.find(r.out), std::string::npos) << out;
        EXPECT_NE(err.find(r.err), std::string::npos) << err;
        // Qt's own platform messages carry this category; finding it would mean that Qt had
        // complained before the program could.
        EXPECT_EQ(err.find("qt.qpa"), std::string::npos) << err;
    }
}

}  // namespace

// Widgets need a QApplication, so the tests bring their own main. The platform is chosen before
// the QApplication is built, because its constructor loads the platform plugin. The number locale
// is set after it, since on Unix that constructor takes the locale over from the environment.
int main(int argc, char** argv) {
    // Plain ctest, and its test discovery, run without a display.
    plat::UseOffscreenWithoutDisplay();
    plat::PrepareQtProgram(false);
    QApplication app(argc, argv);
    plat::KeepNumbersInCLocale();
    monitor::SetUpApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
