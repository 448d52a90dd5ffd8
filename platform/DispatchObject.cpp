#include <array>
#include <exception>

#include "platform/Automation.h"

namespace plat {

struct DispatchObject::Slot {
    const MethodDesc* method = nullptr;
    std::unique_ptr<HandlerBase> handler;
};

namespace {

bool IsExact(const Variant& v, ParamType t) {
    switch (t) {
        case ParamType::Int: return v.vt == VT::I4;
        case ParamType::Double: return v.vt == VT::R8;
        case ParamType::Bool: return v.vt == VT::Bool && (v.i4 == 0 || v.i4 == 1);
        case ParamType::Text: return v.vt == VT::Str;
        case ParamType::OutInt: return v.vt == VT::ByRefI4 && v.pI4;
        case ParamType::OutDouble: return v.vt == VT::ByRefR8 && v.pR8;
        case ParamType::OutText: return v.vt == VT::ByRefStr && v.pStr;
    }
    return false;
}

bool Coerce(const Variant& v, ParamType t, Variant& out) {
    if (IsExact(v, t)) {
        out = v;
        return true;
    }
    switch (t) {
        case ParamType::Int: {
            int32_t i;
            if (!v.ToInt(i)) return false;
            out = Variant::Int(i);
            return true;
        }
        case ParamType::Double: {
            double d;
            if (!v.ToDouble(d)) return false;
            out = Variant::Double(d);
            return true;
        }
        case ParamType::Bool: {
            int32_t i;
            if (!v.ToInt(i)) return false;
            out = Variant::Bool(i != 0);
            return true;
        }
        default: return false;  // texts and outputs only as they are
    }
}

void Clear(Variant& v) {
    v.vt = VT::Empty;
    v.i4 = 0;
    v.r8 = 0.0;
    v.str.clear();  // keeps the capacity for the next call
    v.pI4 = nullptr;
    v.pR8 = nullptr;
    v.pStr = nullptr;
}

// Brings what a handler left in `v` to the declared result type; a handler that sets nothing
// returns the type's zero value.
HRESULT Normalize(Variant& v, ResultType t) {
    switch (t) {
        case ResultType::Void: Clear(v); return S_OK;
        case ResultType::Int: {
            int32_t i = 0;
            if (v.vt != VT::Empty && !v.ToInt(i)) return DISP_E_TYPEMISMATCH;
            Clear(v);
            v.vt = VT::I4;
            v.i4 = i;
            return S_OK;
        }
        case ResultType::Double: {
            double d = 0.0;
            if (v.vt != VT::Empty && !v.ToDouble(d)) return DISP_E_TYPEMISMATCH;
            Clear(v);
            v.vt = VT::R8;
            v.r8 = d;
            return S_OK;
        }
        case ResultType::Bool: {
            int32_t i = 0;
            if (v.vt != VT::Empty && !v.ToInt(i)) return DISP_E_TYPEMISMATCH;
            Clear(v);
            v.vt = VT::Bool;
            v.i4 = i != 0 ? 1 : 0;
            return S_OK;
        }
        case ResultType::Text:
            if (v.vt == VT::Str) return S_OK;
            if (v.vt != VT::Empty) return DISP_E_TYPEMISMATCH;
            Clear(v);
            v.vt = VT::Str;
            return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT SafeCall(HandlerBase& h, Variant* args, Variant* result) {
    try {
        return h.Call(args, result);
    } catch (...) {
        return DISP_E_EXCEPTION;
    }
}

constexpr size_t kInlineArgs = 8;

}  // namespace

DispatchObject::DispatchObject(InterfaceDesc desc) : m_desc(std::move(desc)) {
    m_slots.reserve(m_desc.methods.size());
    for (size_t i = 0; i < m_desc.methods.size(); ++i) {
        auto s = std::make_unique<Slot>();
        s->method = &m_desc.methods[i];
        m_slots.push_back(std::move(s));
        m_byId.emplace(m_desc.methods[i].id, i);  // the first method with an id keeps it
    }
}

DispatchObject::~DispatchObject() = default;

HRESULT DispatchObject::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_desc.iid) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t DispatchObject::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t DispatchObject::Release() {
    uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT DispatchObject::GetIDsOfNames(const char* name, DISPID* id) {
    if (!name || !id) return E_POINTER;
    const MethodDesc* m = m_desc.Find(std::string_view(name));
    if (!m) return DISP_E_UNKNOWNNAME;
    *id = m->id;
    return S_OK;
}

HRESULT DispatchObject::Invoke(DISPID id, Variant* args, uint32_t argCount, Variant* result) {
    // The result is empty after any failure that happens before the handler runs.
    Variant local;
    Variant* res = result ? result : &local;
    Clear(*res);
    auto it = m_byId.find(id);
    if (it == m_byId.end()) return DISP_E_MEMBERNOTFOUND;
    Slot& slot = *m_slots[it->second];
    if (!slot.handler) return DISP_E_MEMBERNOTFOUND;
    const auto& params = slot.method->params;
    if (argCount != params.size()) return DISP_E_BADPARAMCOUNT;
    if (argCount > 0 && !args) return E_POINTER;

    bool exact = true;
    for (uint32_t i = 0; i < argCount && exact; ++i) exact = IsExact(args[i], params[i].type);

    HRESULT hr;
    if (exact) {
        // The usual case: arguments already have the declared types and are passed as they are.
        hr = SafeCall(*slot.handler, args, res);
    } else {
        std::array<Variant, kInlineArgs> inlineArgs;
        std::vector<Variant> heapArgs;
        Variant* coerced = inlineArgs.data();
        if (argCount > kInlineArgs) {
            heapArgs.resize(argCount);
            coerced = heapArgs.data();
        }
        for (uint32_t i = 0; i < argCount; ++i)
            if (!Coerce(args[i], params[i].type, coerced[i])) return DISP_E_TYPEMISMATCH;
        hr = SafeCall(*slot.handler, coerced, res);
    }
    if (Failed(hr)) return hr;
    HRESULT nr = Normalize(*res, slot.method->result);
    return Failed(nr) ? nr : hr;
}

bool DispatchObject::BindSlot(std::string_view name, std::unique_ptr<HandlerBase> handler) {
    const MethodDesc* m = m_desc.Find(name);
    if (!m || !handler) return false;
    m_slots[static_cast<size_t>(m - m_desc.methods.data())]->handler = std::move(handler);
    return true;
}

// ---- caller side ------------------------------------------------------------------------------

DispatchCaller::DispatchCaller(ComPtr<IDispatch> target) : m_target(std::move(target)) {}

void DispatchCaller::Reset(ComPtr<IDispatch> target) {
    m_target = std::move(target);
    m_ids.clear();
    m_lookups = 0;
}

HRESULT DispatchCaller::IdOf(const std::string& name, DISPID* id) {
    if (!id) return E_POINTER;
    if (!m_target) return E_POINTER;
    if (auto it = m_ids.find(name); it != m_ids.end()) {
        *id = it->second;
        return S_OK;
    }
    ++m_lookups;
    HRESULT hr = m_target->GetIDsOfNames(name.c_str(), id);
    if (Succeeded(hr)) m_ids.emplace(name, *id);
    return hr;
}

HRESULT DispatchCaller::Call(const std::string& name, std::vector<Variant> args, Variant* result) {
    DISPID id = 0;
    HRESULT hr = IdOf(name, &id);
    if (Failed(hr)) return hr;
    return m_target->Invoke(id, args.data(), static_cast<uint32_t>(args.size()), result);
}

}  // namespace plat
