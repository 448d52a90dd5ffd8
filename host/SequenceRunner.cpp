/*
 * Runs a parsed sequence through the option and reports how it ended and which files it wrote. Run
 * lets Prepare check each line first and starts nothing if one is rejected; RunLines then starts
 * the lines one by one and waits for the host's hold-off to be released, feeding status texts and
 * platform values to CRunDisplay meanwhile. The log's size, the folders' contents and the counts
 * of graphs and errors are noted before Prepare, so that the end can be compared with them. The
 * option's texts stay in Windows-1252 until they are shown.
 */
#include "host/SequenceRunner.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "datafile/QualityFile.h"
#include "host/Console.h"
#include "host/Cp1252.h"
#include "host/Texts.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace fs = std::filesystem;
using plat::Variant;

namespace {
using Stamp = std::pair<fs::file_time_type, std::uintmax_t>;

// The run's files are told from older ones by comparing with what the folders held at its start;
// in a folder not looked at then, by the time they were last written.
class CFileWatch {
public:
    // Records time and size of each regular file in a folder. It has to run before anything of the
    // run can write there.
    void Look(const std::string& dir) {
        if (dir.empty()) return;
        fs::path normal = fs::path(dir).lexically_normal();
        // "/data/" has an empty file name and becomes "/data", the form parent_path() gives in
        // Changed; otherwise the folder would not be found there.
        if (normal.filename().empty()) normal = normal.parent_path();
        const std::string folder = normal.string();
        // A second look at a folder is ignored, so the earliest state is the one kept.
        if (!m_folders.insert(folder).second) return;
        // A folder that is missing or cannot be read ends the loop without an exception. It still
        // counts as looked at, so a file found in it later is new.
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (auto stamp = StampOf(it->path())) m_before[it->path().lexically_normal().string()] = *stamp;
    }
    // The path has to be in normal form, as the keys of m_before are. A file that does not exist
    // has not changed.
    bool Changed(const std::string& path) const {
        std::optional<Stamp> now = StampOf(path);
        if (!now) return false;
        if (m_folders.count(fs::path(path).parent_path().string())) {
            auto it = m_before.find(path);
            // New since the look, or different in time or size. The size also catches a write that
            // leaves the time equal on a coarse clock.
            return it == m_before.end() || it->second != *now;
        }
        return now->first >= m_start;
    }

private:
    // None for folders, devices and missing files, so these are neither recorded nor reported.
    static std::optional<Stamp> StampOf(const fs::path& path) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return std::nullopt;
        auto time = fs::last_write_time(path, ec);
        auto size = fs::file_size(path, ec);
        if (ec) return std::nullopt;
        return Stamp{time, size};
    }

    // File times come from a coarser clock than now(): a file written right after the start may
    // carry a time a little before it.
    fs::file_time_type m_start = fs::file_time_type::clock::now() - std::chrono::milliseconds(50);
    std::set<std::string> m_folders;
    // By normal path; files in folders that were not looked at have no entry.
    std::map<std::string, Stamp> m_before;
};

std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// Beside a data file: its raw files, named by replacing the extension of the file name.
std::string RawFileOf(const std::string& dataFile, const char* extension) {
    size_t slash = dataFile.rfind('/');
    size_t dot = dataFile.rfind('.');
    // A dot counts only after the last slash: with ".raw", "/a.b/run" gives "/a.b/run.raw" and
    // "/a/run.dat" gives "/a/run.raw".
    std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dataFile.substr(0, dot) : dataFile;
    return stem + extension;
}

