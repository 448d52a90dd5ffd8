/*
 * Keeps an editable list of sequence lines and runs a copy of it one line at a time. A line is
 * either a host command, with id 0, or it owns a line object that the option makes in GetClassItem
 * and gives up in DestroySeqCmd. Lines enter through Add and AddText and leave through Remove, so
 * that pairing is kept there. A run copies the lines when it is constructed; Start enters Step,
 * which starts a line, returns while it is busy and must be called again until the run has ended.
 * Host lines work on a thread of their own, measurements through the hold-off, and EndRun sets the
 * end states.
 */
#include "host/GuiSequence.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/Console.h"
#include "host/Cp1252.h"
#include "host/FileReplace.h"
#include "host/SequenceRunner.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

using plat::Variant;

CGuiSequence::~CGuiSequence() { Clear(); }

std::vector<std::string> CGuiSequence::Kinds() const {
    std::vector<std::string> kinds;
    for (const stMEASUREMENT_KIND& k : m_host.Kinds()) kinds.push_back(k.mnemonic);
    return kinds;
}

// Asks the option for one text of the line object; a failed call gives an empty string and no
// error.
std::string CGuiSequence::Text(const char* method, const stGUI_LINE& line) const {
    Variant v;
    std::string text;
    if (plat::Succeeded(m_option.Call(method, {Variant::Int(line.id), Variant::Int(line.handle)}, &v))) v.ToText(text);
    return text;
}

void CGuiSequence::Refresh(stGUI_LINE& line) const {
    // A host line has no object to ask, so its texts stay as AddText set them.
    if (line.id == 0) return;
    line.shown = Text("GetEditorString", line);
    line.stored = Text("GetFileString", line);
}

// GetClassItem makes the object, InitParms resets it and EditSeqCommand opens the editor. Until
// the insert only this method holds the handle, so leaving without inserting has to destroy the
// object. A place past the end appends: in a list of 3 lines, 10 becomes 3.
CGuiSequence::AddResult CGuiSequence::Add(const std::string& mnemonic, size_t at) {
    std::optional<int> id = m_host.FindKind(mnemonic);
    if (!id) return AddResult::NoKind;
    Variant handle;
    int32_t h = 0;
    if (plat::Failed(m_option.Call("GetClassItem", {Variant::Int(*id), Variant::Int(0), Variant::Int(0)}, &handle)) ||
        !handle.ToInt(h) || h == 0)
        return AddResult::Failed;
    stGUI_LINE line{*id, h, {}, {}};
    m_option.Call("InitParms", {Variant::Int(*id), Variant::Int(h)});
    Variant edited;
    int32_t r = 1;
    // Only a result of 0 keeps the line; a failed call or a result that is not a number drops it
    // just as Cancel does.
    if (plat::Failed(m_option.Call("EditSeqCommand", {Variant::Int(*id), Variant::Int(h)}, &edited)) ||
        !edited.ToInt(r) || r != 0) {
        m_option.Call("DestroySeqCmd", {Variant::Int(*id), Variant::Int(h)});
        return AddResult::Cancelled;
    }
    Refresh(line);
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_lines.size())), line);
    m_modified = true;
    return AddResult::Added;
}

