#include "host/LaboraHost.h"

#include <algorithm>
#include <cstdio>

#include "interfaces/HostInterface.h"
#include "platform/Strings.h"

using plat::HRESULT;
using plat::ParamType;
using plat::Variant;

namespace {
bool IsOut(ParamType t) { return t == ParamType::OutInt || t == ParamType::OutDouble || t == ParamType::OutText; }

// The value behind an out-argument, as a plain variant that outlives the call.
Variant Settled(const Variant& v) {
    switch (v.vt) {
        case plat::VT::ByRefI4: return Variant::Int(v.pI4 ? *v.pI4 : 0);
        case plat::VT::ByRefR8: return Variant::Double(v.pR8 ? *v.pR8 : 0.0);
        case plat::VT::ByRefStr: return Variant::Text(v.pStr ? *v.pStr : std::string());
        default: return v;
    }
}
}  // namespace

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

plat::ComPtr<CLaboraHost> CLaboraHost::Create(const stLABORA_PLATFORM& platform) {
    return plat::ComPtr<CLaboraHost>::Attach(new CLaboraHost(platform));
}

CLaboraHost::CLaboraHost(const stLABORA_PLATFORM& platform)
    : plat::DispatchObject(HostInterfaceDesc()),
      platform_(platform),
      model_(platform.maxField_Oe, platform.fieldRate_OePerSec) {
    BindAll();
}

CLaboraHost::~CLaboraHost() = default;

void CLaboraHost::On(const char* method, Handler handler) {
    const plat::MethodDesc* desc = Interface().Find(method);
    if (!desc) return;
    std::vector<ParamType> types;
    for (const plat::ParamDesc& p : desc->params) types.push_back(p.type);
    std::string name = desc->name;
    Bind(name, [this, name, types, handler = std::move(handler)](Variant* args, Variant* result) -> HRESULT {
        stHOST_CALL call;
        call.method = name;
        call.result = handler(args);
        for (size_t i = 0; i < types.size(); ++i) call.args.push_back(Settled(args[i]));
        if (result) *result = Variant::Int(call.result);
        std::function<void(const stHOST_CALL&)> observer;
        {
            std::lock_guard<std::mutex> lock(m_);
            ++callCount_;
            if (calls_.size() < kMaxCalls) {
                calls_.push_back(call);
            } else {
                calls_[callsStart_] = call;
                callsStart_ = (callsStart_ + 1) % kMaxCalls;
            }
            observer = observer_;
        }
        if (observer) observer(call);
        return plat::S_OK;
    });
}

void CLaboraHost::BindAll() {
    On("RegisterMeasurement", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        for (const stMEASUREMENT_KIND& k : kinds_)
            if (plat::EqualsNoCase(k.mnemonic, a[1].str)) return k.id;
        stMEASUREMENT_KIND kind;
        kind.id = nextCommandId_++;
        kind.mnemonic = a[1].str;
        kind.group = a[2].str;
        kind.kind = a[3].i4;
        kinds_.push_back(kind);
        return kind.id;
    });
    On("SetSeqCmdItem", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        for (stMEASUREMENT_KIND& k : kinds_)
            if (k.id == a[1].i4) {
                k.prototype = a[2].i4;
                return 0;
            }
        return 1;
    });
    On("ClrSeqCmdItem", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        for (stMEASUREMENT_KIND& k : kinds_)
            if (k.id == a[1].i4 && k.prototype == a[2].i4) {
                k.prototype = 0;
                return 0;
            }
        return 1;
    });
    On("UnRegisterMeasurement", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        auto it = std::find_if(kinds_.begin(), kinds_.end(), [&](const stMEASUREMENT_KIND& k) { return k.id == a[1].i4; });
        if (it == kinds_.end()) return 1;
        kinds_.erase(it);
        return 0;
    });
    On("AddMenuItem", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        stMENU_ITEM item;
        item.id = nextMenuId_++;
        item.path = a[1].str;
        menus_.push_back(item);
        *a[2].pI4 = item.id;
        return 0;
    });
    On("DeleteMenuItem", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        auto it = std::find_if(menus_.begin(), menus_.end(), [&](const stMENU_ITEM& m) { return m.id == a[2].i4; });
        if (it == menus_.end()) return 1;
        menus_.erase(it);
        return 0;
    });
    On("EnableMenuItem", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        for (stMENU_ITEM& m : menus_)
            if (m.id == a[1].i4) {
                m.enabled = a[2].i4 != 0;
                return 0;
            }
        return 1;
    });
    On("LogError", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        errors_.push_back({a[1].i4, a[2].str, a[3].str, a[4].i4});
        return 0;
    });
    On("GetMacroState", [this](Variant*) { return MacroState(); });
    On("SetHoldoffState", [this](Variant* a) {
        SetHoldoff(a[0].i4);
        return 0;
    });
    On("SendTaigaCommand", [this](Variant* a) {
        int state = 0;
        char tail = 0;
        if (std::sscanf(a[0].str.c_str(), " HOLDOFF %d %c", &state, &tail) == 1) {
            SetHoldoff(state);
            *a[1].pStr = "OK";
            *a[2].pI4 = 0;
            return 0;
        }
        *a[1].pStr = "unknown command";
        *a[2].pI4 = 1;
        return 1;
    });
    On("DisplayGraph", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        graphs_.push_back(a[1].str);
        return 0;
    });
    On("DisplayStatus", [this](Variant* a) {
        std::lock_guard<std::mutex> lock(m_);
        status_ = a[1].str;
        return 0;
    });
    On("GetTemperature", [this](Variant* a) {
        model_.GetTemperature(a[0].pR8, a[1].pI4);
        return 0;
    });
    On("GetField", [this](Variant* a) {
        model_.GetField(a[0].pR8, a[1].pI4);
        return 0;
    });
    On("GetPosition", [this](Variant* a) {
        if (model_.GetPosition(a[0].str, a[1].pR8, a[2].pI4)) return 0;
        *a[1].pR8 = 0.0;
        *a[2].pI4 = 0;
        return 1;
    });
    On("GetPressure", [this](Variant* a) {
        model_.GetPressure(a[0].pR8, a[1].pI4);
        return 0;
    });
    On("GetChamber", [this](Variant* a) {
        model_.GetChamber(a[0].pI4);
        return 0;
    });
    On("GetTemperatureSetpoints", [this](Variant* a) {
        model_.GetTemperatureSetpoints(a[0].pR8, a[1].pR8, a[2].pI4);
        return 0;
    });
    On("SetTemperature", [this](Variant* a) { return model_.SetTemperature(a[0].r8, a[1].r8, a[2].i4); });
    On("SetField", [this](Variant* a) { return model_.SetField(a[0].r8, a[1].r8); });
    On("SetPosition", [this](Variant* a) { return model_.SetPosition(a[0].r8); });
    On("SetChamber", [this](Variant* a) { return model_.SetChamber(a[0].i4); });
    // The redirection of the bridge module's CAN messages has no effect here: the stand-in shares
    // no CAN board with the option.
    On("RegisterRedirectEx", [](Variant*) { return 0; });
    On("UnregisterRedirect", [](Variant*) { return 0; });
    On("GetMagnetLimits", [this](Variant* a) {
        model_.GetMagnetLimits(a[0].pR8, a[1].pR8, a[2].pR8);
        return 0;
    });
}

