#pragma once
// The option's windows live in a plugin of their own, libResistraWindows.so beside the option's
// library, so that the option itself links no toolkit. It is loaded only into a process that runs
// Qt already; its entry point gives the option its ports factory and the editors.
class COption;

inline constexpr const char* kWindowsPluginFile = "libResistraWindows.so";
// The plugin's entry point: extern "C" bool ResistraWindowsAttach(COption*), true when the windows
// were installed (the host runs a Qt application).
inline constexpr const char* kWindowsPluginEntry = "ResistraWindowsAttach";
using WindowsAttachFn = bool (*)(COption*);
// The library whose presence in the process means the host may run a Qt application with widgets.
inline constexpr const char* kQtWidgetsLibrary = "libQt6Widgets.so.6";

enum class WindowsPluginResult { NoQt, Attached, NotAttached, Missing };

// Loads the plugin from `folder` ("" = the folder of the option's library) when the process has
// Qt Widgets loaded and lets it attach the windows. The plugin stays loaded for the process's life.
WindowsPluginResult LoadWindowsPlugin(COption& option, const char* folder = "");
