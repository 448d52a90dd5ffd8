#pragma once
// The install tree the host runs from (interfaces/InstallTree.h), so that the option derives its
// folders exactly as on the original platform. The program is a hard link or a copy of the running
// labora; <root>/Hd<Platform>/.labora.lock is held by the host that runs on the tree.
#include <string>
#include <vector>

#include "interfaces/InstallTree.h"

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

// Makes what is missing and refreshes the program and libraries whose source has other bytes. The settings file is
// written only when it does not exist. The caller holds the tree's lock (CTreeLock): temporary files
// that an earlier, ended host left beside the program and the libraries are removed.
stLAYOUT_RESULT EnsureInstallTree(const stINSTALL_PATHS& paths, const stLAYOUT_SOURCES& sources);

// The commented default settings file: every key with its default, CR LF line ends.
std::string DefaultSettingsText();

enum class TreeLockResult {
    Held,
    InUse,  // another process holds it: HolderPid()
    Failed,  // the lock file could not be made or locked: Problem()
};

// A platform's tree is one instrument, so one host runs on it at a time. The lock is an flock on
// <base>/.labora.lock, taken before the tree is laid out and held until the process ends (the
// kernel drops it with the process, also after a crash); the file holds the holder's process id
// for the message a second host gives. It stays held across the host's exec of itself from the tree.
class CTreeLock {
public:
    CTreeLock() = default;
    ~CTreeLock();
    CTreeLock(const CTreeLock&) = delete;
    CTreeLock& operator=(const CTreeLock&) = delete;

    // Takes the lock without waiting; makes `base` when it is missing.
    TreeLockResult Acquire(const std::string& base);
    // Takes over the descriptor that this process held before its exec. False (nothing taken)
    // when `fd` is not a held lock on the lock file of `base`.
    bool Adopt(const std::string& base, int fd);
    // The descriptor, made to survive exec.
    int KeepAcrossExec();

    bool Held() const { return m_fd >= 0; }
    int HolderPid() const { return m_holder; }  // after InUse; 0 when it could not be read
    const std::string& Problem() const { return m_problem; }  // after Failed
    static std::string LockFile(const std::string& base) { return base + "/.labora.lock"; }

private:
    int m_fd = -1;
    int m_holder = 0;
    std::string m_problem;
};

// "the install tree B is in use by the host with process id N ..." for a second host's refusal.
std::string TreeInUseMessage(const std::string& base, int holderPid);