// A new-datafile line writes the first free numbered name after the one it gives ("run.dat",
// "run_00001.dat", ...): the file named and every numbered one of its family.
std::vector<std::string> FamilyOf(const std::string& dataFile) {
    fs::path path(dataFile);
    std::string stem = path.stem().string();
    // True when `name` goes on from `from` with "_", five digits and ".dat" and ends there, which
    // is 10 characters, as in "_00001.dat".
    auto numbered = [](const std::string& name, size_t from) {
        if (name.size() != from + 10 || name[from] != '_' || name.compare(from + 6, 4, ".dat") != 0) return false;
        for (size_t i = from + 1; i < from + 6; ++i)
            if (name[i] < '0' || name[i] > '9') return false;
        return true;
    };
    // A name that already carries a number is reduced to its base: "run_00002" has 9 characters,
    // the check starts at 3, and "run" is left. The min keeps the subtraction from wrapping for a
    // stem under six characters.
    if (numbered(stem + ".dat", stem.size() - std::min<size_t>(stem.size(), 6))) stem.erase(stem.size() - 6);
    // The named file comes first, whether it exists or not, and can turn up again in the folder's
    // list; Run filters out both cases.
    std::vector<std::string> family = {Normal(dataFile)};
    std::vector<std::string> more;
    std::error_code ec;
    for (auto it = fs::directory_iterator(path.parent_path(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if ((name.rfind(stem, 0) == 0 && numbered(name, stem.size())) || name == stem + ".dat")
            more.push_back(Normal(it->path().string()));
    }
    // A directory is listed in no fixed order; sorting keeps the report the same from run to run.
    std::sort(more.begin(), more.end());
    family.insert(family.end(), more.begin(), more.end());
    return family;
}

// 0 for a file that cannot be sized, so a log that first appears during the run is read from its
// start.
std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

std::string ReadFrom(const std::string& path, std::uintmax_t offset) {
    // A FIFO or a device in the log's place is no log: it would block or never end.
    std::FILE* in = plat::OpenRegularStream(path, "rb");
    if (in == nullptr) return {};
    // A log started again during the run is read from its beginning.
    if (SizeOf(path) < offset) offset = 0;
    std::string text;
    // Read until nothing more comes, not up to a size asked beforehand, so text added meanwhile is
    // taken too. A failed seek gives an empty text.
    if (std::fseek(in, static_cast<long>(offset), SEEK_SET) == 0) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    }
    std::fclose(in);
    return text;
}

std::string HresultText(plat::HRESULT hr) { return "error " + HresultHex(hr); }

std::string LevelText(int level) {
    return level == 1 ? "warning" : level == 2 ? "error" : plat::Format("level %d", level);
}

std::string ErrorLine(const stHOST_ERROR& e) {
    // Some entries end in a line end of their own; the line shown ends once.
    std::string message = e.message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return LevelText(e.level) + " " + Cp1252ToUtf8(e.source) + ": " + Cp1252ToUtf8(message);
}

// Terminal columns a UTF-8 text takes: one per character.
size_t Columns(const std::string& text) {
    size_t n = 0;
    // The bytes after the first of a UTF-8 character have the form 10xxxxxx and are not counted: a
    // two-byte character followed by "A" is three bytes but two columns.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The first `columns` characters of a UTF-8 text.
std::string CutToColumns(const std::string& text, size_t columns) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Cuts only in front of a character's first byte, so no character is split. With `columns`
        // 3 the fourth such byte ends the text.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == columns) return text.substr(0, i);
    }
    return text;
}

}  // namespace

// Finds the data files by the phrases the option writes to its log. Paths come in the log's order
// and repeats stay in; Run drops them.
std::vector<std::string> DataFilesInLog(const std::string& logText, const std::string& dataDir) {
    struct Marker {
        const char* text;
        bool quoted;  // the path ends at the next double quote
        bool inDataDir;  // a file name in the data folder
    };
    // The first marker found in a line decides, so a line gives at most one path.
    const Marker markers[] = {{"Changing Datafile to: ", false, false},
                              {"using default: \"", true, false},
                              {"creating file at default folder: ", false, false},
                              {"Could not find a new file. Appending to ", false, false},
                              {"No data filename given, appending to ", false, true}};
    std::vector<std::string> files;
    std::istringstream in(logText);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const Marker& m : markers) {
            size_t at = line.find(m.text);
            if (at == std::string::npos) continue;
            // Everything after the phrase, up to the line's end unless the marker is a quoted one.
            std::string path = line.substr(at + std::strlen(m.text));
            if (m.quoted) path = path.substr(0, path.find('"'));
            if (m.inDataDir && path.find('/') == std::string::npos) path = dataDir + "/" + path;
            if (!path.empty()) files.push_back(path);
            break;
        }
    }
    return files;
}

