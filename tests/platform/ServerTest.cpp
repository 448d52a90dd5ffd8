// Registration, creation through the registry and the module table, and the running-object table,
// with the test server library built beside this program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/Automation.h"
#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"
#include "tests/platform/PlatformTestSupport.h"

namespace plat {
namespace {

// The three constants repeat the class identifier, library identifier and program name compiled
// into the test server, so both places have to change together. The GUID texts differ only in
// their last digits, 03 for the class and 01 for the library. The parse result is dereferenced
// unchecked, so each text must be well formed.
const CLSID kCalcClsid = *GUID::Parse("{5C1E7A42-0B3D-4E11-9A77-2D4F6B8C9E03}");
const GUID kCalcLibid = *GUID::Parse("{5C1E7A42-0B3D-4E11-9A77-2D4F6B8C9E01}");
const char* const kCalcProgId = "Resistra.TestCalc.1";

// Whether the library is mapped in this process (the probe itself leaves no reference behind).
bool IsLoaded(const char* path) {
    // RTLD_NOLOAD gives a handle only when the library is already mapped and never maps it itself.
    // A handle obtained this way still adds a reference, which the dlclose below gives back.
    void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

// Fixture for the tests that go through the registry. CallEntry runs one exported function of a
// library, and m_store reads back what the registration functions wrote.
class Server : public plat_test::ConfigHomeTest {
protected:
    // Calls an entry point the way the registration tool does, without keeping the library.
    HRESULT CallEntry(const char* path, const char* entry) {
        LibraryHandle h = LoadLibrary(path);
        EXPECT_NE(h, nullptr) << LastLibraryError();
        if (!h) return E_FAIL;
        // DllRegisterServer and DllUnregisterServer both take no argument and return an HRESULT,
        // so one function pointer type serves for either name.
        auto fn = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(h, entry));
        // A missing export gives E_NOTIMPL, which keeps it apart from the E_FAIL of a library that
        // could not be loaded.
        HRESULT hr = fn ? fn() : E_NOTIMPL;
        FreeLibrary(h);
        return hr;
    }
    std::string Classes(const std::string& rest) { return "Software\\Classes\\" + rest; }
    RegistryStore m_store = RegistryStore::User();
};

TEST_F(Server, RegistrationWritesTheDocumentedLayout) {
    const CLSID clsid = *GUID::Parse("{33333333-0000-0000-0000-000000000001}");
    // The last argument ends up in the MultiInstance value: false is stored as "0" here, and the
    // test server's true is read back as "1" further down.
    ASSERT_EQ(RegisterServer(clsid, "Test.Thing.1", "A thing", "/opt/lib/libthing.so", false), S_OK);
    const std::string key = Classes("CLSID\\{33333333-0000-0000-0000-000000000001}");
    EXPECT_EQ(m_store.GetString(key, ""), "A thing");
    EXPECT_EQ(m_store.GetString(key + "\\InprocServer32", ""), "/opt/lib/libthing.so");
    EXPECT_EQ(m_store.GetString(key + "\\ProgID", ""), "Test.Thing.1");
    EXPECT_EQ(m_store.GetString(key + "\\MultiInstance", ""), "0");
    EXPECT_EQ(m_store.GetString(Classes("Test.Thing.1\\CLSID"), ""), clsid.ToString());
    CLSID found;
    // Registered as "Test.Thing.1" and looked up in lower case: program identifiers match without
    // regard to case.
    ASSERT_EQ(CLSIDFromProgID("test.thing.1", &found), S_OK);
    EXPECT_EQ(found, clsid);
    EXPECT_EQ(InprocServerPath(clsid), "/opt/lib/libthing.so");

    // Another class took the identifier over: unregistering the first leaves it alone.
    const CLSID other = *GUID::Parse("{33333333-0000-0000-0000-000000000002}");
    // After this call the program identifier points to the second class, while the first class
    // still has its own CLSID key. Unregistering the first must therefore remove that key but keep
    // the shared program identifier.
    ASSERT_EQ(RegisterServer(other, "Test.Thing.1", "Another", "/opt/lib/libother.so", true), S_OK);
    ASSERT_EQ(UnregisterServer(clsid, "Test.Thing.1"), S_OK);
    EXPECT_FALSE(m_store.KeyExists(key));
    ASSERT_EQ(CLSIDFromProgID("Test.Thing.1", &found), S_OK);
    EXPECT_EQ(found, other);
    ASSERT_EQ(UnregisterServer(other, "Test.Thing.1"), S_OK);
    EXPECT_EQ(CLSIDFromProgID("Test.Thing.1", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(UnregisterServer(other, "Test.Thing.1"), S_OK);  // nothing left to remove
}

TEST_F(Server, RegistrationRejectsBadArguments) {
    const CLSID clsid = *GUID::Parse("{33333333-0000-0000-0000-000000000001}");
    // Each of these three calls spoils one argument: a null class identifier, an empty library
    // path, and a program identifier with a backslash, which would split it into two registry
    // keys.
    EXPECT_EQ(RegisterServer(GUID{}, "P.1", "d", "/x.so", false), E_INVALIDARG);
    EXPECT_EQ(RegisterServer(clsid, "P.1", "d", "", false), E_INVALIDARG);
    EXPECT_EQ(RegisterServer(clsid, "Bad\\ProgId", "d", "/x.so", false), E_INVALIDARG);
    // A default-constructed description has had no identifier or name filled in, and registration
    // refuses it.
    TypeLibDesc lib;
    EXPECT_EQ(RegisterTypeLib(lib, "/x.so"), E_INVALIDARG);
    CLSID out;
    EXPECT_EQ(CLSIDFromProgID("", &out), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID("P.1", nullptr), E_POINTER);
    EXPECT_EQ(UnRegisterTypeLib(kCalcLibid, 1, 2), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(Server, RegisterServerEntryRecordsClassTypeLibraryAndInterface) {
    ASSERT_EQ(CallEntry(TEST_SERVER_PATH, "DllRegisterServer"), S_OK);
    // realpath writes up to PATH_MAX bytes into the caller's buffer, which is 4096 on Linux. The
    // resolved form is needed because the server registers the path of its own module and not the
    // spelling used to load it.
    char real[4096];
    ASSERT_NE(::realpath(TEST_SERVER_PATH, real), nullptr);
    EXPECT_EQ(InprocServerPath(kCalcClsid), std::string(real));
    // The version is a key of its own below the library identifier, and the file path sits two
    // levels deeper under "0" and the platform name.
    const std::string tl = Classes("TypeLib\\" + kCalcLibid.ToString() + "\\1.2");
    EXPECT_EQ(m_store.GetString(tl, ""), "Test server \"calc\"");
    EXPECT_EQ(m_store.GetString(tl + "\\0\\linux64", ""), std::string(real));
    const std::string iface = Classes("Interface\\{5C1E7A42-0B3D-4E11-9A77-2D4F6B8C9E02}");
    EXPECT_EQ(m_store.GetString(iface, ""), "ICalc");
    EXPECT_EQ(m_store.GetString(iface + "\\TypeLib", ""), kCalcLibid.ToString());
    EXPECT_EQ(m_store.GetString(iface + "\\TypeLib", "Version"), "1.2");
    EXPECT_EQ(m_store.GetString(Classes("CLSID\\" + kCalcClsid.ToString() + "\\MultiInstance"), ""), "1");

    ASSERT_EQ(CallEntry(TEST_SERVER_PATH, "DllUnregisterServer"), S_OK);
    // The key is checked without its "1.2" part: removing the only version must take the whole
    // library key with it.
    EXPECT_FALSE(m_store.KeyExists(Classes("TypeLib\\" + kCalcLibid.ToString())));
    EXPECT_FALSE(m_store.KeyExists(iface));
    EXPECT_FALSE(m_store.KeyExists(Classes("CLSID\\" + kCalcClsid.ToString())));
    EXPECT_FALSE(m_store.KeyExists(Classes(kCalcProgId)));
    // A second unregistration finds no type library.
    EXPECT_EQ(CallEntry(TEST_SERVER_PATH, "DllUnregisterServer"), SELFREG_E_TYPELIB);
}

TEST_F(Server, CreatedByProgIdAndCalledByNameAndId) {
    ASSERT_EQ(CallEntry(TEST_SERVER_PATH, "DllRegisterServer"), S_OK);
    {
        // The inner scope releases both objects and their callers before FreeUnusedLibraries runs
        // below; a live reference would keep the library loaded.
        ComPtr<IDispatch> calc;
        ASSERT_EQ(CreateObject(kCalcProgId, calc.Put()), S_OK) << LastCreationError();
        DispatchCaller caller(calc);
        Variant r;
        ASSERT_EQ(caller.Call("Add", {Variant::Int(40), Variant::Int(2)}, &r), S_OK);
        EXPECT_EQ(r.Describe(), "42");
        // "join" is the alias of Concat written in another case, so this call covers alias lookup
        // and case folding together.
        ASSERT_EQ(caller.Call("join", {Variant::Text("ab"), Variant::Text("cd")}, &r), S_OK);
        EXPECT_EQ(r.Describe(), "\"abcd\"");
        // The handler returns the integer 7, but the interface declares the result as bool, so the
        // caller sees true and not 7.
        ASSERT_EQ(caller.Call("IsPositive", {Variant::Int(3)}, &r), S_OK);
        EXPECT_EQ(r.Describe(), "true");
        int32_t number = 0;
        std::string rest;
        // The out parameters carry the addresses of the two locals. The handler writes through
        // them, so "12abc" arrives as 12 and "abc" without any result value.
        ASSERT_EQ(caller.Call("Split", {Variant::Text("12abc"), Variant::RefInt(&number), Variant::RefText(&rest)}),
                  S_OK);
        EXPECT_EQ(number, 12);
        EXPECT_EQ(rest, "abc");
        // The handler throws a C++ exception; it has to come back as an error code and must not
        // cross the Invoke call.
        EXPECT_EQ(caller.Call("Throw", {}, &r), DISP_E_EXCEPTION);

        Variant half = Variant::Int(5);
        // Id 3 is Half, which takes a double. The integer 5 is converted before the handler runs
        // and gives 2.5; without the conversion the handler would read a member that was never
        // set.
        ASSERT_EQ(calc->Invoke(3, &half, 1, &r), S_OK);  // by id, integer coerced to double
        EXPECT_EQ(r.Describe(), "2.5");

        // By class identifier too; both objects come from the one loaded library.
        ComPtr<IDispatch> second;
        ASSERT_EQ(CreateObject(kCalcClsid.ToString(), second.Put()), S_OK);
        ASSERT_EQ(DispatchCaller(second).Call("LiveObjects", {}, &r), S_OK);
        // The count lives in a global of the server library, so 2 shows that both objects share
        // one loaded copy.
        EXPECT_EQ(r.i4, 2);
        EXPECT_TRUE(IsLoaded(TEST_SERVER_PATH));

        // DllCanUnloadNow answers S_FALSE while the object count is not zero. The call that
        // follows would run unmapped code if the library had been dropped here.
        FreeUnusedLibraries();  // objects alive: the library stays
        ASSERT_EQ(DispatchCaller(second).Call("LiveObjects", {}, &r), S_OK);
        EXPECT_EQ(r.i4, 2);
    }
    FreeUnusedLibraries();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(IsLoaded(TEST_SERVER_PATH));  // kept mapped under the address sanitizer
#else
    EXPECT_FALSE(IsLoaded(TEST_SERVER_PATH));
#endif

    // Loaded again on demand after an unload.
    ComPtr<IDispatch> again;
    ASSERT_EQ(CreateObject(kCalcProgId, again.Put()), S_OK) << LastCreationError();
    // The last reference has to go before the unload attempt, since the object count must be zero
    // for the library to agree.
    again.Reset();
    FreeUnusedLibraries();

    ASSERT_EQ(CallEntry(TEST_SERVER_PATH, "DllUnregisterServer"), S_OK);
    ComPtr<IDispatch> gone;
    // The two failures differ by stage: the program name can no longer be turned into a class
    // identifier, whereas the GUID text still parses and only the class lookup fails.
    EXPECT_EQ(CreateObject(kCalcProgId, gone.Put()), CO_E_CLASSSTRING);
    EXPECT_EQ(CreateObject(kCalcClsid.ToString(), gone.Put()), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(gone);
}

TEST_F(Server, EveryCreationFailureHasItsOwnCode) {
    plat_test::TempFolder dir;
    const std::string notElf = dir / "broken.so";
    plat_test::WriteFile(notElf, "not a library");
    // One row per stage at which creation can stop, from the registry lookup through loading and
    // finding the entry point to the class request itself.
    struct Case {
        const char* what;
        std::string library;  // "" registers nothing
        HRESULT hr;
    } cases[] = {
        {"not registered", "", REGDB_E_CLASSNOTREG},
        {"library missing", dir / "missing.so", CO_E_DLLNOTFOUND},
        {"library not loadable", notElf, CO_E_DLLNOTFOUND},
        {"no DllGetClassObject", NO_ENTRY_MODULE_PATH, CO_E_ERRORINDLL},
        {"library does not serve the class", TEST_SERVER_PATH, CLASS_E_CLASSNOTAVAILABLE},
    };
    // The test server does not know this class, so with its library registered here
    // DllGetClassObject runs and refuses the identifier.
    const CLSID clsid = *GUID::Parse("{44444444-0000-0000-0000-000000000001}");
    for (const auto& c : cases) {
        // Clears the registration of the previous row. In the first round there is nothing to
        // remove, and the result is not checked.
        UnregisterServer(clsid, "Test.Failing.1");
        if (!c.library.empty()) {
            ASSERT_EQ(RegisterServer(clsid, "Test.Failing.1", c.what, c.library, false), S_OK);
        }
        // Starts as a non-null marker so that the check for nullptr proves the failing call
        // cleared the pointer.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateInstance(clsid, IID_IDispatch, &out), c.hr) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_FALSE(LastCreationError().empty()) << c.what;
        ComPtr<IDispatch> d;
        // The unregistered row goes by class identifier text, because its program name would
        // already fail with CO_E_CLASSSTRING before the class lookup.
        EXPECT_EQ(CreateObject(c.library.empty() ? clsid.ToString() : "Test.Failing.1", d.Put()), c.hr) << c.what;
    }
    ComPtr<IDispatch> d;
    EXPECT_EQ(CreateObject("No.Such.Class", d.Put()), CO_E_CLASSSTRING);
    // Text in braces that does not parse as a GUID gets the same code as an unknown name.
    EXPECT_EQ(CreateObject("{not-a-guid}", d.Put()), CO_E_CLASSSTRING);
    EXPECT_EQ(CreateObject("", d.Put()), CO_E_CLASSSTRING);
    EXPECT_EQ(CreateObject("No.Such.Class", nullptr), E_POINTER);
}

// An object that counts its references, for the running-object table.
class Counted : public DispatchObject {
public:
    Counted() : DispatchObject(InterfaceDesc{"ICounted", GUID{}, {{1, "Ping", {}, ResultType::Int, {}}}}) {
        Bind("Ping", [](Variant*, Variant* r) {
            *r = Variant::Int(1);
            return S_OK;
        });
    }
    // Reads the count through a balanced pair: with one reference held, AddRef makes it 2 and
    // Release returns 1.
    uint32_t Refs() {
        AddRef();
        return Release();
    }
};

TEST_F(Server, RunningObjectsAreFoundFirstAndHeldUntilRevoked) {
    // Attach takes over the reference the new object starts with and adds none, so the count
    // begins at 1.
    auto host = ComPtr<Counted>::Attach(new Counted);
    uint32_t cookie = 0;
    ASSERT_EQ(RegisterActiveObject(host.get(), "HD.LABORA.FJORD.1", &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // One reference belongs to host and the other to the running-object table.
    EXPECT_EQ(host->Refs(), 2u);

    // Even with a registered class of that name, the running object answers.
    ASSERT_EQ(RegisterServer(*GUID::Parse("{55555555-0000-0000-0000-000000000001}"), "HD.LABORA.FJORD.1", "x",
                             "/missing/lib.so", false),
              S_OK);
    ComPtr<IDispatch> found;
    ASSERT_EQ(CreateObject("hd.labora.fjord.1", found.Put()), S_OK);
    // The class registered above names a library that does not exist, so success with this very
    // pointer can only come from the table.
    EXPECT_EQ(found.get(), static_cast<IDispatch*>(host.get()));
    found.Reset();

    ComPtr<IUnknown> active;
    ASSERT_EQ(GetActiveObject("HD.LABORA.FJORD.1", active.Put()), S_OK);
    EXPECT_EQ(active.get(), static_cast<IUnknown*>(host.get()));
    active.Reset();

    uint32_t second = 0;
    // The same object may be listed under several names. Each registration has its own cookie and
    // is revoked separately.
    ASSERT_EQ(RegisterActiveObject(host.get(), "Other.Name", &second), S_OK);
    EXPECT_NE(second, cookie);
    EXPECT_EQ(RevokeActiveObject(second), S_OK);
    EXPECT_EQ(RevokeActiveObject(cookie), S_OK);
    // Back to the host's own reference: both revocations released theirs, and found and active
    // were reset before.
    EXPECT_EQ(host->Refs(), 1u);
    EXPECT_EQ(RevokeActiveObject(cookie), E_INVALIDARG);
    EXPECT_EQ(GetActiveObject("HD.LABORA.FJORD.1", active.Put()), MK_E_UNAVAILABLE);
    // With the table entry gone, the same name falls through to the registered class, whose
    // library is missing.
    EXPECT_EQ(CreateObject("HD.LABORA.FJORD.1", found.Put()), CO_E_DLLNOTFOUND);
    EXPECT_EQ(RegisterActiveObject(nullptr, "X", &cookie), E_POINTER);
    EXPECT_EQ(RegisterActiveObject(host.get(), "", &cookie), E_INVALIDARG);
}

TEST(HResultText, NamesKnownCodes) {
    EXPECT_EQ(HResultText(REGDB_E_CLASSNOTREG), "0x80040154 (class not registered)");
    // A code without a known meaning is written as the bare number. The cast is needed because
    // 0x80001234 does not fit a positive 32-bit HRESULT.
    EXPECT_EQ(HResultText(static_cast<HRESULT>(0x80001234u)), "0x80001234");
}

}  // namespace
}  // namespace plat
