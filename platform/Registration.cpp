// In-process servers and type libraries in the user's registry store, under "Software\Classes".
#include "platform/Automation.h"
#include "platform/Registry.h"
#include "platform/Strings.h"

namespace plat {

namespace {

const std::string kClasses = "Software\\Classes";

bool IsNull(const GUID& g) { return g == GUID{}; }

bool ValidProgId(const std::string& progId) {
    return !progId.empty() && progId.find('\\') == std::string::npos && progId[0] != '{';
}

std::string ClassKey(const CLSID& clsid) { return kClasses + "\\CLSID\\" + clsid.ToString(); }

// Type-library versions are written in hexadecimal, as the system registration does.
std::string VersionText(uint16_t major, uint16_t minor) { return Format("%x.%x", major, minor); }

}  // namespace

HRESULT RegisterServer(const CLSID& clsid, const std::string& progId, const std::string& description,
                       const std::string& libraryPath, bool multiInstance) {
    if (IsNull(clsid) || libraryPath.empty() || (!progId.empty() && !ValidProgId(progId))) return E_INVALIDARG;
    RegistryStore store = RegistryStore::User();
    const std::string key = ClassKey(clsid);
    bool ok = store.SetString(key, "", description) && store.SetString(key + "\\InprocServer32", "", libraryPath) &&
              store.SetString(key + "\\MultiInstance", "", multiInstance ? "1" : "0");
    if (ok && !progId.empty()) {
        ok = store.SetString(key + "\\ProgID", "", progId) &&
             store.SetString(kClasses + "\\" + progId, "", description) &&
             store.SetString(kClasses + "\\" + progId + "\\CLSID", "", clsid.ToString());
    }
    return ok ? S_OK : E_FAIL;
}

HRESULT UnregisterServer(const CLSID& clsid, const std::string& progId) {
    if (IsNull(clsid) || (!progId.empty() && !ValidProgId(progId))) return E_INVALIDARG;
    RegistryStore store = RegistryStore::User();
    bool ok = true;
    const std::string key = ClassKey(clsid);
    if (store.KeyExists(key)) ok = store.DeleteKeyTree(key);
    if (!progId.empty()) {
        // The identifier may meanwhile name another class; that registration stays.
        const std::string progKey = kClasses + "\\" + progId;
        auto registered = store.GetString(progKey + "\\CLSID", "");
        auto parsed = registered ? GUID::Parse(*registered) : std::nullopt;
        if (parsed && *parsed == clsid) ok = store.DeleteKeyTree(progKey) && ok;
    }
    return ok ? S_OK : E_FAIL;
}

HRESULT RegisterTypeLib(const TypeLibDesc& lib, const std::string& libraryPath) {
    if (IsNull(lib.libid) || lib.name.empty() || libraryPath.empty()) return E_INVALIDARG;
    RegistryStore store = RegistryStore::User();
    const std::string version = VersionText(lib.major, lib.minor);
    const std::string key = kClasses + "\\TypeLib\\" + lib.libid.ToString() + "\\" + version;
    bool ok = store.SetString(key, "", lib.helpString) && store.SetString(key + "\\0\\linux64", "", libraryPath);
    if (ok && !IsNull(lib.iface.iid)) {
        const std::string ikey = kClasses + "\\Interface\\" + lib.iface.iid.ToString();
        ok = store.SetString(ikey, "", lib.iface.name) &&
             store.SetString(ikey + "\\TypeLib", "", lib.libid.ToString()) &&
             store.SetString(ikey + "\\TypeLib", "Version", version);
    }
    return ok ? S_OK : E_FAIL;
}

HRESULT UnRegisterTypeLib(const GUID& libid, uint16_t major, uint16_t minor) {
    if (IsNull(libid)) return E_INVALIDARG;
    RegistryStore store = RegistryStore::User();
    const std::string version = VersionText(major, minor);
    const std::string libKey = kClasses + "\\TypeLib\\" + libid.ToString();
    const std::string key = libKey + "\\" + version;
    if (!store.KeyExists(key)) return TYPE_E_LIBNOTREGISTERED;
    bool ok = store.DeleteKeyTree(key);
    // Interfaces recorded for this library version go with it.
    const std::string interfaces = kClasses + "\\Interface";
    for (const std::string& iid : store.SubKeys(interfaces)) {
        const std::string tl = interfaces + "\\" + iid + "\\TypeLib";
        auto owner = store.GetString(tl, "");
        auto ownerVersion = store.GetString(tl, "Version");
        auto parsed = owner ? GUID::Parse(*owner) : std::nullopt;
        if (parsed && *parsed == libid && ownerVersion && EqualsNoCase(*ownerVersion, version))
            ok = store.DeleteKeyTree(interfaces + "\\" + iid) && ok;
    }
    if (store.SubKeys(libKey).empty()) ok = store.DeleteKeyTree(libKey) && ok;
    return ok ? S_OK : E_FAIL;
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    if (!ValidProgId(progId)) return CO_E_CLASSSTRING;
    auto text = RegistryStore::User().GetString(kClasses + "\\" + progId + "\\CLSID", "");
    auto parsed = text ? GUID::Parse(Trim(*text)) : std::nullopt;
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

std::optional<std::string> InprocServerPath(const CLSID& clsid) {
    auto path = RegistryStore::User().GetString(ClassKey(clsid) + "\\InprocServer32", "");
    if (!path || path->empty()) return std::nullopt;
    return path;
}

}  // namespace plat
