// The entry point of libResistraWindows.so, which the option calls once it has loaded the plugin.
#include "option/WindowsPlugin.h"

#include <type_traits>

#include "option/COption.h"
#include "ui/WindowLayer.h"

extern "C" __attribute__((visibility("default"))) bool ResistraWindowsAttach(COption* option) {
    static_assert(std::is_same_v<decltype(&ResistraWindowsAttach), WindowsAttachFn>);
    return option && ui::InstallWindowLayer(*option);
}
