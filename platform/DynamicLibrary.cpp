#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/Resources.h"
#include "platform/Strings.h"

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

bool LibraryLoaded(const std::string& name) {
    if (name.empty()) return false;
    // The loader's list of loaded objects is walked, not asked with a load: nothing is opened.
    struct stSEARCH {
        const std::string* name;
        bool found;
    } search{&name, false};
    ::dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<stSEARCH*>(data);
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const std::string base = path.substr(path.rfind('/') + 1);
            if (path == *s->name || base == *s->name) s->found = true;
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}

std::string FolderOfModule(const void* address) { return FolderPart(ModulePathOf(address)); }

std::string LastLibraryError() { return t_lastError; }

}  // namespace plat
