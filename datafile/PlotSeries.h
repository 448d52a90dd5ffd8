#pragma once
// What a plot of a data, raw or IV raw file shows: the curves per channel for a preset (or the
// raw file's configurations, or the IV sweeps), the axis they run against, and the same series as
// a table of the file's own texts for export. Plain code, so that the command line exports
// without a toolkit and the window only draws.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "datafile/PlotData.h"

namespace datafile {

enum class PlotPreset { Resistivity, Hall, Density, Mobility, Temperature, Field };
inline constexpr PlotPreset kPlotPresets[] = {PlotPreset::Resistivity, PlotPreset::Hall,        PlotPreset::Density,
                                              PlotPreset::Mobility,    PlotPreset::Temperature, PlotPreset::Field};
// "resistivity", "hall", "density", "mobility", "temperature", "field".
const char* PlotPresetName(PlotPreset preset);
std::optional<PlotPreset> FindPlotPreset(const std::string& name);
// "resistivity, hall, density, mobility, temperature or field".
std::string PlotPresetList();

// The quantity on the horizontal axis. Time is the file's time stamp in seconds; Column any
// other column a user picked.
enum class PlotAxis { Time, Temperature, Field, Current, Column };

struct stPLOT_POINT {
    double x = 0, y = 0;
    double u = std::nan("");  // standard uncertainty of y (k = 1), NaN without one
    bool flagged = false;  // a quality check of its row and channel failed
};

struct stPLOT_CURVE {
    std::string name;  // the legend's text: "Ch.1", "Ch.2 film B", "Ch.1 readings"
    int channel = 0;  // 1 to 3; 0 for a quantity of the platform
    bool readings = false;  // single readings: small marks
    // Points joined by a line; not between a raw file's configurations, whose resistances differ
    // by configuration (a Hall pair has opposite signs).
    bool joined = true;
    bool legend = true;  // false for the later IV sweeps of a channel, which share its entry
    std::vector<stPLOT_POINT> points;
};

struct stPLOT_VIEW {
    PlotFileKind kind = PlotFileKind::Other;
    std::optional<PlotPreset> preset;  // the preset of a data file's view
    PlotAxis xAxis = PlotAxis::Time;
    // Axis texts in the file's bytes: "Magnetic Field (Oe)", "Mobility (cm²/V-sec)".
    std::string xTitle, yTitle;
    std::vector<stPLOT_CURVE> curves;
    // The shown series as the file has them: titles with units (x first, then a column per
    // channel 1 to 3), then one row per file row that has a shown value, in file order.
    std::vector<std::string> tableTitles;
    std::vector<std::vector<std::string>> table;
    // The first row's time stamp, from which elapsed time counts; NaN when no row has one.
    double timeOrigin = std::nan("");
};

// The companion file's uncertainties and flags, per measure id, channel and run
// ("resistivity" or "hall").
struct stPLOT_QUALITY_ENTRY {
    double u_combined = std::nan(""), u_density = std::nan(""), u_mobility = std::nan("");
    bool flagged = false;
};
using PlotQuality = std::map<std::tuple<int, int, std::string>, stPLOT_QUALITY_ENTRY>;
// Nothing for a text that is no companion file.
std::optional<PlotQuality> ParsePlotQuality(const std::string& text);
// The companion beside a data file, when there is one that reads.
std::optional<PlotQuality> ReadPlotQuality(const std::string& dataFile);

// The preset that fits a data file's rows: the mobility of a mobility study, else the
// resistivity, the Hall coefficient or the carrier density that the rows hold, else the
// temperature or the field, whichever changes.
PlotPreset DefaultPlotPreset(const stPLOT_FILE& file);
// A preset's curves against the most telling axis of its rows: the field in a mobility study,
// the temperature when it changes, the field when it changes, else the time.
stPLOT_VIEW PresetView(const stPLOT_FILE& file, PlotPreset preset, const PlotQuality* quality = nullptr);
// A raw file: each configuration's resistance (its summary rows) per channel against the time,
// and the single readings where the file has them.
stPLOT_VIEW RawView(const stPLOT_FILE& file);
// An IV raw or IV curve file: the voltage against the current, a curve per channel and sweep.
stPLOT_VIEW IvView(const stPLOT_FILE& file);
// The view a file opens with: a data file's default preset, a raw or IV file's own view;
// nothing for another kind.
std::optional<stPLOT_VIEW> DefaultPlotView(const stPLOT_FILE& file, const PlotQuality* quality = nullptr);

// The table as CSV: one header row, LF line ends, a field with a comma or quote in quotes.
// `toUtf8` turns the file's Windows-1252 texts into UTF-8.
std::string PlotViewCsv(const stPLOT_VIEW& view, std::string (*toUtf8)(std::string_view));

// The unit of an elapsed time axis over `span_s` seconds: s up to 10 minutes, min up to
// 10 hours, h beyond.
struct stTIME_UNIT {
    double seconds;
    const char* name;
};
stTIME_UNIT ElapsedUnit(double span_s);

}  // namespace datafile