// Tenths are cut, not rounded: 4270 ms is "4.2 s" and 59999 ms is "59.9 s", so "60.0 s" cannot
// appear. From one minute on it is h:mm:ss, 188000 ms being "0:03:08".
std::string FormatElapsed(uint32_t ms) {
    if (ms < 60000) return plat::Format("%u.%u s", ms / 1000, ms % 1000 / 100);
    uint32_t s = ms / 1000;
    return plat::Format("%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
}

// Both forms are built from the same parts in the same order. The terminal form has a bar and is
// cut to the width; the plain one is joined with commas and keeps its full length.
std::string FormatStatusLine(const stSTATUS_LINE& status, bool terminal, int columns) {
    std::vector<std::string> parts;
    std::string remaining;
    if (status.percent) {
        const double p = std::clamp(*status.percent, 0.0, 100.0);
        // Rounded down, so 99.7 shows as 99% and 100% appears only when it is reached.
        std::string percent = plat::Format("%.0f%%", std::floor(p));
        if (terminal) {
            constexpr int kBar = 20;
            // 37 percent fills 7 of the 20 places. The clamp above keeps `filled` within 0 to 20;
            // a larger one would make the count of dots negative, which std::string would take as
            // a huge size.
            const int filled = static_cast<int>(p / 100.0 * kBar);
            percent = "[" + std::string(filled, '#') + std::string(kBar - filled, '.') + "] " +
                      plat::Format("%3.0f%%", std::floor(p));
        }
        parts.push_back(percent);
    }
    if (status.remaining_ms) remaining = FormatElapsed(*status.remaining_ms) + " left";
    parts.push_back(FormatElapsed(status.elapsed_ms) + (remaining.empty() ? "" : ", " + remaining));
    parts.push_back(plat::Format("%.2f K", status.temperature_K));
    parts.push_back(plat::Format("%.1f Oe", status.field_Oe));
    if (!status.optionText.empty()) parts.push_back(status.optionText);
    if (!terminal) {
        std::string line = status.place + ":";
        for (size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? " " : ", ") + parts[i];
        return line;
    }
    std::string line = status.place;
    for (const std::string& part : parts) line += "  " + part;
    // One column stays free, because a full row may wrap and "\r" would then return only to the
    // start of the lower row. At least one character is kept, whatever width is given.
    return CutToColumns(line, static_cast<size_t>(std::max(columns, 2) - 1));
}

// A text that cannot be read as a table is shown as it came, so no result is lost.
std::string FormatResultsTable(const std::string& text) {
    std::optional<stRESULTS_TABLE> parsed = ParseResultsText(text);
    if (!parsed) return "  " + text + "\n";
    std::vector<std::vector<std::string>> table = parsed->rows;
    // With the header as the first row, the same loops measure and print it.
    table.insert(table.begin(), parsed->header);
    const std::vector<std::string>& header = parsed->header;
    std::vector<size_t> widths(header.size(), 0);
    for (const auto& line : table) {
        // A "no result" spans the row: it does not widen its column.
        if (line.size() == 2 && line[1] == "no result" && &line != &table.front()) continue;
        // Widths count characters, not bytes, so that units with non-ASCII characters line up.
        for (size_t i = 0; i < line.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], Columns(line[i]));
    }
    std::string out = "  " + parsed->kind + "\n";
    for (const auto& line : table) {
        std::string shown = " ";
        for (size_t i = 0; i < line.size(); ++i) {
            shown += " " + line[i];
            // Padding to the width plus one, with the blank in front of the next cell, puts two
            // blanks between columns. The last cell gets none, so a "no result" may run past its
            // column.
            if (i + 1 < line.size()) shown += std::string(widths[i] - Columns(line[i]) + 1, ' ');
        }
        out += shown.substr(0, shown.find_last_not_of(' ') + 1) + "\n";
    }
    return out;
}

// Asks the terminal first, then the COLUMNS variable, and falls back to 80. A width of 0, or a
// variable that holds no positive number, counts as no answer.
int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* env = std::getenv("COLUMNS")) {
        const int n = std::atoi(env);
        if (n > 0) return n;
    }
    return 80;
}

// An interval of 0 is raised to 1 ms, so that Due never asks for a wait of no length, which would
// make the waiting loop spin.
CRunDisplay::CRunDisplay(std::ostream& out, bool terminal, std::function<int()> columns, uint32_t interval_ms)
    : m_out(out),
      m_terminal(terminal),
      m_columns(std::move(columns)),
      m_interval_ms(std::max<uint32_t>(interval_ms, 1)) {}

// Forgets what belonged to the line before. Clearing m_lastPlain lets the first plain status of
// the new line out at once, instead of holding it for the old line's interval.
void CRunDisplay::StartLine(const std::string& place, uint32_t now) {
    m_place = place;
    m_estimate.Start(now);
    m_ramping = false;
    m_plainDue = false;
    m_lastPlain.reset();
}

