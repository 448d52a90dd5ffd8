#pragma once
// The plain reader of a data file for plots: the column titles after "[Data]", the axes the
// header's STARTUPAXIS lines name, and the numbers of each row. Reads what is there, so that a
// file still being written can be read again as it grows.
#include <cmath>
#include <string>
#include <vector>

namespace datafile {

enum class PlotReadResult { Read, Missing, NotDataFile, Unreadable };
// What the column titles say the file is: a data file ("Comment", ...), a raw file ("RBX state",
// ...), an IV raw or IV curve file ("Time (sec)", "Measure ID", "Channel", "Current (uA)", ...).
enum class PlotFileKind { Data, Raw, Iv, Other };

struct stPLOT_FILE {
    PlotReadResult result = PlotReadResult::Read;
    std::string title;  // the TITLE line's text
    std::vector<std::string> columns;  // titles, column 1 first
    int xColumn = 0;  // from 1; 0 when the header names none
    std::vector<int> yColumns;  // Y1, Y2, ... in the header's order
    // One entry per data row, one value per column; NaN where the field is empty or no number.
    std::vector<std::vector<double>> rows;
    // The same rows as the file has them: each field's text without its surrounding blanks.
    std::vector<std::vector<std::string>> texts;
    // Per row: a data file's comment row (a first field or an empty line), whose numbers are all NaN.
    std::vector<bool> comments;
    PlotFileKind kind = PlotFileKind::Other;
    double fileOpenTime = std::nan("");  // FILEOPENTIME's seconds since 1970, NaN without one
    std::string sampleNames[3];  // the header's "Sample1 Name" ... records
};

// The fields of one line split at commas; a field in double quotes keeps its commas.
std::vector<std::string> SplitDataFields(const std::string& line);
stPLOT_FILE ParsePlotText(const std::string& text);
stPLOT_FILE ReadPlotFile(const std::string& path);
// The values of a column (from 1), NaN where a row has none.
std::vector<double> ColumnValues(const stPLOT_FILE& file, int column);
// The first column (from 1) with this title, 0 when there is none.
int FindColumn(const stPLOT_FILE& file, const std::string& title);
// A log scale suits values that are all positive and span three decades or more.
bool SpansDecades(const std::vector<double>& values);

}  // namespace datafile
