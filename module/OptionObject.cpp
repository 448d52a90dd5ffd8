#include "module/OptionObject.h"

plat::ComPtr<COption> CreateOptionObject(const plat::TypeLibDesc& lib) { return COption::Create(lib); }
