#include "host/gui/GuiApp.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <type_traits>

#include "host/GuiPlugin.h"
#include "host/Interrupt.h"
#include "host/PlotExport.h"
#include "host/SequenceRunner.h"
#include "host/gui/MainWindow.h"
#include "host/gui/PlotWindow.h"
#include "platform/Clock.h"
#include "platform/QtStart.h"
#include "platform/Strings.h"

namespace {

// QApplication keeps references to argc and argv.
int g_argc = 1;
char g_arg0[] = "labora";
char* g_argv[] = {g_arg0, nullptr};

void Settle() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

bool IsShownWindow(QWidget* w) {
    return w->isVisible() && !qobject_cast<QMenu*>(w) &&
           (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
}

// The main window first, then the other windows side by side in the order of their titles.
QImage Compose(QWidget* main) {
    std::vector<QWidget*> others;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && IsShownWindow(w)) others.push_back(w);
    std::sort(others.begin(), others.end(), [](QWidget* a, QWidget* b) { return a->windowTitle() < b->windowTitle(); });
    others.insert(others.begin(), main);
    // Each window under a strip with its title, as a window manager would draw it.
    const int gap = 12, strip = 22;
    std::vector<QPixmap> shots;
    int width = gap, height = 0;
    for (QWidget* w : others) {
        shots.push_back(w->grab());
        width += shots.back().width() + gap;
        height = std::max(height, shots.back().height());
    }
    QImage image(width, height + strip + 2 * gap, QImage::Format_RGB32);
    image.fill(QColor(0x5a, 0x6e, 0x82));
    QPainter painter(&image);
    int x = gap;
    for (size_t i = 0; i < shots.size(); ++i) {
        painter.fillRect(x, gap, shots[i].width(), strip, QColor(0x2f, 0x3d, 0x4c));
        painter.setPen(Qt::white);
        painter.drawText(QRect(x + 8, gap, shots[i].width() - 16, strip), Qt::AlignVCenter | Qt::AlignLeft,
                         others[i]->windowTitle());
        painter.drawPixmap(x, gap + strip, shots[i]);
        x += shots[i].width() + gap;
    }
    return image;
}

bool Save(const QImage& image, const std::string& path) {
    if (image.save(QString::fromStdString(path))) return true;
    std::cerr << "labora: cannot save the screenshot " << path << "\n";
    return false;
}

// --open: picks the item through its menu action; the window it opens (a modal one while it is up,
// else the first window that was not shown before) is saved and its title printed.
CLaboraMainWindow::Pick OpenAndShoot(CLaboraMainWindow& window, const std::string& path, const std::string& file,
                                     bool* saved) {
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsShownWindow(w)) before.insert(w);
    bool shot = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (shot || !modal || !modal->isVisible()) return;
        shot = true;
        Settle();
        *saved = Save(modal->grab().toImage(), file);
        std::cout << "labora: saved the window \"" << modal->windowTitle().toStdString() << "\"\n";
        modal->close();
    });
    watch.start();
    const CLaboraMainWindow::Pick pick = window.PickMenu(path);
    if (pick != CLaboraMainWindow::Pick::Picked) return pick;
    Settle();
    watch.stop();
    if (shot) return pick;
    QWidget* opened = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsShownWindow(w) && !before.count(w) && w != &window) opened = w;
    if (!opened && QApplication::activeWindow() != &window) opened = QApplication::activeWindow();
    *saved = Save(opened ? opened->grab().toImage() : Compose(&window), file);
    std::cout << "labora: saved the window \"" << (opened ? opened : &window)->windowTitle().toStdString() << "\"\n";
    return pick;
}

// Closing the main window ends the host. exit, not quit: quit asks every window to close first,
// and the option's windows refuse (their close box hides them).
class CCloseFilter : public QObject {
public:
    explicit CCloseFilter(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        // The sequence's unsaved changes: the user may keep the window.
        if (auto* main = dynamic_cast<CLaboraMainWindow*>(watched); main && !main->MayClose()) {
            event->ignore();
            return true;
        }
        QCoreApplication::exit(0);
        return false;
    }
};

void CloseQuits(QWidget& window) { window.installEventFilter(new CCloseFilter(&window)); }

