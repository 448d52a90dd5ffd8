#pragma once
// Runs a sequence through the option the way the host application does: a line object per line
// (GetClassItem, ParseCommandString), then each line in order under the host's hold-off, until the
// option releases it. Progress goes to `out`: on a terminal one live status line per running line,
// otherwise plain lines; each results text the option shows becomes a small table. Then a summary
// of the files written and the host's error log.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/LaboraHost.h"
#include "host/LineEstimate.h"
#include "host/ResultsText.h"
#include "host/SequenceFile.h"
#include "platform/Automation.h"
#include "platform/Sync.h"

struct stRUN_OPTIONS {
    // Clock time a line may keep the hold-off before it is reported and the run stops.
    uint32_t lineTimeout_ms = 3600u * 1000u;
    // Clock time the option gets to release the hold-off after an abort.
    uint32_t abortGrace_ms = 60u * 1000u;
    // Progress is redrawn in place (with "\r") on a terminal; plain lines otherwise.
    bool terminal = false;
    // The terminal's width, asked at every redraw since the window may change; none: 80 columns.
    std::function<int()> columns;
    // The live line is redrawn this often; plain lines come at most this often.
    uint32_t progressInterval_ms = 1000;
    // The platform's data folder: change-datafile lines without a folder name a file there.
    std::string dataDir;
    // The option's log: the data files the run changed to are read from what it adds to it.
    std::string logFile;
};

enum class RunOutcome { Completed, Rejected, TimedOut, Failed, Interrupted };

struct stRUN_REPORT {
    RunOutcome outcome = RunOutcome::Completed;
    int lineCount = 0;
    int linesFinished = 0;
    std::vector<std::string> rejected;  // "line 3: ... rejected" messages
    // Data files (and the raw and quality files beside them) written during the run, plotted files.
    std::vector<std::string> files;
    std::vector<stHOST_ERROR> errors;  // the host's error log at the end
    int exitCode = 0;  // 0, 1 (rejected, error logged, unfinished, failed call), 130 interrupted
};

// A run's exit status: 130 interrupted, 0 completed with no error (level 2 or more) in the host's
// log, else 1 (a rejected, failed or timed-out line, or an error logged).
int RunExitCode(RunOutcome outcome, const std::vector<stHOST_ERROR>& errors);

// What the option logged since the host's error log held `before` entries, the messages joined
// with "; " (UTF-8): the reasons a refused line's ParseCommandString gave.
std::string ErrorsLoggedSince(const CLaboraHost& host, size_t before);

// What `labora run` shows of the running line, on the clock service's ticks: its start and end
// lines, the live status line (terminal) or plain status lines at most once an interval, and the
// tables of the option's results texts.
class CRunDisplay {
public:
    CRunDisplay(std::ostream& out, bool terminal, std::function<int()> columns, uint32_t interval_ms);
    // A line starts: what the option showed before belongs to earlier lines.
    void StartLine(const std::string& place, uint32_t now);
    // A line of the runner's own; on a terminal a line that is not final is redrawn in place.
    void Say(const std::string& text, bool final);
    // The option's status texts (UTF-8) taken at `now`: results become tables at once, the newest
    // other text is the line's progress.
    void Texts(const std::vector<std::string>& texts, uint32_t now);
    // The status line: redrawn on a terminal; otherwise a plain line when the option showed
    // something new (or the field began to ramp) and the interval since the last one is up. While
    // the field ramps the line says so, with the ramp's time left, in place of the option's words.
    void Show(uint32_t now, double temperature_K, double field_Oe, std::optional<stFIELD_RAMP> ramp = std::nullopt);
    // How long the runner may wait before Show has something to do; plat::INFINITE when only
    // news from the option would.
    uint32_t Due(uint32_t now) const;

private:
    int Columns() const { return m_columns ? m_columns() : 80; }

    std::ostream& m_out;
    bool m_terminal;
    std::function<int()> m_columns;
    uint32_t m_interval_ms;
    std::string m_place;
    CLineEstimate m_estimate;
    bool m_ramping = false;
    bool m_liveShown = false;  // a live line without its newline is on the terminal
    bool m_plainDue = false;  // news for a plain line
    std::optional<uint32_t> m_lastPlain;
};

class CSequenceRunner {
public:
    CSequenceRunner(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt, std::ostream& out,
                    stRUN_OPTIONS options);
    // Returns the exit code; Report() has the details. Change-datafile paths are resolved against
    // the data folder first (ResolveDataFilePaths).
    int Run(std::vector<stSEQ_LINE> lines);
    const stRUN_REPORT& Report() const { return m_report; }

private:
    struct LineObject {
        const stSEQ_LINE* line = nullptr;
        int id = 0;
        int handle = 0;
        std::string editorText;
    };
    bool Prepare();
    RunOutcome RunLines();
    enum class WaitEnd { Released, TimedOut, Interrupted, Failed };
    WaitEnd WaitForRelease(uint32_t timeout_ms, uint32_t start);
    // The option's status texts since the last call, to the display.
    void TakeStatusTexts();
    void ShowStatusLine();
    void Abort(const LineObject& line);
    void DestroyLineObjects();
    void ShowNewErrors();
    void Summary(uint32_t elapsed_ms);

    plat::DispatchCaller& m_option;
    CLaboraHost& m_host;
    plat::Event& m_interrupt;
    std::ostream& m_out;
    stRUN_OPTIONS m_options;
    stRUN_REPORT m_report;
    std::vector<stSEQ_LINE> m_lines;
    std::vector<LineObject> m_objects;
    size_t m_errorsShown = 0;
    std::string m_stoppedAt;  // "line 9 (2 of 4)"
    CRunDisplay m_display;
};

// What the status line of a running line shows.
struct stSTATUS_LINE {
    std::string place;  // "line 9 (2 of 4)"
    std::optional<double> percent;  // the option's estimate, when it gave one
    uint32_t elapsed_ms = 0;
    std::optional<uint32_t> remaining_ms;  // none while there is no sound estimate
    double temperature_K = 0.0, field_Oe = 0.0;
    std::string optionText;  // the option's own words, last, cut first when the line is too long
};
// The terminal form has a bar and fits in `columns` - 1 (a full last column makes some terminals
// wrap); the plain form is one line of comma-separated parts, never cut.
std::string FormatStatusLine(const stSTATUS_LINE& status, bool terminal, int columns);

// A results text (in UTF-8, ParseResultsText) as a small table, one row per channel, each line
// ending in "\n"; the text as it stands on one indented line when its channels cannot be read.
std::string FormatResultsTable(const std::string& text);

// Columns of the terminal on this descriptor; COLUMNS, then 80, when it does not say.
int TerminalColumns(int fd);

// The data files the option's log names as changed to, in the order it names them: a path after
// "Changing Datafile to: ", the default file after "using default: " or, when no data file was
// given, the data folder's file after "appending to ".
std::vector<std::string> DataFilesInLog(const std::string& logText, const std::string& dataDir);

// "12.3 s" below a minute, "1:02:03" from a minute on.
std::string FormatElapsed(uint32_t ms);
