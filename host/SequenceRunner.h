#pragma once
// Runs a sequence through the option the way the host application does: a line object per line
// (GetClassItem, ParseCommandString), then each line in order under the host's hold-off, until the
// option releases it. Progress goes to `out`, then a summary of the files written and the host's
// error log.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/LaboraHost.h"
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
    std::vector<std::string> files;  // data files (and their raw files) written during the run, plotted files
    std::vector<stHOST_ERROR> errors;  // the host's error log at the end
    int exitCode = 0;  // 0, 1 (rejected, error logged, unfinished, failed call), 130 interrupted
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
    WaitEnd WaitForRelease(uint32_t timeout_ms, const std::string& progress, uint32_t start);
    void Abort(const LineObject& line);
    void DestroyLineObjects();
    void ShowNewErrors();
    void Summary(uint32_t elapsed_ms);
    void Progress(const std::string& text, bool final);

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
};

// The data files the option's log names as changed to, in the order it names them: a path after
// "Changing Datafile to: ", the default file after "using default: " or, when no data file was
// given, the data folder's file after "appending to ".
std::vector<std::string> DataFilesInLog(const std::string& logText, const std::string& dataDir);

// "12.3 s" below a minute, "1:02:03" from a minute on.
std::string FormatElapsed(uint32_t ms);
