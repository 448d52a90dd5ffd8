#pragma once
// The hardware object for the bridge module on the platform's CAN bus, reached through the CAN
// library loaded at run time. Construction binds the library; a missing library or entry point
// ends with the load failure message and a non-zero ErrorCode, so the option does not install.
#include <string>
#include <vector>

#include "hardware/CHW_Base.h"
#include "hardware/CanLibrary.h"

class CHostApp;

class CHW_CAN2 : public CHW_Base {
public:
    // The host link (may be null) gets the module texts; until the module has answered they say
    // "Invalid or missing" (serial number "Missing").
    // Loads the CAN library by file name the way the option finds its libraries (see
    // CanLibraryCandidates).
    explicit CHW_CAN2(CHostApp* host);
    // Loads the CAN library from exactly this path.
    CHW_CAN2(CHostApp* host, const std::string& libraryPath);
    ~CHW_CAN2() override;

    // Where the default constructor looks, in order: the host program's folder, then the loader's
    // own search (LD_LIBRARY_PATH, the run path of the option library, the system folders), as
    // loading a library by file name searches the program's folder first.
    static std::vector<std::string> CanLibraryCandidates();

    bool LibraryLoaded() const { return m_library.IsLoaded(); }

private:
    void Construct(CHostApp* host, const std::vector<std::string>& candidates);

    CCanLibrary m_library;
};
