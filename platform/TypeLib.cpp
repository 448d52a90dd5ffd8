// Type-library descriptions and their text form.
//
// The text form, one record a line (LF or CR LF); blank lines and lines starting with "#" are
// skipped; names are identifiers (letters, digits, "_", not starting with a digit):
//
//   typelib 1
//   library OPTIONLib {libid} 1.0 "Option OLE Control module"
//   interface IOption {iid}
//   method 1 SubmitDatafile int (text szDatafilePath, int mode)
//   method 9 DestroySeqCmd int (int hMeasure, int HSeqCmd) alias DestroySeqCommand
//   class OPTION {clsid}
//   end
//
// Parameter types: int, double, bool, text, out-int, out-double, out-text. Result types: void, int,
// double, bool, text. The quoted help text uses \\ and \" for backslash and quote. Anything else -
// records out of order, a missing "end", duplicate ids or names, unknown types - makes the whole
// text invalid.
#include <cstdlib>
#include <set>

#include "platform/Automation.h"
#include "platform/Resources.h"
#include "platform/Strings.h"

namespace plat {

const MethodDesc* InterfaceDesc::Find(DISPID id) const {
    for (const auto& m : methods)
        if (m.id == id) return &m;
    return nullptr;
}

const MethodDesc* InterfaceDesc::Find(std::string_view nameOrAlias) const {
    for (const auto& m : methods) {
        if (EqualsNoCase(m.name, nameOrAlias)) return &m;
        for (const auto& a : m.aliases)
            if (EqualsNoCase(a, nameOrAlias)) return &m;
    }
    return nullptr;
}

namespace {

const char* const kParamTypes[] = {"int", "double", "bool", "text", "out-int", "out-double", "out-text"};
const char* const kResultTypes[] = {"void", "int", "double", "bool", "text"};

const char* ParamTypeName(ParamType t) { return kParamTypes[static_cast<int>(t)]; }
const char* ResultTypeName(ResultType t) { return kResultTypes[static_cast<int>(t)]; }

std::optional<ParamType> ParamTypeOf(std::string_view w) {
    for (size_t i = 0; i < std::size(kParamTypes); ++i)
        if (w == kParamTypes[i]) return static_cast<ParamType>(i);
    return std::nullopt;
}
std::optional<ResultType> ResultTypeOf(std::string_view w) {
    for (size_t i = 0; i < std::size(kResultTypes); ++i)
        if (w == kResultTypes[i]) return static_cast<ResultType>(i);
    return std::nullopt;
}

bool IsIdentifier(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

enum class Tok { Word, Text, Guid, Open, Close, Comma };
struct Token {
    Tok kind;
    std::string text;
};

bool Tokenize(std::string_view line, std::vector<Token>& out) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '(' || c == ')' || c == ',') {
            out.push_back({c == '(' ? Tok::Open : c == ')' ? Tok::Close : Tok::Comma, std::string(1, c)});
            ++i;
        } else if (c == '"') {
            std::string s;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= line.size()) return false;
                    d = line[i++];
                    if (d == 'n')
                        d = '\n';
                    else if (d == 'r')
                        d = '\r';
                    else if (d != '\\' && d != '"')
                        return false;
                }
                s += d;
            }
            if (!closed) return false;
            out.push_back({Tok::Text, std::move(s)});
        } else if (c == '{') {
            size_t close = line.find('}', i);
            if (close == std::string_view::npos) return false;
            out.push_back({Tok::Guid, std::string(line.substr(i, close - i + 1))});
            i = close + 1;
        } else {
            size_t start = i;
            while (i < line.size()) {
                char d = line[i];
                bool word = (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || (d >= '0' && d <= '9') || d == '_' ||
                            d == '-' || d == '.' || d == '+';
                if (!word) break;
                ++i;
            }
            if (i == start) return false;
            out.push_back({Tok::Word, std::string(line.substr(start, i - start))});
        }
    }
    return true;
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n' || c == '\r') {
            out += c == '\n' ? "\\n" : "\\r";
            continue;
        }
        out += c;
    }
    return out;
}

