#pragma once
// The install tree that the host lays out and the option finds its folders in, and the platforms the
// host can present itself as. Both sides take the names from here:
//   <root>/Hd<Platform>/Labora/<executable>            the host program, libNodelink.so
//   <root>/Hd<Platform>/Resistra/system/               libResistra.so, libport.so, Resistra.ini
//   <root>/Hd<Platform>/Resistra/logfiles/ResistraLog.txt
//   <root>/Hd<Platform>/Data/
#include <string>

constexpr const char* kHostFolder = "Labora";  // <base>/Labora, the host program's folder
constexpr const char* kOptionFolder = "Resistra";  // <base>/Resistra
constexpr const char* kSystemFolder = "system";  // <option folder>/system
constexpr const char* kLogFolder = "logfiles";  // <option folder>/logfiles
constexpr const char* kDataFolder = "Data";  // <base>/Data
constexpr const char* kOptionLibraryFile = "libResistra.so";  // in the system folder
constexpr const char* kSerialLibraryFile = "libport.so";  // in the system folder
constexpr const char* kSettingsFile = "Resistra.ini";  // in the system folder
constexpr const char* kLogFile = "ResistraLog.txt";  // in the log folder
// The CAN library belongs to the host: it lies beside the program, where the CAN driver looks first.
constexpr const char* kCanLibraryFile = "libNodelink.so";

// The install root, standing for "C:\" of the original platform's fixed folders.
constexpr const char* kInstallRootVariable = "RESISTRA_ROOT";
// `value` without trailing slashes; when it is null or empty, $HOME/Resistra (/tmp/Resistra
// without a home).
std::string InstallRootFrom(const char* value);
// InstallRootFrom($RESISTRA_ROOT).
std::string InstallRoot();

struct stLABORA_PLATFORM {
    int number;  // 1 Taiga .. 4 Tundra, as the option numbers them
    const char* key;  // command-line name: "taiga" ...
    const char* name;  // "Taiga" ...
    const char* folder;  // "HdTaiga" ...
    // File name of the host program on Linux: "TaigaLBu", "Fjord" ... The option's host binding
    // finds the running host by it, with or without ".exe".
    const char* executable;
    const char* progId;  // "HD.LABORA.TAIGA.1" ...
    double maxField_Oe;  // magnet limit, the option's default until the host tells it
    double fieldRate_OePerSec;
};

extern const stLABORA_PLATFORM kLaboraPlatforms[4];

// By command-line name, ignoring case; nullptr when unknown.
const stLABORA_PLATFORM* FindPlatform(const std::string& key);
// By number (1 to 4); nullptr for any other.
const stLABORA_PLATFORM* PlatformByNumber(int number);