void CRunDisplay::Say(const std::string& text, bool final) {
    if (m_terminal) {
        // "\r" goes back to the row's start and the escape sequence clears whatever a longer text
        // left behind. Without the line end the next status overwrites this text; a final one ends
        // its row and stays.
        m_out << "\r" << text << "\x1b[K" << (final ? "\n" : "");
        m_liveShown = !final;
    } else {
        m_out << text << "\n";
    }
    m_out.flush();
}

// Results are printed here at once, as a table. Any other text only feeds the estimate and marks a
// plain line as due, which the next Show prints when the interval allows it.
void CRunDisplay::Texts(const std::vector<std::string>& texts, uint32_t now) {
    for (const std::string& text : texts) {
        // The estimate takes each text, results included, before it is decided how the text is
        // shown.
        m_estimate.Take(text, now);
        if (IsResultsText(text)) {
            // The live status has no line end, so its row is cleared first; the table would
            // otherwise begin behind it.
            if (m_liveShown) m_out << "\r\x1b[K";
            m_liveShown = false;
            m_out << FormatResultsTable(text);
            continue;
        }
        m_plainDue = true;
    }
    m_out.flush();
}

void CRunDisplay::Show(uint32_t now, double temperature_K, double field_Oe, std::optional<stFIELD_RAMP> ramp) {
    // A ramp that starts makes a plain line due even if the option says nothing. One that ends is
    // reported once to the estimate.
    if (ramp.has_value() != m_ramping) {
        m_ramping = ramp.has_value();
        m_plainDue = m_plainDue || m_ramping;
        if (!m_ramping) m_estimate.RampEnded();
    }
    // Plain output is held back until something is due and the interval since the last line is
    // over. The unsigned difference stays right when the tick counter wraps round. A terminal line
    // is redrawn on each call.
    if (!m_terminal && (!m_plainDue || (m_lastPlain && now - *m_lastPlain < m_interval_ms))) return;
    const stLINE_ESTIMATE estimate = m_estimate.At(now, ramp);
    stSTATUS_LINE status;
    status.place = m_place;
    status.elapsed_ms = estimate.elapsed_ms;
    status.temperature_K = temperature_K;
    status.field_Oe = field_Oe;
    status.percent = estimate.percent;
    status.remaining_ms = estimate.remaining_ms;
    status.optionText = estimate.text;
    if (m_terminal) {
        m_out << "\r" << FormatStatusLine(status, true, Columns()) << "\x1b[K";
        m_liveShown = true;
    } else {
        m_out << FormatStatusLine(status, false, 0) << "\n";
        m_lastPlain = now;
        m_plainDue = false;
    }
    m_out.flush();
}

uint32_t CRunDisplay::Due(uint32_t now) const {
    // The live line shows the time going on; a plain line held back waits for its interval.
    if (m_terminal) return m_interval_ms;
    if (!m_plainDue || !m_lastPlain) return plat::INFINITE;
    // The inner min keeps the subtraction from wrapping once the interval is over; the result is
    // then 1, not 0.
    return std::max<uint32_t>(m_interval_ms - std::min(m_interval_ms, now - *m_lastPlain), 1);
}

// 130 is the shell's customary code for a program ended by Ctrl+C. A completed run still gives 1
// if an error of level 2 or above is in the list, while warnings leave it at 0.
int RunExitCode(RunOutcome outcome, const std::vector<stHOST_ERROR>& errors) {
    switch (outcome) {
        case RunOutcome::Interrupted: return 130;
        case RunOutcome::Completed:
            return std::any_of(errors.begin(), errors.end(), [](const stHOST_ERROR& e) { return e.level >= 2; }) ? 1
                                                                                                                 : 0;
        default: return 1;
    }
}

// `before` is an ErrorCount() taken earlier and serves as the index of the first new entry.
// Several messages are joined with "; ".
std::string ErrorsLoggedSince(const CLaboraHost& host, size_t before) {
    const std::vector<stHOST_ERROR> errors = host.Errors();
    std::string text;
    for (size_t i = before; i < errors.size(); ++i) {
        if (!text.empty()) text += "; ";
        text += Cp1252ToUtf8(errors[i].message);
    }
    return text;
}

