#pragma once
// Run-time loading of shared libraries, the way the option binds its helper libraries.
#include <string>

namespace plat {

using LibraryHandle = void*;

// Loads the library file (RTLD_NOW | RTLD_LOCAL); nullptr when it cannot be loaded.
LibraryHandle LoadLibrary(const std::string& path);
// nullptr when the symbol is missing.
void* GetProcAddress(LibraryHandle lib, const std::string& name);
void FreeLibrary(LibraryHandle lib);
// The loader's text for the last failure on this thread.
std::string LastLibraryError();

}  // namespace plat
