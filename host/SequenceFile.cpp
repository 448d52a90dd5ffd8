/*
 * Reads a sequence file into command lines the option can take, and finds or completes the data
 * file paths in them. ReadSequenceFile collects the bytes under a bound on line length,
 * ParseSequenceBytes converts UTF-8 and gathers warnings, and ParseSequenceText cuts the text into
 * lines. ResolveDataFilePaths and DataFilePaths work on the parsed lines and share FindPath, so
 * they agree on where a path lies. To get paths with the data folder in front, resolve before
 * asking for them.
 */
#include "host/SequenceFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "host/Cp1252.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr const char* kChangeDatafile = "VDPDF";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the option finds the path in a change-datafile line's parameters: between the first two
// double quotes anywhere in them (up to the end without a closing one), else the first word.
struct stPATH_SPAN {
    size_t start = 0, length = 0;
    bool quoted = false;
};

stPATH_SPAN FindPath(const std::string& params) {
    stPATH_SPAN span;
    // In `0 "my run.dat"` the path starts at 3 and has 10 characters. The span leaves the quotes
    // out, and an opening quote at the very end gives length 0.
    if (size_t open = params.find('"'); open != std::string::npos) {
        size_t close = params.find('"', open + 1);
        span.start = open + 1;
        span.length = (close == std::string::npos ? params.size() : close) - span.start;
        span.quoted = true;
        return span;
    }
    size_t start = 0;
    while (start < params.size() && IsBlank(params[start])) ++start;
    // Leading tabs are skipped above, but only a space ends the path.
    size_t end = params.find(' ', start);
    span.start = start;
    span.length = (end == std::string::npos ? params.size() : end) - start;
    return span;
}

bool IsChangeDatafile(const stSEQ_LINE& line) { return plat::EqualsNoCase(line.mnemonic, kChangeDatafile); }
}  // namespace

std::vector<stSEQ_LINE> ParseSequenceText(const std::string& text) {
    std::vector<stSEQ_LINE> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Skipped lines count too, so the number fits the file as an editor shows it.
        ++number;
        // std::getline takes off only the LF; the CR of a CR LF end is still there.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t start = 0;
        while (start < raw.size() && IsBlank(raw[start])) ++start;
        if (start == raw.size() || raw[start] == ';' || raw[start] == '#') continue;
        stSEQ_LINE line;
        line.lineNumber = number;
        line.text = raw.substr(start);
        size_t end = 0;
        while (end < line.text.size() && !IsBlank(line.text[end])) ++end;
        line.mnemonic = line.text.substr(0, end);
        // Just one blank is dropped: "VDPDF  run.dat" with two spaces leaves " run.dat" with one.
        line.params = end < line.text.size() ? line.text.substr(end + 1) : std::string();
        lines.push_back(std::move(line));
    }
    return lines;
}

stSEQ_FILE ParseSequenceBytes(const std::string& bytes) {
    std::string_view text = bytes;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    stSEQ_FILE file;
    if (!IsUtf8(text)) {
        file.lines = ParseSequenceText(std::string(text));
        return file;
    }
    // Converted line by line so that a warning can name the line; the lines that are skipped
    // reach nobody and need none.
    std::string converted;
    // Keyed by the line number that ParseSequenceText will give the same line.
    std::map<int, std::vector<std::string>> unmapped;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // The line end is converted along with its line, so the parser finds the same lines again.
        // A last line without one ends with the text.
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        std::vector<std::string> missing;
        converted += Utf8ToCp1252(text.substr(start, next - start), &missing);
        if (!missing.empty()) unmapped[number] = std::move(missing);
        start = next;
    }
    file.lines = ParseSequenceText(converted);
    for (const stSEQ_LINE& line : file.lines) {
        auto it = unmapped.find(line.lineNumber);
        if (it == unmapped.end()) continue;
        std::string list;
        for (const std::string& c : it->second) list += (list.empty() ? "\"" : ", \"") + c + "\"";
        file.warnings.push_back(plat::Format("line %d: no Windows-1252 character for ", line.lineNumber) + list +
                                "; the option gets \"?\"");
    }
    return file;
}

stSEQ_FILE ReadSequenceFile(const std::string& path) {
    stSEQ_FILE file;
    // Cleared so that a value left by an earlier call is not taken for the cause of a failed open.
    errno = 0;
    // A FIFO or a device would block the open or feed bytes without end.
    std::FILE* in = plat::OpenRegularStream(path, "rb");
    if (in == nullptr) {
        // With it is_directory reports a failed look as false instead of throwing.
        std::error_code ec;
        if (errno == ENOENT)
            file.result = SeqFileResult::Missing;
        else if (errno == plat::kErrNotRegularFile || errno == EISDIR)
            // A folder opens as a stream that reads nothing, which would run as an empty sequence.
            file.result = std::filesystem::is_directory(path, ec) ? SeqFileResult::NotAFile : SeqFileResult::NotRegular;
        else
            file.result = SeqFileResult::Unreadable;
        return file;
    }
    std::string bytes, line;
    int number = 0;
    // Each line gets an LF back, whatever it ended with, so the last line has one too.
    for (bool more = true; more;) {
        switch (plat::ReadBoundedLine(in, line)) {
            case plat::LineRead::Line:
                ++number;
                bytes += line;
                bytes += '\n';
                break;
            case plat::LineRead::TooLong:
                std::fclose(in);
                file.result = SeqFileResult::LineTooLong;
                // The line that is too long was not counted, hence the + 1.
                file.longLine = number + 1;
                return file;
            case plat::LineRead::End: more = false; break;
            case plat::LineRead::Error:
                std::fclose(in);
                file.result = SeqFileResult::Unreadable;
                return file;
        }
    }
    std::fclose(in);
    // The fresh object's result is Read by default, so reading ends as a success even for an empty
    // file.
    file = ParseSequenceBytes(bytes);
    return file;
}

void ResolveDataFilePaths(std::vector<stSEQ_LINE>& lines, const std::string& dataDir) {
    if (dataDir.empty()) return;
    for (stSEQ_LINE& line : lines) {
        if (!IsChangeDatafile(line)) continue;
        stPATH_SPAN span = FindPath(line.params);
        std::string path = line.params.substr(span.start, span.length);
        // Nothing to complete: the line names no path, or an absolute one.
        if (path.empty() || path[0] == '/') continue;
        // With the data folder "/data", an unquoted run.dat becomes "/data/run.dat" with quotes
        // around it; a quoted path already has them outside its span.
        std::string resolved = dataDir + "/" + path;
        // Quoted, so that a data folder with blanks stays one path.
        if (!span.quoted) {
            resolved = "\"" + resolved + "\"";
        }
        // Must be cut before params changes, since its length is found from the old params. text
        // and params stay in step this way, as the option is given one or the other.
        std::string head = line.text.substr(0, line.text.size() - line.params.size());
        line.params.replace(span.start, span.length, resolved);
        line.text = head + line.params;
    }
}

std::vector<std::string> DataFilePaths(const std::vector<stSEQ_LINE>& lines) {
    std::vector<std::string> paths;
    for (const stSEQ_LINE& line : lines) {
        if (!IsChangeDatafile(line)) continue;
        stPATH_SPAN span = FindPath(line.params);
        // Lines without a path are left out, so the result can be shorter than the number of
        // change-datafile lines.
        if (span.length) paths.push_back(line.params.substr(span.start, span.length));
    }
    return paths;
}
