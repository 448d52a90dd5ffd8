#include "core/Paths.h"

#include "core/CHostApp.h"
#include "interfaces/InstallTree.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace {
void ReportFolder(CHostApp* host, const std::string& text) {
    if (host) host->LogError(1, "GetLbDirectory", text);
}
}  // namespace

std::string FixedLbDirectory(int platform) {
    const stLABORA_PLATFORM* p = PlatformByNumber(platform);
    if (!p) return InstallRoot() + "/" + kHostFolder;
    return InstallRoot() + "/" + p->folder + "/" + kHostFolder;
}

std::string OptionLibraryPath(int platform) {
    const stLABORA_PLATFORM* p = PlatformByNumber(platform);
    if (!p) return "";
    return InstallRoot() + "/" + p->folder + "/" + kOptionFolder + "/" + kSystemFolder + "/" + kOptionLibraryFile;
}

std::string GetLbDirectory(CHostApp* host) {
    std::string folder = plat::FolderPart(plat::OwnExecutablePath());
    std::string last = plat::FileNamePart(folder);
    if (plat::EqualsNoCase(last, kHostFolder)) return folder;
    if (!plat::EqualsNoCase(last, "Debug") && !plat::EqualsNoCase(last, "Release")) {
        // The fixed default is the Fjord folder whatever the platform.
        std::string fallback = FixedLbDirectory(2);
        ReportFolder(host, "Unknown File path: setting default to " + fallback);
        return fallback;
    }
    int platform = host ? host->m_platform : 0;
    if (!PlatformByNumber(platform)) {
        std::string fallback = FixedLbDirectory(0);
        ReportFolder(host, "Unknown platform: setting LB path to " + fallback);
        return fallback;
    }
    return FixedLbDirectory(platform);
}

std::string GetOptionDirectory(CHostApp* host) { return plat::FolderPart(GetLbDirectory(host)) + "/" + kOptionFolder; }

std::string GetDataDirectory(CHostApp* host) { return plat::FolderPart(GetLbDirectory(host)) + "/" + kDataFolder; }

std::string GetLogFilePath(CHostApp* host) { return GetOptionDirectory(host) + "/" + kLogFolder + "/" + kLogFile; }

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
