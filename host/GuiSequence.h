#pragma once
// The GUI host's sequence list without widgets: one line object of the option per line (or a host
// command line), edited with EditSeqCommand, loaded from and saved to a sequence file; and the run,
// which is driven step by step from the window thread's timer so that the window thread never
// blocks while a line holds the hold-off (the option's editors, message boxes and log window need it).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/LaboraHost.h"
#include "host/SequenceEstimate.h"
#include "host/SequenceFile.h"
#include "platform/Automation.h"
#include "platform/Sync.h"

struct stGUI_LINE {
    int id = 0;  // the kind's command id; 0 for a host command line
    int handle = 0;  // the option's line object
    std::string shown;  // the editor text, or the host line as written
    std::string stored;  // the sequence file line (GetFileString), or the host line
};

class CGuiSequence {
public:
    CGuiSequence(plat::DispatchCaller& option, CLaboraHost& host) : m_option(option), m_host(host) {}
    ~CGuiSequence();  // destroys the line objects
    CGuiSequence(const CGuiSequence&) = delete;
    CGuiSequence& operator=(const CGuiSequence&) = delete;

    const std::vector<stGUI_LINE>& Lines() const { return m_lines; }
    // The registered kinds' mnemonics, in the order the option registered them.
    std::vector<std::string> Kinds() const;

    enum class AddResult { Added, Cancelled, NoKind, Failed };
    // A new line of that kind before `at` (at the end when past it), reset, then edited: Cancel
    // in the editor drops it again.
    AddResult Add(const std::string& mnemonic, size_t at);
    // A line as a sequence file holds it ("VDPRE 25 1 100 0 ...", "host wait 5"); "" or an error.
    std::string AddText(const std::string& text, size_t at);
    // EditSeqCommand on the line: true when the editor was left with OK.
    bool Edit(size_t index);
    void Remove(size_t index);
    // The lines at those places, in any order, repeats ignored.
    void Remove(std::vector<size_t> rows);
    // The line moves by delta places; false when it would leave the list.
    bool Move(size_t index, int delta);
    // The lines at `rows` move one place up (delta -1) or down (+1) together, each past the line
    // beside the group; `rows` then names their new places. False, and nothing moves, when one of
    // them would leave the list.
    bool Move(std::vector<size_t>& rows, int delta);
    void Clear();

    // The clipboard's form of the lines at `rows`: their sequence file lines in list order, each
    // ending in CR LF, as a text editor or another sequence takes them.
    std::string CopyText(std::vector<size_t> rows) const;
    // The sequence lines of `text` (the clipboard's, or a sequence file's own text: notes and
    // blank lines are skipped) as new lines before `at`; `*pasted` says how many went in. The
    // problems of the lines left out, as Load names them.
    std::vector<std::string> PasteText(const std::string& text, size_t at, size_t* pasted,
                                       const std::string& dataDir = {});

    // The stored lines in order, and their estimated times from that start.
    std::vector<std::string> StoredLines() const;
    std::vector<stLINE_TIME> Estimate(const stPLATFORM_START& start) const {
        return EstimateLines(StoredLines(), start);
    }

    // True once the lines changed since they were last loaded or saved.
    bool Modified() const { return m_modified; }
    // The file the lines were last loaded from or saved to; empty for a new list.
    const std::string& Path() const { return m_path; }
    // Replaces the list with the file's lines; the problems ("line 3: ... rejected") of the lines
    // left out, or of the file. Change-datafile paths without a folder name files in `dataDir`.
    std::vector<std::string> Load(const std::string& path, const std::string& dataDir = {});
    // The stored lines, CR LF; false with `error` set when the file cannot be written.
    bool Save(const std::string& path, std::string* error);

private:
    std::string Text(const char* method, const stGUI_LINE& line) const;
    void Refresh(stGUI_LINE& line) const;
    plat::DispatchCaller& m_option;
    CLaboraHost& m_host;
    std::vector<stGUI_LINE> m_lines;
    bool m_modified = false;
    std::string m_path;
};

// One run of the list's lines, from a line of the user's choice to the end. Start() once, then
// Step() from a timer on the window thread until Finished(); Abort() at any time. Pause() lets the
// running line finish and then waits before the next one until Resume(); the sequence counts as
// running meanwhile (the host's macro state stays set).
class CGuiRun {
public:
    enum class State { Running, Paused, Completed, Aborted, TimedOut, Failed };
    struct stOPTIONS {
        uint32_t lineTimeout_ms = 3600u * 1000u;
        uint32_t abortGrace_ms = 60u * 1000u;
        std::string dataDir;  // change-datafile lines without a folder name a file there
    };
    CGuiRun(plat::DispatchCaller& option, CLaboraHost& host, const std::vector<stGUI_LINE>& lines, stOPTIONS options);
    ~CGuiRun();  // a host line still running is told to stop and joined

    // The run begins at line `first` (from 0); the lines before it do not run. The lines' times
    // are estimated from the platform as it is now.
    void Start(size_t first = 0);
    void Step();
    void Abort();
    // Asks for a pause after the running line; while paused, nothing runs until Resume. Resume
    // also takes back a pause asked for while the line still runs.
    void Pause();
    void Resume();
    bool PauseAsked() const { return m_pauseAsked; }
    State GetState() const { return m_state; }
    bool Finished() const { return m_state != State::Running && m_state != State::Paused; }
    // The line running now (or, while paused, the one that runs next), from 0; the line count
    // once all have run.
    size_t Current() const { return m_index; }
    size_t First() const { return m_first; }
    // The estimated times of all the list's lines (the lines before the first included), and
    // what is left of the run: the running line's estimate less its time so far, then the rest.
    const std::vector<stLINE_TIME>& Times() const { return m_times; }
    double Left_s() const;
    // "about 0:01:02" and `after`, then the lines whose time is not wholly told, as Progress says it.
    std::string LeftText(const std::string& after = " left") const;
    const std::vector<stGUI_LINE>& Lines() const { return m_lines; }
    // Whether the line Current() names has started, and the tick it started at.
    bool LineStarted() const { return m_lineStarted; }
    uint32_t LineStart() const { return m_lineStart; }
    // "line 2 of 3: Single Resistivity ... (12.3 s); about 0:01:02 left",
    // "paused before line 3 of 3: ...", "2 lines finished in 1:02:03", "aborted at line 2 of 3".
    std::string Progress() const;

private:
    void StartLine();
    void EndRun(State state);

    plat::DispatchCaller& m_option;
    CLaboraHost& m_host;
    std::vector<stGUI_LINE> m_lines;
    std::vector<stSEQ_LINE> m_parsed;
    stOPTIONS m_options;
    State m_state = State::Running;
    size_t m_index = 0, m_first = 0;
    std::vector<stLINE_TIME> m_times;
    bool m_lineStarted = false, m_aborting = false, m_pauseAsked = false;
    uint32_t m_lineStart = 0, m_runStart = 0, m_abortStart = 0;
    plat::Event m_interrupt{true, false};
    std::thread m_hostLine;
    std::atomic<bool> m_hostLineDone{false};
    std::atomic<int> m_hostLineEnd{0};
};
