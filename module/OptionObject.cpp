#include "module/OptionObject.h"

#include "ui/WindowLayer.h"

plat::ComPtr<COption> CreateOptionObject(const plat::TypeLibDesc& lib) {
    plat::ComPtr<COption> option = COption::Create(lib);
    // With the host's Qt application running, the option's windows are Qt windows.
    ui::InstallWindowLayer(*option.get());
    return option;
}
