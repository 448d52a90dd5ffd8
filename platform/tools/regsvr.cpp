// regsvr: registers or unregisters an in-process server library, or lists its type library.
//   regsvr LIB          calls DllRegisterServer
//   regsvr -u LIB       calls DllUnregisterServer
//   regsvr --list LIB   prints the embedded type library, read from the file without loading it
// Exit codes: 0 done, 1 the entry point reported failure, 2 usage, 3 the file is missing or
// cannot be loaded, 4 the entry point or type library is missing.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Automation.h"
#include "platform/DynamicLibrary.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: regsvr [-u] LIBRARY\n"
                 "       regsvr --list LIBRARY\n"
                 "  (no option)  register the library (DllRegisterServer)\n"
                 "  -u           unregister the library (DllUnregisterServer)\n"
                 "  --list       print the library's type library\n");
    return 2;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int List(const std::string& lib) {
    if (!IsFile(lib)) {
        std::fprintf(stderr, "%s: no such file\n", lib.c_str());
        return 3;
    }
    auto desc = plat::LoadTypeLibFromFile(lib);
    if (!desc) {
        std::fprintf(stderr, "%s holds no readable type library\n", lib.c_str());
        return 4;
    }
    std::fputs(desc->Listing().c_str(), stdout);
    return 0;
}

int Call(const std::string& lib, const char* entry) {
    if (!IsFile(lib)) {
        std::fprintf(stderr, "%s: no such file\n", lib.c_str());
        return 3;
    }
    plat::LibraryHandle h = plat::LoadLibrary(lib);
    if (!h) {
        std::fprintf(stderr, "%s could not be loaded: %s\n", lib.c_str(), plat::LastLibraryError().c_str());
        return 3;
    }
    auto fn = reinterpret_cast<plat::DllRegisterServerFn>(plat::GetProcAddress(h, entry));
    if (!fn) {
        std::fprintf(stderr, "%s was loaded, but the entry point %s was not found.\n", lib.c_str(), entry);
        plat::FreeLibrary(h);
        return 4;
    }
    plat::HRESULT hr = fn();
    if (plat::Failed(hr)) {
        std::fprintf(stderr, "%s in %s failed, result 0x%08X\n", entry, lib.c_str(), static_cast<uint32_t>(hr));
        return 1;
    }
    std::printf("%s in %s succeeded.\n", entry, lib.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, list = false;
    std::string lib;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-u" || a == "/u")
            unregister = true;
        else if (a == "--list" || a == "-l")
            list = true;
        else if (a == "-h" || a == "--help")
            return Usage(), 0;
        else if (!a.empty() && a[0] == '-')
            return Usage();
        else if (lib.empty())
            lib = a;
        else
            return Usage();
    }
    if (lib.empty() || (unregister && list)) return Usage();
    // A bare name means the file in the current folder, not a search of the library path.
    if (lib.find('/') == std::string::npos) lib = "./" + lib;
    if (list) return List(lib);
    return Call(lib, unregister ? "DllUnregisterServer" : "DllRegisterServer");
}
