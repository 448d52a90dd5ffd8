#pragma once
// Automation: variants, dispatch interfaces bound by name or id, type-library descriptions,
// class factories, registration of in-process servers in the registry store, creation by
// programmatic or class identifier (dlopen + DllGetClassObject) and the running-object table.
// Objects are reference counted; an object deletes itself on its final Release.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

using HRESULT = int32_t;
using DISPID = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801Du);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }
inline bool Failed(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0, Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const GUID& o) const;
    bool operator!=(const GUID& o) const { return !(*this == o); }
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
    std::string ToString() const;
    // Accepts the braced form in either case.
    static std::optional<GUID> Parse(std::string_view text);
};
using IID = GUID;
using CLSID = GUID;

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Owning pointer that calls AddRef/Release.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }  // NOLINT: implicit like the usual smart pointers
    ComPtr(const ComPtr& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~ComPtr() {
        if (m_p) m_p->Release();
    }
    ComPtr& operator=(ComPtr o) {
        std::swap(m_p, o.m_p);
        return *this;
    }
    // Takes over a reference that the caller already owns (an out parameter of a creator).
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Reset() {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }
    // For out parameters: releases what is held and returns the slot.
    T** Put() {
        Reset();
        return &m_p;
    }

private:
    T* m_p = nullptr;
};

enum class VT : uint8_t { Empty, I4, R8, Bool, Str, ByRefI4, ByRefR8, ByRefStr };

// One automation value. Text is narrow (single-byte) as the option's interface uses it.
// By-reference values point at the caller's storage and are how out parameters return values.
struct Variant {
    VT vt = VT::Empty;
    int32_t i4 = 0;  // I4 and Bool (0 or 1)
    double r8 = 0.0;
    std::string str;
    int32_t* pI4 = nullptr;
    double* pR8 = nullptr;
    std::string* pStr = nullptr;

    static Variant Int(int32_t v);
    static Variant Double(double v);
    static Variant Bool(bool v);
    static Variant Text(std::string v);
    static Variant RefInt(int32_t* p);
    static Variant RefDouble(double* p);
    static Variant RefText(std::string* p);

    // Coercions a dispatch table applies to in-parameters: an integer accepts I4, Bool and an R8
    // with an integral value in range; a double accepts I4, Bool and R8; a text accepts Str only.
    bool ToInt(int32_t& out) const;
    bool ToDouble(double& out) const;
    bool ToText(std::string& out) const;
    // One-line rendering for consoles and logs: 12, 1.5, "text", true, &12 ...
    std::string Describe() const;
};

class IDispatch : public IUnknown {
public:
    // Name lookup ignores case. DISP_E_UNKNOWNNAME for an unknown name.
    virtual HRESULT GetIDsOfNames(const char* name, DISPID* id) = 0;
    // Arguments in declaration order (not reversed). `result` may be null.
    // DISP_E_MEMBERNOTFOUND for an unknown id, DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH.
    virtual HRESULT Invoke(DISPID id, Variant* args, uint32_t argCount, Variant* result) = 0;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// ---- type descriptions ------------------------------------------------------------------------

enum class ParamType : uint8_t { Int, Double, Bool, Text, OutInt, OutDouble, OutText };
enum class ResultType : uint8_t { Void, Int, Double, Bool, Text };

struct ParamDesc {
    std::string name;
    ParamType type;
};

struct MethodDesc {
    DISPID id = 0;
    std::string name;
    std::vector<ParamDesc> params;
    ResultType result = ResultType::Void;
    std::vector<std::string> aliases;  // further names with the same id
};

struct InterfaceDesc {
    std::string name;
    IID iid;
    std::vector<MethodDesc> methods;
    const MethodDesc* Find(DISPID id) const;
    const MethodDesc* Find(std::string_view nameOrAlias) const;  // ignores case
};

// A type library: one dispatch interface and one class.
struct TypeLibDesc {
    std::string name;  // e.g. "OPTIONLib"
    std::string helpString;  // e.g. "Option OLE Control module"
    GUID libid;
    uint16_t major = 1, minor = 0;
    InterfaceDesc iface;
    std::string coclassName;
    CLSID clsid;

    // Line-based text form (the embedded resource); Parse(Serialize()) round-trips.
    std::string Serialize() const;
    static std::optional<TypeLibDesc> Parse(std::string_view text);
    // Human listing for tools: library, version, interface, each method with id, params, result.
    std::string Listing() const;
};

// The type library embedded in a module file (section ".typelib"), read without loading it.
std::optional<TypeLibDesc> LoadTypeLibFromFile(const std::string& path);

}  // namespace plat

// Embeds a type library (its text form, see TypeLibDesc::Serialize) in the module that expands
// this macro once at namespace scope, as section ".typelib". NAME is the array's identifier, so
// the module can parse its own description with TypeLibDesc::Parse(NAME) and tools can read the
// same text from the file.
#define PLAT_EMBED_TYPELIB(NAME, TEXT) __attribute__((used, section(".typelib"))) static const char NAME[] = TEXT

