#pragma once
// The 92 column titles of the result data file.
#include <string>
#include <vector>

#include "datafile/DataFileEnv.h"

namespace datafile {

constexpr int kResultColumnCount = 92;
constexpr int kMapColumnCount = 16;

// Titles 1 to 92 in order (index 0 is column 1), labelled for the unit system.
std::vector<std::string> ResultColumnTitles(int unit_index, const MapTitles& map_titles);

// The titles joined by ",", without a line end.
std::string ResultColumnTitleLine(int unit_index, const MapTitles& map_titles);

// "Channel 1" ... "Channel 16": the titles of an empty data map.
MapTitles DefaultMapTitles();

}  // namespace datafile
