#include "module/OptionObject.h"

#include "option/COption.h"
#include "option/WindowsPlugin.h"

plat::ComPtr<COption> CreateOptionObject(const plat::TypeLibDesc& lib) {
    plat::ComPtr<COption> option = COption::Create(lib);
    // With the host's Qt application running, the option's windows are Qt windows from their plugin.
    LoadWindowsPlugin(*option.get());
    return option;
}
