#pragma once
// Raw (".raw"), IV raw (".ivraw") and IV curve files beside the result data file.
#include <string>
#include <vector>

#include "datafile/DataFileEnv.h"
#include "datafile/RowAppend.h"

namespace datafile {

constexpr const char* kRawExtension = ".raw";
constexpr const char* kIvRawExtension = ".ivraw";
// The data file the raw names derive from when no data file is selected.
constexpr const char* kRawDefaultDataFile = "VPDdefault.dat";

// The raw file name for a data file: drop the extension (from the last "." of the last path
// component on; nothing when that component has no ".") and append `extension`. An empty
// `data_file` stands for data_dir + "/VPDdefault.dat".
std::string RawFilePath(const std::string& data_file, const std::string& data_dir, const char* extension);

// option_dir + "/LogFiles/IV_curve.dat", and its graph-settings companion (+ ".gph").
std::string IvCurveFilePath(const std::string& option_dir);
std::string GraphSettingsPath(const std::string& iv_curve_file);

// Header and title lines, CR LF line ends.
std::string RawFileHeaderText(const MapTitles& map_titles);
std::string IvRawFileHeaderText();
std::string IvCurveFileHeaderText();

// Raw and IV raw rows (without their line ends) go in as data file rows do: all of them whole and
// in one write under the file's lock, or the file is cut back to its length before. A missing or
// empty file gets its header first.
stAPPEND_RESULT AppendRawRows(const std::string& raw_path, const MapTitles& map_titles,
                              const std::vector<std::string>& rows);
// The same through a file kept open between appends (see CAppendFile).
stAPPEND_RESULT AppendRawRows(CAppendFile& file, const std::string& raw_path, const MapTitles& map_titles,
                              const std::vector<std::string>& rows);
stAPPEND_RESULT AppendIvRawRows(const std::string& iv_raw_path, const std::vector<std::string>& rows);

// Starts a new IV curve file: deletes it and its ".gph" companion, writes the header and title
// line and cuts the file there. 0 or the errno of the failure.
int CreateIvCurveFile(const std::string& iv_curve_file);

}  // namespace datafile
