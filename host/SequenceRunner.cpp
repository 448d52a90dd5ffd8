#include "host/SequenceRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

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
    void Look(const std::string& dir) {
        if (dir.empty()) return;
        fs::path normal = fs::path(dir).lexically_normal();
        if (normal.filename().empty()) normal = normal.parent_path();
        const std::string folder = normal.string();
        if (!m_folders.insert(folder).second) return;
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (auto stamp = StampOf(it->path())) m_before[it->path().lexically_normal().string()] = *stamp;
    }
    bool Changed(const std::string& path) const {
        std::optional<Stamp> now = StampOf(path);
        if (!now) return false;
        if (m_folders.count(fs::path(path).parent_path().string())) {
            auto it = m_before.find(path);
            return it == m_before.end() || it->second != *now;
        }
        return now->first >= m_start;
    }

private:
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
    std::map<std::string, Stamp> m_before;
};

std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// Beside a data file: its raw files, named by replacing the extension of the file name.
std::string RawFileOf(const std::string& dataFile, const char* extension) {
    size_t slash = dataFile.rfind('/');
    size_t dot = dataFile.rfind('.');
    std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dataFile.substr(0, dot) : dataFile;
    return stem + extension;
}

// A new-datafile line writes the first free numbered name after the one it gives ("run.dat",
// "run_00001.dat", ...): the file named and every numbered one of its family.
std::vector<std::string> FamilyOf(const std::string& dataFile) {
    fs::path path(dataFile);
    std::string stem = path.stem().string();
    auto numbered = [](const std::string& name, size_t from) {
        if (name.size() != from + 10 || name[from] != '_' || name.compare(from + 6, 4, ".dat") != 0) return false;
        for (size_t i = from + 1; i < from + 6; ++i)
            if (name[i] < '0' || name[i] > '9') return false;
        return true;
    };
    if (numbered(stem + ".dat", stem.size() - std::min<size_t>(stem.size(), 6))) stem.erase(stem.size() - 6);
    std::vector<std::string> family = {Normal(dataFile)};
    std::vector<std::string> more;
    std::error_code ec;
    for (auto it = fs::directory_iterator(path.parent_path(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if ((name.rfind(stem, 0) == 0 && numbered(name, stem.size())) || name == stem + ".dat")
            more.push_back(Normal(it->path().string()));
    }
    std::sort(more.begin(), more.end());
    family.insert(family.end(), more.begin(), more.end());
    return family;
}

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
    return LevelText(e.level) + " " + Cp1252ToUtf8(e.source) + ": " + Cp1252ToUtf8(e.message);
}
}  // namespace

std::vector<std::string> DataFilesInLog(const std::string& logText, const std::string& dataDir) {
    struct Marker {
        const char* text;
        bool quoted;  // the path ends at the next double quote
        bool inDataDir;  // a file name in the data folder
    };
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
            std::string path = line.substr(at + std::strlen(m.text));
            if (m.quoted) path = path.substr(0, path.find('"'));
            if (m.inDataDir && path.find('/') == std::string::npos) path = dataDir + "/" + path;
            if (!path.empty()) files.push_back(path);
            break;
        }
    }
    return files;
}

