// A small in-process server for the automation tests: one class with a dispatch interface, its
// type library and a version resource embedded, and the four exported entry points.
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "platform/Automation.h"
#include "platform/Resources.h"

PLAT_EMBED_FILE_VERSION("3.1.4 Build 15");

// The declared types drive the conversion of arguments and results, and the ids are what Invoke
// receives. Names, ids and GUIDs here are repeated in the tests, and each method name must match a
// Bind call in Calc.
PLAT_EMBED_TYPELIB(kTypeLib,
                   "typelib 1\n"
                   "library TESTSERVERLib {5C1E7A42-0B3D-4E11-9A77-2D4F6B8C9E01} 1.2 \"Test server \\\"calc\\\"\"\n"
                   "interface ICalc {5C1E7A42-0B3D-4E11-9A77-2D4F6B8C9E02}\n"
                   "method 1 Add int (int a, int b)\n"
                   "method 2 Concat text (text a, text b) alias Join\n"
                   "method 3 Half double (double x)\n"
                   "method 4 Split void (text whole, out-int number, out-text rest)\n"
                   "method 5 IsPositive bool (int x)\n"
                   "method 6 Throw int ()\n"
                   "method 7 LiveObjects int ()\n"
                   "class CALC {5C1E7A42-0B3D-4E11-9A77-2D4F6B8C9E03}\n"
                   "end\n");

namespace {

using namespace plat;

const char* const kProgId = "Resistra.TestCalc.1";
// Objects alive and server locks held. DllCanUnloadNow lets the library go only when both are
// zero.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

// Parsed once on first use and shared by the object, the class check and the registration
// functions. The result is dereferenced unchecked, so the embedded text above must stay valid.
const TypeLibDesc& Lib() {
    static const TypeLibDesc lib = *TypeLibDesc::Parse(kTypeLib);
    return lib;
}

class Calc : public DispatchObject {
public:
    Calc() : DispatchObject(Lib().iface) {
        // Paired with the decrement in the destructor, so the count covers the whole life of each
        // object.
        ++g_objects;
        // Arguments arrive in declared order and already converted to the declared types, which is
        // why the handlers read i4, r8 or str without checking.
        Bind("Add", [](Variant* a, Variant* r) {
            *r = Variant::Int(a[0].i4 + a[1].i4);
            return S_OK;
        });
        Bind("Concat", [](Variant* a, Variant* r) {
            *r = Variant::Text(a[0].str + a[1].str);
            return S_OK;
        });
        Bind("Half", [](Variant* a, Variant* r) {
            *r = Variant::Double(a[0].r8 / 2);
            return S_OK;
        });
        Bind("Split", [](Variant* a, Variant*) {
            const std::string& whole = a[0].str;
            // Counts the leading digits: for "12abc" it stops at 2, so the number is 12 and the
            // rest "abc". Without a leading digit, atoi gets an empty string and gives 0.
            size_t digits = 0;
            while (digits < whole.size() && whole[digits] >= '0' && whole[digits] <= '9') ++digits;
            *a[1].pI4 = std::atoi(whole.substr(0, digits).c_str());
            *a[2].pStr = whole.substr(digits);
            return S_OK;
        });
        Bind("IsPositive", [](Variant* a, Variant* r) {
            *r = Variant::Int(a[0].i4 > 0 ? 7 : 0);  // any non-zero is true
            return S_OK;
        });
        // The return type is spelled out because a body that only throws would be deduced as void.
        Bind("Throw", [](Variant*, Variant*) -> HRESULT { throw std::runtime_error("thrown on purpose"); });
        Bind("LiveObjects", [](Variant*, Variant* r) {
            *r = Variant::Int(g_objects.load());
            return S_OK;
        });
    }

protected:
    // Protected, so that objects end through Release and not through a direct delete.
    ~Calc() override { --g_objects; }
};

// Makes Calc objects for the loader. The single instance is static, so its reference counting is a
// formality.
class Factory : public IClassFactory {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed values: neither call changes anything, and Release never reports zero.
    uint32_t AddRef() override { return 2; }  // static instance
    uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Aggregation is refused, as a Calc cannot be built as part of an outer object.
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* calc = new Calc;
        HRESULT hr = calc->QueryInterface(iid, out);
        // Drops the reference the object was created with. After a successful QueryInterface the
        // caller's reference remains; after a failed one this destroys the object, so nothing
        // leaks.
        calc->Release();
        return hr;
    }
    HRESULT LockServer(bool lock) override {
        // Calls with true and false must balance, or the count never returns to zero and the
        // library stays loaded.
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out) {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    // The library serves this one class; other identifiers are refused before the factory is
    // asked.
    if (*clsid != Lib().clsid) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(*iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // Lets the tool tests see a failing registration.
    if (std::getenv("TEST_SERVER_FAIL_REGISTER")) return SELFREG_E_CLASS;
    // An address inside this module identifies the library file, so the path is found without
    // knowing where it was installed.
    const std::string path = ModulePathOf(kTypeLib);
    // The two steps report different codes, which tells the caller whether the type library or the
    // class failed.
    if (Failed(RegisterTypeLib(Lib(), path))) return SELFREG_E_TYPELIB;
    if (Failed(RegisterServer(Lib().clsid, kProgId, "Test calculator", path, true))) return SELFREG_E_CLASS;
    return S_OK;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    // Fails when the library is not registered, and the class step is then not reached.
    if (Failed(UnRegisterTypeLib(Lib().libid, Lib().major, Lib().minor))) return SELFREG_E_TYPELIB;
    if (Failed(UnregisterServer(Lib().clsid, kProgId))) return SELFREG_E_CLASS;
    return S_OK;
}

}  // extern "C"