// Load and PasteText send their lines through here one by one. An empty return means the line went
// in; after any other return the list and its modified mark are unchanged.
std::string CGuiSequence::AddText(const std::string& text, size_t at) {
    std::vector<stSEQ_LINE> parsed = ParseSequenceText(text);
    if (parsed.size() != 1) return "not one sequence line";
    const stSEQ_LINE& seq = parsed.front();
    stGUI_LINE line;
    if (CConsole::IsHostLine(seq.text)) {
        // The command is checked when it is added, so a bad one is refused here and not first met
        // in a run. An accepted one keeps id and handle at 0, the mark by which the other methods
        // know a host line.
        std::string why = CConsole::CheckHostLine(Cp1252ToUtf8(seq.text));
        if (!why.empty()) return why;
        line.shown = line.stored = seq.text;
    } else {
        std::optional<int> id = m_host.FindKind(seq.mnemonic);
        if (!id) return "no measurement is registered as " + Cp1252ToUtf8(seq.mnemonic);
        Variant handle;
        int32_t h = 0;
        if (plat::Failed(
                m_option.Call("GetClassItem", {Variant::Int(*id), Variant::Int(0), Variant::Int(0)}, &handle)) ||
            !handle.ToInt(h) || h == 0)
            return "the option made no line object";
        line.id = *id;
        line.handle = h;
        Variant parsedOk;
        int32_t r = 1;
        // Counted before the call, so that the reason given for a rejection is drawn from errors
        // logged while this line was parsed, not from older ones.
        const size_t errorsBefore = m_host.ErrorCount();
        if (plat::Failed(m_option.Call("ParseCommandString",
                                       {Variant::Int(*id), Variant::Int(h), Variant::Text(seq.text)}, &parsedOk)) ||
            !parsedOk.ToInt(r) || r != 0) {
            m_option.Call("DestroySeqCmd", {Variant::Int(*id), Variant::Int(h)});
            const std::string why = ErrorsLoggedSince(m_host, errorsBefore);
            return why.empty() ? "rejected" : why;
        }
        Refresh(line);
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_lines.size())), line);
    m_modified = true;
    return {};
}

bool CGuiSequence::Edit(size_t index) {
    if (index >= m_lines.size() || m_lines[index].id == 0) return false;
    stGUI_LINE& line = m_lines[index];
    Variant edited;
    int32_t r = 1;
    if (plat::Failed(m_option.Call("EditSeqCommand", {Variant::Int(line.id), Variant::Int(line.handle)}, &edited)) ||
        !edited.ToInt(r))
        return false;
    // The texts are read again after Cancel too, but only a result of 0 marks the list modified.
    Refresh(m_lines[index]);
    if (r == 0) m_modified = true;
    return r == 0;
}

void CGuiSequence::Remove(size_t index) {
    if (index >= m_lines.size()) return;
    // A copy, because erase would leave a reference pointing at the next line, and the id and
    // handle are still needed to destroy the object.
    const stGUI_LINE line = m_lines[index];
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    m_modified = true;
    if (line.id != 0) m_option.Call("DestroySeqCmd", {Variant::Int(line.id), Variant::Int(line.handle)});
}

void CGuiSequence::Remove(std::vector<size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the highest place down, so that the places still to come stay valid: for 1 and 3,
    // removing 1 first would shift the line at 3 to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) Remove(*it);
}

bool CGuiSequence::Move(size_t index, int delta) {
    const long to = static_cast<long>(index) + delta;
    if (index >= m_lines.size() || to < 0 || to >= static_cast<long>(m_lines.size())) return false;
    stGUI_LINE line = m_lines[index];
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    // The target counts places after the erase, so it is also the final place: index 1 with delta
    // 2 ends at 3 without a correction.
    m_lines.insert(m_lines.begin() + to, line);
    m_modified = true;
    return true;
}

bool CGuiSequence::Move(std::vector<size_t>& rows, int delta) {
    if (delta != -1 && delta != 1) return false;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The places are sorted by now, so the first and last answer for the whole group, and nothing
    // has moved yet when the method refuses.
    if (rows.empty() || rows.back() >= m_lines.size()) return false;
    if ((delta < 0 && rows.front() == 0) || (delta > 0 && rows.back() + 1 == m_lines.size())) return false;
    // Each moving line trades places with its neighbour; going down, the last one first, so that
    // the group keeps its order and its gaps.
    if (delta < 0) {
        // Going up, the first one goes first: rows 1 and 2 of A B C D give B A C D, then B C A D,
        // and become 0 and 1.
        for (size_t& r : rows) {
            std::swap(m_lines[r], m_lines[r - 1]);
            --r;
        }
    } else {
        // Rows 1 and 2 of A B C D give A B D C, then A D B C, and become 2 and 3.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            std::swap(m_lines[*it], m_lines[*it + 1]);
            ++*it;
        }
    }
    m_modified = true;
    return true;
}