std::string FormatElapsed(uint32_t ms) {
    if (ms < 60000) return plat::Format("%u.%u s", ms / 1000, ms % 1000 / 100);
    uint32_t s = ms / 1000;
    return plat::Format("%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
}

CSequenceRunner::CSequenceRunner(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt,
                                 std::ostream& out, stRUN_OPTIONS options)
    : m_option(option), m_host(host), m_interrupt(interrupt), m_out(out), m_options(std::move(options)) {}

int CSequenceRunner::Run(std::vector<stSEQ_LINE> lines) {
    m_report = stRUN_REPORT();
    ResolveDataFilePaths(lines, m_options.dataDir);
    m_lines = std::move(lines);
    m_report.lineCount = static_cast<int>(m_lines.size());
    m_errorsShown = m_host.ErrorCount();
    size_t graphsBefore = m_host.GraphRequests().size();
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
        m_host.SetMacroState(1);
        m_report.outcome = RunLines();
        m_host.SetMacroState(0);
    }
    DestroyLineObjects();
    uint32_t elapsed = plat::GetTickCount() - start;

    std::vector<std::string> graphs = m_host.GraphRequests();
    std::set<std::string> seen;
    for (size_t i = graphsBefore; i < graphs.size(); ++i) {
        std::string path = Normal(graphs[i]);
        if (seen.insert(path).second) m_report.files.push_back(path);
    }
    for (const std::string& named : DataFilesInLog(ReadFrom(m_options.logFile, logBefore), m_options.dataDir)) {
        for (const std::string& data : FamilyOf(named)) {
            for (const std::string& path : {data, RawFileOf(data, ".raw"), RawFileOf(data, ".ivraw")})
                if (watch.Changed(path) && seen.insert(path).second) m_report.files.push_back(path);
        }
    }
    m_report.errors = m_host.Errors();
    bool errorLogged =
        std::any_of(m_report.errors.begin(), m_report.errors.end(), [](const stHOST_ERROR& e) { return e.level >= 2; });
    switch (m_report.outcome) {
        case RunOutcome::Interrupted: m_report.exitCode = 130; break;
        case RunOutcome::Completed: m_report.exitCode = errorLogged ? 1 : 0; break;
        default: m_report.exitCode = 1; break;
    }
    Summary(elapsed);
    return m_report.exitCode;
}

