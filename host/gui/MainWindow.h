#pragma once
// The GUI host's main window: its own File and Sequence menus, the option's menu items after them,
// the sequence list, the error log and the status line. Host calls arrive on the option's threads;
// the window takes them on its own thread.
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/GuiSequence.h"
#include "host/LaboraHost.h"
#include "platform/Automation.h"

class CPlotWindow;
class CSequenceEditor;
class CLivePanel;
class CResultsTable;
class CStatusLine;

class CLaboraMainWindow : public QMainWindow {
public:
    explicit CLaboraMainWindow(const std::string& dataDir);
    ~CLaboraMainWindow() override;

    // Before Install, so that the option's menu items and texts arriving during it are seen.
    void SetHost(CLaboraHost& host);
    // After a run: the option's log, whose new lines name the data files the run wrote to.
    void SetLogFile(const std::string& path) { m_logFile = path; }
    // No message boxes of the host's own (a screenshot run): its messages go to standard error only.
    void SetUnattended(bool on) { m_unattended = on; }
    // The longest a line of a run may take (--line-timeout).
    void SetLineTimeout(uint32_t ms) { m_lineTimeout_ms = ms; }
    // Whether a message went to standard error in place of a box nobody would answer.
    bool ToldUnattended() const { return m_toldUnattended; }

    // Once the option is installed: the list's line objects come from it.
    void Attach(plat::DispatchCaller& option);
    // Before UnInstall: a run still going is aborted, the line objects are destroyed, the host
    // is let go.
    void Detach();

    // Opens (or raises) the plot of a data file.
    CPlotWindow* Plot(const std::string& path);
    const std::map<std::string, QPointer<CPlotWindow>>& Plots() const { return m_plots; }
    // Picks an option menu item by its path through its menu action, as a user does.
    enum class Pick { Picked, NoSuchItem, Disabled };
    Pick PickMenu(const std::string& path);
    // The option's menu items in the order it added them, each with its action's state.
    std::vector<std::pair<std::string, bool>> MenuStates() const;
    CGuiSequence* Sequence() const { return m_sequence.get(); }
    // A run, paused or not.
    bool Running() const { return m_run != nullptr; }
    // How the last run ended; none before a run has ended.
    std::optional<CGuiRun::State> LastRunEnd() const { return m_lastRunEnd; }
    // "line 2 of 3: ... (12.3 s)" while a run goes on, else "".
    std::string RunProgress() const { return m_run ? m_run->Progress() : std::string(); }
    const CGuiRun* Run() const { return m_run.get(); }
    // From the line `first` (from 0) to the end.
    void RunSequence(size_t first = 0);
    // After the running line; Resume goes on (and takes back a pause not yet reached).
    void PauseSequence();
    void ResumeSequence();
    void AbortSequence();
    void LoadSequence(const std::string& path);
    // False when the user keeps the window open for unsaved changes of the sequence.
    bool MayClose();

    CSequenceEditor* editor;

    QListWidget* list;
    QPlainTextEdit* errors;
    CStatusLine* status;
    QLabel* progress;
    CLivePanel* live;
    CResultsTable* results;

private:
    void HostCalled(const std::string& method);
    void RebuildMenus();
    void RefreshList(int select);
    void RefreshErrors();
    void RefreshPlatform();
    void RefreshTitle();
    void StepRun();
    // The data files the run named in the option's log: at its end each is plotted and raised;
    // while it runs (`live`) a file gets its window once, which then grows with the file.
    void PlotRunFiles(bool live = false);
    void Message(const QString& text);

    CLaboraHost* m_host = nullptr;
    std::string m_dataDir, m_logFile, m_title = "Labora";
    std::uintmax_t m_logAtRunStart = 0;
    std::set<std::string> m_livePlotted;  // the files this run opened a window for
    bool m_unattended = false;
    uint32_t m_lineTimeout_ms = CGuiRun::stOPTIONS{}.lineTimeout_ms;
    bool m_toldUnattended = false;
    plat::DispatchCaller* m_option = nullptr;
    std::unique_ptr<CGuiSequence> m_sequence;
    std::unique_ptr<CGuiRun> m_run;
    std::vector<QMenu*> m_optionMenus;
    std::map<int, QPointer<QAction>> m_menuActions;  // by the host's menu id
    QMenu* m_fileMenu = nullptr;
    QMenu* m_sequenceMenu = nullptr;
    std::map<std::string, QPointer<CPlotWindow>> m_plots;
    size_t m_errorsShown = 0, m_graphsSeen = 0;
    size_t m_shownRunLine = static_cast<size_t>(-1);
    CGuiRun::State m_shownRunState = CGuiRun::State::Running;
    std::optional<CGuiRun::State> m_lastRunEnd;
    bool m_shownPauseAsked = false;
    QTimer m_runTimer, m_platformTimer;
};
