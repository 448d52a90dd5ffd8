/*
 * Turns the text of a data, raw or IV file into one table of titles, texts and numbers that can be
 * indexed by row and column. The file is read whole, then walked line by line through three
 * phases: header records up to the "[Data]" line, one title line, then the rows. The titles decide
 * the file kind, and the kind decides how a row is read, so the title line has to come first. No
 * state is kept between calls; reading a grown file again starts from its beginning.
 */
#include "datafile/PlotData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>

#include "datafile/TextScan.h"

namespace datafile {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsAsciiSpace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsAsciiSpace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The whole trimmed field must be a finite number: "12.5" gives 12.5, while "12 K", "inf" and an
// empty field give NaN, so a partly read value never passes for a measurement.
double Number(const std::string& field) {
    const std::string t = Trimmed(field);
    if (t.empty()) return kNaN;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return (end && *end == '\0' && std::isfinite(v)) ? v : kNaN;
}
// Compares only the leading titles, exactly and in order, so further columns may follow. Raw and
// IV files share "Time (sec)", "Measure ID" and "Channel"; the title in front of or after these
// tells them apart.
PlotFileKind KindOf(const std::vector<std::string>& titles) {
    auto starts = [&](std::initializer_list<const char*> names) {
        size_t i = 0;
        for (const char* name : names)
            if (i >= titles.size() || titles[i++] != name) return false;
        return true;
    };
    if (starts({"Comment", "Time Stamp (sec)"})) return PlotFileKind::Data;
    if (starts({"RBX state", "Time (sec)", "Measure ID", "Channel"})) return PlotFileKind::Raw;
    if (starts({"Time (sec)", "Measure ID", "Channel", "Current (uA)"})) return PlotFileKind::Iv;
    return PlotFileKind::Other;
}
}  // namespace

std::vector<std::string> SplitDataFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

stPLOT_FILE ParsePlotText(const std::string& text) {
    stPLOT_FILE out;
    std::istringstream in(text);
    std::string line;
    bool inData = false, haveTitles = false, sawHeader = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inData) {
            const std::string t = Trimmed(line);
            if (t == "[Header]") sawHeader = true;
            if (t == "[Data]") {
                inData = true;
                continue;
            }
            std::vector<std::string> f = SplitDataFields(line);
            // Takes all text after the first comma instead of field two, so a title with commas
            // stays whole.
            if (f.size() >= 2 && Trimmed(f[0]) == "TITLE") out.title = Trimmed(line.substr(line.find(',') + 1));
            if (f.size() >= 2 && Trimmed(f[0]) == "FILEOPENTIME") out.fileOpenTime = Number(f[1]);
            // The value stands before its name: INFO,film B,Sample2 Name fills sampleNames[1].
            if (f.size() >= 3 && Trimmed(f[0]) == "INFO") {
                const std::string name = Trimmed(f[2]);
                for (int i = 0; i < 3; ++i)
                    if (name == "Sample" + std::to_string(i + 1) + " Name") out.sampleNames[i] = Trimmed(f[1]);
            }
            if (f.size() >= 3 && Trimmed(f[0]) == "STARTUPAXIS") {
                const std::string axis = Trimmed(f[1]);
                const int column = ParseLeadingInt(f[2].data(), f[2].data() + f[2].size());
                if (column <= 0) continue;
                if (axis == "X")
                    out.xColumn = column;
                else if (!axis.empty() && axis[0] == 'Y')
                    out.yColumns.push_back(column);
            }
            continue;
        }
        if (!haveTitles) {
            for (const std::string& f : SplitDataFields(line)) out.columns.push_back(Trimmed(f));
            out.kind = KindOf(out.columns);
            haveTitles = true;
            continue;
        }
        if (Trimmed(line).empty()) continue;
        std::vector<std::string> fields = SplitDataFields(line);
        // Only data files have comment rows. Such a row keeps its texts, but its numbers stay NaN.
        const bool comment = out.kind == PlotFileKind::Data && !fields[0].empty();
        std::vector<double> row(out.columns.size(), kNaN);
        for (std::string& f : fields) f = Trimmed(f);
        if (!comment)
            for (size_t i = 0; i < fields.size() && i < row.size(); ++i) row[i] = Number(fields[i]);
        // The three lists grow together, so one row index fits them all. The number row is as wide
        // as the title line, padded with NaN, whereas the texts keep as many fields as the line
        // had.
        out.rows.push_back(std::move(row));
        out.texts.push_back(std::move(fields));
        out.comments.push_back(comment);
    }
    // A header without "[Data]" still counts as read, with no rows, as in a file whose writing has
    // just begun.
    if (!inData && !sawHeader) out.result = PlotReadResult::NotDataFile;
    return out;
}

stPLOT_FILE ReadPlotFile(const std::string& path) {
    stPLOT_FILE out;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        out.result = PlotReadResult::Missing;
        return out;
    }
    // Checked before opening, because opening a pipe for reading can block until a writer appears.
    if (!S_ISREG(st.st_mode)) {
        out.result = PlotReadResult::NotDataFile;
        return out;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        out.result = PlotReadResult::Unreadable;
        return out;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParsePlotText(text.str());
}

std::vector<double> ColumnValues(const stPLOT_FILE& file, int column) {
    std::vector<double> values;
    values.reserve(file.rows.size());
    for (const std::vector<double>& row : file.rows)
        values.push_back(column >= 1 && static_cast<size_t>(column) <= row.size() ? row[column - 1] : kNaN);
    return values;
}

int FindColumn(const stPLOT_FILE& file, const std::string& title) {
    for (size_t i = 0; i < file.columns.size(); ++i)
        if (file.columns[i] == title) return static_cast<int>(i) + 1;
    return 0;
}

// One zero or negative value rules the log scale out at once; NaN is ignored. Values from 0.5 to
// 500 have a ratio of 1000 and just pass; no values at all give false.
bool SpansDecades(const std::vector<double>& values) {
    double lo = 0, hi = 0;
    bool any = false;
    for (double v : values) {
        if (std::isnan(v)) continue;
        if (v <= 0) return false;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    return any && hi / lo >= 1000.0;
}

}  // namespace datafile