// m_display is set up from m_options, since `options` has been moved from by then. Members are
// built in the order of their declaration, so m_options must be declared before m_display.
CSequenceRunner::CSequenceRunner(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt,
                                 std::ostream& out, stRUN_OPTIONS options)
    : m_option(option),
      m_host(host),
      m_interrupt(interrupt),
      m_out(out),
      m_options(std::move(options)),
      m_display(out, m_options.terminal, m_options.columns, m_options.progressInterval_ms) {}

int CSequenceRunner::Run(std::vector<stSEQ_LINE> lines) {
    m_report = stRUN_REPORT();
    // Done first, so that the folders watched below and the texts the option parses both have the
    // completed paths.
    ResolveDataFilePaths(lines, m_options.dataDir);
    // The line objects keep pointers into this vector; it must not change until DestroyLineObjects
    // has cleared them.
    m_lines = std::move(lines);
    m_report.lineCount = static_cast<int>(m_lines.size());
    // Entries logged before the run are not shown again as news of its first line.
    m_errorsShown = m_host.ErrorCount();
    size_t graphsBefore = m_host.GraphRequests().size();
    // Only what the log gains after this point is searched for data files.
    std::uintmax_t logBefore = SizeOf(m_options.logFile);
    // Loading a line may already write (a change-datafile line creates its file), so the folders
    // are looked at before the line objects are made.
    CFileWatch watch;
    watch.Look(m_options.dataDir);
    for (const std::string& path : DataFilePaths(m_lines)) watch.Look(fs::path(path).parent_path().string());
    uint32_t start = plat::GetTickCount();

    if (!Prepare()) {
        m_report.outcome = RunOutcome::Rejected;
        for (const std::string& r : m_report.rejected) m_out << r << "\n";
    } else {
        // The state is 1 only while lines run. RunLines reports each kind of end by its return
        // value, so the reset below follows all of them.
        m_host.SetMacroState(1);
        m_report.outcome = RunLines();
        m_host.SetMacroState(0);
    }
    // Needed after a rejection too: Prepare may have had objects made for some lines before
    // another one failed.
    DestroyLineObjects();
    uint32_t elapsed = plat::GetTickCount() - start;

    std::vector<std::string> graphs = m_host.GraphRequests();
    // Keeps a path from being listed twice. Graph files come first and are listed as requested,
    // without a check for change.
    std::set<std::string> seen;
    for (size_t i = graphsBefore; i < graphs.size(); ++i) {
        std::string path = Normal(graphs[i]);
        if (seen.insert(path).second) m_report.files.push_back(path);
    }
    // Each file named in the log stands for its numbered family, and each member for four
    // candidates: itself, its .raw, its .ivraw and its quality file. Only those that changed since
    // the look at the start are listed, so older runs in the same folder stay out.
    for (const std::string& named : DataFilesInLog(ReadFrom(m_options.logFile, logBefore), m_options.dataDir)) {
        for (const std::string& data : FamilyOf(named)) {
            for (const std::string& path :
                 {data, RawFileOf(data, ".raw"), RawFileOf(data, ".ivraw"), datafile::QualityFilePath(data)})
                if (watch.Changed(path) && seen.insert(path).second) m_report.files.push_back(path);
        }
    }
    m_report.errors = m_host.Errors();
    m_report.exitCode = RunExitCode(m_report.outcome, m_report.errors);
    Summary(elapsed);
    return m_report.exitCode;
}

