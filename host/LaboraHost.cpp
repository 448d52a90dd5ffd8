/*
 * Answers the option's calls by method name and keeps a record of them. The constructor fills a
 * table that pairs names with handlers, and each handler is wrapped so that one dispatch runs it,
 * turns its arguments into plain values, stores the call in a bounded history and then tells the
 * observer. Handlers either change the lists and states guarded by the one mutex or pass the
 * request to the platform model without taking it. The accessors return copies made under the same
 * mutex, while two events tell waiting threads of a released hold-off or a new status text.
 */
#include "host/LaboraHost.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "interfaces/HostInterface.h"
#include "platform/Strings.h"

using plat::HRESULT;
using plat::ParamType;
using plat::Variant;

namespace {
bool IsOut(ParamType t) { return t == ParamType::OutInt || t == ParamType::OutDouble || t == ParamType::OutText; }

// The value behind an out-argument, as a plain variant that outlives the call.
Variant Settled(const Variant& v) {
    // A null out-pointer is recorded as 0, 0.0 or empty text.
    switch (v.vt) {
        case plat::VT::ByRefI4: return Variant::Int(v.pI4 ? *v.pI4 : 0);
        case plat::VT::ByRefR8: return Variant::Double(v.pR8 ? *v.pR8 : 0.0);
        case plat::VT::ByRefStr: return Variant::Text(v.pStr ? *v.pStr : std::string());
        default: return v;
    }
}
}  // namespace

// A name the method does not declare, or declares with another type, is a slip in the table of
// CLaboraHost::BindAll; it throws, which the caller sees as an exception in the method.
class HostArgs {
public:
    // Keeps only a reference and a pointer, so it must not be used after the call whose arguments
    // it reads.
    HostArgs(const plat::MethodDesc& method, Variant* args) : m_method(method), m_args(args) {}

    int32_t Int(std::string_view name) const { return At(name, ParamType::Int).i4; }
    double Double(std::string_view name) const { return At(name, ParamType::Double).r8; }
    const std::string& Text(std::string_view name) const { return At(name, ParamType::Text).str; }
    int32_t* OutInt(std::string_view name) const { return At(name, ParamType::OutInt).pI4; }
    double* OutDouble(std::string_view name) const { return At(name, ParamType::OutDouble).pR8; }
    std::string* OutText(std::string_view name) const { return At(name, ParamType::OutText).pStr; }

private:
    // The position of the matching parameter is also the index into the arguments, so these must
    // stand in declared order, one for each parameter. Each getter asks for the type whose variant
    // member it reads; Int on an out-parameter therefore throws instead of reading the wrong
    // member.
    Variant& At(std::string_view name, ParamType type) const {
        for (size_t i = 0; i < m_method.params.size(); ++i)
            if (m_method.params[i].name == name && m_method.params[i].type == type) return m_args[i];
        throw std::logic_error(m_method.name + " has no argument " + std::string(name) + " of that type");
    }

    const plat::MethodDesc& m_method;
    Variant* m_args;
};

// The recorded arguments are plain values by now, so the method's declaration is looked up again
// to learn which ones were outputs and get the "&". A method the interface does not know is
// printed without marks.
std::string stHOST_CALL::Describe() const {
    std::string text = method + "(";
    const plat::MethodDesc* m = HostInterfaceDesc().Find(method);
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += ", ";
        if (m && i < m->params.size() && IsOut(m->params[i].type)) text += "&";
        text += args[i].Describe();
    }
    return text + plat::Format(") = %d", result);
}

// With a private constructor and a protected destructor, outside code gets a host only through
// this pointer and cannot delete it directly.
plat::ComPtr<CLaboraHost> CLaboraHost::Create(const stLABORA_PLATFORM& platform) {
    return plat::ComPtr<CLaboraHost>::Attach(new CLaboraHost(platform));
}

// The platform is kept by reference and must outlive the host.
CLaboraHost::CLaboraHost(const stLABORA_PLATFORM& platform)
    : plat::DispatchObject(HostInterfaceDesc()),
      m_platform(platform),
      m_model(platform.maxField_Oe, platform.fieldRate_OePerSec) {
    BindAll();
}

