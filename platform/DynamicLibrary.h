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
// True when a library of that file name (or path) is already loaded into the process; nothing is loaded.
bool LibraryLoaded(const std::string& name);
// The folder of the loaded module that contains `address` (a function or object of it), "" when none.
std::string FolderOfModule(const void* address);
// The loader's text for the last failure on this thread.
std::string LastLibraryError();

}  // namespace plat
