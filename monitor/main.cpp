// box_monitor: the RBX200 switch box's service program.
//
//   box_monitor [--port PATH] [--speed N] [--screenshot FILE.png] [--screenshots DIR] [--verbose]
//
// --port opens the port at start; --screenshot renders the main window (after "Read Config" when a
// port is open) and exits; --screenshots also runs the two listings and renders every window into DIR;
// --speed runs the box's waits N times faster (for tests and demonstrations).
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "monitor/CMonitorWindow.h"
#include "monitor/CPortSetupDialog.h"
#include "platform/QtStart.h"

namespace {

using monitor::CMonitorWindow;
using monitor::MonitorCommand;

// Runs `command` and calls `then` once the controller is idle again.
void RunThen(CMonitorWindow& window, MonitorCommand command, std::function<void()> then) {
    window.Controller().Run(command);
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, then] {
        if (window.Controller().State().busy) return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(20);
}

bool Save(QWidget* widget, const QString& path) {
    const bool ok = widget->grab().save(path);
    if (!ok) std::fprintf(stderr, "box_monitor: cannot write %s\n", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is read before the application is made: --help and a bad option need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription("Service program of the RBX200 switch box");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption port("port", "Opens the serial port PATH at start.", "PATH");
    const QCommandLineOption screenshot("screenshot", "Renders the main window to FILE.png and exits.", "FILE.png");
    const QCommandLineOption screenshots("screenshots", "Renders every window into DIR and exits.", "DIR");
    const QCommandLineOption speed("speed", "Runs the box's waits N times faster.", "N", "1");
    const QCommandLineOption verbose("verbose", "Also shows Qt's warnings of the offscreen platform.");
    parser.addOptions({port, screenshot, screenshots, speed, verbose});
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "box_monitor: %s\nsee box_monitor --help\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help) || parser.isSet("help-all")) {
        std::fputs(qPrintable(parser.helpText().replace("<executable_name>", "box_monitor")), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "box_monitor: unexpected argument %s\nsee box_monitor --help\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 2;
    }
    if (!plat::QtDisplayAvailable()) {
        std::fprintf(stderr, "%s\n", plat::NoDisplayMessage("box_monitor").c_str());
        return 2;
    }
    plat::PrepareQtProgram(parser.isSet(verbose));
    QApplication app(argc, argv);
    plat::KeepNumbersInCLocale();
    monitor::SetUpApplication();

    bool speedOk = false;
    const double factor = parser.value(speed).toDouble(&speedOk);
    if (!speedOk || factor <= 0) {
        std::fprintf(stderr, "box_monitor: bad value for --speed: %s\n", qPrintable(parser.value(speed)));
        return 2;
    }

    monitor::CQtSerialPort serial;
    monitor::CQtMonitorClock clock(factor);
    // The read time-out stays the same in real time: it waits for characters, not for the box.
    monitor::stMONITOR_TIMING timing;
    timing.readTimeout_ms = static_cast<int>(timing.readTimeout_ms * factor);
    CMonitorWindow window(serial, clock, timing, &serial);
    window.show();

    bool opened = true;
    if (parser.isSet(port)) {
        monitor::stPORT_SETTINGS settings;
        settings.port = parser.value(port);
        opened = window.OpenPort(settings);
        if (!opened) std::fprintf(stderr, "box_monitor: %s\n", qPrintable(window.LastMessage()));
    }

    // Both live until the event loop ends: the timer below runs them from inside app.exec().
    int rc = opened ? 0 : 1;
    std::function<void()> finish;
    if (parser.isSet(screenshot) || parser.isSet(screenshots)) {
        finish = [&] {
            if (parser.isSet(screenshot) && !Save(&window, parser.value(screenshot))) rc = 1;
            if (!parser.isSet(screenshots)) {
                app.exit(rc);
                return;
            }
            const QDir dir(parser.value(screenshots));
            if (!Save(&window, dir.filePath("box_monitor-main.png"))) rc = 1;
            window.ShowPanel(true);
            QApplication::processEvents();
            if (!Save(&window, dir.filePath("box_monitor-panel.png"))) rc = 1;
            monitor::CPortSetupDialog setup(serial.Settings(), &window);
            setup.show();
            QApplication::processEvents();
            if (!Save(&setup, dir.filePath("box_monitor-setup.png"))) rc = 1;
            auto listings = [&rc, &app, &window, dir] {
                if (!Save(window.LightWindow(), dir.filePath("box_monitor-light.png"))) rc = 1;
                if (!Save(window.CommandSetWindow(), dir.filePath("box_monitor-commands.png"))) rc = 1;
                app.exit(rc);
            };
            if (!serial.IsOpen()) return listings();
            RunThen(window, MonitorCommand::LightIndicator,
                    [&window, listings] { RunThen(window, MonitorCommand::CommandSet, listings); });
        };
        QTimer::singleShot(0, &window, [&] {
            if (serial.IsOpen()) {
                RunThen(window, MonitorCommand::ReadConfig, finish);
            } else {
                finish();
            }
        });
    }
    return app.exec();
}