CLaboraHost::~CLaboraHost() = default;

void CLaboraHost::On(const char* method, Handler handler) {
    const plat::MethodDesc* desc = Interface().Find(method);
    // A name the interface does not declare binds nothing.
    if (!desc) return;
    // The wrapper keeps the pointer to the method's description, which must stay in place as long
    // as the host does.
    Bind(desc->name, [this, desc, handler = std::move(handler)](Variant* args, Variant* result) -> HRESULT {
        stHOST_CALL call;
        call.method = desc->name;
        // Runs before the lock below is taken, because many handlers lock the same non-recursive
        // mutex themselves. If the handler throws, the call is neither recorded nor counted.
        call.result = handler(HostArgs(*desc, args));
        // Done after the handler, so that out-arguments show what it wrote.
        for (size_t i = 0; i < desc->params.size(); ++i) call.args.push_back(Settled(args[i]));
        // The handler's number is the method's own result; a refusal such as 1 still travels with
        // S_OK as the dispatch status.
        if (result) *result = Variant::Int(call.result);
        std::function<void(const stHOST_CALL&)> observer;
        {
            std::lock_guard<std::mutex> lock(m_);
            ++m_callCount;
            if (m_calls.size() < kMaxCalls) {
                m_calls.push_back(call);
            } else {
                // The start index marks the oldest call. With 5000 kept, the next call overwrites
                // index 0 and the start moves to 1.
                m_calls[m_callsStart] = call;
                m_callsStart = (m_callsStart + 1) % kMaxCalls;
            }
            // Copied under the lock and called after it, so an observer may itself use Calls() or
            // replace the observer without a deadlock.
            observer = m_observer;
        }
        if (observer) observer(call);
        return plat::S_OK;
    });
}