bool ParseInt32(const std::string& w, int32_t& out) {
    if (w.empty() || w.size() > 11) return false;
    char* end = nullptr;
    long long v = std::strtoll(w.c_str(), &end, 10);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    if (!(w[0] == '-' || (w[0] >= '0' && w[0] <= '9'))) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ParseVersion(const std::string& w, uint16_t& major, uint16_t& minor) {
    size_t dot = w.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= w.size() || w.size() > 11) return false;
    for (size_t i = 0; i < w.size(); ++i)
        if (i != dot && !(w[i] >= '0' && w[i] <= '9')) return false;
    unsigned long a = std::strtoul(w.substr(0, dot).c_str(), nullptr, 10);
    unsigned long b = std::strtoul(w.substr(dot + 1).c_str(), nullptr, 10);
    if (a > 0xFFFF || b > 0xFFFF) return false;
    major = static_cast<uint16_t>(a);
    minor = static_cast<uint16_t>(b);
    return true;
}

std::optional<MethodDesc> ParseMethod(const std::vector<Token>& t) {
    // method ID NAME RESULT ( [TYPE NAME {, TYPE NAME}] ) {alias NAME}
    if (t.size() < 6 || t[1].kind != Tok::Word || t[2].kind != Tok::Word || t[3].kind != Tok::Word ||
        t[4].kind != Tok::Open)
        return std::nullopt;
    MethodDesc m;
    if (!ParseInt32(t[1].text, m.id) || !IsIdentifier(t[2].text)) return std::nullopt;
    m.name = t[2].text;
    auto result = ResultTypeOf(t[3].text);
    if (!result) return std::nullopt;
    m.result = *result;
    size_t i = 5;
    if (i < t.size() && t[i].kind != Tok::Close) {
        for (;;) {
            if (i + 1 >= t.size() || t[i].kind != Tok::Word || t[i + 1].kind != Tok::Word) return std::nullopt;
            auto type = ParamTypeOf(t[i].text);
            if (!type || !IsIdentifier(t[i + 1].text)) return std::nullopt;
            for (const auto& p : m.params)
                if (EqualsNoCase(p.name, t[i + 1].text)) return std::nullopt;
            m.params.push_back({t[i + 1].text, *type});
            i += 2;
            if (i < t.size() && t[i].kind == Tok::Comma) {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i >= t.size() || t[i].kind != Tok::Close) return std::nullopt;
    ++i;
    while (i < t.size()) {
        if (i + 1 >= t.size() || t[i].kind != Tok::Word || t[i].text != "alias" || t[i + 1].kind != Tok::Word ||
            !IsIdentifier(t[i + 1].text))
            return std::nullopt;
        m.aliases.push_back(t[i + 1].text);
        i += 2;
    }
    return m;
}

std::string Signature(const MethodDesc& m) {
    std::string s = std::string(ResultTypeName(m.result)) + " " + m.name + "(";
    for (size_t i = 0; i < m.params.size(); ++i) {
        if (i) s += ", ";
        s += ParamTypeName(m.params[i].type);
        s += " ";
        s += m.params[i].name;
    }
    return s + ")";
}

}  // namespace

std::string TypeLibDesc::Serialize() const {
    std::string out = "typelib 1\n";
    out += "library " + name + " " + libid.ToString() + " " + std::to_string(major) + "." + std::to_string(minor) +
           " \"" + Escape(helpString) + "\"\n";
    out += "interface " + iface.name + " " + iface.iid.ToString() + "\n";
    for (const auto& m : iface.methods) {
        out += "method " + std::to_string(m.id) + " " + m.name + " " + ResultTypeName(m.result) + " (";
        for (size_t i = 0; i < m.params.size(); ++i) {
            if (i) out += ", ";
            out += std::string(ParamTypeName(m.params[i].type)) + " " + m.params[i].name;
        }
        out += ")";
        for (const auto& a : m.aliases) out += " alias " + a;
        out += "\n";
    }
    out += "class " + coclassName + " " + clsid.ToString() + "\n";
    out += "end\n";
    return out;
}

std::optional<TypeLibDesc> TypeLibDesc::Parse(std::string_view text) {
    // An embedded array ends in NUL; nothing after it belongs to the text.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);

    std::vector<std::vector<Token>> records;
    size_t pos = 0;
    std::vector<Token> tokens;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        if (!Tokenize(line, tokens) || tokens.empty() || tokens[0].kind != Tok::Word) return std::nullopt;
        records.push_back(tokens);
    }
    if (records.size() < 5) return std::nullopt;

    TypeLibDesc lib;
    const auto& head = records[0];
    if (head.size() != 2 || head[0].text != "typelib" || head[1].text != "1") return std::nullopt;

    const auto& l = records[1];
    if (l.size() != 5 || l[0].text != "library" || l[1].kind != Tok::Word || !IsIdentifier(l[1].text) ||
        l[2].kind != Tok::Guid || l[3].kind != Tok::Word || l[4].kind != Tok::Text)
        return std::nullopt;
    auto libid = GUID::Parse(l[2].text);
    if (!libid || !ParseVersion(l[3].text, lib.major, lib.minor)) return std::nullopt;
    lib.name = l[1].text;
    lib.libid = *libid;
    lib.helpString = l[4].text;

    const auto& in = records[2];
    if (in.size() != 3 || in[0].text != "interface" || in[1].kind != Tok::Word || !IsIdentifier(in[1].text) ||
        in[2].kind != Tok::Guid)
        return std::nullopt;
    auto iid = GUID::Parse(in[2].text);
    if (!iid) return std::nullopt;
    lib.iface.name = in[1].text;
    lib.iface.iid = *iid;

    size_t r = 3;
    std::set<DISPID> ids;
    std::set<std::string> names;
    for (; r < records.size() && records[r][0].text == "method"; ++r) {
        auto m = ParseMethod(records[r]);
        if (!m || !ids.insert(m->id).second || !names.insert(ToLower(m->name)).second) return std::nullopt;
        for (const auto& a : m->aliases)
            if (!names.insert(ToLower(a)).second) return std::nullopt;
        lib.iface.methods.push_back(std::move(*m));
    }

    if (r + 2 != records.size()) return std::nullopt;
    const auto& c = records[r];
    if (c.size() != 3 || c[0].text != "class" || c[1].kind != Tok::Word || !IsIdentifier(c[1].text) ||
        c[2].kind != Tok::Guid)
        return std::nullopt;
    auto clsid = GUID::Parse(c[2].text);
    if (!clsid) return std::nullopt;
    lib.coclassName = c[1].text;
    lib.clsid = *clsid;
    const auto& e = records[r + 1];
    if (e.size() != 1 || e[0].text != "end") return std::nullopt;
    return lib;
}

