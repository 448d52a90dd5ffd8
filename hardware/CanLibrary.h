#pragma once
// Binding of the CAN library: loaded at run time by file name, its thirteen entry points looked up
// by name. A library that lacks any of them counts as not loaded.
#include <array>
#include <string>

#include "interfaces/InstallTree.h"
#include "platform/DynamicLibrary.h"

class CCanLibrary {
public:
    static constexpr const char* kFileName = kCanLibraryFile;
    // Names the one CAN library file the driver loads, instead of its search by file name.
    static constexpr const char* kPathVariable = "RESISTRA_CAN_LIBRARY";
    static constexpr std::array<const char*, 13> kEntryPoints = {
        "HD_InitBoard",  "HD_InitInterface", "HD_AddNode",         "HD_SearchNode", "HD_SetOperational",
        "HD_DeleteNode", "HD_ReleaseBoard",  "HD_DefineCallbacks", "HD_ReadSDO",    "HD_WriteSDO",
        "HD_CreatePDO",  "HD_ReadPDOEx",     "HD_ReadPDO"};

    CCanLibrary() = default;
    ~CCanLibrary() { Free(); }
    CCanLibrary(const CCanLibrary&) = delete;
    CCanLibrary& operator=(const CCanLibrary&) = delete;

    // True when the file loaded and has every entry point; otherwise nothing stays loaded.
    bool Load(const std::string& path);
    void Free();
    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& Path() const { return m_path; }
    // The entry point of that name (one of kEntryPoints), nullptr when not loaded.
    void* EntryPoint(const std::string& name) const;
    // Why the last Load failed ("" after a success).
    const std::string& LastError() const { return m_error; }

private:
    plat::LibraryHandle m_handle = nullptr;
    std::string m_path;
    std::string m_error;
    std::array<void*, kEntryPoints.size()> m_entries{};
};