// Goes on after a rejection, so that one attempt names all the bad lines. Each line adds at most
// one reason, and m_objects keeps the lines' order.
bool CSequenceRunner::Prepare() {
    for (const stSEQ_LINE& line : m_lines) {
        std::string prefix = plat::Format("line %d: ", line.lineNumber) + Cp1252ToUtf8(line.text) + " rejected";
        if (CConsole::IsHostLine(line.text)) {  // the host's own command: no line object of the option
            std::string why = CConsole::CheckHostLine(Cp1252ToUtf8(line.text));
            // Id and handle 0 mark a host line; RunLines and DestroyLineObjects tell it from the
            // option's lines by them.
            if (why.empty())
                m_objects.push_back({&line, 0, 0, {}});
            else
                m_report.rejected.push_back(prefix + " (" + why + ")");
            continue;
        }
        std::optional<int> id = m_host.FindKind(line.mnemonic);
        if (!id) {
            m_report.rejected.push_back(prefix + " (no measurement is registered as " + Cp1252ToUtf8(line.mnemonic) +
                                        ")");
            continue;
        }
        Variant handle;
        plat::HRESULT hr =
            m_option.Call("GetClassItem", {Variant::Int(*id), Variant::Int(0), Variant::Int(0)}, &handle);
        int32_t h = 0;
        if (plat::Failed(hr) || !handle.ToInt(h)) {
            m_report.rejected.push_back(prefix + " (GetClassItem: " + HresultText(hr) + ")");
            continue;
        }
        if (h == 0) {
            m_report.rejected.push_back(prefix + " (the option made no line object)");
            continue;
        }
        LineObject object;
        object.line = &line;
        object.id = *id;
        object.handle = h;
        // Stored before the line is parsed, so that the object is destroyed even when the parse
        // rejects it.
        m_objects.push_back(object);
        Variant parsed;
        // Lets the rejection quote just the messages this one parse has logged.
        const size_t errorsBefore = m_host.ErrorCount();
        hr = m_option.Call("ParseCommandString", {Variant::Int(*id), Variant::Int(h), Variant::Text(line.text)},
                           &parsed);
        int32_t r = 0;
        if (plat::Failed(hr) || !parsed.ToInt(r)) {
            m_report.rejected.push_back(prefix + " (ParseCommandString: " + HresultText(hr) + ")");
            continue;
        }
        // Any value but 0 means the option refused the line. Its reason, if it gave one, is in the
        // host's error log and not in the result.
        if (r != 0) {
            const std::string why = ErrorsLoggedSince(m_host, errorsBefore);
            m_report.rejected.push_back(why.empty() ? prefix : prefix + " (" + why + ")");
            continue;
        }
        Variant editor;
        // Not required: if the call fails, editorText stays empty and RunLines shows the line as
        // written. back() is this line's entry, `object` being only a copy of it.
        if (plat::Succeeded(m_option.Call("GetEditorString", {Variant::Int(*id), Variant::Int(h)}, &editor)))
            editor.ToText(m_objects.back().editorText);
    }
    // A sequence without lines passes as well and then ends as completed, with 0 of 0 lines.
    return m_report.rejected.empty();
}

// Works through the objects in order and stops at the first line that fails, runs out of time or
// is interrupted. Reaching the end is the only way to Completed.
RunOutcome CSequenceRunner::RunLines() {
    const int count = static_cast<int>(m_objects.size());
    for (int i = 0; i < count; ++i) {
        const LineObject& object = m_objects[static_cast<size_t>(i)];
        // The file's line number, as in the rejections, and the place among the lines that run.
        m_stoppedAt = plat::Format("line %d (%d of %d)", object.line->lineNumber, i + 1, count);
        // m_stoppedAt is already set, so the summary names the line that was about to start.
        if (m_interrupt.IsSet()) return RunOutcome::Interrupted;
        const std::string& shown = object.editorText.empty() ? object.line->text : object.editorText;
        std::string label = m_stoppedAt + ": " + Cp1252ToUtf8(shown);
        std::string where = plat::Format("line %d: ", object.line->lineNumber) + Cp1252ToUtf8(object.line->text);
        uint32_t start = plat::GetTickCount();
        // What the option showed before this line belongs to earlier ones.
        m_host.TakeStatusTexts();
        m_display.StartLine(m_stoppedAt, start);
        m_display.Say(label, false);
        if (object.id == 0) {  // a host line holds no hold-off: the host's command is the whole work
            // What the command says is collected and printed after the line's closing words, so it
            // does not break into the live row.
            std::string said;
            HostEnd end =
                RunSequenceHostLine(m_option, m_host, m_interrupt, object.line->text, &said, m_options.lineTimeout_ms);
            std::string after = FormatElapsed(plat::GetTickCount() - start);
            m_display.Say(label +
                              (end == HostEnd::Done          ? " finished in "
                               : end == HostEnd::Interrupted ? " interrupted after "
                                                             : " stopped after ") +
                              after,
                          true);
            m_out << said;
            if (end == HostEnd::Done) {
                ++m_report.linesFinished;
                continue;
            }
            return end == HostEnd::Interrupted ? RunOutcome::Interrupted
                   : end == HostEnd::TimedOut  ? RunOutcome::TimedOut
                                               : RunOutcome::Failed;
        }
        // Has to come before the call: a release that comes while RunSequenceMeasurement is still
        // running would be lost if the hold-off were set after it.
        m_host.HoldHoldoff();
        Variant result;
        // The option gets the parameters only; the id tells it the kind of measurement, so the
        // mnemonic is left out.
        plat::HRESULT hr = m_option.Call("RunSequenceMeasurement",
                                         {Variant::Int(object.id), Variant::Text(object.line->params)}, &result);
        if (plat::Failed(hr)) {
            m_display.Say(label + " failed", true);
            m_out << where << ": RunSequenceMeasurement " << HresultText(hr) << "\n";
            return RunOutcome::Failed;
        }
        // Counted from before the call, so time spent inside RunSequenceMeasurement uses up the
        // same bound.
        WaitEnd end = WaitForRelease(m_options.lineTimeout_ms, start);
        // The results the option showed as its line ended come before the line's last word.
        TakeStatusTexts();
        std::string after = FormatElapsed(plat::GetTickCount() - start);
        switch (end) {
            case WaitEnd::Released:
                m_display.Say(label + " finished in " + after, true);
                ++m_report.linesFinished;
                // Errors the line logged are shown, but they do not stop the sequence; they tell
                // in the exit code.
                ShowNewErrors();
                break;
            case WaitEnd::TimedOut:
                m_display.Say(label + " stopped after " + after, true);
                m_out << where
                      << plat::Format(" did not release the hold-off within %u s", m_options.lineTimeout_ms / 1000)
                      << "\n";
                // The measurement may still be going on, so it is told to stop before the line
                // objects are destroyed. Errors are shown afterwards, to include those the abort
                // logs.
                Abort(object);
                ShowNewErrors();
                return RunOutcome::TimedOut;
            case WaitEnd::Interrupted:
                m_display.Say(label + " interrupted after " + after, true);
                Abort(object);
                ShowNewErrors();
                return RunOutcome::Interrupted;
            case WaitEnd::Failed:
                m_display.Say(label + " failed", true);
                m_out << where << ": waiting for the hold-off failed\n";
                return RunOutcome::Failed;
        }
    }
    return RunOutcome::Completed;
}