// A run that never ended (the window closed during it) counts as failed.
RunOutcome GuiRunOutcome(std::optional<CGuiRun::State> end) {
    if (!end) return RunOutcome::Failed;
    switch (*end) {
        case CGuiRun::State::Completed: return RunOutcome::Completed;
        case CGuiRun::State::TimedOut: return RunOutcome::TimedOut;
        default: return RunOutcome::Failed;
    }
}

}  // namespace

int RunGuiHost(int, char**, const stLABORA_OPTIONS& options, const stGUI_RUN& run) {
    plat::PrepareQtProgram(options.verbose);
    QApplication app(g_argc, g_argv);
    plat::KeepNumbersInCLocale();
    app.setQuitOnLastWindowClosed(false);
    CInterrupt interrupt;
    CSignalWatcher watcher(interrupt);
    int code = 0;
    CLaboraMainWindow window(run.dataDir);
    window.SetLogFile(run.logFile);
    window.SetUnattended(!options.screenshot.empty());
    window.SetLineTimeout(options.lineTimeout_s * 1000u);
    window.show();
    Settle();
    stSESSION_CONFIG config = run.session;
    // The option parents its windows to this one by its id.
    config.mainWnd = static_cast<int>(window.winId());
    {
        CLaboraSession session(config);
        window.SetHost(session.Host());
        if (!session.Start(std::cerr)) {
            session.Stop();
            return 1;
        }
        const bool installed = session.InstallResult() == 0;
        if (!installed) std::cerr << InstallFailedHint(options.simulate, run.logFile);
        window.Attach(session.Option());
        Settle();
        if (options.listMenus) {
            for (const auto& [path, enabled] : window.MenuStates())
                std::cout << path << (enabled ? " enabled\n" : " disabled\n");
            std::cout.flush();
            window.Detach();
            session.Stop();
            Settle();
            return installed ? 0 : 1;
        }
        if (installed && !options.sequenceFile.empty()) window.LoadSequence(options.sequenceFile);
        for (const std::string& plot : options.plotFiles) window.Plot(plot);
        const uint32_t runStart = plat::GetTickCount();
        if (installed && options.command == "run") window.RunSequence();
        const double intoRun_s = options.screenshotAt_s;
        auto secondsIntoRun = [&] { return (plat::GetTickCount() - runStart) / 1000.0; };

        bool screenshotTaken = false;
        double shotAt_s = 0;
        std::string shotProgress;
        auto takeScreenshot = [&] {
            screenshotTaken = true;
            // A plot shows the rows its file holds now, not those of its last look a second ago.
            for (const auto& [path, plot] : window.Plots())
                if (plot) plot->Reload();
            Settle();
            // What the picture shows; drawing it takes a while, during which the run goes on.
            shotAt_s = secondsIntoRun();
            shotProgress = window.RunProgress();
            bool saved = false;
            if (!options.openMenu.empty()) {
                switch (OpenAndShoot(window, options.openMenu, options.screenshot, &saved)) {
                    case CLaboraMainWindow::Pick::Picked: break;
                    case CLaboraMainWindow::Pick::NoSuchItem:
                        std::cerr << "labora: no menu item " << options.openMenu << "\n";
                        code = 1;
                        break;
                    case CLaboraMainWindow::Pick::Disabled:
                        std::cerr << "labora: the menu item " << options.openMenu << " is disabled\n";
                        code = 1;
                        break;
                }
            } else {
                saved = Save(Compose(&window), options.screenshot);
            }
            if (code == 0 && !saved) code = 1;
        };
        // --screenshot-at: a timer on the window thread, due when the platform's clock (which --speed
        // scales) has run S seconds since the run started; it is armed again for what the clock's
        // real-time estimate left over.
        QTimer at;
        at.setSingleShot(true);
        std::function<void()> arm = [&] {
            if (screenshotTaken || !window.Running()) return;
            const uint64_t due_ms = static_cast<uint64_t>(std::llround(intoRun_s * 1000.0));
            const uint64_t elapsed_ms = plat::GetTickCount() - runStart;
            if (elapsed_ms < due_ms) {
                const auto real = plat::GetClock().RealTimeout(static_cast<uint32_t>(due_ms - elapsed_ms));
                const auto real_ms = std::chrono::ceil<std::chrono::milliseconds>(real).count();
                at.start(static_cast<int>(std::clamp<decltype(real_ms)>(real_ms, 1, 60000)));
                return;
            }
            takeScreenshot();
            std::cout << plat::Format("labora: saved the picture %.1f s into the run (platform time), at ", shotAt_s)
                      << shotProgress << "\n";
        };
        QObject::connect(&at, &QTimer::timeout, arm);
        if (intoRun_s >= 0.0) arm();

        QTimer poll;
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (interrupt.Triggered()) {
                window.AbortSequence();
                if (!window.Running()) QCoreApplication::exit(0);
                return;
            }
            if (options.screenshot.empty() || window.Running()) return;
            if (!screenshotTaken) {
                // A run that ended before --screenshot-at is pictured at its end rather than not at all.
                if (intoRun_s >= 0.0 && installed)
                    std::cerr << plat::Format(
                        "labora: warning: the run ended %.1f s into it (platform time), before --screenshot-at "
                        "%g; the picture shows its end\n",
                        secondsIntoRun(), intoRun_s);
                takeScreenshot();
            }
            for (const auto& [path, plot] : window.Plots())
                if (plot) std::cout << "labora: plotted " << path << "\n";
            QCoreApplication::exit(0);
        });
        poll.start();
        CloseQuits(window);
        app.exec();
        poll.stop();
        at.stop();
        // An unattended run ends with the run's status, as labora run does.
        if (code == 0 && installed && !options.screenshot.empty() && options.command == "run" && !interrupt.Triggered())
            code = RunExitCode(GuiRunOutcome(window.LastRunEnd()), session.Host().Errors());
        window.Detach();
        // The option's windows go with UnInstall, while the application still runs.
        session.Stop();
        Settle();
        if (code == 0 && !installed) code = 1;
        if (code == 0 && window.ToldUnattended()) code = 1;
    }
    if (interrupt.Triggered() && code == 0) code = 130;
    return code;
}

