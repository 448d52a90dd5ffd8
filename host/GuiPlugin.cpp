/*
 * Loads the windows' shared library at run time, looks up its two entry points and words the
 * message for a failed load.
 */
#include "host/GuiPlugin.h"

#include "platform/DynamicLibrary.h"

stGUI_PLUGIN LoadGuiPlugin(const std::string& folder) {
    stGUI_PLUGIN plugin;
    // The address of a platform function tells FolderOfModule whose folder is meant.
    const std::string dir =
        folder.empty() ? plat::FolderOfModule(reinterpret_cast<const void*>(&plat::LoadLibrary)) : folder;
    const std::string path = dir + "/" + kGuiPluginFile;
    plat::LibraryHandle lib = plat::LoadLibrary(path);
    // A problem that is not empty is how callers see failure; here both pointers also stay null.
    if (!lib) {
        plugin.problem = plat::LastLibraryError();  // names the file
        return plugin;
    }
    plugin.host = reinterpret_cast<GuiHostFn>(plat::GetProcAddress(lib, kGuiHostEntry));
    plugin.plot = reinterpret_cast<PlotFn>(plat::GetProcAddress(lib, kPlotEntry));
    if (!plugin.host || !plugin.plot) plugin.problem = path + ": " + plat::LastLibraryError();
    return plugin;
}

std::string GuiPluginMissingMessage(const std::string& command, const std::string& reason) {
    return "labora: " + command + " needs the windows of the package " + kGuiPackage +
           ", which cannot be loaded; install it (apt-get install " + kGuiPackage + ")\n" + "labora: " + reason + "\n";
}
