#include "datafile/RawFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "datafile/DataFileHeader.h"
#include "datafile/RowAppend.h"
#include "interfaces/InstallTree.h"
#include "platform/Files.h"

namespace datafile {

namespace {

void AddLine(std::string& out, const char* line) {
    out += line;
    out += "\r\n";
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

const char* const kIvTitles =
    "Time (sec),Measure ID,Channel,Current (uA),Voltage1 (uV),Voltage2 (uV),"
    "Voltage3 (uV),R-squared,RBX state";

}  // namespace

std::string RawFilePath(const std::string& data_file, const std::string& data_dir, const char* extension) {
    std::string path = data_file.empty() ? data_dir + "/" + kRawDefaultDataFile : data_file;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + extension;
}

std::string IvCurveFilePath(const std::string& option_dir) {
    // Beside the option log: the install tree has one log folder, and names are case-sensitive here.
    return option_dir + "/" + kLogFolder + "/IV_curve.dat";
}

std::string GraphSettingsPath(const std::string& iv_curve_file) { return iv_curve_file + ".gph"; }

std::string RawFileHeaderText(const MapTitles& map_titles) {
    std::string out;
    AddLine(out, "[Header]");
    AddLine(out, "; Resistra Raw Data File (default extension .raw)");
    AddLine(out, kMakerNoticeLine);
    AddLine(out, "DATATYPE, COMMENT, 1");
    AddLine(out, "DATATYPE, TIME, 2");
    AddLine(out, "[Data]");
    out +=
        "RBX state,Time (sec),Measure ID,Channel,VdP/Hall,Config,Switch,Readings,R (Ohms),R.Std.Err.,"
        "Drive (uA),Volts (uV),Elapsed time (sec),Temperature (K),Magnetic Field (Oe),Position (deg),"
        "Status (code),Volts+ (uV),Volts- (uV)";
    for (const std::string& t : map_titles) {
        out += ',';
        out += OneLineText(t);
    }
    out += "\r\n";
    return out;
}

std::string IvRawFileHeaderText() {
    std::string out;
    AddLine(out, "[Header]");
    AddLine(out, "; Resistra IV Raw Data File (default extension .ivraw)");
    AddLine(out, kMakerNoticeLine);
    AddLine(out, "DATATYPE,TIME,1");
    AddLine(out, "DATATYPE,COMMENT,9");
    AddLine(out, "STARTUPAXIS,X,1,LINEAR,AUTO");
    AddLine(out, "STARTUPAXIS,Y1,4,LINEAR,AUTO");
    AddLine(out, "STARTUPAXIS,Y2,5,LINEAR,AUTO");
    AddLine(out, "[Data]");
    AddLine(out, kIvTitles);
    return out;
}

std::string IvCurveFileHeaderText() {
    std::string out;
    AddLine(out, "[Header]");
    AddLine(out, "; Resistra IV Curve Data File (default extension .dat)");
    AddLine(out, kMakerNoticeLine);
    AddLine(out, "DATATYPE,COMMENT,9");
    AddLine(out, "DATATYPE,TIME,1");
    AddLine(out, "STARTUPAXIS,X,4,LINEAR,AUTO");
    for (int column = 5; column <= 7; ++column) {
        char line[64];
        std::snprintf(line, sizeof line, "STARTUPAXIS,Y%d,%d,LINEAR,AUTO", 1, column);
        AddLine(out, line);
    }
    AddLine(out, "TIMEMODE,SECONDS");
    AddLine(out, "[Data]");
    AddLine(out, kIvTitles);
    return out;
}

stAPPEND_RESULT AppendRawRows(const std::string& raw_path, const MapTitles& map_titles,
                              const std::vector<std::string>& rows) {
    return AppendRows(raw_path, rows, stAPPEND_FORMAT{"\r\n", [&map_titles] { return RawFileHeaderText(map_titles); }});
}

stAPPEND_RESULT AppendRawRows(CAppendFile& file, const std::string& raw_path, const MapTitles& map_titles,
                              const std::vector<std::string>& rows) {
    return file.AppendRows(raw_path, rows,
                           stAPPEND_FORMAT{"\r\n", [&map_titles] { return RawFileHeaderText(map_titles); }});
}

stAPPEND_RESULT AppendIvRawRows(const std::string& iv_raw_path, const std::vector<std::string>& rows) {
    return AppendRows(iv_raw_path, rows, stAPPEND_FORMAT{"\r\n", IvRawFileHeaderText});
}

int CreateIvCurveFile(const std::string& iv_curve_file) {
    // Deletion failures are ignored: the header then overwrites the old file from its start.
    ::unlink(GraphSettingsPath(iv_curve_file).c_str());
    ::unlink(iv_curve_file.c_str());
    const int fd = plat::OpenRegularFile(iv_curve_file, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return errno;
    const std::string header = IvCurveFileHeaderText();
    int result = 0;
    if (!WriteAll(fd, header)) {
        result = errno;
    } else if (::ftruncate(fd, static_cast<off_t>(header.size())) != 0) {
        result = errno;
    }
    // Linux keeps no settable creation time; a file made here was born now, and its access and
    // modification times are the ones of this write, which is what the host looks at.
    if (::close(fd) != 0 && result == 0) result = errno;
    return result;
}

}  // namespace datafile
