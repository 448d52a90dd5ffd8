#pragma once
// What `labora plot FILE [--preset NAME]` shows, and `--export OUT.csv`, which writes the shown
// series without loading the windows.
#include <string>

#include "datafile/PlotSeries.h"

// Reads `path` (and the companion file beside a data file) into `file` and makes the view: the
// named preset ("" = the one that fits the rows) or a raw or IV file's own view. 0 done; 1 the
// file is missing or no data, raw or IV raw file; 2 a preset for a file that is no data file;
// `problem` says which.
int MakePlotView(const std::string& path, const std::string& preset, datafile::stPLOT_FILE* file,
                 datafile::stPLOT_VIEW* view, std::string* problem);

// The view's table as UTF-8 CSV in `output`, written whole or not at all. The exit status, as above.
int RunPlotExport(const std::string& path, const std::string& preset, const std::string& output, std::string* problem);
