#pragma once
// The option's type library. Its text is embedded in the module's ".typelib" section, so that
// registration reads it from the library file; the option object's dispatch table is built by
// parsing the same text.
#include <string_view>

#include "platform/Automation.h"

// The embedded text (without its terminator).
std::string_view TypeLibraryText();
// The parsed library, or nullptr when the text does not parse (a build fault the tests catch).
const plat::TypeLibDesc* OptionTypeLibrary();