// One row per method of HostInterfaceDesc(), arguments by their names there.
void CLaboraHost::BindAll() {
    using A = const HostArgs&;
    struct Row {
        const char* method;
        Handler handler;
    };
    const Row rows[] = {
        {"RegisterMeasurement",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             // Registering a known mnemonic again, in whatever case, returns its id and leaves the
             // stored group, kind and prototype as they were.
             for (const stMEASUREMENT_KIND& k : m_kinds)
                 if (plat::EqualsNoCase(k.mnemonic, a.Text("mnemonic"))) return k.id;
             stMEASUREMENT_KIND kind;
             // Ids are not reused: if 101 is unregistered, the next kind gets 102, so a stale id
             // cannot reach another kind.
             kind.id = m_nextCommandId++;
             kind.mnemonic = a.Text("mnemonic");
             kind.group = a.Text("group");
             kind.kind = a.Int("kind");
             m_kinds.push_back(kind);
             return kind.id;
         }},
        {"SetSeqCmdItem",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             stMEASUREMENT_KIND* k = KindLocked(a.Int("id"));
             if (!k) return 1;
             k->prototype = a.Int("handle");
             return 0;
         }},
        {"ClrSeqCmdItem",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             stMEASUREMENT_KIND* k = KindLocked(a.Int("id"));
             // Only the handle that is set can be cleared. With prototype 7, a clear with handle 5
             // returns 1 and 7 stays.
             if (!k || k->prototype != a.Int("handle")) return 1;
             k->prototype = 0;
             return 0;
         }},
        {"UnRegisterMeasurement",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             auto it = std::find_if(m_kinds.begin(), m_kinds.end(),
                                    [&](const stMEASUREMENT_KIND& k) { return k.id == a.Int("id"); });
             if (it == m_kinds.end()) return 1;
             m_kinds.erase(it);
             return 0;
         }},
        {"AddMenuItem",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             stMENU_ITEM item;
             item.id = m_nextMenuId++;
             item.path = a.Text("path");
             m_menus.push_back(item);
             *a.OutInt("id") = item.id;
             return 0;
         }},
        {"DeleteMenuItem",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             auto it = std::find_if(m_menus.begin(), m_menus.end(),
                                    [&](const stMENU_ITEM& m) { return m.id == a.Int("id"); });
             if (it == m_menus.end()) return 1;
             m_menus.erase(it);
             return 0;
         }},
        {"EnableMenuItem",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             for (stMENU_ITEM& m : m_menus)
                 if (m.id == a.Int("id")) {
                     m.enabled = a.Int("enable") != 0;
                     return 0;
                 }
             return 1;
         }},
        {"LogError",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             m_errors.push_back({a.Int("level"), a.Text("source"), a.Text("message"), a.Int("value")});
             return 0;
         }},
        {"GetMacroState", [this](A) { return MacroState(); }},
        {"SetHoldoffState",
         [this](A a) {
             SetHoldoff(a.Int("state"));
             return 0;
         }},
        {"SendTaigaCommand",
         [this](A a) {
             int state = 0;
             char tail = 0;
             // The result must be exactly 1: "HOLDOFF -1" converts the number and finds nothing
             // for the tail, while "HOLDOFF -1 x" converts two items and is refused. Blanks before
             // the word or after the number do no harm.
             if (std::sscanf(a.Text("command").c_str(), " HOLDOFF %d %c", &state, &tail) == 1) {
                 SetHoldoff(state);
                 *a.OutText("reply") = "OK";
                 *a.OutInt("error") = 0;
                 return 0;
             }
             *a.OutText("reply") = "unknown command";
             *a.OutInt("error") = 1;
             return 1;
         }},
        {"DisplayGraph",
         [this](A a) {
             std::lock_guard<std::mutex> lock(m_);
             m_graphs.push_back(a.Text("path"));
             return 0;
         }},
        {"DisplayStatus",
         [this](A a) {
             {
                 std::lock_guard<std::mutex> lock(m_);
                 m_status = a.Text("text");
                 m_statusTexts.push_back(m_status);
                 if (m_statusTexts.size() > kMaxStatusTexts) m_statusTexts.pop_front();
             }
             // A taker may empty the list between the unlock and this line, so a waiter can find
             // the event set and no text to take.
             m_statusPosted.Set();
             return 0;
         }},
        {"GetTemperature",
         [this](A a) {
             m_model.GetTemperature(a.OutDouble("value"), a.OutInt("status"));
             return 0;
         }},
        {"GetField",
         [this](A a) {
             m_model.GetField(a.OutDouble("value"), a.OutInt("status"));
             return 0;
         }},
        {"GetPosition",
         [this](A a) {
             // For a name the model does not answer, both outputs are zeroed here, so the caller
             // gets defined values with the result 1.
             if (m_model.GetPosition(a.Text("name"), a.OutDouble("degrees"), a.OutInt("status"))) return 0;
             *a.OutDouble("degrees") = 0.0;
             *a.OutInt("status") = 0;
             return 1;
         }},
        {"GetPressure",
         [this](A a) {
             m_model.GetPressure(a.OutDouble("value"), a.OutInt("status"));
             return 0;
         }},
        {"GetChamber",
         [this](A a) {
             m_model.GetChamber(a.OutInt("status"));
             return 0;
         }},
        {"GetTemperatureSetpoints",
         [this](A a) {
             m_model.GetTemperatureSetpoints(a.OutDouble("setpoint"), a.OutDouble("rate"), a.OutInt("approach"));
             return 0;
         }},
        {"SetTemperature",
         [this](A a) { return m_model.SetTemperature(a.Double("kelvin"), a.Double("rate"), a.Int("approach")); }},
        {"SetField", [this](A a) { return m_model.SetField(a.Double("oersted"), a.Double("rate")); }},
        {"SetPosition", [this](A a) { return m_model.SetPosition(a.Double("degrees")); }},
        {"SetChamber", [this](A a) { return m_model.SetChamber(a.Int("code")); }},
        // The redirection of the bridge module's CAN messages has no effect here: the stand-in
        // shares no CAN board with the option.
        {"RegisterRedirectEx", [](A) { return 0; }},
        {"UnregisterRedirect", [](A) { return 0; }},
        {"GetMagnetLimits",
         [this](A a) {
             m_model.GetMagnetLimits(a.OutDouble("maxField"), a.OutDouble("other"), a.OutDouble("rate"));
             return 0;
         }},
    };
    for (const Row& r : rows) On(r.method, r.handler);
}