std::string TypeLibDesc::Listing() const {
    std::string out;
    out += "Library " + name + ", version " + std::to_string(major) + "." + std::to_string(minor) + "\n";
    out += "    help string: \"" + helpString + "\"\n";
    out += "    LIBID: " + libid.ToString() + "\n";
    out += "Dispatch interface " + iface.name + "\n";
    out += "    IID: " + iface.iid.ToString() + "\n";
    out += "    methods: " + std::to_string(iface.methods.size()) + "\n";
    for (const auto& m : iface.methods) {
        out += "    [id " + std::to_string(m.id) + "] " + Signature(m);
        if (!m.aliases.empty()) {
            out += "  also named ";
            for (size_t i = 0; i < m.aliases.size(); ++i) out += (i ? ", " : "") + m.aliases[i];
        }
        out += "\n";
    }
    out += "Class " + coclassName + "\n";
    out += "    CLSID: " + clsid.ToString() + "\n";
    out += "    default interface: " + iface.name + "\n";
    return out;
}

std::optional<TypeLibDesc> LoadTypeLibFromFile(const std::string& path) {
    auto bytes = ReadFileSection(path, ".typelib");
    if (!bytes) return std::nullopt;
    return TypeLibDesc::Parse(*bytes);
}

}  // namespace plat
