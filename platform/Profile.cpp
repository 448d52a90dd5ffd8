#include "platform/Profile.h"

#include <climits>
#include <cstdio>
#include <optional>

#include "platform/Files.h"
#include "platform/Strings.h"

namespace plat {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The value of section/key, or nothing when the file, the section or the key is missing.
std::optional<std::string> Lookup(const std::string& section, const std::string& key, const std::string& path) {
    // A folder, a device, a FIFO or an unreadable file counts as missing; the file is read line by
    // line so that a huge file costs only the line bound.
    std::FILE* file = OpenRegularStream(path, "rb");
    if (file == nullptr) return std::nullopt;
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    const std::string wantSection = TrimBlanks(section), wantKey = TrimBlanks(key);

    bool inSection = false;
    std::string line;
    for (;;) {
        const LineRead read = ReadBoundedLine(file, line);
        if (read == LineRead::End || read == LineRead::Error) break;
        // A line over the bound is no key of a settings file.
        if (read == LineRead::TooLong) continue;
        std::string text = TrimBlanks(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            size_t close = text.find(']');
            // A "[" line without "]" is neither a section nor a key.
            if (close == std::string::npos) continue;
            inSection = EqualsNoCase(TrimBlanks(std::string_view(text).substr(1, close - 1)), wantSection);
            continue;
        }
        if (!inSection) continue;
        size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        if (!EqualsNoCase(TrimBlanks(std::string_view(text).substr(0, eq)), wantKey)) continue;
        std::string value = TrimBlanks(std::string_view(text).substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The profile functions hand out C strings: an embedded NUL ends the value.
        if (size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    std::size_t maxChars, const std::string& path) {
    std::optional<std::string> v = Lookup(section, key, path);
    std::string out;
    if (v) {
        out = *v;
    } else {
        // Trailing blanks of the default are dropped, as the Windows reader does.
        out = defaultValue;
        while (!out.empty() && IsBlank(out.back())) out.pop_back();
    }
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    std::optional<std::string> v = Lookup(section, key, path);
    if (!v || v->empty()) return defaultValue;
    const std::string& s = *v;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long acc = 0;
    bool saturated = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (!saturated) {
            acc = acc * 10 + (s[i] - '0');
            if (acc > static_cast<long long>(INT_MAX) + 1) saturated = true;
        }
    }
    if (negative) {
        acc = -acc;
        if (saturated || acc < INT_MIN) return INT_MIN;
    } else if (saturated || acc > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(acc);
}

}  // namespace plat
