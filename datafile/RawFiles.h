#pragma once
// Raw (".raw"), IV raw (".ivraw") and IV curve files beside the result data file.
#include <cstdio>
#include <memory>
#include <string>

#include "datafile/DataFileEnv.h"

namespace datafile {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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

// Opens an existing file for appending, or creates it with `header` first. Writes always go to
// the end (O_APPEND). Null when the file cannot be opened or created, or the header of a new
// file could not be written (the partial file is removed so the next call starts it again).
FilePtr OpenForAppendWithHeader(const std::string& path, const std::string& header);

// The raw file at raw_path (see RawFilePath), with its header when new.
FilePtr OpenRawFile(const std::string& raw_path, const MapTitles& map_titles);
FilePtr OpenIvRawFile(const std::string& iv_raw_path);

// Starts a new IV curve file: deletes it and its ".gph" companion, writes the header and title
// line and cuts the file there. 0 or the errno of the failure.
int CreateIvCurveFile(const std::string& iv_curve_file);

}  // namespace datafile
