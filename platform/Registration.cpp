// In-process servers and type libraries in the user's registry store, under "Software\Classes".
#include <vector>

#include "platform/Automation.h"
#include "platform/Registry.h"
#include "platform/Strings.h"

namespace plat {

namespace {

// The functions below build their paths from this one root, so what one writes another finds. With
// a different root, records already stored would no longer be reached.
const std::string kClasses = "Software\\Classes";

bool IsNull(const GUID& g) { return g == GUID{}; }

// The identifier becomes a single key name directly under kClasses. A backslash would make it name
// a deeper key, such as one inside CLSID, which UnregisterServer could then delete as a tree.
bool ValidProgId(const std::string& progId) {
    return !progId.empty() && progId.find('\\') == std::string::npos && progId[0] != '{';
}

std::string ClassKey(const CLSID& clsid) { return kClasses + "\\CLSID\\" + clsid.ToString(); }

// Type-library versions are written in hexadecimal, as the system registration does.
std::string VersionText(uint16_t major, uint16_t minor) { return Format("%x.%x", major, minor); }

}  // namespace

// Each operation reads the store once, and when it changes anything it is one read-modify-write
// under the store's lock from start to end.
HRESULT RegisterServer(const CLSID& clsid, const std::string& progId, const std::string& description,
                       const std::string& libraryPath, bool multiInstance) {
    if (IsNull(clsid) || libraryPath.empty() || (!progId.empty() && !ValidProgId(progId))) return E_INVALIDARG;
    const std::string key = ClassKey(clsid);
    // Records are gathered first and handed over together, so the class and its identifier reach
    // the file in one write.
    std::vector<stREGISTRY_VALUE> values = {{key, "", description},
                                            {key + "\\InprocServer32", "", libraryPath},
                                            {key + "\\MultiInstance", "", multiInstance ? "1" : "0"}};
    if (!progId.empty()) {
        values.push_back({key + "\\ProgID", "", progId});
        values.push_back({kClasses + "\\" + progId, "", description});
        // This is the way back from identifier to class: CLSIDFromProgID reads it, and
        // UnregisterServer checks it before removing the identifier.
        values.push_back({kClasses + "\\" + progId + "\\CLSID", "", clsid.ToString()});
    }
    return RegistryStore::User().SetStrings(values) ? S_OK : E_FAIL;
}

HRESULT UnregisterServer(const CLSID& clsid, const std::string& progId) {
    // An empty identifier is accepted and limits the removal to the class key.
    if (IsNull(clsid) || (!progId.empty() && !ValidProgId(progId))) return E_INVALIDARG;
    const std::string key = ClassKey(clsid);
    bool changed = false;
    RegistryStore store = RegistryStore::User();
    bool ok = store.Update([&](RegistryTree& t) {
        changed = t.DeleteKeyTree(key);
        if (!progId.empty()) {
            // The identifier may meanwhile name another class; that registration stays.
            const std::string progKey = kClasses + "\\" + progId;
            auto registered = t.GetString(progKey + "\\CLSID", "");
            auto parsed = registered ? GUID::Parse(*registered) : std::nullopt;
            // The deletion must stay left of ||. With the operands swapped, a class key already
            // removed would make changed true and the identifier's tree would be skipped.
            if (parsed && *parsed == clsid) changed = t.DeleteKeyTree(progKey) || changed;
        }
        return changed;
    });
    // Nothing to remove is success; a change that could not be written is not.
    return ok || !changed ? S_OK : E_FAIL;
}

HRESULT RegisterTypeLib(const TypeLibDesc& lib, const std::string& libraryPath) {
    if (IsNull(lib.libid) || lib.name.empty() || libraryPath.empty()) return E_INVALIDARG;
    // Version 1, 10 gives "1.a". UnRegisterTypeLib has to build the same text to find the key.
    const std::string version = VersionText(lib.major, lib.minor);
    const std::string key = kClasses + "\\TypeLib\\" + lib.libid.ToString() + "\\" + version;
    std::vector<stREGISTRY_VALUE> values = {{key, "", lib.helpString}, {key + "\\0\\linux64", "", libraryPath}};
    if (!IsNull(lib.iface.iid)) {
        const std::string ikey = kClasses + "\\Interface\\" + lib.iface.iid.ToString();
        values.push_back({ikey, "", lib.iface.name});
        values.push_back({ikey + "\\TypeLib", "", lib.libid.ToString()});
        // An interface holds one library version, the last registered. After 1.0 and then 1.1 with
        // the same iid, it records 1.1, and unregistering 1.0 leaves it in place.
        values.push_back({ikey + "\\TypeLib", "Version", version});
    }
    return RegistryStore::User().SetStrings(values) ? S_OK : E_FAIL;
}

HRESULT UnRegisterTypeLib(const GUID& libid, uint16_t major, uint16_t minor) {
    if (IsNull(libid)) return E_INVALIDARG;
    const std::string version = VersionText(major, minor);
    const std::string libKey = kClasses + "\\TypeLib\\" + libid.ToString();
    const std::string key = libKey + "\\" + version;
    bool registered = false;
    bool ok = RegistryStore::User().Update([&](RegistryTree& t) {
        registered = t.DeleteKeyTree(key);
        if (!registered) return false;
        // Interfaces recorded for this library version go with it.
        const std::string interfaces = kClasses + "\\Interface";
        // SubKeys returns a list of its own, so deleting keys in the loop doesn't disturb the
        // iteration.
        for (const std::string& iid : t.SubKeys(interfaces)) {
            const std::string tl = interfaces + "\\" + iid + "\\TypeLib";
            auto owner = t.GetString(tl, "");
            auto ownerVersion = t.GetString(tl, "Version");
            auto parsed = owner ? GUID::Parse(*owner) : std::nullopt;
            // Case is ignored because hexadecimal letters may be stored either way: "1.A" matches
            // "1.a".
            if (parsed && *parsed == libid && ownerVersion && EqualsNoCase(*ownerVersion, version))
                t.DeleteKeyTree(interfaces + "\\" + iid);
        }
        // The library's key goes only with its last version: if 1.1 is still there when 1.0 is
        // removed, it stays.
        if (t.SubKeys(libKey).empty()) t.DeleteKeyTree(libKey);
        return true;
    });
    // This test comes before ok, since Update also returns false when the lambda found no such
    // version.
    if (!registered) return TYPE_E_LIBNOTREGISTERED;
    return ok ? S_OK : E_FAIL;
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    if (!ValidProgId(progId)) return CO_E_CLASSSTRING;
    auto text = RegistryStore::User().GetString(kClasses + "\\" + progId + "\\CLSID", "");
    auto parsed = text ? GUID::Parse(Trim(*text)) : std::nullopt;
    // An unknown identifier and a stored text that doesn't parse give the same error, and *clsid
    // is left untouched.
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

std::optional<std::string> InprocServerPath(const CLSID& clsid) {
    auto path = RegistryStore::User().GetString(ClassKey(clsid) + "\\InprocServer32", "");
    // RegisterServer refuses an empty path, but the store may hold one from another writer; it
    // counts as no server.
    if (!path || path->empty()) return std::nullopt;
    return path;
}

}  // namespace plat