std::string CGuiSequence::CopyText(std::vector<size_t> rows) const {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::string text;
    // Places past the end are skipped without a word.
    for (size_t r : rows)
        if (r < m_lines.size()) text += m_lines[r].stored + "\r\n";
    return text;
}

std::vector<std::string> CGuiSequence::PasteText(const std::string& text, size_t at, size_t* pasted,
                                                 const std::string& dataDir) {
    std::vector<stSEQ_LINE> lines = ParseSequenceText(text);
    if (!dataDir.empty()) ResolveDataFilePaths(lines, dataDir);
    std::vector<std::string> problems;
    size_t in = 0;
    // Limited before the loop, so that at + in counts from a real place in the list.
    at = std::min(at, m_lines.size());
    for (const stSEQ_LINE& line : lines) {
        // Only accepted lines advance the place: pasting three lines at 4 with the second rejected
        // puts the others at 4 and 5, with no gap.
        std::string why = AddText(line.text, at + in);
        if (why.empty())
            ++in;
        else
            problems.push_back(plat::Format("line %d: ", line.lineNumber) + Cp1252ToUtf8(line.text) + " rejected (" +
                               why + ")");
    }
    if (pasted) *pasted = in;
    return problems;
}

std::vector<std::string> CGuiSequence::StoredLines() const {
    std::vector<std::string> lines;
    for (const stGUI_LINE& line : m_lines) lines.push_back(line.stored);
    return lines;
}

// Goes through Remove so that the line objects are destroyed as well. That marks the list
// modified, which Load settles afterwards.
void CGuiSequence::Clear() {
    while (!m_lines.empty()) Remove(m_lines.size() - 1);
}

std::vector<std::string> CGuiSequence::Load(const std::string& path, const std::string& dataDir) {
    stSEQ_FILE file = ReadSequenceFile(path);
    if (file.result != SeqFileResult::Read) return {"cannot read " + path + " as a sequence file"};
    if (!dataDir.empty()) ResolveDataFilePaths(file.lines, dataDir);
    // The old list goes only once the file has been read; an unreadable file leaves the lines,
    // path and modified mark as they were.
    Clear();
    std::vector<std::string> problems = file.warnings;
    for (const stSEQ_LINE& line : file.lines) {
        std::string why = AddText(line.text, m_lines.size());
        if (!why.empty())
            problems.push_back(plat::Format("line %d: ", line.lineNumber) + Cp1252ToUtf8(line.text) + " rejected (" +
                               why + ")");
    }
    // Saving a list without the lines it left out over its file would lose them: it asks for a name.
    m_path = problems.empty() ? path : std::string();
    // The file's own warnings count as problems too, so a list loaded with a warning starts out
    // modified and without a path, even if no line was rejected.
    m_modified = !problems.empty();
    return problems;
}

bool CGuiSequence::Save(const std::string& path, std::string* error) {
    std::string text;
    for (const stGUI_LINE& line : m_lines) text += line.stored + "\r\n";
    // Path and modified mark change only after the write succeeded, so a failed save still leaves
    // the list marked as unsaved.
    if (!ReplaceFileWith(path, text, error)) return false;
    m_path = path;
    m_modified = false;
    return true;
}

// ---- the run ----

CGuiRun::CGuiRun(plat::DispatchCaller& option, CLaboraHost& host, const std::vector<stGUI_LINE>& lines,
                 stOPTIONS options)
    : m_option(option), m_host(host), m_lines(lines), m_options(std::move(options)) {
    for (const stGUI_LINE& line : m_lines) {
        std::vector<stSEQ_LINE> one = ParseSequenceText(line.stored);
        // A line that does not parse still gets an empty entry, because m_parsed and m_lines are
        // read with the same index.
        m_parsed.push_back(one.empty() ? stSEQ_LINE{} : one.front());
    }
    // Only the run's parsed copies get the resolved paths; the stored texts keep the paths as
    // written.
    ResolveDataFilePaths(m_parsed, m_options.dataDir);
}