int RunPlotCommand(int, char**, const stLABORA_OPTIONS& options) {
    const std::string& path = options.plotFiles.front();
    if (!options.plotPreset.empty() || !options.plotExport.empty()) {
        datafile::stPLOT_FILE file;
        datafile::stPLOT_VIEW view;
        std::string problem;
        if (const int code = MakePlotView(path, options.plotPreset, &file, &view, &problem); code != 0) {
            std::cerr << "labora: " << problem << "\n";
            return code;
        }
    }
    plat::PrepareQtProgram(options.verbose);
    QApplication app(g_argc, g_argv);
    plat::KeepNumbersInCLocale();
    CPlotWindow plot(path, nullptr, options.plotPreset);
    plot.show();
    Settle();
    if (plot.Data().result != datafile::PlotReadResult::Read) {
        std::cerr << "labora: " << options.plotFiles.front() << " is "
                  << (plot.Data().result == datafile::PlotReadResult::Missing ? "not there" : "not a data file")
                  << "\n";
        return 1;
    }
    if (!options.plotExport.empty()) {
        // Saved beside its place and renamed, so that a failed save leaves no partial picture.
        const QString out = QString::fromStdString(options.plotExport);
        const QString tmp = out + ".tmp-" + QString::number(QCoreApplication::applicationPid());
        if (plot.ChartPicture().save(tmp, "PNG") &&
            std::rename(tmp.toLocal8Bit().constData(), out.toLocal8Bit().constData()) == 0)
            return 0;
        std::remove(tmp.toLocal8Bit().constData());
        std::cerr << "labora: cannot write " << options.plotExport << "\n";
        return 1;
    }
    if (!options.screenshot.empty()) return Save(plot.grab().toImage(), options.screenshot) ? 0 : 1;
    return app.exec();
}

// The plugin's entry points (host/GuiPlugin.h).
#define LABORA_GUI_EXPORT extern "C" __attribute__((visibility("default")))

LABORA_GUI_EXPORT int LaboraGuiHost(int argc, char** argv, const stLABORA_OPTIONS* options, const stGUI_RUN* run) {
    static_assert(std::is_same_v<decltype(&LaboraGuiHost), GuiHostFn>);
    return RunGuiHost(argc, argv, *options, *run);
}

LABORA_GUI_EXPORT int LaboraPlot(int argc, char** argv, const stLABORA_OPTIONS* options) {
    static_assert(std::is_same_v<decltype(&LaboraPlot), PlotFn>);
    return RunPlotCommand(argc, argv, *options);
}