bool CSequenceRunner::Prepare() {
    for (const stSEQ_LINE& line : m_lines) {
        std::string prefix = plat::Format("line %d: ", line.lineNumber) + Cp1252ToUtf8(line.text) + " rejected";
        if (CConsole::IsHostLine(line.text)) {  // the host's own command: no line object of the option
            std::string why = CConsole::CheckHostLine(Cp1252ToUtf8(line.text));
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
        m_objects.push_back(object);
        Variant parsed;
        hr = m_option.Call("ParseCommandString", {Variant::Int(*id), Variant::Int(h), Variant::Text(line.text)},
                           &parsed);
        int32_t r = 0;
        if (plat::Failed(hr) || !parsed.ToInt(r)) {
            m_report.rejected.push_back(prefix + " (ParseCommandString: " + HresultText(hr) + ")");
            continue;
        }
        if (r != 0) {
            m_report.rejected.push_back(prefix);
            continue;
        }
        Variant editor;
        if (plat::Succeeded(m_option.Call("GetEditorString", {Variant::Int(*id), Variant::Int(h)}, &editor)))
            editor.ToText(m_objects.back().editorText);
    }
    return m_report.rejected.empty();
}

RunOutcome CSequenceRunner::RunLines() {
    const int count = static_cast<int>(m_objects.size());
    for (int i = 0; i < count; ++i) {
        const LineObject& object = m_objects[static_cast<size_t>(i)];
        // The file's line number, as in the rejections, and the place among the lines that run.
        m_stoppedAt = plat::Format("line %d (%d of %d)", object.line->lineNumber, i + 1, count);
        if (m_interrupt.IsSet()) return RunOutcome::Interrupted;
        const std::string& shown = object.editorText.empty() ? object.line->text : object.editorText;
        std::string label = m_stoppedAt + ": " + Cp1252ToUtf8(shown);
        std::string where = plat::Format("line %d: ", object.line->lineNumber) + Cp1252ToUtf8(object.line->text);
        uint32_t start = plat::GetTickCount();
        Progress(label, false);
        if (object.id == 0) {  // a host line holds no hold-off: the host's command is the whole work
            std::string said;
            HostEnd end = RunSequenceHostLine(m_option, m_host, m_interrupt, object.line->text, &said);
            std::string after = FormatElapsed(plat::GetTickCount() - start);
            Progress(label +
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
        m_host.HoldHoldoff();
        Variant result;
        plat::HRESULT hr = m_option.Call("RunSequenceMeasurement",
                                         {Variant::Int(object.id), Variant::Text(object.line->params)}, &result);
        if (plat::Failed(hr)) {
            Progress(label + " failed", true);
            m_out << where << ": RunSequenceMeasurement " << HresultText(hr) << "\n";
            return RunOutcome::Failed;
        }
        WaitEnd end = WaitForRelease(m_options.lineTimeout_ms, label, start);
        std::string after = FormatElapsed(plat::GetTickCount() - start);
        switch (end) {
            case WaitEnd::Released:
                Progress(label + " finished in " + after, true);
                ++m_report.linesFinished;
                ShowNewErrors();
                break;
            case WaitEnd::TimedOut:
                Progress(label + " stopped after " + after, true);
                m_out << where
                      << plat::Format(" did not release the hold-off within %u s", m_options.lineTimeout_ms / 1000)
                      << "\n";
                Abort(object);
                ShowNewErrors();
                return RunOutcome::TimedOut;
            case WaitEnd::Interrupted:
                Progress(label + " interrupted after " + after, true);
                Abort(object);
                ShowNewErrors();
                return RunOutcome::Interrupted;
            case WaitEnd::Failed:
                Progress(label + " failed", true);
                m_out << where << ": waiting for the hold-off failed\n";
                return RunOutcome::Failed;
        }
    }
    return RunOutcome::Completed;
}

CSequenceRunner::WaitEnd CSequenceRunner::WaitForRelease(uint32_t timeout_ms, const std::string& progress,
                                                         uint32_t start) {
    // Time spent in waits that ran out is counted too, so that the bound holds even with a clock
    // whose tick counter does not move while a wait runs out.
    uint64_t waited_ms = 0;
    for (;;) {
        uint64_t elapsed = std::max<uint64_t>(plat::GetTickCount() - start, waited_ms);
        if (m_interrupt.IsSet()) return WaitEnd::Interrupted;
        if (elapsed >= timeout_ms) return WaitEnd::TimedOut;
        uint32_t slice = static_cast<uint32_t>(timeout_ms - elapsed);
        if (m_options.terminal) slice = std::min(slice, std::max<uint32_t>(m_options.progressInterval_ms, 1));
        int index = -1;
        plat::WaitResult w = plat::WaitForAny({&m_interrupt, &m_host.HoldoffReleased()}, slice, &index);
        if (w == plat::WaitResult::Failed) return WaitEnd::Failed;
        if (w == plat::WaitResult::Signalled) {
            if (m_interrupt.IsSet()) return WaitEnd::Interrupted;
            if (m_host.HoldoffReleased().IsSet()) return WaitEnd::Released;
            continue;
        }
        waited_ms += slice;
        if (m_options.terminal) Progress(progress + " [" + FormatElapsed(plat::GetTickCount() - start) + "]", false);
    }
}

void CSequenceRunner::Abort(const LineObject& line) {
    Variant result;
    plat::HRESULT hr = m_option.Call("AbortMeasurement", {Variant::Int(line.id), Variant::Int(0)}, &result);
    if (plat::Failed(hr)) {
        m_out << "AbortMeasurement: " << HresultText(hr) << "\n";
        return;
    }
    uint32_t grace = std::min(m_options.abortGrace_ms, m_options.lineTimeout_ms);
    if (m_host.HoldoffReleased().Wait(grace) != plat::WaitResult::Signalled)
        m_out << plat::Format("the option did not release the hold-off within %u s of the abort", grace / 1000) << "\n";
}

void CSequenceRunner::DestroyLineObjects() {
    for (const LineObject& object : m_objects) {
        if (object.handle == 0) continue;  // a host line
        Variant result;
        m_option.Call("DestroySeqCmd", {Variant::Int(object.id), Variant::Int(object.handle)}, &result);
    }
    m_objects.clear();
}

void CSequenceRunner::ShowNewErrors() {
    std::vector<stHOST_ERROR> errors = m_host.Errors();
    for (size_t i = m_errorsShown; i < errors.size(); ++i) m_out << "  host log: " << ErrorLine(errors[i]) << "\n";
    m_errorsShown = errors.size();
    m_out.flush();
}

void CSequenceRunner::Progress(const std::string& text, bool final) {
    if (m_options.terminal)
        m_out << "\r" << text << "\x1b[K" << (final ? "\n" : "");
    else
        m_out << text << "\n";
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
    m_out << "Host error log:\n";
    if (m_report.errors.empty()) m_out << "  none\n";
    for (const stHOST_ERROR& e : m_report.errors) m_out << "  " << ErrorLine(e) << "\n";
    m_out.flush();
}
