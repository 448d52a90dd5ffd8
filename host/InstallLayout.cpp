#include "host/InstallLayout.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

const char* const kSystemLibraries[2] = {"libResistra.so", "libport.so"};
const char* const kCanLibrary = "libNodelink.so";

stINSTALL_PATHS InstallPaths(const std::string& root, const stLABORA_PLATFORM& platform) {
    stINSTALL_PATHS p;
    p.base = root + "/" + platform.folder;
    p.laboraDir = p.base + "/Labora";
    p.executable = p.laboraDir + "/" + platform.executable;
    p.optionDir = p.base + "/Resistra";
    p.systemDir = p.optionDir + "/system";
    p.logDir = p.optionDir + "/logfiles";
    p.logFile = p.logDir + "/ResistraLog.txt";
    p.dataDir = p.base + "/Data";
    p.settingsFile = p.systemDir + "/Resistra.ini";
    p.optionLibrary = p.systemDir + "/libResistra.so";
    return p;
}

namespace {
std::string TempNameFor(const std::string& path) { return path + ".tmp-" + std::to_string(::getpid()); }

bool SameContent(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    char ba[65536], bb[65536];
    for (;;) {
        fa.read(ba, sizeof ba);
        fb.read(bb, sizeof bb);
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return fa.eof() && fb.eof();
        if (!std::equal(ba, ba + fa.gcount(), bb)) return false;
    }
}

// The same file (a hard link made earlier) or a file with the same bytes.
bool UpToDate(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    if (!fs::exists(dst, ec)) return false;
    if (fs::equivalent(src, dst, ec)) return true;
    auto srcSize = fs::file_size(src, ec);
    if (ec) return false;
    auto dstSize = fs::file_size(dst, ec);
    if (ec || srcSize != dstSize) return false;
    return SameContent(src, dst);
}

// A hard link where source and tree share a file system, a copy otherwise. The new file replaces
// the old one by rename, so a program or library in use keeps its old file until it exits.
void Install(const std::string& src, const std::string& dst, stLAYOUT_RESULT& result) {
    std::error_code ec;
    if (UpToDate(src, dst)) return;
    std::string tmp = TempNameFor(dst);
    fs::remove(tmp, ec);
    fs::create_hard_link(src, tmp, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, ec);
        if (!ec) {
            fs::permissions(tmp, fs::status(src).permissions(), ec);
            fs::last_write_time(tmp, fs::last_write_time(src), ec);
        }
    }
    if (!ec) fs::rename(tmp, dst, ec);
    if (ec) {
        fs::remove(tmp, ec);
        result.ok = false;
        result.problems.push_back("cannot install " + dst + " from " + src + ": " + ec.message());
        return;
    }
    result.created.push_back(dst);
}

void MakeFolder(const std::string& path, stLAYOUT_RESULT& result) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return;
    if (fs::create_directories(path, ec); ec || !fs::is_directory(path)) {
        result.ok = false;
        result.problems.push_back("cannot create folder " + path + (ec ? ": " + ec.message() : ""));
        return;
    }
    result.created.push_back(path + "/");
}

// Writes the file only when there is none: the new file is linked into place, which fails when
// a file of that name appeared meanwhile, so an existing settings file is never replaced.
void WriteIfMissing(const std::string& path, const std::string& text, stLAYOUT_RESULT& result) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return;
    std::string tmp = TempNameFor(path);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            fs::remove(tmp, ec);
            result.ok = false;
            result.problems.push_back("cannot write " + path);
            return;
        }
    }
    fs::create_hard_link(tmp, path, ec);
    std::error_code ignored;
    fs::remove(tmp, ignored);
    if (ec && ec != std::errc::file_exists) {
        result.ok = false;
        result.problems.push_back("cannot write " + path + ": " + ec.message());
        return;
    }
    if (!ec) result.created.push_back(path);
}
}  // namespace

stLAYOUT_RESULT EnsureInstallTree(const stINSTALL_PATHS& paths, const stLAYOUT_SOURCES& sources) {
    stLAYOUT_RESULT result;
    for (const std::string& folder : {paths.laboraDir, paths.systemDir, paths.logDir, paths.dataDir})
        MakeFolder(folder, result);
    if (!result.ok) return result;

    std::error_code ec;
    if (!sources.program.empty() && fs::exists(sources.program, ec)) Install(sources.program, paths.executable, result);
    for (const char* name : kSystemLibraries) {
        std::string src;
        if (name == kSystemLibraries[0] && !sources.optionLibrary.empty()) {
            src = sources.optionLibrary;
            if (!fs::exists(src, ec)) {
                result.ok = false;
                result.problems.push_back("no option library at " + src);
                continue;
            }
        } else if (!sources.libraryDir.empty()) {
            src = sources.libraryDir + "/" + name;
        }
        if (!src.empty() && fs::exists(src, ec)) Install(src, paths.systemDir + "/" + name, result);
    }
    if (!sources.libraryDir.empty()) {
        const std::string src = sources.libraryDir + "/" + kCanLibrary;
        if (fs::exists(src, ec)) Install(src, paths.laboraDir + "/" + kCanLibrary, result);
    }
    WriteIfMissing(paths.settingsFile, DefaultSettingsText(), result);
    return result;
}

std::string DefaultSettingsText() {
    const char* const lines[] = {
        "; Settings of the Resistra option. The option reads this file at Install and never writes it.",
        "; Every key is shown with its default; a missing key takes its default.",
        "",
        "[CAN]",
        "; Non-zero raises the simulation flag: the switch box link stays simulated unless Live is set,",
        "; the data map is skipped.",
        "Simulation=0",
        "; CAN node of the bridge module, used when it lies between 1 and 63.",
        "Node=21",
        "; Memory node.",
        "MemNode=0",
        "",
        "[DEBUG]",
        "; Trace bits: 1 basic, 2 detailed runs, 4 mobility and IV detail.",
        "trace=0",
        "; Exactly 1 sets the retro flag.",
        "retro=0",
        "; Module level of the bridge module; the default is the level the hardware reports.",
        ";NewFW=",
        "",
        "[Switch Box]",
        "; Serial port of the switch box.",
        "Port=COM3",
        "; Non-zero makes the switch box link real even when the option simulates.",
        "Live=0",
        "",
        "[Data Map]",
        "; Data map file, read only when the option does not simulate.",
        "File=",
        "; Map entries written as data columns: none, all, or a bit mask (decimal, 0x hexadecimal, 0 octal).",
        "Checked=",
        "",
        "[Datafile]",
        "; 1 selects SI units; any other value keeps CGS.",
        "UOM=0",
        "",
        "[Measure]",
        "; Raw data mode: the bits that ticking \"Log Raw Data\" adds.",
        "RawDataMode=0",
    };
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}