// Returns when the option releases the hold-off, the user interrupts, the bound is reached or the
// wait itself fails. In between it wakes for status texts and for the display's interval.
CSequenceRunner::WaitEnd CSequenceRunner::WaitForRelease(uint32_t timeout_ms, uint32_t start) {
    // Time spent in waits that ran out is counted too, so that the bound holds even with a clock
    // whose tick counter does not move while a wait runs out.
    uint64_t waited_ms = 0;
    for (;;) {
        const uint32_t now = plat::GetTickCount();
        // The larger of the clock's time and the sum of waits that ran out. The tick difference is
        // taken in 32 bits, so it stays right when the counter wraps round.
        uint64_t elapsed = std::max<uint64_t>(now - start, waited_ms);
        // Comes before the check of the bound, so an interrupt at the last moment is reported as
        // one.
        if (m_interrupt.IsSet()) return WaitEnd::Interrupted;
        if (elapsed >= timeout_ms) return WaitEnd::TimedOut;
        // At least once an interval, so that a field ramp the option starts is shown.
        const uint32_t slice = std::min({static_cast<uint32_t>(timeout_ms - elapsed), m_display.Due(now),
                                         std::max<uint32_t>(m_options.progressInterval_ms, 1)});
        int index = -1;
        // Wakes for whichever of the three comes first, or after the slice, which is at least 1 ms
        // because each of its three limits is.
        plat::WaitResult w =
            plat::WaitForAny({&m_interrupt, &m_host.HoldoffReleased(), &m_host.StatusPosted()}, slice, &index);
        if (w == plat::WaitResult::Failed) return WaitEnd::Failed;
        if (w == plat::WaitResult::Signalled) {
            // The events are asked in order of weight, not by `index`: several can be set at once.
            // An interrupt wins over a release, and a release over texts, which RunLines then
            // fetches itself.
            if (m_interrupt.IsSet()) return WaitEnd::Interrupted;
            if (m_host.HoldoffReleased().IsSet()) return WaitEnd::Released;
            if (m_host.StatusPosted().IsSet()) {
                // Texts go in first, so that the status line drawn next already reflects them.
                TakeStatusTexts();
                ShowStatusLine();
            }
            continue;
        }
        // Only a wait that ran out has a known length; one cut short by a signal is left to the
        // clock.
        waited_ms += slice;
        ShowStatusLine();
    }
}

