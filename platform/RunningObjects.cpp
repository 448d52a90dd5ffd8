// The running-object table: objects a program publishes under an identifier. One per process
// (this library is shared), so the host and the option it loads see the same table.
#include <map>
#include <mutex>

#include "platform/Automation.h"
#include "platform/Strings.h"

namespace plat {

namespace {

struct Entry {
    IUnknown* object;
    std::string id;
};

struct Table {
    std::mutex m;
    std::map<uint32_t, Entry> entries;  // by cookie: registration order
    uint32_t next = 1;
};

Table& Rot() {
    static auto* t = new Table;  // never destroyed: revocations may run during exit
    return *t;
}

}  // namespace

HRESULT RegisterActiveObject(IUnknown* object, const std::string& progId, uint32_t* cookie) {
    if (!object || !cookie) return E_POINTER;
    if (progId.empty()) return E_INVALIDARG;
    Table& t = Rot();
    object->AddRef();
    std::lock_guard<std::mutex> lk(t.m);
    // Cookies are never 0 and not reused while their entry lives.
    while (t.next == 0 || t.entries.count(t.next)) ++t.next;
    *cookie = t.next++;
    t.entries.emplace(*cookie, Entry{object, progId});
    return S_OK;
}

HRESULT RevokeActiveObject(uint32_t cookie) {
    Table& t = Rot();
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lk(t.m);
        auto it = t.entries.find(cookie);
        if (it == t.entries.end()) return E_INVALIDARG;
        object = it->second.object;
        t.entries.erase(it);
    }
    // Outside the lock: the final release may run a destructor that uses the table.
    object->Release();
    return S_OK;
}

HRESULT GetActiveObject(const std::string& progId, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Table& t = Rot();
    std::lock_guard<std::mutex> lk(t.m);
    // The earliest registration under an identifier answers.
    for (auto& [cookie, e] : t.entries) {
        if (EqualsNoCase(e.id, progId)) {
            e.object->AddRef();
            *out = e.object;
            return S_OK;
        }
    }
    return MK_E_UNAVAILABLE;
}

}  // namespace plat
