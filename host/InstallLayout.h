#pragma once
// The install tree the host runs from, so that the option derives its folders exactly as on the
// original platform:
//   <root>/Hd<Platform>/Labora/<executable>        this program (hard link, or a copy), libNodelink.so
//   <root>/Hd<Platform>/Resistra/system/           libResistra.so, libport.so, Resistra.ini
//   <root>/Hd<Platform>/Resistra/logfiles/
//   <root>/Hd<Platform>/Data/
#include <string>
#include <vector>

#include "host/Platforms.h"

struct stINSTALL_PATHS {
    std::string base;  // <root>/Hd<Platform>
    std::string laboraDir;  // base/Labora
    std::string executable;  // laboraDir/<executable>
    std::string optionDir;  // base/Resistra
    std::string systemDir;  // optionDir/system
    std::string logDir;  // optionDir/logfiles
    std::string logFile;  // logDir/ResistraLog.txt, which the option writes
    std::string dataDir;  // base/Data
    std::string settingsFile;
    std::string optionLibrary;  // systemDir/libResistra.so
};

stINSTALL_PATHS InstallPaths(const std::string& root, const stLABORA_PLATFORM& platform);

struct stLAYOUT_SOURCES {
    std::string program;  // the running labora
    std::string libraryDir;  // where libResistra.so, libport.so, libNodelink.so were built ("" = none)
    std::string optionLibrary;  // a particular option library to install instead of libraryDir's
};

struct stLAYOUT_RESULT {
    bool ok = true;
    std::vector<std::string> created;  // folders and files made or refreshed
    std::vector<std::string> problems;  // what could not be made
};

// The libraries the host places in the option's system folder, by file name.
extern const char* const kSystemLibraries[2];
// The CAN library belongs to the host: it goes beside the program, where the CAN driver looks first.
extern const char* const kCanLibrary;

// Makes what is missing and refreshes the program and libraries whose source has other bytes. The settings file is
// written only when it does not exist.
stLAYOUT_RESULT EnsureInstallTree(const stINSTALL_PATHS& paths, const stLAYOUT_SOURCES& sources);

// The commented default settings file: every key with its default, CR LF line ends.
std::string DefaultSettingsText();
