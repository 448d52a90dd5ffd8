/*
 * Builds what a plot shows from a parsed file: curves of points to draw and, beside them, a table
 * of the file's own texts to export. DefaultPlotView picks the builder by file kind. For a data
 * file a preset is chosen from the columns that hold numbers, then the x axis from how far field
 * and temperature vary over the shown rows. Uncertainties and flags come from a companion file,
 * joined by measure id, channel and run. Columns are found by title and count from 1; a missing
 * one is 0, which reads as NaN or empty text.
 */
#include "datafile/PlotSeries.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include "datafile/QualityFile.h"

namespace datafile {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Spans below these are a quantity held steady (a regulated temperature, a remanent field), not
// a sweep worth an axis.
constexpr double kTemperatureSpan_K = 0.5;
constexpr double kFieldSpan_Oe = 10.0;

struct stPRESET_TEXT {
    PlotPreset preset;
    const char* name;
    const char* title;  // the column's name after "Ch.n ", or the whole title
    const char* run;  // the companion's run kind
};
// The entries must stay in the order of the PlotPreset enumerators, because TextOf uses the
// enumerator's value as the index. Per-channel titles stop at the bracket, so a column is found
// whatever its unit.
constexpr stPRESET_TEXT kPresetTexts[] = {
    {PlotPreset::Resistivity, "resistivity", "Resistivity (", "resistivity"},
    {PlotPreset::Hall, "hall", "Hall Coeff. (", "hall"},
    {PlotPreset::Density, "density", "Carrier Density (", "hall"},
    {PlotPreset::Mobility, "mobility", "Mobility (", "hall"},
    {PlotPreset::Temperature, "temperature", "Temperature (K)", ""},
    {PlotPreset::Field, "field", "Magnetic Field (Oe)", ""},
};
const stPRESET_TEXT& TextOf(PlotPreset preset) { return kPresetTexts[static_cast<int>(preset)]; }

// Temperature and field are measured once per row for the whole platform, so they have a single
// column and no channel.
bool PerChannel(PlotPreset preset) { return preset != PlotPreset::Temperature && preset != PlotPreset::Field; }

// The first column whose title starts with `prefix`, from 1; 0 when none does.
int ColumnStarting(const stPLOT_FILE& file, const std::string& prefix) {
    for (size_t i = 0; i < file.columns.size(); ++i)
        if (file.columns[i].rfind(prefix, 0) == 0) return static_cast<int>(i) + 1;
    return 0;
}

// Accepts column 0 and columns beyond the row's end, both giving NaN, so callers can pass on a
// failed title lookup unchecked. The row index must be valid.
double Value(const stPLOT_FILE& file, size_t row, int column) {
    const std::vector<double>& r = file.rows[row];
    return column >= 1 && static_cast<size_t>(column) <= r.size() ? r[column - 1] : kNaN;
}

// Needs its own bounds check, since a row's texts can be fewer than its numbers when the line was
// short.
std::string Text(const stPLOT_FILE& file, size_t row, int column) {
    const std::vector<std::string>& r = file.texts[row];
    return column >= 1 && static_cast<size_t>(column) <= r.size() ? r[column - 1] : std::string();
}

// The y columns of a preset: one per channel, or the one platform column.
std::vector<int> PresetColumns(const stPLOT_FILE& file, PlotPreset preset) {
    const stPRESET_TEXT& t = TextOf(preset);
    if (!PerChannel(preset)) return {FindColumn(file, t.title)};
    std::vector<int> columns;
    // A channel without a column keeps its place as 0. The callers rely on this: entry i belongs
    // to channel i + 1.
    for (int ch = 1; ch <= 3; ++ch) columns.push_back(ColumnStarting(file, "Ch." + std::to_string(ch) + " " + t.title));
    return columns;
}

bool AnyValue(const stPLOT_FILE& file, size_t row, const std::vector<int>& columns) {
    for (int c : columns)
        if (!std::isnan(Value(file, row, c))) return true;
    return false;
}

bool Varies(const stPLOT_FILE& file, const std::vector<size_t>& rows, int column, double span) {
    double lo = 0, hi = 0;
    bool any = false;
    for (size_t r : rows) {
        const double v = Value(file, r, column);
        if (std::isnan(v)) continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    return any && hi - lo > span;
}

std::vector<size_t> RowsWithValues(const stPLOT_FILE& file, const std::vector<int>& columns) {
    std::vector<size_t> rows;
    for (size_t r = 0; r < file.rows.size(); ++r)
        if (AnyValue(file, r, columns)) rows.push_back(r);
    return rows;
}

// The channel must be 1 to 3, as it indexes the three sample names directly.
std::string ChannelName(const stPLOT_FILE& file, int channel) {
    std::string name = "Ch." + std::to_string(channel);
    const std::string& sample = file.sampleNames[channel - 1];
    return sample.empty() ? name : name + " " + sample;
}

double FirstTime(const stPLOT_FILE& file, int column) {
    for (size_t r = 0; r < file.rows.size(); ++r)
        if (double t = Value(file, r, column); !std::isnan(t)) return t;
    return kNaN;
}

// The companion's number, NaN for an empty cell or no number.
double QualityNumber(const std::string& text) {
    if (text.empty()) return kNaN;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v) ? v : kNaN;
}

// Quotes only where the text needs it, and doubles inner quotes: the text 3" film, B becomes "3""
// film, B".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

const char* PlotPresetName(PlotPreset preset) { return TextOf(preset).name; }

std::optional<PlotPreset> FindPlotPreset(const std::string& name) {
    for (const stPRESET_TEXT& t : kPresetTexts)
        if (name == t.name) return t.preset;
    return std::nullopt;
}

std::string PlotPresetList() {
    std::string list;
    const size_t n = std::size(kPresetTexts);
    // The separator goes before each name but the first, and the last name gets " or " in place of
    // a comma.
    for (size_t i = 0; i < n; ++i)
        list += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(kPresetTexts[i].name);
    return list;
}

// The header line decides whether this is a companion file: measure_id must be the first column,
// channel the second, and run must be present. The other columns are found by name and may be
// absent, which leaves their values at NaN or the flag off.
std::optional<PlotQuality> ParsePlotQuality(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> header = SplitDataFields(line);
    auto column = [&](const char* name) -> int {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return static_cast<int>(i);
        return -1;
    };
    const int id = column("measure_id"), channel = column("channel"), run = column("run");
    const int uc = column("u_combined"), ud = column("u_density"), um = column("u_mobility"), flags = column("flags");
    if (id != 0 || channel != 1 || run < 0) return std::nullopt;
    PlotQuality quality;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = SplitDataFields(line);
        // An index of -1 and a row that ends early both give an empty cell, so absent columns need
        // no further checks.
        auto cell = [&](int i) { return i >= 0 && static_cast<size_t>(i) < f.size() ? f[i] : std::string(); };
        const double measureId = QualityNumber(cell(id)), ch = QualityNumber(cell(channel));
        if (std::isnan(measureId) || std::isnan(ch)) continue;
        stPLOT_QUALITY_ENTRY e;
        e.u_combined = QualityNumber(cell(uc));
        e.u_density = QualityNumber(cell(ud));
        e.u_mobility = QualityNumber(cell(um));
        // Any text other than spaces is a flag; which check it names does not matter here.
        e.flagged = cell(flags).find_first_not_of(' ') != std::string::npos;
        // When an id, channel and run occur twice, the later line replaces the earlier one.
        quality[{static_cast<int>(measureId), static_cast<int>(ch), cell(run)}] = e;
    }
    return quality;
}

