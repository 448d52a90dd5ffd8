#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "platform/Strings.h"

namespace plat {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A folder, a device or an unreadable file counts as missing.
bool ReadRegularFile(const std::string& path, std::string& data) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The value of section/key, or nothing when the file, the section or the key is missing.
std::optional<std::string> Lookup(const std::string& section, const std::string& key, const std::string& path) {
    std::string data;
    if (!ReadRegularFile(path, data)) return std::nullopt;
    const std::string wantSection = TrimBlanks(section), wantKey = TrimBlanks(key);

    bool inSection = false;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        if (nl == std::string::npos) nl = data.size();
        std::string_view line(data.data() + pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
