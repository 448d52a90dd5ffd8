// Creating objects of registered in-process servers. Each library is loaded once per process and
// kept in the module table until FreeUnusedLibraries finds it idle.
#include <limits.h>
#include <stdlib.h>

#include <mutex>
#include <vector>

#include "platform/Automation.h"
#include "platform/DynamicLibrary.h"
#include "platform/Strings.h"

#if defined(__SANITIZE_ADDRESS__)
#define PLAT_KEEP_LIBRARIES_MAPPED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_KEEP_LIBRARIES_MAPPED 1
#endif
#endif

namespace plat {

namespace {

struct Module {
    std::string path;
    LibraryHandle handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

struct ModuleTable {
    // Recursive: loading runs the library's initialisers, which may create objects themselves.
    std::recursive_mutex m;
    std::vector<Module> modules;
};

ModuleTable& Modules() {
    static auto* t = new ModuleTable;  // never destroyed: the libraries stay until exit
    return *t;
}

thread_local std::string t_error;

HRESULT Fail(HRESULT hr, std::string why) {
    t_error = std::move(why);
    return hr;
}

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out) {
    if (!out) return Fail(E_POINTER, "no place for the object");
    *out = nullptr;
    t_error.clear();
    auto registered = InprocServerPath(clsid);
    if (!registered) return Fail(REGDB_E_CLASSNOTREG, "class " + clsid.ToString() + " is not registered");
    const std::string path = Canonical(*registered);

    DllGetClassObjectFn getClassObject = nullptr;
    {
        ModuleTable& t = Modules();
        std::lock_guard<std::recursive_mutex> lk(t.m);
        for (const Module& mod : t.modules)
            if (mod.path == path) getClassObject = mod.getClassObject;
        if (!getClassObject) {
            LibraryHandle h = LoadLibrary(path);
            if (!h) return Fail(CO_E_DLLNOTFOUND, "cannot load " + path + ": " + LastLibraryError());
            auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(h, "DllGetClassObject"));
            if (!get) {
                FreeLibrary(h);
                return Fail(CO_E_ERRORINDLL, path + " has no entry point DllGetClassObject");
            }
            Module mod;
            mod.path = path;
            mod.handle = h;
            mod.getClassObject = get;
            mod.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(h, "DllCanUnloadNow"));
            t.modules.push_back(mod);
            getClassObject = get;
        }
    }

    IClassFactory* factory = nullptr;
    HRESULT hr;
    try {
        hr = getClassObject(&clsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory));
    } catch (...) {
        hr = CO_E_ERRORINDLL;
        factory = nullptr;
    }
    if (Failed(hr)) {
        if (factory) factory->Release();
        return Fail(hr, path + " has no class factory for " + clsid.ToString() + " (" + HResultText(hr) + ")");
    }
    if (!factory) return Fail(CO_E_ERRORINDLL, path + " returned no class factory");
    ComPtr<IClassFactory> f = ComPtr<IClassFactory>::Attach(factory);
    try {
        hr = f->CreateInstance(nullptr, iid, out);
    } catch (...) {
        hr = E_FAIL;
    }
    if (Failed(hr)) {
        *out = nullptr;
        return Fail(hr, "the class factory of " + clsid.ToString() + " failed (" + HResultText(hr) + ")");
    }
    if (!*out) return Fail(E_POINTER, "the class factory of " + clsid.ToString() + " returned no object");
    return hr;
}

HRESULT CreateObject(const std::string& progIdOrClsid, IDispatch** out) {
    if (!out) return Fail(E_POINTER, "no place for the object");
    *out = nullptr;
    t_error.clear();
    const std::string id = Trim(progIdOrClsid);
    if (id.empty()) return Fail(CO_E_CLASSSTRING, "empty class name");

    auto fromTable = [&](const std::string& name, HRESULT& hr) {
        IUnknown* unk = nullptr;
        if (Failed(GetActiveObject(name, &unk))) return false;
        hr = unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
        unk->Release();
        if (Failed(hr)) Fail(hr, "the running object " + name + " has no dispatch interface");
        return true;
    };

    HRESULT hr = S_OK;
    if (fromTable(id, hr)) return hr;
    CLSID clsid;
    if (id[0] == '{') {
        auto parsed = GUID::Parse(id);
        if (!parsed) return Fail(CO_E_CLASSSTRING, "\"" + id + "\" is not a class identifier");
        clsid = *parsed;
    } else {
        hr = CLSIDFromProgID(id, &clsid);
        if (Failed(hr)) return Fail(hr, "\"" + id + "\" is neither running nor registered");
        if (fromTable(clsid.ToString(), hr)) return hr;
    }
    return CreateInstance(clsid, IID_IDispatch, reinterpret_cast<void**>(out));
}

void FreeUnusedLibraries() {
    ModuleTable& t = Modules();
    std::lock_guard<std::recursive_mutex> lk(t.m);
    for (auto it = t.modules.begin(); it != t.modules.end();) {
        bool idle = false;
        if (it->canUnloadNow) {
            try {
                idle = it->canUnloadNow() == S_OK;
            } catch (...) {
                idle = false;
            }
        }
#if defined(PLAT_KEEP_LIBRARIES_MAPPED)
        // Under the address sanitizer an unloaded library turns its intentional process-lifetime
        // allocations into reported leaks and its frames into unknown ones: it stays mapped and
        // is reused by the next creation.
        (void)idle;
        ++it;
#else
        if (idle) {
            FreeLibrary(it->handle);
            it = t.modules.erase(it);
        } else {
            ++it;
        }
#endif
    }
}

std::string LastCreationError() { return t_error; }

std::string HResultText(HRESULT hr) {
    struct Known {
        HRESULT hr;
        const char* text;
    };
    static const Known known[] = {
        {S_OK, "success"},
        {S_FALSE, "false"},
        {E_NOTIMPL, "not implemented"},
        {E_NOINTERFACE, "no such interface"},
        {E_POINTER, "invalid pointer"},
        {E_FAIL, "unspecified failure"},
        {E_INVALIDARG, "invalid argument"},
        {DISP_E_MEMBERNOTFOUND, "member not found"},
        {DISP_E_TYPEMISMATCH, "type mismatch"},
        {DISP_E_UNKNOWNNAME, "unknown name"},
        {DISP_E_EXCEPTION, "exception occurred"},
        {DISP_E_BADPARAMCOUNT, "invalid number of parameters"},
        {CLASS_E_NOAGGREGATION, "class does not support aggregation"},
        {CLASS_E_CLASSNOTAVAILABLE, "class not available from this library"},
        {REGDB_E_CLASSNOTREG, "class not registered"},
        {CO_E_CLASSSTRING, "invalid class string"},
        {MK_E_UNAVAILABLE, "operation unavailable"},
        {CO_E_DLLNOTFOUND, "library not found"},
        {CO_E_ERRORINDLL, "error in library"},
        {SELFREG_E_TYPELIB, "type library could not be registered"},
        {SELFREG_E_CLASS, "class could not be registered"},
        {TYPE_E_LIBNOTREGISTERED, "library not registered"},
        {TYPE_E_CANTLOADLIBRARY, "type library could not be loaded"},
    };
    std::string s = Format("0x%08X", static_cast<uint32_t>(hr));
    for (const Known& k : known)
        if (k.hr == hr) return s + " (" + k.text + ")";
    return s;
}

}  // namespace plat
