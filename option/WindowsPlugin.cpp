/*
 * Loads the windows plugin into a process that already has Qt Widgets, finds its entry point and
 * lets it attach to the option.
 */
#include "option/WindowsPlugin.h"

#include <string>

#include "platform/DynamicLibrary.h"

WindowsPluginResult LoadWindowsPlugin(COption& option, const char* folder) {
    // A process without Qt never loads it: a headless host keeps the headless ports.
    if (!plat::LibraryLoaded(kQtWidgetsLibrary)) return WindowsPluginResult::NoQt;
    // A null or empty folder means the folder of the module that contains this very function.
    std::string dir = folder && *folder ? std::string(folder)
                                        : plat::FolderOfModule(reinterpret_cast<const void*>(&LoadWindowsPlugin));
    plat::LibraryHandle lib = plat::LoadLibrary(dir + "/" + kWindowsPluginFile);
    if (!lib) return WindowsPluginResult::Missing;
    auto attach = reinterpret_cast<WindowsAttachFn>(plat::GetProcAddress(lib, kWindowsPluginEntry));
    // A library without the entry point counts as missing too.
    if (!attach) return WindowsPluginResult::Missing;
    return attach(&option) ? WindowsPluginResult::Attached : WindowsPluginResult::NotAttached;
}
