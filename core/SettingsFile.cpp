#include "core/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Strings.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string KeyName(const stSETTING_KEY& key) { return "[" + std::string(key.section) + "] " + std::string(key.key); }

std::string Refusal(const stSETTING_KEY& key, const std::string& text) {
    return KeyName(key) + "=" + text + " is not allowed: " + SettingAllowedText(key);
}

std::optional<long long> ParseInteger(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;  // from_chars takes a minus only
    long long value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

// A line as the profile reader sees it.
struct stPARSED {
    enum { Other, Section, Key } kind = Other;
    std::string name;  // section or key
};

stPARSED Parse(const std::string& line) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == ';') return {};
    if (text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) return {};
        return {stPARSED::Section, Trim(std::string_view(text).substr(1, close - 1))};
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return {};
    return {stPARSED::Key, Trim(std::string_view(text).substr(0, eq))};
}

// The value of a key line, as the profile reader returns it.
std::string LineValue(const std::string& line) {
    std::string value = Trim(std::string_view(line).substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (const std::size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    return value;
}

// The file's bytes; nullopt when there is no file. False with the reason when it cannot be read.
bool ReadWhole(const std::string& path, std::optional<std::string>& text, std::string* error) {
    text.reset();
    std::FILE* file = plat::OpenRegularStream(path, "rb");
    if (!file) {
        if (errno == ENOENT) return true;
        if (error) *error = "Cannot read \"" + path + "\": " + plat::ErrorCauseText(errno);
        return false;
    }
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    const int cause = errno;
    std::fclose(file);
    if (failed) {
        if (error) *error = "Cannot read \"" + path + "\": " + plat::ErrorCauseText(cause);
        return false;
    }
    text = std::move(bytes);
    return true;
}

}  // namespace

std::optional<double> ParseSettingNumber(const stSETTING_KEY& key, const std::string& text) {
    // from_chars, not strtod: the window's process runs in the user's locale, whose decimal point
    // may be a comma, while the file always has a point.
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last || first == last || !std::isfinite(value)) return std::nullopt;
    if (value < key.minimum || value > key.maximum) return std::nullopt;
    return value;
}

std::string CheckSettingValue(const stSETTING_KEY& key, const std::string& text) {
    switch (key.kind) {
        case SettingKind::Integer: {
            const std::optional<long long> v = ParseInteger(text);
            bool ok = v && *v >= key.minimum && *v <= key.maximum;
            if (ok && !key.choices.empty()) {
                ok = false;
                for (const stSETTING_CHOICE& c : key.choices) ok = ok || c.value == *v;
            }
            return ok ? std::string() : Refusal(key, text);
        }
        case SettingKind::Number: return ParseSettingNumber(key, text) ? std::string() : Refusal(key, text);
        case SettingKind::Text: {
            bool ok = text.size() >= key.minimum && text.size() <= key.maximum;
            for (unsigned char c : text) ok = ok && c >= 0x20 && c != 0x7F;
            // The reader would drop a pair of quotes around the value.
            if (ok && text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
                ok = false;
            return ok ? std::string() : Refusal(key, text);
        }
    }
    return Refusal(key, text);
}

bool CSettingsFile::Load(const std::string& path, std::string* error) {
    std::optional<std::string> text;
    if (!ReadWhole(path, text, error)) return false;
    m_path = path;
    m_loadedText = text;
    m_lines.clear();
    m_ends.clear();
    // Lines a change adds end as the file's first line does (CR LF for a new file).
    m_lineEnd = "\r\n";
    if (text && !text->empty()) {
        const std::string& t = *text;
        const std::size_t firstLf = t.find('\n');
        if (firstLf != std::string::npos && (firstLf == 0 || t[firstLf - 1] != '\r')) m_lineEnd = "\n";
        std::size_t start = 0;
        while (start < t.size()) {
            const std::size_t lf = t.find('\n', start);
            if (lf == std::string::npos) {
                m_lines.push_back(t.substr(start));
                m_ends.emplace_back();
                break;
            }
            std::size_t end = lf;
            if (end > start && t[end - 1] == '\r') --end;
            m_lines.push_back(t.substr(start, end - start));
            m_ends.push_back(t.substr(end, lf + 1 - end));
            start = lf + 1;
        }
    }
    m_loadedValues.clear();
    for (const stSETTING_KEY& key : AllSettingKeys()) m_loadedValues.push_back(Value(key));
    return true;
}

int CSettingsFile::FindLine(const stSETTING_KEY& key) const {
    bool inSection = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const stPARSED p = Parse(m_lines[i]);
        if (p.kind == stPARSED::Section)
            inSection = plat::EqualsNoCase(p.name, Trim(key.section));
        else if (p.kind == stPARSED::Key && inSection && plat::EqualsNoCase(p.name, Trim(key.key)))
            return static_cast<int>(i);
    }
    return -1;
}

bool CSettingsFile::Holds(const stSETTING_KEY& key) const { return FindLine(key) >= 0; }