// The pointer goes into the vector, where an insertion or removal can move the elements; use it
// only while the lock is held.
stMEASUREMENT_KIND* CLaboraHost::KindLocked(int id) {
    for (stMEASUREMENT_KIND& k : m_kinds)
        if (k.id == id) return &k;
    return nullptr;
}

// Takes the lock itself, so callers must not hold it. Only -1 counts as a release; other values
// are just stored. Setting the event under the lock keeps it in order with the reset in
// HoldHoldoff.
void CLaboraHost::SetHoldoff(int state) {
    std::lock_guard<std::mutex> lock(m_);
    m_holdoff = state;
    if (state == -1) {
        ++m_releases;
        m_released.Set();
    }
}

std::vector<stHOST_CALL> CLaboraHost::Calls() const {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<stHOST_CALL> ordered;
    ordered.reserve(m_calls.size());
    // Unrolls the ring, oldest first. With 5000 calls and the start at 2, i = 0 reads index 2 and
    // i = 4999 reads index 1, the newest. Before the ring is full the start is 0, and an empty
    // history never reaches the modulo.
    for (size_t i = 0; i < m_calls.size(); ++i) ordered.push_back(m_calls[(m_callsStart + i) % m_calls.size()]);
    return ordered;
}

uint64_t CLaboraHost::CallCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_callCount;
}

void CLaboraHost::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_);
    m_calls.clear();
    // New calls are appended from index 0 again, so a start left over from the full ring would
    // give a wrong order. The total count is not reset.
    m_callsStart = 0;
}

std::vector<stHOST_ERROR> CLaboraHost::Errors() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_errors;
}

size_t CLaboraHost::ErrorCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_errors.size();
}

std::vector<stMEASUREMENT_KIND> CLaboraHost::Kinds() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_kinds;
}

// Compares as RegisterMeasurement does, so at most one kind can match.
std::optional<int> CLaboraHost::FindKind(const std::string& mnemonic) const {
    std::lock_guard<std::mutex> lock(m_);
    for (const stMEASUREMENT_KIND& k : m_kinds)
        if (plat::EqualsNoCase(k.mnemonic, mnemonic)) return k.id;
    return std::nullopt;
}

// Returns a copy where KindLocked returns a pointer, since the lock ends with this method.
std::optional<stMEASUREMENT_KIND> CLaboraHost::KindById(int id) const {
    std::lock_guard<std::mutex> lock(m_);
    for (const stMEASUREMENT_KIND& k : m_kinds)
        if (k.id == id) return k;
    return std::nullopt;
}

std::vector<stMENU_ITEM> CLaboraHost::Menus() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_menus;
}

std::vector<std::string> CLaboraHost::GraphRequests() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_graphs;
}

std::vector<std::string> CLaboraHost::TakeStatusTexts() {
    std::lock_guard<std::mutex> lock(m_);
    // Reset under the lock: a text posted after it sets the event again.
    m_statusPosted.Reset();
    std::vector<std::string> texts(m_statusTexts.begin(), m_statusTexts.end());
    m_statusTexts.clear();
    return texts;
}

// Taking the queued texts does not clear this one.
std::string CLaboraHost::StatusText() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_status;
}

int CLaboraHost::MacroState() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_macroState;
}

void CLaboraHost::SetMacroState(int state) {
    std::lock_guard<std::mutex> lock(m_);
    m_macroState = state;
}

int CLaboraHost::HoldoffState() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_holdoff;
}

uint64_t CLaboraHost::HoldoffReleases() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_releases;
}

// Call it before the work starts: the reset wipes a release that came earlier, and one that
// arrives during the work would be lost if this ran later.
void CLaboraHost::HoldHoldoff() {
    std::lock_guard<std::mutex> lock(m_);
    m_holdoff = 1;
    m_released.Reset();
}

// A call that has already copied the old observer may still run it after this returns. An empty
// function turns observing off.
void CLaboraHost::SetCallObserver(std::function<void(const stHOST_CALL&)> observer) {
    std::lock_guard<std::mutex> lock(m_);
    m_observer = std::move(observer);
}
