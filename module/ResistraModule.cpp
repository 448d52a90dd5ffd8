// The in-process server's four entry points and its one class factory. Nothing thrown inside
// leaves through them.
#include <atomic>
#include <new>

#include "interfaces/TypeLibrary.h"
#include "module/OptionObject.h"
#include "option/ModuleLock.h"
#include "platform/Automation.h"
#include "platform/Resources.h"

using plat::HRESULT;

#ifndef RESISTRA_FILE_VERSION
#error "RESISTRA_FILE_VERSION must be defined by the build"
#endif
PLAT_EMBED_FILE_VERSION(RESISTRA_FILE_VERSION);

#define RESISTRA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Registration and unregistration both pass this ID, so changing it leaves entries made under the
// old name behind.
constexpr const char* kProgId = "Resistra";

// One factory for the module's lifetime; its references do not keep the module loaded, LockServer does.
class CResistraFactory final : public plat::IClassFactory {
public:
    HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        if (!out) return plat::E_POINTER;
        if (iid == plat::IID_IUnknown || iid == plat::IID_IClassFactory) {
            // The reference is added before the pointer goes out, so the caller owes one Release
            // for each successful query.
            AddRef();
            *out = static_cast<plat::IClassFactory*>(this);
            return plat::S_OK;
        }
        *out = nullptr;
        return plat::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    // Reaching zero destroys nothing: the factory is a static object, and the count is only
    // reported back.
    uint32_t Release() override { return --m_refs; }

    HRESULT CreateInstance(plat::IUnknown* outer, const plat::IID& iid, void** out) override {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        // Aggregation is refused, so `outer` must be null; `*out` is already null by then, as it
        // is for the failures below.
        if (outer) return plat::CLASS_E_NOAGGREGATION;
        try {
            const plat::TypeLibDesc* lib = OptionTypeLibrary();
            if (!lib) return plat::E_FAIL;
            plat::ComPtr<COption> option = CreateOptionObject(*lib);
            // The local pointer holds the creation reference and QueryInterface takes the caller's
            // own. If the interface is not supported, the local reference is the last one and the
            // option goes away on return.
            return option->QueryInterface(iid, out);
        } catch (const std::bad_alloc&) {
            return static_cast<HRESULT>(0x8007000Eu);  // E_OUTOFMEMORY
        } catch (...) {
            return plat::E_FAIL;
        }
    }

    // Calls with true and false must balance, because DllCanUnloadNow agrees to unloading only at
    // a lock count of zero.
    HRESULT LockServer(bool lock) override {
        if (lock)
            LockModule();
        else
            UnlockModule();
        return plat::S_OK;
    }

private:
    std::atomic<uint32_t> m_refs{1};
};

CResistraFactory g_factory;

// The address of an object inside this library identifies the module, so the path is the library's
// own and not the host program's.
std::string OwnPath() { return plat::ModulePathOf(reinterpret_cast<const void*>(&g_factory)); }

}  // namespace

RESISTRA_EXPORT HRESULT DllGetClassObject(const plat::CLSID* clsid, const plat::IID* iid, void** out) {
    try {
        if (!clsid || !iid || !out) return plat::E_POINTER;
        *out = nullptr;
        const plat::TypeLibDesc* lib = OptionTypeLibrary();
        // One class is served, the one whose ID the type library carries; any other ID is turned
        // away before the factory is touched.
        if (!lib || *clsid != lib->clsid) return plat::CLASS_E_CLASSNOTAVAILABLE;
        return g_factory.QueryInterface(*iid, out);
    } catch (...) {
        return plat::E_FAIL;
    }
}

RESISTRA_EXPORT HRESULT DllCanUnloadNow() { return ModuleLockCount() == 0 ? plat::S_OK : plat::S_FALSE; }

// Registers the type library read back from this library's own file, then the class factory.
RESISTRA_EXPORT HRESULT DllRegisterServer() {
    try {
        const std::string path = OwnPath();
        std::optional<plat::TypeLibDesc> lib = plat::LoadTypeLibFromFile(path);
        // A type library that cannot be read or registered ends the call here, before any class
        // entry is written.
        if (!lib || plat::Failed(plat::RegisterTypeLib(*lib, path))) return plat::SELFREG_E_TYPELIB;
        if (plat::Failed(plat::RegisterServer(lib->clsid, kProgId, lib->coclassName, path, false)))
            return plat::SELFREG_E_CLASS;
        return plat::S_OK;
    } catch (...) {
        return plat::SELFREG_E_CLASS;
    }
}

RESISTRA_EXPORT HRESULT DllUnregisterServer() {
    try {
        // Unlike registration, this takes the IDs from the built-in description and does not read
        // the file.
        const plat::TypeLibDesc* lib = OptionTypeLibrary();
        if (!lib || plat::Failed(plat::UnRegisterTypeLib(lib->libid, 1, 0))) return plat::SELFREG_E_TYPELIB;
        if (plat::Failed(plat::UnregisterServer(lib->clsid, kProgId))) return plat::SELFREG_E_CLASS;
        return plat::S_OK;
    } catch (...) {
        return plat::SELFREG_E_CLASS;
    }
}
