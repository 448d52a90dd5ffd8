#include "platform/Strings.h"

#include <langinfo.h>

#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/Files.h"

namespace plat {

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string FormatV(const char* fmt, va_list args) {
    char small[256];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

namespace {

// to_chars writes as printf does in the "C" locale; a locale with another decimal point (which a
// window system may have set) gets printf's own text.
bool PointIsDot() {
    const char* point = ::nl_langinfo(RADIXCHAR);
    return point && point[0] == '.' && point[1] == '\0';
}

template <class ToChars>
void AppendNumber(std::string& out, ToChars&& toChars, const char* fmt, int precision, double value) {
    // Wide enough for every "%.17g" and for "%.3f" of any double (up to 309 digits before the point).
    char buf[352];
    if (precision >= 0 && precision <= 17 && PointIsDot()) {
        const std::to_chars_result r = toChars(buf, buf + sizeof buf);
        if (r.ec == std::errc()) {
            out.append(buf, static_cast<size_t>(r.ptr - buf));
            return;
        }
    }
    out += Format(fmt, precision, value);
}

}  // namespace

void AppendGeneral(std::string& out, double value, int digits) {
    AppendNumber(
        out,
        [&](char* first, char* last) { return std::to_chars(first, last, value, std::chars_format::general, digits); },
        "%.*g", digits, value);
}

void AppendFixed(std::string& out, double value, int decimals) {
    AppendNumber(
        out,
        [&](char* first, char* last) { return std::to_chars(first, last, value, std::chars_format::fixed, decimals); },
        "%.*f", decimals, value);
}

void AppendInt(std::string& out, long long value) {
    char buf[24];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = FormatV(fmt, args);
    va_end(args);
    return s;
}

// ASCII folding only: bytes above 127 are Windows-1252 text and compare as they are.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string ToLower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerAscii(c);
    return r;
}

std::string ToUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpperAscii(c);
    return r;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string FileNamePart(std::string_view path) {
    size_t p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string FolderPart(std::string_view path) {
    size_t p = path.rfind('/');
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string QuoteEscaped(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
    }
    return out + "\"";
}

std::string ErrorCauseText(int err) {
    std::string number = std::to_string(err);
    if (err <= 0) return number;
    if (err == kErrNotRegularFile) return number + " (Not a regular file)";
    // The generic category's words are the C library's, read in a thread-safe way.
    const std::string words = std::generic_category().message(err);
    if (words.empty() || words.starts_with("Unknown error")) return number;
    return number + " (" + words + ")";
}

}  // namespace plat
