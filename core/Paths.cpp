#include "core/Paths.h"

#include <cstdlib>

#include "core/CHostApp.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace {
const char* const kPlatformFolders[5] = {"", "HdTaiga", "HdFjord", "HdSteppe", "HdTundra"};

void ReportFolder(CHostApp* host, const std::string& text) {
    if (host) host->LogError(1, "GetLbDirectory", text);
}
}  // namespace

std::string InstallRoot() {
    if (const char* root = std::getenv("RESISTRA_ROOT"); root && *root) {
        std::string r = root;
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        return r;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/Resistra";
}

std::string FixedLbDirectory(int platform) {
    if (platform < 1 || platform > 4) return InstallRoot() + "/Labora";
    return InstallRoot() + "/" + kPlatformFolders[platform] + "/Labora";
}

std::string OptionLibraryPath(int platform) {
    if (platform < 1 || platform > 4) return "";
    return InstallRoot() + "/" + kPlatformFolders[platform] + "/Resistra/system/libResistra.so";
}

std::string GetLbDirectory(CHostApp* host) {
    std::string folder = plat::FolderPart(plat::OwnExecutablePath());
    std::string last = plat::FileNamePart(folder);
    if (plat::EqualsNoCase(last, "Labora")) return folder;
    if (!plat::EqualsNoCase(last, "Debug") && !plat::EqualsNoCase(last, "Release")) {
        // The fixed default is the Fjord folder whatever the platform.
        std::string fallback = FixedLbDirectory(2);
        ReportFolder(host, "Unknown File path: setting default to " + fallback);
        return fallback;
    }
    int platform = host ? host->m_platform : 0;
    if (platform < 1 || platform > 4) {
        std::string fallback = FixedLbDirectory(0);
        ReportFolder(host, "Unknown platform: setting LB path to " + fallback);
        return fallback;
    }
    return FixedLbDirectory(platform);
}

std::string GetOptionDirectory(CHostApp* host) { return plat::FolderPart(GetLbDirectory(host)) + "/Resistra"; }

std::string GetDataDirectory(CHostApp* host) { return plat::FolderPart(GetLbDirectory(host)) + "/Data"; }

bool CDataLocation::Open() {
    m_key = plat::RegistryKey::Open(kKey);
    return m_key.IsOpen();
}

void CDataLocation::Close() { m_key.Close(); }

std::string CDataLocation::Load() const {
    if (!m_key.IsOpen()) return "";
    auto dir = m_key.GetString("DataDir");
    auto file = m_key.GetString("DataFile");
    if (!dir || !file || dir->empty() || file->empty()) return "";
    return *dir + "/" + *file;
}

void CDataLocation::Save(const std::string& path) {
    if (!m_key.IsOpen()) return;
    std::string name = plat::FileNamePart(path);
    std::string folder = plat::FolderPart(path);
    if (!name.empty()) m_key.SetString("DataFile", name);
    if (!folder.empty()) m_key.SetString("DataDir", folder);
}
