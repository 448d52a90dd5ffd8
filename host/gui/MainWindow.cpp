/*
 * Joins the sequence editor, live panel, results table and plot windows to a host and an option.
 * SetHost comes first, then Attach, which does nothing without a host; Detach undoes both before
 * the host goes. Calls made to the host are queued to the window thread and refresh the part they
 * concern. A sequence runs as one CGuiRun that a timer steps: StepRun moves it on, updates the
 * views and, at its end, unhooks them before the run is destroyed. The data files to plot are
 * found in the part of the log written since the run began.
 */
#include "host/gui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "host/Cp1252.h"
#include "host/MenuTree.h"
#include "host/SequenceRunner.h"
#include "host/gui/LivePanel.h"
#include "host/gui/PlotWindow.h"
#include "host/gui/ResultsTable.h"
#include "host/gui/SequenceEditor.h"
#include "host/gui/StatusLine.h"
#include "platform/Strings.h"

using plat::Variant;

namespace {
// A log that does not exist yet counts as empty, so a run that creates it is read from the first
// byte.
std::uintmax_t LogSize(const std::string& path) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// A new-file line writes the next version, "demo_00001.dat" beside "demo.dat": the one written last.
std::string NewestOfFamily(const std::string& named) {
    namespace fs = std::filesystem;
    const fs::path p(named);
    const std::string stem = p.stem().string(), ext = p.extension().string();
    std::string best = named;
    std::error_code ec;
    fs::file_time_type bestTime = fs::last_write_time(p, ec);
    // A named file that cannot be read gets the oldest possible time, so any readable version
    // beats it.
    if (ec) bestTime = fs::file_time_type::min();
    for (const fs::directory_entry& e : fs::directory_iterator(p.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        // The 6 is the underscore and five more characters: for "demo.dat" a version has 4 + 6 + 4
        // = 14, the length of "demo_00001.dat".
        if (name.size() != stem.size() + 6 + ext.size() || name.rfind(stem + "_", 0) != 0 ||
            e.path().extension().string() != ext)
            continue;
        std::error_code tec;
        const fs::file_time_type t = fs::last_write_time(e.path(), tec);
        // On equal times the version wins over the named file, which matters where file times are
        // coarse.
        if (!tec && t >= bestTime) {
            best = e.path().string();
            bestTime = t;
        }
    }
    return best;
}

QString FromHost(const std::string& s) { return QString::fromStdString(Cp1252ToUtf8(s)); }
}  // namespace

CLaboraMainWindow::CLaboraMainWindow(const std::string& dataDir) : m_dataDir(dataDir) {
    setWindowTitle("Labora");
    resize(1100, 720);

    // The editor only asks; the window owns the run and carries the requests out. The hooks
    // capture this, so the editor must not use them after the window is gone.
    CSequenceEditor::stHOOKS hooks;
    hooks.run = [this](size_t first) { RunSequence(first); };
    hooks.pause = [this] { PauseSequence(); };
    hooks.resume = [this] { ResumeSequence(); };
    hooks.abort = [this] { AbortSequence(); };
    hooks.message = [this](const QString& text) { Message(text); };
    hooks.changed = [this] { RefreshTitle(); };
    editor = new CSequenceEditor(m_dataDir, hooks);
    list = editor->list;
    errors = new QPlainTextEdit;
    errors->setReadOnly(true);
    errors->setPlaceholderText("error log");
    // Beside the sequence: the platform and the running line; below them the last results.
    live = new CLivePanel;
    results = new CResultsTable;
    live->OnResults([this](const std::string& text) { results->Take(text); });
    auto* upper = new QSplitter(Qt::Horizontal);
    upper->addWidget(editor);
    upper->addWidget(live);
    upper->setStretchFactor(0, 3);
    upper->setStretchFactor(1, 2);
    // 620 + 460 roughly fills the 1100 pixel window at the start; the stretch factors govern how
    // later resizing is shared.
    upper->setSizes({620, 460});
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(results);
    split->addWidget(errors);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    setCentralWidget(split);

    status = new CStatusLine;
    progress = new QLabel;
    statusBar()->addWidget(status, 1);
    statusBar()->addPermanentWidget(progress);

    m_fileMenu = menuBar()->addMenu("&File");
    m_fileMenu->addActions(editor->FileActions());
    m_fileMenu->addAction("&Plot Data File...", this, [this] {
        QString path = QFileDialog::getOpenFileName(this, "Plot Data File", QString::fromStdString(m_dataDir),
                                                    "Data, raw and IV files (*.dat *.raw *.ivraw);;All files (*)");
        if (!path.isEmpty()) Plot(path.toStdString());
    });
    m_fileMenu->addSeparator();
    m_fileMenu->addAction("E&xit", this, &QWidget::close);
    m_sequenceMenu = menuBar()->addMenu("Se&quence");
    m_sequenceMenu->addActions(editor->EditActions());
    m_sequenceMenu->addSeparator();
    m_sequenceMenu->addActions(editor->RunActions());

    m_runTimer.setInterval(50);
    connect(&m_runTimer, &QTimer::timeout, this, [this] { StepRun(); });
    m_platformTimer.setInterval(1000);
    connect(&m_platformTimer, &QTimer::timeout, this, [this] { RefreshPlatform(); });
}

void CLaboraMainWindow::SetHost(CLaboraHost& host) {
    m_host = &host;
    m_title = std::string("Labora - ") + host.Platform().name;
    RefreshTitle();
    // Every host call lands here, on whichever thread made it.
    QPointer<CLaboraMainWindow> self(this);
    // The event is posted to qApp, which outlives the window, and the QPointer is tested on
    // arrival, so a call still queued when the window is destroyed does nothing. Being queued even
    // on the window thread, HostCalled does not run inside the host call itself.
    m_host->SetCallObserver([self](const stHOST_CALL& call) {
        // Copied because the queued function runs after the observer has returned.
        const std::string method = call.method;
        QMetaObject::invokeMethod(
            qApp,
            [self, method] {
                if (self) self->HostCalled(method);
            },
            Qt::QueuedConnection);
    });
    m_platformTimer.start();
    RefreshPlatform();
    live->SetHost(m_host);
}

// Detach has to run while the child widgets still exist, since it unhooks the editor and the live
// panel; Qt deletes them later, in the base class destructor.
CLaboraMainWindow::~CLaboraMainWindow() {
    Detach();
    // The plots have no parent to delete them. One the user has closed has already deleted itself,
    // and its QPointer is null.
    for (auto& [path, plot] : m_plots) delete plot.data();
}

// The refreshes at the end pick up the menus, errors and status text the host already holds from
// before this call.
void CLaboraMainWindow::Attach(plat::DispatchCaller& option) {
    if (!m_host) return;
    m_option = &option;
    m_sequence = std::make_unique<CGuiSequence>(option, *m_host);
    editor->Attach(m_sequence.get(), m_host);
    RebuildMenus();
    RefreshErrors();
    status->SetMessage(FromHost(m_host->StatusText()));
}

// The order matters: views let go of the run, the sequence and the host before each is destroyed
// or forgotten. Calling it again is harmless, as the destructor does after an earlier Detach.
void CLaboraMainWindow::Detach() {
    if (m_run) {
        m_run->Abort();
        // Comes before SetHost(nullptr) below, because the panel needs both its host and the old
        // run to take the last status texts.
        live->SetRun(nullptr);
        m_run.reset();
        m_runTimer.stop();
    }
    live->SetHost(nullptr);
    if (editor) editor->Attach(nullptr, nullptr);
    m_sequence.reset();
    m_option = nullptr;
    // The host goes with the session; calls after this one (UnInstall's) are not shown.
    if (m_host) m_host->SetCallObserver(nullptr);
    m_host = nullptr;
    m_platformTimer.stop();
}

void CLaboraMainWindow::HostCalled(const std::string& method) {
    // A call queued before Detach (a line's last words after an abort as the window closes).
    if (!m_host) return;
    if (method == "AddMenuItem" || method == "DeleteMenuItem" || method == "EnableMenuItem") {
        RebuildMenus();
    } else if (method == "LogError") {
        RefreshErrors();
    } else if (method == "DisplayStatus") {
        status->SetMessage(FromHost(m_host->StatusText()));
    } else if (method == "DisplayGraph") {
        // The index remembers what has been plotted. If two requests arrive before the first event
        // is handled, that event plots both and the second finds nothing left.
        const std::vector<std::string> graphs = m_host->GraphRequests();
        for (; m_graphsSeen < graphs.size(); ++m_graphsSeen) Plot(graphs[m_graphsSeen]);
    }
}

// Builds the option's menus afresh from the host's items. It reads m_host unchecked, so callers
// make sure there is one.
void CLaboraMainWindow::RebuildMenus() {
    for (QMenu* m : m_optionMenus) {
        menuBar()->removeAction(m->menuAction());
        // Deletion is deferred because a rebuild can arrive from an event loop nested in a command
        // of this very menu.
        m->deleteLater();
    }
    m_optionMenus.clear();
    m_menuActions.clear();
    std::function<void(QMenu*, const stMENU_NODE&)> fill = [&](QMenu* into, const stMENU_NODE& node) {
        if (node.children.empty()) {
            QAction* action = into->addAction(FromHost(node.name));
            action->setEnabled(node.enabled);
            const int id = node.id;
            m_menuActions[id] = action;
            connect(action, &QAction::triggered, this, [this, id] {
                if (m_option) m_option->Call("CommandMessage", {Variant::Int(id), Variant::Int(0), Variant::Int(0)});
            });
            return;
        }
        QMenu* sub = into->addMenu(FromHost(node.name));
        // An item that is both a command and a parent cannot be clicked as a submenu title, so a
        // childless copy of it becomes the first entry inside, above a separator.
        if (node.id != 0) {
            stMENU_NODE self = node;
            self.children.clear();
            fill(sub, self);
            sub->addSeparator();
        }
        for (const stMENU_NODE& child : node.children) fill(sub, child);
    };
    for (const stMENU_NODE& top : BuildMenuTree(m_host->Menus())) {
        auto* menu = new QMenu(FromHost(top.name), this);
        if (top.children.empty()) {
            fill(menu, top);
        } else {
            if (top.id != 0) {
                stMENU_NODE self = top;
                self.children.clear();
                fill(menu, self);
                menu->addSeparator();
            }
            for (const stMENU_NODE& child : top.children) fill(menu, child);
        }
        menuBar()->addMenu(menu);
        m_optionMenus.push_back(menu);
    }
}

// The item is looked up in the host's list but its state is taken from the action on show. An item
// the host has just added is NoSuchItem until the queued rebuild has run.
CLaboraMainWindow::Pick CLaboraMainWindow::PickMenu(const std::string& path) {
    if (!m_host || !m_option) return Pick::NoSuchItem;
    std::optional<stMENU_ITEM> item = FindMenuItem(m_host->Menus(), path);
    if (!item) return Pick::NoSuchItem;
    auto it = m_menuActions.find(item->id);
    if (it == m_menuActions.end() || !it->second) return Pick::NoSuchItem;
    if (!it->second->isEnabled()) return Pick::Disabled;
    // Runs the connected handler directly, so the option's CommandMessage call has returned before
    // Picked does.
    it->second->trigger();
    return Pick::Picked;
}

std::vector<std::pair<std::string, bool>> CLaboraMainWindow::MenuStates() const {
    std::vector<std::pair<std::string, bool>> states;
    if (!m_host) return states;
    for (const stMENU_ITEM& item : m_host->Menus()) {
        auto it = m_menuActions.find(item.id);
        states.emplace_back(item.path, it != m_menuActions.end() && it->second && it->second->isEnabled());
    }
    return states;
}

CPlotWindow* CLaboraMainWindow::Plot(const std::string& path) {
    // Creates a null entry for a new path. A closed window leaves its entry null again, so the
    // next request for that path opens a fresh one.
    QPointer<CPlotWindow>& plot = m_plots[path];
    if (!plot) {
        // A top-level window of its own: the main window's modal dialogs do not block it.
        plot = new CPlotWindow(path);
        plot->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        plot->Reload();
    }
    plot->show();
    plot->raise();
    return plot;
}

void CLaboraMainWindow::RefreshList(int select) { editor->Refresh(select); }

void CLaboraMainWindow::RefreshTitle() {
    std::string title = m_title;
    if (m_sequence && !m_sequence->Path().empty())
        title += " - " + std::filesystem::path(m_sequence->Path()).filename().string();
    if (m_sequence && m_sequence->Modified() && !m_sequence->Lines().empty()) title += " *";
    setWindowTitle(QString::fromStdString(title));
}

// An unattended run is not asked about unsaved changes, as nobody could answer.
bool CLaboraMainWindow::MayClose() { return m_unattended || editor->MayDiscard(); }

void CLaboraMainWindow::RefreshErrors() {
    const std::vector<stHOST_ERROR> all = m_host->Errors();
    for (; m_errorsShown < all.size(); ++m_errorsShown) {
        const stHOST_ERROR& e = all[m_errorsShown];
        // Filling all three places in one arg call keeps a percent sign and digit inside a message
        // from being taken for a place marker.
        errors->appendPlainText(
            QString("%1 %2: %3").arg(e.level >= 2 ? "error" : "warning", FromHost(e.source), FromHost(e.message)));
    }
}

void CLaboraMainWindow::RefreshPlatform() {
    // The platform's readings are the live panel's; the estimate starts from the platform as it is, and the time left
    // moves with the clock.
    editor->RefreshEstimate();
}

void CLaboraMainWindow::LoadSequence(const std::string& path) {
    if (!m_sequence || Running()) return;
    editor->Open(path);
}

// Refuses to start during another run or past the last line, which also covers an empty sequence:
// 0 >= 0.
void CLaboraMainWindow::RunSequence(size_t first) {
    if (!m_sequence || !m_option || Running() || first >= m_sequence->Lines().size()) return;
    CGuiRun::stOPTIONS options;
    options.dataDir = m_dataDir;
    options.lineTimeout_ms = m_lineTimeout_ms;
    m_run = std::make_unique<CGuiRun>(*m_option, *m_host, m_sequence->Lines(), options);
    // Measured before Start, so that whatever this run logs lies behind the mark.
    m_logAtRunStart = LogSize(m_logFile);
    m_livePlotted.clear();
    editor->SetRun(m_run.get());
    live->SetRun(m_run.get());
    m_run->Start(first);
    m_runTimer.start();
    StepRun();
}

void CLaboraMainWindow::PauseSequence() {
    if (m_run) m_run->Pause();
    StepRun();
}

void CLaboraMainWindow::ResumeSequence() {
    if (m_run) m_run->Resume();
    StepRun();
}

void CLaboraMainWindow::AbortSequence() {
    if (m_run) m_run->Abort();
    StepRun();
}

// Called by the timer and directly after start, pause, resume and abort, so that a request shows
// at once instead of up to 50 ms later.
void CLaboraMainWindow::StepRun() {
    if (!m_run) return;
    m_run->Step();
    // The panel follows the run as the progress text does.
    live->Refresh();
    progress->setText(QString::fromStdString(m_run->Progress()));
    // The timer fires 20 times a second; the list and the log are gone through again only when the
    // line, the state or the pause request has changed.
    const bool moved = m_run->Current() != m_shownRunLine || m_run->GetState() != m_shownRunState ||
                       m_run->PauseAsked() != m_shownPauseAsked;
    m_shownRunLine = m_run->Current();
    m_shownRunState = m_run->GetState();
    m_shownPauseAsked = m_run->PauseAsked();
    if (m_run->Finished()) {
        // Kept here because the run itself is destroyed a few lines below.
        m_lastRunEnd = m_run->GetState();
        m_runTimer.stop();
        editor->SetRun(nullptr);
        // Both views hold a bare pointer to the run, and the panel still reads it while letting
        // go, so this precedes the reset.
        live->SetRun(nullptr);
        m_run.reset();
        PlotRunFiles();
        // Makes the first step of the next run count as a move, even if it starts at the same
        // line.
        m_shownRunLine = static_cast<size_t>(-1);
    } else if (moved) {
        RefreshList(-1);
        PlotRunFiles(true);
    }
}

// Within this function live is the flag, not the panel member of that name. When set, a file is
// opened at most once per run, so a plot the user closes stays closed until the run ends; the
// final call opens or reloads all the run's files.
void CLaboraMainWindow::PlotRunFiles(bool live) {
    if (m_logFile.empty()) return;
    std::ifstream in(m_logFile, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(m_logAtRunStart));
    std::ostringstream text;
    text << in.rdbuf();
    std::set<std::string> seen;
    for (const std::string& named : DataFilesInLog(text.str(), m_dataDir)) {
        const std::string path = NewestOfFamily(named);
        std::error_code ec;
        // Two logged names can lead to one file: "demo.dat" and "demo_00001.dat" both give the
        // latter if it is the newest. Files that do not exist yet are passed over.
        if (!seen.insert(path).second || !std::filesystem::is_regular_file(path, ec)) continue;
        if (!live)
            Plot(path);
        else if (m_livePlotted.insert(path).second && !m_plots[path])
            Plot(path);
    }
}

void CLaboraMainWindow::Message(const QString& text) {
    // Nobody answers a box in an unattended run (a picture's): it would wait for ever.
    if (m_unattended) {
        // The text goes to standard error with the prefix on each line, and the flag records that
        // something was told.
        for (const QString& line : text.split('\n')) std::cerr << "labora: " << line.toStdString() << "\n";
        m_toldUnattended = true;
        return;
    }
    QMessageBox::information(this, "Labora", text);
}
