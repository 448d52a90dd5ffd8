#include "host/SequenceRunner.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "host/Cp1252.h"
#include "host/Texts.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

namespace fs = std::filesystem;
using plat::Variant;

namespace {
using Snapshot = std::map<std::string, std::pair<fs::file_time_type, std::uintmax_t>>;

Snapshot TakeSnapshot(const std::string& dir) {
    Snapshot snap;
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) return snap;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        auto time = it->last_write_time(fec);
        auto size = it->file_size(fec);
        if (!fec) snap[it->path().lexically_normal().string()] = {time, size};
    }
    return snap;
}

std::string HresultText(plat::HRESULT hr) { return "error " + HresultHex(hr); }

std::string LevelText(int level) {
    return level == 1 ? "warning" : level == 2 ? "error" : plat::Format("level %d", level);
}

std::string ErrorLine(const stHOST_ERROR& e) {
    return LevelText(e.level) + " " + Cp1252ToUtf8(e.source) + ": " + Cp1252ToUtf8(e.message);
}
}  // namespace

std::string FormatElapsed(uint32_t ms) {
    if (ms < 60000) return plat::Format("%u.%u s", ms / 1000, ms % 1000 / 100);
    uint32_t s = ms / 1000;
    return plat::Format("%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
}

CSequenceRunner::CSequenceRunner(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt,
                                 std::ostream& out, stRUN_OPTIONS options)
    : option_(option), host_(host), interrupt_(interrupt), out_(out), options_(std::move(options)) {}

int CSequenceRunner::Run(const std::vector<stSEQ_LINE>& lines) {
    report_ = stRUN_REPORT();
    report_.lineCount = static_cast<int>(lines.size());
    errorsShown_ = host_.ErrorCount();
    Snapshot before = TakeSnapshot(options_.dataDir);
    size_t graphsBefore = host_.GraphRequests().size();
    uint32_t start = plat::GetTickCount();

    // Loading a line may already write (a change-datafile line creates its file), so the data folder
    // is looked at before the line objects are made.
    if (!Prepare(lines)) {
        report_.outcome = RunOutcome::Rejected;
        for (const std::string& r : report_.rejected) out_ << r << "\n";
    } else {
        host_.SetMacroState(1);
        report_.outcome = RunLines();
        host_.SetMacroState(0);
    }
    DestroyLineObjects();
    uint32_t elapsed = plat::GetTickCount() - start;

    std::vector<std::string> graphs = host_.GraphRequests();
    std::set<std::string> seen;
    for (size_t i = graphsBefore; i < graphs.size(); ++i) {
        std::string path = fs::path(graphs[i]).lexically_normal().string();
        if (seen.insert(path).second) report_.files.push_back(path);
    }
    for (const auto& [path, stamp] : TakeSnapshot(options_.dataDir)) {
        auto it = before.find(path);
        if ((it == before.end() || it->second != stamp) && seen.insert(path).second) report_.files.push_back(path);
    }
    report_.errors = host_.Errors();
    bool errorLogged = std::any_of(report_.errors.begin(), report_.errors.end(),
                                   [](const stHOST_ERROR& e) { return e.level >= 2; });
    switch (report_.outcome) {
        case RunOutcome::Interrupted: report_.exitCode = 130; break;
        case RunOutcome::Completed: report_.exitCode = errorLogged ? 1 : 0; break;
        default: report_.exitCode = 1; break;
    }
    Summary(elapsed);
    return report_.exitCode;
}

bool CSequenceRunner::Prepare(const std::vector<stSEQ_LINE>& lines) {
    for (const stSEQ_LINE& line : lines) {
        std::string prefix = plat::Format("line %d: ", line.lineNumber) + Cp1252ToUtf8(line.text) + " rejected";
        std::optional<int> id = host_.FindKind(line.mnemonic);
        if (!id) {
            report_.rejected.push_back(prefix + " (no measurement is registered as " + Cp1252ToUtf8(line.mnemonic) + ")");
            continue;
        }
        Variant handle;
        plat::HRESULT hr = option_.Call("GetClassItem", {Variant::Int(*id), Variant::Int(0), Variant::Int(0)}, &handle);
        int32_t h = 0;
        if (plat::Failed(hr) || !handle.ToInt(h)) {
            report_.rejected.push_back(prefix + " (GetClassItem: " + HresultText(hr) + ")");
            continue;
        }
        if (h == 0) {
            report_.rejected.push_back(prefix + " (the option made no line object)");
            continue;
        }
        LineObject object;
        object.line = &line;
        object.id = *id;
        object.handle = h;
        objects_.push_back(object);
        Variant parsed;
        hr = option_.Call("ParseCommandString", {Variant::Int(*id), Variant::Int(h), Variant::Text(line.text)}, &parsed);
        int32_t r = 0;
        if (plat::Failed(hr) || !parsed.ToInt(r)) {
            report_.rejected.push_back(prefix + " (ParseCommandString: " + HresultText(hr) + ")");
            continue;
        }
        if (r != 0) {
            report_.rejected.push_back(prefix);
            continue;
        }
        Variant editor;
        if (plat::Succeeded(option_.Call("GetEditorString", {Variant::Int(*id), Variant::Int(h)}, &editor)))
            editor.ToText(objects_.back().editorText);
    }
    return report_.rejected.empty();
}

RunOutcome CSequenceRunner::RunLines() {
    const int count = static_cast<int>(objects_.size());
    for (int i = 0; i < count; ++i) {
        const LineObject& object = objects_[static_cast<size_t>(i)];
        stoppedAt_ = i + 1;
        if (interrupt_.IsSet()) return RunOutcome::Interrupted;
        const std::string& shown = object.editorText.empty() ? object.line->text : object.editorText;
        std::string label = plat::Format("line %d of %d: ", i + 1, count) + Cp1252ToUtf8(shown);
        std::string where = plat::Format("line %d: ", object.line->lineNumber) + Cp1252ToUtf8(object.line->text);
        uint32_t start = plat::GetTickCount();
        Progress(label, false);
        host_.HoldHoldoff();
        Variant result;
        plat::HRESULT hr =
            option_.Call("RunSequenceMeasurement", {Variant::Int(object.id), Variant::Text(object.line->params)}, &result);
        if (plat::Failed(hr)) {
            Progress(label + " failed", true);
            out_ << where << ": RunSequenceMeasurement " << HresultText(hr) << "\n";
            return RunOutcome::Failed;
        }
        WaitEnd end = WaitForRelease(options_.lineTimeout_ms, label, start);
        std::string after = FormatElapsed(plat::GetTickCount() - start);
        switch (end) {
            case WaitEnd::Released:
                Progress(label + " finished in " + after, true);
                ++report_.linesFinished;
                ShowNewErrors();
                break;
            case WaitEnd::TimedOut:
                Progress(label + " stopped after " + after, true);
                out_ << where << plat::Format(" did not release the hold-off within %u s", options_.lineTimeout_ms / 1000)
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
                out_ << where << ": waiting for the hold-off failed\n";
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
        if (interrupt_.IsSet()) return WaitEnd::Interrupted;
        if (elapsed >= timeout_ms) return WaitEnd::TimedOut;
        uint32_t slice = static_cast<uint32_t>(timeout_ms - elapsed);
        if (options_.terminal) slice = std::min(slice, std::max<uint32_t>(options_.progressInterval_ms, 1));
        int index = -1;
        plat::WaitResult w = plat::WaitForAny({&interrupt_, &host_.HoldoffReleased()}, slice, &index);
        if (w == plat::WaitResult::Failed) return WaitEnd::Failed;
        if (w == plat::WaitResult::Signalled) {
            if (interrupt_.IsSet()) return WaitEnd::Interrupted;
            if (host_.HoldoffReleased().IsSet()) return WaitEnd::Released;
            continue;
        }
        waited_ms += slice;
        if (options_.terminal) Progress(progress + " [" + FormatElapsed(plat::GetTickCount() - start) + "]", false);
    }
}

void CSequenceRunner::Abort(const LineObject& line) {
    Variant result;
    plat::HRESULT hr = option_.Call("AbortMeasurement", {Variant::Int(line.id), Variant::Int(0)}, &result);
    if (plat::Failed(hr)) {
        out_ << "AbortMeasurement: " << HresultText(hr) << "\n";
        return;
    }
    uint32_t grace = std::min(options_.abortGrace_ms, options_.lineTimeout_ms);
    if (host_.HoldoffReleased().Wait(grace) != plat::WaitResult::Signalled)
        out_ << plat::Format("the option did not release the hold-off within %u s of the abort", grace / 1000) << "\n";
}

void CSequenceRunner::DestroyLineObjects() {
    for (const LineObject& object : objects_) {
        Variant result;
        option_.Call("DestroySeqCmd", {Variant::Int(object.id), Variant::Int(object.handle)}, &result);
    }
    objects_.clear();
}

void CSequenceRunner::ShowNewErrors() {
    std::vector<stHOST_ERROR> errors = host_.Errors();
    for (size_t i = errorsShown_; i < errors.size(); ++i) out_ << "  host log: " << ErrorLine(errors[i]) << "\n";
    errorsShown_ = errors.size();
    out_.flush();
}

void CSequenceRunner::Progress(const std::string& text, bool final) {
    if (options_.terminal)
        out_ << "\r" << text << "\x1b[K" << (final ? "\n" : "");
    else
        out_ << text << "\n";
    out_.flush();
}

void CSequenceRunner::Summary(uint32_t elapsed_ms) {
    const int n = report_.lineCount;
    switch (report_.outcome) {
        case RunOutcome::Completed:
            out_ << plat::Format("Sequence completed: %d of %d lines in ", report_.linesFinished, n) << FormatElapsed(elapsed_ms);
            break;
        case RunOutcome::Rejected:
            out_ << plat::Format("Sequence not started: %zu of %d lines rejected", report_.rejected.size(), n);
            break;
        case RunOutcome::TimedOut:
        case RunOutcome::Failed:
            out_ << plat::Format("Sequence stopped at line %d of %d after ", stoppedAt_, n) << FormatElapsed(elapsed_ms);
            break;
        case RunOutcome::Interrupted:
            out_ << plat::Format("Sequence aborted at line %d of %d after ", stoppedAt_, n) << FormatElapsed(elapsed_ms);
            break;
    }
    out_ << "\nFiles written:\n";
    if (report_.files.empty()) out_ << "  none\n";
    for (const std::string& f : report_.files) out_ << "  " << f << "\n";
    out_ << "Host error log:\n";
    if (report_.errors.empty()) out_ << "  none\n";
    for (const stHOST_ERROR& e : report_.errors) out_ << "  " << ErrorLine(e) << "\n";
    out_.flush();
}
