#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/Automation.h"
#include "platform/Strings.h"

namespace plat {

Variant Variant::Int(int32_t v) {
    Variant r;
    r.vt = VT::I4;
    r.i4 = v;
    return r;
}
Variant Variant::Double(double v) {
    Variant r;
    r.vt = VT::R8;
    r.r8 = v;
    return r;
}
Variant Variant::Bool(bool v) {
    Variant r;
    r.vt = VT::Bool;
    r.i4 = v ? 1 : 0;
    return r;
}
Variant Variant::Text(std::string v) {
    Variant r;
    r.vt = VT::Str;
    r.str = std::move(v);
    return r;
}
Variant Variant::RefInt(int32_t* p) {
    Variant r;
    r.vt = VT::ByRefI4;
    r.pI4 = p;
    return r;
}
Variant Variant::RefDouble(double* p) {
    Variant r;
    r.vt = VT::ByRefR8;
    r.pR8 = p;
    return r;
}
Variant Variant::RefText(std::string* p) {
    Variant r;
    r.vt = VT::ByRefStr;
    r.pStr = p;
    return r;
}

bool Variant::ToInt(int32_t& out) const {
    switch (vt) {
        case VT::I4: out = i4; return true;
        case VT::Bool: out = i4 != 0 ? 1 : 0; return true;
        case VT::R8:
            if (!std::isfinite(r8) || r8 != std::trunc(r8) || r8 < static_cast<double>(INT32_MIN) ||
                r8 > static_cast<double>(INT32_MAX))
                return false;
            out = static_cast<int32_t>(r8);
            return true;
        default: return false;
    }
}

bool Variant::ToDouble(double& out) const {
    switch (vt) {
        case VT::I4: out = i4; return true;
        case VT::Bool: out = i4 != 0 ? 1.0 : 0.0; return true;
        case VT::R8: out = r8; return true;
        default: return false;
    }
}

bool Variant::ToText(std::string& out) const {
    if (vt != VT::Str) return false;
    out = str;
    return true;
}

namespace {
std::string Number(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string Variant::Describe() const {
    switch (vt) {
        case VT::Empty: return "empty";
        case VT::I4: return std::to_string(i4);
        case VT::R8: return Number(r8);
        case VT::Bool: return i4 ? "true" : "false";
        case VT::Str: return plat::QuoteEscaped(str);
        case VT::ByRefI4: return pI4 ? "&" + std::to_string(*pI4) : "&null";
        case VT::ByRefR8: return pR8 ? "&" + Number(*pR8) : "&null";
        case VT::ByRefStr: return pStr ? "&" + plat::QuoteEscaped(*pStr) : "&null";
    }
    return "?";
}

}  // namespace plat