CGuiRun::~CGuiRun() {
    // The interrupt comes before the join, or the join could wait for the host line's full time.
    // The join itself is required: destroying a joinable std::thread ends the program.
    m_interrupt.Set();
    if (m_hostLine.joinable()) m_hostLine.join();
    if (!Finished()) m_host.SetMacroState(0);
}

void CGuiRun::Start(size_t first) {
    std::vector<std::string> stored;
    for (const stGUI_LINE& line : m_lines) stored.push_back(line.stored);
    m_times = EstimateLines(stored, PlatformStart(m_host.Model()));
    // A start past the end is cut to the line count, and Step then completes the run at once
    // without running a line.
    m_first = m_index = std::min(first, m_lines.size());
    m_runStart = plat::GetTickCount();
    m_host.SetMacroState(1);
    Step();
}

void CGuiRun::Pause() {
    // Only a note for Step, which acts on it when the running line is done. Once an abort is under
    // way, a pause is no longer taken.
    if (m_state == State::Running && !m_aborting) m_pauseAsked = true;
}

void CGuiRun::Resume() {
    // Cleared before the state is looked at, so that a pause still pending on a running line is
    // taken back as well.
    m_pauseAsked = false;
    if (m_state != State::Paused) return;
    m_state = State::Running;
    Step();
}

double CGuiRun::Left_s() const {
    if (Finished()) return 0.0;
    // Ticks are milliseconds: 2500 of them give 2.5 s. Between lines m_lineStart still belongs to
    // the line before, hence the zero.
    const double running = m_lineStarted ? (plat::GetTickCount() - m_lineStart) / 1000.0 : 0.0;
    return TimeLeft_s(m_times, m_index, running);
}

void CGuiRun::StartLine() {
    m_lineStarted = true;
    m_lineStart = plat::GetTickCount();
    const stGUI_LINE& line = m_lines[m_index];
    if (line.id == 0) {
        // Reset before the thread starts; a true left from an earlier host line would make Step
        // join at once and block the window thread.
        m_hostLineDone = false;
        const std::string text = m_parsed[m_index].text;
        m_hostLine = std::thread([this, text] {
            std::string said;
            // The result is stored before the done flag is set, so once Step sees the flag, the
            // result it reads belongs to this line.
            m_hostLineEnd = static_cast<int>(
                RunSequenceHostLine(m_option, m_host, m_interrupt, text, &said, m_options.lineTimeout_ms));
            m_hostLineDone = true;
        });
        return;
    }
    // Taken before the measurement is started, because Step reads a hold-off state of -1 as the
    // end of the line.
    m_host.HoldHoldoff();
    // The measurement gets the kind's id and the parameter text, not the handle, so the run does
    // not depend on the list's line objects.
    if (plat::Failed(
            m_option.Call("RunSequenceMeasurement", {Variant::Int(line.id), Variant::Text(m_parsed[m_index].params)})))
        EndRun(State::Failed);
}