namespace plat {

// ---- implementing objects ---------------------------------------------------------------------

struct HandlerBase {
    virtual ~HandlerBase() = default;
    virtual HRESULT Call(Variant* args, Variant* result) = 0;
};

// Base for dispatch objects: binds handlers to the methods of an interface description, checks
// argument count and types and coerces in-parameters before a handler runs. No exception leaves
// Invoke (DISP_E_EXCEPTION).
class DispatchObject : public IDispatch {
public:
    explicit DispatchObject(InterfaceDesc desc);

    HRESULT QueryInterface(const IID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetIDsOfNames(const char* name, DISPID* id) override;
    HRESULT Invoke(DISPID id, Variant* args, uint32_t argCount, Variant* result) override;

    const InterfaceDesc& Interface() const { return m_desc; }

protected:
    ~DispatchObject() override;
    // Binds a handler to a method by name (or alias); false when the interface has no such method.
    template <class F>
    bool Bind(std::string_view name, F&& fn);

private:
    struct Slot;
    bool BindSlot(std::string_view name, std::unique_ptr<HandlerBase> handler);
    InterfaceDesc m_desc;
    std::vector<std::unique_ptr<Slot>> m_slots;  // indexed by method position
    std::unordered_map<DISPID, size_t> m_byId;
    std::atomic<uint32_t> m_refs{1};
};

template <class F>
struct HandlerOf : HandlerBase {
    explicit HandlerOf(F f) : fn(std::move(f)) {}
    HRESULT Call(Variant* args, Variant* result) override { return fn(args, result); }
    F fn;
};

// fn: HRESULT(Variant* args, Variant* result); args are already checked and coerced to the declared
// types (I4, R8, Bool, Str; by-reference variants for outputs). A new object starts with one reference.
template <class F>
bool DispatchObject::Bind(std::string_view name, F&& fn) {
    using D = std::decay_t<F>;
    return BindSlot(name, std::make_unique<HandlerOf<D>>(D(std::forward<F>(fn))));
}

// Caller side: looks a name up once and keeps its id.
class DispatchCaller {
public:
    DispatchCaller() = default;
    explicit DispatchCaller(ComPtr<IDispatch> target);
    // Binds another target; forgets the cached ids and restarts LookupCount.
    void Reset(ComPtr<IDispatch> target = {});
    IDispatch* Target() const { return m_target.get(); }
    bool IsBound() const { return static_cast<bool>(m_target); }

    HRESULT IdOf(const std::string& name, DISPID* id);
    HRESULT Call(const std::string& name, std::vector<Variant> args, Variant* result = nullptr);
    // Number of GetIDsOfNames calls made so far (each name is looked up once).
    int LookupCount() const { return m_lookups; }

private:
    ComPtr<IDispatch> m_target;
    std::unordered_map<std::string, DISPID> m_ids;
    int m_lookups = 0;
};

// ---- servers, registration, creation ----------------------------------------------------------

// Exported entry points of an in-process server library.
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
}

// Registry layout (under the user's "Software\Classes"):
//   CLSID\{clsid}                 default = description
//   CLSID\{clsid}\InprocServer32  default = library path
//   CLSID\{clsid}\ProgID          default = progid
//   CLSID\{clsid}\MultiInstance   default = "0" or "1"
//   <progid>                      default = description
//   <progid>\CLSID                default = {clsid}
//   TypeLib\{libid}\<maj>.<min>   default = help string; "0\linux64" default = library path
//                                 (version digits in hexadecimal, as the system writes them)
//   Interface\{iid}               default = interface name (written by RegisterTypeLib)
//   Interface\{iid}\TypeLib       default = {libid}, "Version" = <maj>.<min>
HRESULT RegisterServer(const CLSID& clsid, const std::string& progId, const std::string& description,
                       const std::string& libraryPath, bool multiInstance);
HRESULT UnregisterServer(const CLSID& clsid, const std::string& progId);
HRESULT RegisterTypeLib(const TypeLibDesc& lib, const std::string& libraryPath);
// TYPE_E_LIBNOTREGISTERED when that version is not registered.
HRESULT UnRegisterTypeLib(const GUID& libid, uint16_t major, uint16_t minor);
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid);
std::optional<std::string> InprocServerPath(const CLSID& clsid);

// Loads the registered library (once per process), asks its DllGetClassObject for the factory and
// creates an instance.
HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out);
// By programmatic identifier or "{clsid}": the running-object table first, then the registry.
HRESULT CreateObject(const std::string& progIdOrClsid, IDispatch** out);
// Unloads libraries whose DllCanUnloadNow answers S_OK.
void FreeUnusedLibraries();
// Why the last CreateInstance/CreateObject on this thread failed, in words (loader message,
// missing entry point, unknown identifier); empty after a success.
std::string LastCreationError();
// "0x80040154 (class not registered)" for the codes above, "0x%08X" for others.
std::string HResultText(HRESULT hr);

// Running objects published by a program under an identifier (the host publishes itself).
HRESULT RegisterActiveObject(IUnknown* object, const std::string& progId, uint32_t* cookie);
HRESULT RevokeActiveObject(uint32_t cookie);
HRESULT GetActiveObject(const std::string& progId, IUnknown** out);

}  // namespace plat