void CLaboraHost::SetHoldoff(int state) {
    std::lock_guard<std::mutex> lock(m_);
    holdoff_ = state;
    if (state == -1) {
        ++releases_;
        released_.Set();
    }
}

std::vector<stHOST_CALL> CLaboraHost::Calls() const {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<stHOST_CALL> ordered;
    ordered.reserve(calls_.size());
    for (size_t i = 0; i < calls_.size(); ++i) ordered.push_back(calls_[(callsStart_ + i) % calls_.size()]);
    return ordered;
}

uint64_t CLaboraHost::CallCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return callCount_;
}

void CLaboraHost::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_);
    calls_.clear();
    callsStart_ = 0;
}

std::vector<stHOST_ERROR> CLaboraHost::Errors() const {
    std::lock_guard<std::mutex> lock(m_);
    return errors_;
}

size_t CLaboraHost::ErrorCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return errors_.size();
}

std::vector<stMEASUREMENT_KIND> CLaboraHost::Kinds() const {
    std::lock_guard<std::mutex> lock(m_);
    return kinds_;
}

std::optional<int> CLaboraHost::FindKind(const std::string& mnemonic) const {
    std::lock_guard<std::mutex> lock(m_);
    for (const stMEASUREMENT_KIND& k : kinds_)
        if (plat::EqualsNoCase(k.mnemonic, mnemonic)) return k.id;
    return std::nullopt;
}

std::optional<stMEASUREMENT_KIND> CLaboraHost::KindById(int id) const {
    std::lock_guard<std::mutex> lock(m_);
    for (const stMEASUREMENT_KIND& k : kinds_)
        if (k.id == id) return k;
    return std::nullopt;
}

std::vector<stMENU_ITEM> CLaboraHost::Menus() const {
    std::lock_guard<std::mutex> lock(m_);
    return menus_;
}

std::vector<std::string> CLaboraHost::GraphRequests() const {
    std::lock_guard<std::mutex> lock(m_);
    return graphs_;
}

std::string CLaboraHost::StatusText() const {
    std::lock_guard<std::mutex> lock(m_);
    return status_;
}

int CLaboraHost::MacroState() const {
    std::lock_guard<std::mutex> lock(m_);
    return macroState_;
}

void CLaboraHost::SetMacroState(int state) {
    std::lock_guard<std::mutex> lock(m_);
    macroState_ = state;
}

int CLaboraHost::HoldoffState() const {
    std::lock_guard<std::mutex> lock(m_);
    return holdoff_;
}

uint64_t CLaboraHost::HoldoffReleases() const {
    std::lock_guard<std::mutex> lock(m_);
    return releases_;
}

void CLaboraHost::HoldHoldoff() {
    std::lock_guard<std::mutex> lock(m_);
    holdoff_ = 1;
    released_.Reset();
}

void CLaboraHost::SetCallObserver(std::function<void(const stHOST_CALL&)> observer) {
    std::lock_guard<std::mutex> lock(m_);
    observer_ = std::move(observer);
}
