#pragma once
// The object the class factory hands out. The module's entry points call this one function; the
// product module defines it as the real option, and a test build of the module links its own.
#include "option/COption.h"
#include "platform/Automation.h"

// A new option object with one reference, bound to `lib`.
plat::ComPtr<COption> CreateOptionObject(const plat::TypeLibDesc& lib);
