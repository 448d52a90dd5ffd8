#pragma once
// The host folder and the folders derived from it, and the remembered data file location.
#include <string>

#include "platform/Registry.h"

class CHostApp;

// Folder of the running host program ("<root>/HdFjord/Labora"); falls back to a fixed folder under
// the install root when the program does not run from a "Labora" folder. The host link (may be
// null) gives the platform of the fallback and receives the warning that names it.
std::string GetLbDirectory(CHostApp* host);
std::string GetOptionDirectory(CHostApp* host);  // <parent of host folder>/Resistra
std::string GetDataDirectory(CHostApp* host);  // <parent of host folder>/Data

// The option's log file, <option folder>/logfiles/ResistraLog.txt.
std::string GetLogFilePath(CHostApp* host);

// The fixed folders lie under InstallRoot() (interfaces/InstallTree.h).
// "<root>/HdTaiga/Labora" ... for platforms 1 to 4, "<root>/Labora" for 0.
std::string FixedLbDirectory(int platform);
// The per-platform option library path read for the version text ("" for platform 0).
std::string OptionLibraryPath(int platform);

// "Software\Halden\Resistra" with "DataDir" and "DataFile".
class CDataLocation {
public:
    static constexpr const char* kKey = "Software\\Halden\\Resistra";
    bool Open();  // creates the key when missing; false = not open
    void Close();
    bool IsOpen() const { return m_key.IsOpen(); }
    // "DataDir" + "/" + "DataFile", or "" when not open or either is missing or empty.
    std::string Load() const;
    // Writes "DataFile" when the name is not empty and "DataDir" when the folder is not empty.
    void Save(const std::string& path);

private:
    plat::RegistryKey m_key;
};