std::optional<PlotQuality> ReadPlotQuality(const std::string& dataFile) {
    std::ifstream in(QualityFilePath(dataFile), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return ParsePlotQuality(text.str());
}

// Tries the presets from the most derived quantity down and takes the first with a number in any
// row. A column that exists but is empty does not count, so a file with titles for all quantities
// still opens on one it holds.
PlotPreset DefaultPlotPreset(const stPLOT_FILE& file) {
    for (PlotPreset p : {PlotPreset::Mobility, PlotPreset::Resistivity, PlotPreset::Hall, PlotPreset::Density})
        if (!RowsWithValues(file, PresetColumns(file, p)).empty()) return p;
    std::vector<size_t> all(file.rows.size());
    for (size_t r = 0; r < all.size(); ++r) all[r] = r;
    // The field is chosen only when it varies while the temperature is steady. If both vary, or
    // neither does, the temperature is shown.
    if (!Varies(file, all, FindColumn(file, "Temperature (K)"), kTemperatureSpan_K) &&
        Varies(file, all, FindColumn(file, "Magnetic Field (Oe)"), kFieldSpan_Oe))
        return PlotPreset::Field;
    return PlotPreset::Temperature;
}

stPLOT_VIEW PresetView(const stPLOT_FILE& file, PlotPreset preset, const PlotQuality* quality) {
    stPLOT_VIEW view;
    view.kind = file.kind;
    view.preset = preset;
    const int timeColumn = FindColumn(file, "Time Stamp (sec)");
    const int temperatureColumn = FindColumn(file, "Temperature (K)");
    const int fieldColumn = FindColumn(file, "Magnetic Field (Oe)");
    const std::vector<int> ys = PresetColumns(file, preset);
    const std::vector<size_t> rows = RowsWithValues(file, ys);

    // Time is the fallback axis. The platform presets always keep it, since plotting temperature
    // or field against itself would say nothing.
    int x = timeColumn;
    view.xAxis = PlotAxis::Time;
    if (PerChannel(preset)) {
        // A mobility study's rows are the ones with a mobility.
        const std::vector<int> mobility = PresetColumns(file, PlotPreset::Mobility);
        // Looks only at rows that have a value of the shown preset, so the same file can get a
        // different axis for another preset.
        const bool study = std::any_of(rows.begin(), rows.end(), [&](size_t r) { return AnyValue(file, r, mobility); });
        const bool fieldVaries = Varies(file, rows, fieldColumn, kFieldSpan_Oe);
        // The order matters when both quantities vary: a mobility study runs against the field,
        // anything else against the temperature.
        if (study && fieldVaries) {
            x = fieldColumn;
            view.xAxis = PlotAxis::Field;
        } else if (Varies(file, rows, temperatureColumn, kTemperatureSpan_K)) {
            x = temperatureColumn;
            view.xAxis = PlotAxis::Temperature;
        } else if (fieldVaries) {
            x = fieldColumn;
            view.xAxis = PlotAxis::Field;
        }
    }
    // Taken over all rows, not just the shown ones, so elapsed time has the same origin for every
    // preset of a file.
    view.timeOrigin = FirstTime(file, timeColumn);
    view.xTitle = x >= 1 ? file.columns[x - 1] : std::string();
    view.tableTitles.push_back(view.xTitle);
    for (size_t i = 0; i < ys.size(); ++i) {
        std::string title = ys[i] >= 1 ? file.columns[ys[i] - 1] : std::string();
        if (title.empty())
            title =
                PerChannel(preset) ? "Ch." + std::to_string(i + 1) + " " + TextOf(preset).title : TextOf(preset).title;
        view.tableTitles.push_back(title);
        // The axis title is the first channel's without its prefix: "Ch.1 Mobility (cm²/V-sec)"
        // becomes "Mobility (cm²/V-sec)". It must be set before the curves are named, because a
        // platform curve takes it as its name.
        if (i == 0) view.yTitle = PerChannel(preset) ? title.substr(title.find(' ') + 1) : title;
    }
    // A channel without points still gets its curve, because the row loop below addresses curves
    // by the same index as the y columns.
    for (size_t i = 0; i < ys.size(); ++i) {
        stPLOT_CURVE curve;
        curve.channel = PerChannel(preset) ? static_cast<int>(i) + 1 : 0;
        curve.name = curve.channel ? ChannelName(file, curve.channel) : view.yTitle;
        view.curves.push_back(std::move(curve));
    }
    const int idColumn = FindColumn(file, "Measure ID");
    for (size_t r : rows) {
        const double xv = Value(file, r, x);
        // A point needs both coordinates. A row without an x value is left out of the table as
        // well, so curves and table agree.
        if (std::isnan(xv)) continue;
        std::vector<std::string> cells = {Text(file, r, x)};
        for (size_t i = 0; i < ys.size(); ++i) {
            const double yv = Value(file, r, ys[i]);
            // Text that is no number is blanked in the table, as it has no point in the curve
            // either.
            cells.push_back(std::isnan(yv) ? std::string() : Text(file, r, ys[i]));
            if (std::isnan(yv)) continue;
            stPLOT_POINT point{xv, yv};
            const double id = Value(file, r, idColumn);
            if (quality && view.curves[i].channel && !std::isnan(id)) {
                // Density and mobility look under the "hall" run, as their table entries say, and
                // then take their own uncertainty columns. Without a matching entry the point
                // keeps a NaN uncertainty and no flag.
                auto it = quality->find({static_cast<int>(id), view.curves[i].channel, TextOf(preset).run});
                if (it != quality->end()) {
                    const stPLOT_QUALITY_ENTRY& e = it->second;
                    point.u = preset == PlotPreset::Density    ? e.u_density
                              : preset == PlotPreset::Mobility ? e.u_mobility
                                                               : e.u_combined;
                    point.flagged = e.flagged;
                }
            }
            view.curves[i].points.push_back(point);
        }
        view.table.push_back(std::move(cells));
    }
    return view;
}

stPLOT_VIEW RawView(const stPLOT_FILE& file) {
    stPLOT_VIEW view;
    view.kind = file.kind;
    const int time = FindColumn(file, "Time (sec)"), channel = FindColumn(file, "Channel");
    const int r = FindColumn(file, "R (Ohms)");
    view.xAxis = PlotAxis::Time;
    view.xTitle = "Time (sec)";
    view.yTitle = "R (Ohms)";
    view.timeOrigin = FirstTime(file, time);
    view.tableTitles.push_back(view.xTitle);
    // Seven columns: the time, three summary resistances and three single readings. This layout is
    // fixed and keeps the reading columns even when their curves are removed at the end.
    for (const char* kind : {" R (Ohms)", " Reading R (Ohms)"})
        for (int ch = 1; ch <= 3; ++ch) view.tableTitles.push_back("Ch." + std::to_string(ch) + kind);
    // Curves 0 to 2 hold the channels' summary rows, 3 to 5 their readings. Empty reading curves
    // can only be removed after the row loop, which relies on these positions.
    view.curves.resize(6);
    for (int i = 0; i < 6; ++i) {
        view.curves[i].channel = i % 3 + 1;
        view.curves[i].readings = i >= 3;
        view.curves[i].joined = false;
        view.curves[i].name = "Ch." + std::to_string(i % 3 + 1) + (i >= 3 ? " readings" : "");
    }
    for (size_t row = 0; row < file.rows.size(); ++row) {
        const double t = Value(file, row, time), ch = Value(file, row, channel), v = Value(file, row, r);
        // Marker rows ("begin" and a time stamp) name no channel.
        if (std::isnan(t) || std::isnan(v) || !(ch == 1 || ch == 2 || ch == 3)) continue;
        const bool reading = Text(file, row, 1) == "---";
        // A reading of channel 2 gives 2 - 1 + 3 = 4, so its point goes to curve 4 and its text to
        // cell 5, behind the time in cell 0.
        const int i = static_cast<int>(ch) - 1 + (reading ? 3 : 0);
        view.curves[i].points.push_back({t, v});
        std::vector<std::string> cells(7);
        cells[0] = Text(file, row, time);
        cells[1 + i] = Text(file, row, r);
        view.table.push_back(std::move(cells));
    }
    // A file written without single readings shows no empty "readings" entries.
    view.curves.erase(std::remove_if(view.curves.begin(), view.curves.end(),
                                     [](const stPLOT_CURVE& c) { return c.readings && c.points.empty(); }),
                      view.curves.end());
    return view;
}

// Goes through the rows once and opens a new curve whenever a sweep begins, so it depends on the
// rows of one sweep standing together in the file.
stPLOT_VIEW IvView(const stPLOT_FILE& file) {
    stPLOT_VIEW view;
    view.kind = file.kind;
    const int time = FindColumn(file, "Time (sec)"), id = FindColumn(file, "Measure ID");
    const int channel = FindColumn(file, "Channel"), current = FindColumn(file, "Current (uA)");
    const int rSquared = FindColumn(file, "R-squared");
    view.xAxis = PlotAxis::Current;
    view.xTitle = "Current (uA)";
    view.yTitle = "Voltage (uV)";
    view.timeOrigin = FirstTime(file, time);
    view.tableTitles = {"Current (uA)", "Voltage1 (uV)", "Voltage2 (uV)", "Voltage3 (uV)", "Measure ID", "Sweep"};
    int sweep = 0;
    // Starting with true makes the first usable row open a curve, so curves.back() below always
    // has one to refer to.
    bool ended = true;  // the previous row closed its sweep, or there was none
    double lastId = kNaN, lastChannel = kNaN;
    bool seen[3] = {false, false, false};
    for (size_t row = 0; row < file.rows.size(); ++row) {
        const double i = Value(file, row, current), ch = Value(file, row, channel), m = Value(file, row, id);
        if (std::isnan(i) || !(ch == 1 || ch == 2 || ch == 3)) continue;
        const int c = static_cast<int>(ch);
        // The row's channel selects the voltage column: a channel 2 row is read from "Voltage2
        // (uV)" and its other voltages are not used.
        const int v = FindColumn(file, "Voltage" + std::to_string(c) + " (uV)");
        const double volts = Value(file, row, v);
        if (std::isnan(volts)) continue;
        // NaN is unequal to itself, so two missing ids have to be matched explicitly. Otherwise,
        // in a file without ids, each point would become a sweep of its own.
        const bool sameId = (std::isnan(m) && std::isnan(lastId)) || m == lastId;
        // A changed channel or id starts a sweep, and so does a closed one before it: this
        // separates repeated sweeps that share both.
        if (ended || ch != lastChannel || !sameId) {
            ++sweep;
            stPLOT_CURVE curve;
            curve.channel = c;
            curve.name = ChannelName(file, c);
            curve.legend = !seen[c - 1];
            seen[c - 1] = true;
            view.curves.push_back(std::move(curve));
        }
        view.curves.back().points.push_back({i, volts});
        std::vector<std::string> cells(6);
        cells[0] = Text(file, row, current);
        cells[static_cast<size_t>(c)] = Text(file, row, v);
        cells[4] = Text(file, row, id);
        // Sweeps are numbered across all channels in file order, so the table's numbers do not
        // follow the order of the sorted curves.
        cells[5] = std::to_string(sweep);
        view.table.push_back(std::move(cells));
        lastId = m;
        lastChannel = ch;
        // A sweep's last point carries its R².
        ended = !Text(file, row, rSquared).empty();
    }
    // Sorting waits until all rows are placed, because the loop appends to the last curve. It must
    // be stable: a channel's first sweep carries the legend entry and has to stay ahead of its
    // later ones.
    std::stable_sort(view.curves.begin(), view.curves.end(),
                     [](const stPLOT_CURVE& a, const stPLOT_CURVE& b) { return a.channel < b.channel; });
    return view;
}

std::optional<stPLOT_VIEW> DefaultPlotView(const stPLOT_FILE& file, const PlotQuality* quality) {
    switch (file.kind) {
        case PlotFileKind::Data: return PresetView(file, DefaultPlotPreset(file), quality);
        case PlotFileKind::Raw: return RawView(file);
        case PlotFileKind::Iv: return IvView(file);
        case PlotFileKind::Other: break;
    }
    return std::nullopt;
}

// Each cell is converted before it is quoted, and the titles go through the same path as the rows.
// The converter is called for every cell, so it must not be null.
std::string PlotViewCsv(const stPLOT_VIEW& view, std::string (*toUtf8)(std::string_view)) {
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) out += ',';
            out += CsvField(toUtf8(cells[i]));
        }
        out += '\n';
    };
    line(view.tableTitles);
    for (const std::vector<std::string>& row : view.table) line(row);
    return out;
}

// Both limits belong to the smaller unit: 600 s is still shown in seconds, 7200 s as 120 min, and
// 36000 s as 600 min. Dividing seconds by the returned factor gives the value in that unit.
stTIME_UNIT ElapsedUnit(double span_s) {
    if (span_s <= 600) return {1, "s"};
    if (span_s <= 36000) return {60, "min"};
    return {3600, "h"};
}

}  // namespace datafile