// Converted to UTF-8 here because the results parser and the column counting of the display work
// on UTF-8.
void CSequenceRunner::TakeStatusTexts() {
    std::vector<std::string> texts = m_host.TakeStatusTexts();
    for (std::string& text : texts) text = Cp1252ToUtf8(text);
    m_display.Texts(texts, plat::GetTickCount());
}

void CSequenceRunner::ShowStatusLine() {
    double temperature = 0.0, field = 0.0;
    int state = 0;
    m_host.Model().GetTemperature(&temperature, &state);
    // Must be the second of the two calls: both write `state`, and the ramp check below needs the
    // field's.
    m_host.Model().GetField(&field, &state);
    // Stays empty unless the field is rising or falling; Show takes the change from filled to
    // empty as the ramp's end.
    std::optional<stFIELD_RAMP> ramp;
    if (state == CPlatformModel::kFieldRising || state == CPlatformModel::kFieldFalling)
        ramp = stFIELD_RAMP{m_host.Model().FieldSetpoint(), m_host.Model().FieldArrival_ms()};
    m_display.Show(plat::GetTickCount(), temperature, field, ramp);
}

// Asks the option to stop and gives it a while to release the hold-off, so that its line object is
// not destroyed while it is still winding down. If the call fails there is nothing to wait for.
void CSequenceRunner::Abort(const LineObject& line) {
    Variant result;
    plat::HRESULT hr = m_option.Call("AbortMeasurement", {Variant::Int(line.id), Variant::Int(0)}, &result);
    if (plat::Failed(hr)) {
        m_out << "AbortMeasurement: " << HresultText(hr) << "\n";
        return;
    }
    // Never longer than a line itself may take: a grace of 10 s with a line bound of 5 s waits 5
    // s. A hold-off that is still not released is only reported, and the run ends all the same.
    uint32_t grace = std::min(m_options.abortGrace_ms, m_options.lineTimeout_ms);
    if (m_host.HoldoffReleased().Wait(grace) != plat::WaitResult::Signalled)
        m_out << plat::Format("the option did not release the hold-off within %u s of the abort", grace / 1000) << "\n";
}

// Gives back each handle Prepare got. A failed call is ignored, so that the remaining objects
// still get their turn.
void CSequenceRunner::DestroyLineObjects() {
    for (const LineObject& object : m_objects) {
        if (object.handle == 0) continue;  // a host line
        Variant result;
        m_option.Call("DestroySeqCmd", {Variant::Int(object.id), Variant::Int(object.handle)}, &result);
    }
    m_objects.clear();
}

// Prints the entries from m_errorsShown on and moves that mark to the end, so each one appears
// once during the run.
void CSequenceRunner::ShowNewErrors() {
    std::vector<stHOST_ERROR> errors = m_host.Errors();
    for (size_t i = m_errorsShown; i < errors.size(); ++i) m_out << "  host log: " << ErrorLine(errors[i]) << "\n";
    m_errorsShown = errors.size();
    m_out.flush();
}

void CSequenceRunner::Summary(uint32_t elapsed_ms) {
    const int n = m_report.lineCount;
    switch (m_report.outcome) {
        case RunOutcome::Completed:
            m_out << plat::Format("Sequence completed: %d of %d lines in ", m_report.linesFinished, n)
                  << FormatElapsed(elapsed_ms);
            break;
        case RunOutcome::Rejected:
            // Prepare adds one reason per rejected line, so the number of reasons is the number of
            // lines.
            m_out << plat::Format("Sequence not started: %zu of %d lines rejected", m_report.rejected.size(), n);
            break;
        case RunOutcome::TimedOut:
        case RunOutcome::Failed:
            m_out << "Sequence stopped at " << m_stoppedAt << " after " << FormatElapsed(elapsed_ms);
            break;
        case RunOutcome::Interrupted:
            m_out << "Sequence aborted at " << m_stoppedAt << " after " << FormatElapsed(elapsed_ms);
            break;
    }
    m_out << "\nFiles written:\n";
    if (m_report.files.empty()) m_out << "  none\n";
    // Paths are the option's Windows-1252 bytes, as the progress lines show them.
    for (const std::string& f : m_report.files) m_out << "  " << Cp1252ToUtf8(f) << "\n";
    // Lists the host's whole log once more, including warnings and entries already shown between
    // the lines.
    m_out << "Host error log:\n";
    if (m_report.errors.empty()) m_out << "  none\n";
    for (const stHOST_ERROR& e : m_report.errors) m_out << "  " << ErrorLine(e) << "\n";
    m_out.flush();
}
