#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace plat {

namespace {
thread_local std::string t_lastError;

void Record(const char* fallback) {
    const char* e = ::dlerror();
    t_lastError = e ? e : fallback;
}
}  // namespace

LibraryHandle LoadLibrary(const std::string& path) {
    // An empty name would hand back the main program.
    if (path.empty()) {
        t_lastError = "empty library path";
        return nullptr;
    }
    ::dlerror();
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) Record("cannot load library");
    return h;
}

void* GetProcAddress(LibraryHandle lib, const std::string& name) {
    if (!lib) {
        t_lastError = "no library";
        return nullptr;
    }
    ::dlerror();
    void* p = ::dlsym(lib, name.c_str());
    if (!p) Record("symbol not found");
    return p;
}

void FreeLibrary(LibraryHandle lib) {
    if (lib && ::dlclose(lib) != 0) Record("cannot unload library");
}

std::string LastLibraryError() { return t_lastError; }

}  // namespace plat
