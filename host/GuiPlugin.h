#pragma once
// labora's windows (`--gui`, `plot`) are a plugin, libLaboraGui.so, shipped apart from the
// command line and loaded only for those commands, so that run, console and export load no toolkit.
#include <string>

#include "host/LaboraOptions.h"
#include "host/gui/GuiApp.h"

inline constexpr const char* kGuiPluginFile = "libLaboraGui.so";
// The package that ships it.
inline constexpr const char* kGuiPackage = "resistra-gui";

// The plugin's two entry points, extern "C".
inline constexpr const char* kGuiHostEntry = "LaboraGuiHost";
inline constexpr const char* kPlotEntry = "LaboraPlot";
using GuiHostFn = int (*)(int argc, char** argv, const stLABORA_OPTIONS* options, const stGUI_RUN* run);
using PlotFn = int (*)(int argc, char** argv, const stLABORA_OPTIONS* options);

struct stGUI_PLUGIN {
    GuiHostFn host = nullptr;
    PlotFn plot = nullptr;
    // Empty when both entry points were found; otherwise what to tell the user.
    std::string problem;
};

// Loads the plugin from `folder` ("" = the folder of the platform library labora runs with).
stGUI_PLUGIN LoadGuiPlugin(const std::string& folder = "");
// What labora says when the plugin cannot be loaded: the package to install, then the loader's reason.
std::string GuiPluginMissingMessage(const std::string& command, const std::string& reason);