std::string CSettingsFile::Value(const stSETTING_KEY& key) const {
    const int line = FindLine(key);
    if (line < 0) return SettingDefaultText(key);
    std::string value = LineValue(m_lines[line]);
    if (key.kind == SettingKind::Text && value.size() > key.maximum)
        value.resize(static_cast<std::size_t>(key.maximum));
    return value;
}

std::string CSettingsFile::LoadedValue(const stSETTING_KEY& key) const {
    const std::span<const stSETTING_KEY> keys = AllSettingKeys();
    for (std::size_t i = 0; i < keys.size() && i < m_loadedValues.size(); ++i)
        if (&keys[i] == &key || (keys[i].section == key.section && keys[i].key == key.key)) return m_loadedValues[i];
    return SettingDefaultText(key);
}

std::string CSettingsFile::Set(const stSETTING_KEY& key, const std::string& text) {
    const std::string value = Trim(text);
    if (Holds(key) ? value == Value(key) : value == SettingDefaultText(key)) return {};
    if (std::string refusal = CheckSettingValue(key, value); !refusal.empty()) return refusal;

    if (const int line = FindLine(key); line >= 0) {
        // The key keeps its spelling and the blanks around "=".
        std::string& l = m_lines[line];
        std::size_t keep = l.find('=') + 1;
        while (keep < l.size() && IsBlank(l[keep])) ++keep;
        l = l.substr(0, keep) + value;
        return {};
    }
    const std::string newLine = std::string(key.key) + "=" + value;
    // After the last line of the first section of that name that is not blank.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const stPARSED p = Parse(m_lines[i]);
        if (p.kind != stPARSED::Section || !plat::EqualsNoCase(p.name, Trim(key.section))) continue;
        std::size_t last = i;
        for (std::size_t j = i + 1; j < m_lines.size() && Parse(m_lines[j]).kind != stPARSED::Section; ++j)
            if (!Trim(m_lines[j]).empty()) last = j;
        InsertLine(last + 1, newLine);
        return {};
    }
    if (!m_lines.empty() && !Trim(m_lines.back()).empty()) InsertLine(m_lines.size(), "");
    InsertLine(m_lines.size(), "[" + std::string(key.section) + "]");
    InsertLine(m_lines.size(), newLine);
    return {};
}

void CSettingsFile::InsertLine(std::size_t at, const std::string& line) {
    // A last line without a line end gets one when a line follows it.
    if (at == m_lines.size() && !m_ends.empty() && m_ends.back().empty()) m_ends.back() = m_lineEnd;
    // A new line ends as the line before it does.
    const std::string end = at > 0 ? m_ends[at - 1] : m_lineEnd;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    m_ends.insert(m_ends.begin() + static_cast<std::ptrdiff_t>(at), end);
}

std::vector<const stSETTING_KEY*> CSettingsFile::Changed() const {
    std::vector<const stSETTING_KEY*> changed;
    const std::span<const stSETTING_KEY> keys = AllSettingKeys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (i >= m_loadedValues.size() || Value(keys[i]) != m_loadedValues[i]) changed.push_back(&keys[i]);
    return changed;
}

std::string CSettingsFile::Text() const {
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) text += m_lines[i] + m_ends[i];
    return text;
}

bool CSettingsFile::Save(std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error) *error = why + "; \"" + m_path + "\" is unchanged.";
        return false;
    };
    if (m_path.empty()) return fail("No settings file was loaded");
    std::optional<std::string> onDisk;
    std::string readError;
    if (!ReadWhole(m_path, onDisk, &readError)) return fail(readError);
    if (onDisk != m_loadedText) return fail("The file was changed by another program since it was opened");

    // A link keeps pointing at the file: the file it names is the one replaced.
    std::error_code ec;
    std::string target = m_path;
    if (std::filesystem::is_symlink(m_path, ec)) {
        const std::filesystem::path resolved = std::filesystem::canonical(m_path, ec);
        if (ec) return fail("Cannot follow the link \"" + m_path + "\": " + ec.message());
        target = resolved.string();
    }
    const std::string folder = std::filesystem::path(target).parent_path().string();
    std::string temp = (folder.empty() ? std::string(".") : folder) + "/.Resistra.ini.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail("Cannot create a file in \"" + folder + "\": " + plat::ErrorCauseText(errno));
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    const std::string text = Text();
    std::size_t done = 0;
    int cause = 0;
    while (done < text.size() && cause == 0) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            cause = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    if (cause == 0 && ::fchmod(fd, mode) != 0) cause = errno;
    if (cause == 0 && ::fsync(fd) != 0) cause = errno;
    if (::close(fd) != 0 && cause == 0) cause = errno;
    if (cause == 0 && ::rename(temp.c_str(), target.c_str()) != 0) cause = errno;
    if (cause != 0) {
        ::unlink(temp.c_str());
        return fail("Cannot write \"" + target + "\": " + plat::ErrorCauseText(cause));
    }
    m_loadedText = text;
    m_loadedValues.clear();
    for (const stSETTING_KEY& key : AllSettingKeys()) m_loadedValues.push_back(Value(key));
    return true;
}