// Returns whenever the running line is still busy, and otherwise goes straight on to the next line
// in the same call. If StartLine fails, the state is no longer Running and the loop ends.
void CGuiRun::Step() {
    while (m_state == State::Running) {
        if (m_index >= m_lines.size()) return EndRun(State::Completed);
        if (!m_lineStarted) {
            if (m_aborting) return EndRun(State::Aborted);
            StartLine();
            continue;
        }
        const uint32_t now = plat::GetTickCount();
        bool done = false;
        if (m_lines[m_index].id == 0) {
            // No time limit is checked here for a host line, since RunSequenceHostLine was given
            // the limit itself; its result tells a timeout from a failure, and an abort outranks
            // both.
            if (!m_hostLineDone) return;
            m_hostLine.join();
            done = true;
            const HostEnd end = static_cast<HostEnd>(m_hostLineEnd.load());
            if (end != HostEnd::Done)
                return EndRun(m_aborting ? State::Aborted : end == HostEnd::TimedOut ? State::TimedOut : State::Failed);
        } else if (m_host.HoldoffState() == -1) {
            // Looked at before the time limits, so a line that let go just as its time ran out
            // still counts as done.
            done = true;
        } else if (m_aborting && now - m_abortStart >= m_options.abortGrace_ms) {
            // After an abort the grace time replaces the line's limit: with the default, a
            // measurement that never lets go is given up 60 s after Abort.
            return EndRun(State::Aborted);
        } else if (!m_aborting && now - m_lineStart >= m_options.lineTimeout_ms) {
            return EndRun(State::TimedOut);
        }
        if (!done) return;
        // The line that was stopped is where the run ends.
        if (m_aborting) return EndRun(State::Aborted);
        m_lineStarted = false;
        ++m_index;
        // A pause asked for during the last line has nothing to wait before, so the run completes.
        if (m_pauseAsked && m_index < m_lines.size()) {
            m_pauseAsked = false;
            m_state = State::Paused;
            return;
        }
    }
}

void CGuiRun::Abort() {
    // Nothing runs while paused: the run ends before the next line.
    if (m_state == State::Paused) return EndRun(State::Aborted);
    if (m_state != State::Running || m_aborting) return;
    m_aborting = true;
    m_abortStart = plat::GetTickCount();
    m_interrupt.Set();
    // The interrupt reaches only host lines; a measurement is stopped through the option. The
    // state stays Running until Step sees the line let go or the grace time pass.
    if (m_lineStarted && m_index < m_lines.size() && m_lines[m_index].id != 0)
        m_option.Call("AbortMeasurement", {Variant::Int(m_lines[m_index].id), Variant::Int(0)});
}

void CGuiRun::EndRun(State state) {
    // Reached with a live thread only if the run ends around a host line; the interrupt is set
    // first to keep the wait short.
    if (m_hostLine.joinable()) {
        m_interrupt.Set();
        m_hostLine.join();
    }
    m_state = state;
    m_host.SetMacroState(0);
    m_runStart = plat::GetTickCount() - m_runStart;  // from now on the run's length
}

std::string CGuiRun::Progress() const {
    const size_t count = m_lines.size();
    switch (m_state) {
        case State::Running: {
            if (m_index >= count) return "finishing";
            const std::string& shown = m_lines[m_index].shown;
            return plat::Format("line %zu of %zu: ", m_index + 1, count) + Cp1252ToUtf8(shown) + " (" +
                   FormatElapsed(plat::GetTickCount() - m_lineStart) + ")" +
                   (m_aborting     ? " aborting"
                    : m_pauseAsked ? " pausing after it"
                                   : "") +
                   "; " + LeftText();
        }
        case State::Paused:
            return plat::Format("paused before line %zu of %zu: ", m_index + 1, count) +
                   Cp1252ToUtf8(m_lines[m_index].shown) + "; " + LeftText();
        case State::Completed:
            // Counts only the lines that ran: 5 lines started from index 2 give 3. m_runStart
            // holds the run's length by now.
            return plat::Format("%zu lines finished in ", count - m_first) + FormatElapsed(m_runStart);
        case State::Aborted:
            // m_lineStarted is left as it was when the run ended, which tells a line that was
            // stopped from one that never began, as after an abort while paused.
            return plat::Format(m_lineStarted ? "aborted at line %zu of %zu" : "aborted before line %zu of %zu",
                                m_index + 1, count);
        case State::TimedOut:
            return plat::Format("line %zu of %zu did not release the hold-off within %u s", m_index + 1, count,
                                m_options.lineTimeout_ms / 1000);
        case State::Failed: return plat::Format("line %zu of %zu failed", m_index + 1, count);
    }
    return {};
}

std::string CGuiRun::LeftText(const std::string& after) const {
    const double running = m_lineStarted ? (plat::GetTickCount() - m_lineStart) / 1000.0 : 0.0;
    return EstimateText(m_times, m_index, running, after);
}
