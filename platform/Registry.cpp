#include "platform/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "platform/Files.h"
#include "platform/Strings.h"

// File format, one record a line (LF), text between double quotes escaped:
//   resistra-registry 1
//   key "Software\\Halden\\Resistra"
//   value "DataDir" "/home/me/data"
//   end
// A value line belongs to the key line above it. Inside quotes \\ \" \n \r \t and \xHH stand for
// the byte; other bytes, including those above 127, are written as they are. A file whose first
// line is not the header, whose last line is not "end" or that holds a line of neither kind is
// damaged: its well-formed records are kept, a value line after a damaged key line is dropped with it.

namespace plat {

namespace {

constexpr std::string_view kHeader = "resistra-registry 1";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Hashing and comparing without regard to ASCII case, and looking up by string_view, so that
// finding a key allocates nothing.
struct NoCaseHash {
    using is_transparent = void;
    // Not noexcept: the standard library then keeps each node's hash instead of hashing the
    // stored paths again while it walks a bucket.
    size_t operator()(std::string_view s) const {
        size_t h = 1469598103934665603ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
        return h;
    }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsNoCase(a, b); }
};
using NoCaseIndex = std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual>;
using NoCaseViewIndex = std::unordered_map<std::string_view, size_t, NoCaseHash, NoCaseEqual>;

struct KeyData {
    std::string path;  // as first created; matching ignores case
    std::vector<std::pair<std::string, std::string>> values;
    NoCaseIndex byName;  // name -> position in values, once a key has many values

    static constexpr size_t kIndexFrom = 16;

    size_t Position(std::string_view name) const {
        if (values.size() >= kIndexFrom) {
            auto it = byName.find(name);
            return it == byName.end() ? values.size() : it->second;
        }
        for (size_t i = 0; i < values.size(); ++i)
            if (EqualsNoCase(values[i].first, name)) return i;
        return values.size();
    }
    void Reindex() {
        byName.clear();
        if (values.size() >= kIndexFrom)
            for (size_t i = 0; i < values.size(); ++i) byName.emplace(values[i].first, i);
    }
    // False when the value was there already.
    bool Set(std::string name, std::string value) {
        size_t at = Position(name);
        if (at < values.size()) {
            if (values[at].second == value) return false;
            values[at].second = std::move(value);
            return true;
        }
        values.emplace_back(std::move(name), std::move(value));
        if (values.size() == kIndexFrom)
            Reindex();
        else if (values.size() > kIndexFrom)
            byName.emplace(values.back().first, values.size() - 1);
        return true;
    }
    const std::string* Get(std::string_view name) const {
        size_t at = Position(name);
        return at < values.size() ? &values[at].second : nullptr;
    }
    bool Erase(std::string_view name) {
        size_t at = Position(name);
        if (at >= values.size()) return false;
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
        Reindex();
        return true;
    }
};

bool IsUnder(const std::string& path, const std::string& parent) {
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           EqualsNoCase(std::string_view(path).substr(0, parent.size()), parent);
}

}  // namespace

// Keys in file order, with an index by path so that reading stays linear in the size.
struct RegistryTree::Data {
    // A deque never moves its elements, so the index can point at the paths the keys hold.
    std::deque<KeyData> keys;
    NoCaseViewIndex index;
    bool changed = false;  // since it was read

    KeyData* Find(std::string_view path) {
        auto it = index.find(path);
        return it == index.end() ? nullptr : &keys[it->second];
    }
    const KeyData* Find(std::string_view path) const { return const_cast<Data*>(this)->Find(path); }

    // Creates the key and any missing parents, parents first; `path` is normalised.
    size_t Create(std::string_view path) {
        if (auto it = index.find(path); it != index.end()) return it->second;
        if (size_t sep = path.rfind('\\'); sep != std::string_view::npos) Create(path.substr(0, sep));
        keys.push_back({std::string(path), {}, {}});
        index.emplace(keys.back().path, keys.size() - 1);
        changed = true;
        return keys.size() - 1;
    }

    // Removes `path` and every key under it; false when there was none of them.
    bool EraseTree(const std::string& path) {
        auto before = keys.size();
        keys.erase(
            std::remove_if(keys.begin(), keys.end(),
                           [&](const KeyData& d) { return EqualsNoCase(d.path, path) || IsUnder(d.path, path); }),
            keys.end());
        if (keys.size() == before) return false;
        index.clear();
        for (size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i].path, i);
        changed = true;
        return true;
    }
};

namespace {

using Tree = RegistryTree::Data;

// Drops leading and trailing separators and empty components ("a\\b\" -> "a\b").
bool IsNormal(std::string_view key) {
    return !key.empty() && key.front() != '\\' && key.back() != '\\' && key.find("\\\\") == std::string_view::npos;
}

std::string NormalizeKey(std::string_view key) {
    if (IsNormal(key)) return std::string(key);
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t j = key.find('\\', i);
        if (j == std::string_view::npos) j = key.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(key, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

void AppendQuoted(std::string& out, const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    out += '"';
    size_t plain = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != 0x7F && c != '\\' && c != '"') continue;
        out.append(s, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(s, plain, std::string::npos);
    out += '"';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at line[pos]; pos moves past it and the blank after it.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    while (pos < line.size()) {
        // Plain bytes up to the next quote or escape go in at once.
        size_t stop = pos;
        while (stop < line.size() && line[stop] != '"' && line[stop] != '\\') ++stop;
        if (stop == line.size()) return false;
        out.append(line, pos, stop - pos);
        pos = stop;
        char c = line[pos++];
        if (c == '"') {
            if (pos < line.size() && line[pos] == ' ') ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        char e = line[pos++];
        switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                if (pos + 2 > line.size()) return false;
                int h = HexDigit(line[pos]), l = HexDigit(line[pos + 1]);
                if (h < 0 || l < 0) return false;
                out += static_cast<char>(h * 16 + l);
                pos += 2;
                break;
            }
            default: return false;
        }
    }
    return false;
}

std::string Serialize(const Tree& tree, size_t sizeHint) {
    std::string out;
    out.reserve(sizeHint + 256);
    out += kHeader;
    out += '\n';
    for (const auto& k : tree.keys) {
        out += "key ";
        AppendQuoted(out, k.path);
        out += '\n';
        for (const auto& [name, value] : k.values) {
            out += "value ";
            AppendQuoted(out, name);
            out += ' ';
            AppendQuoted(out, value);
            out += '\n';
        }
    }
    out += "end\n";
    return out;
}

// Walks the well-formed records of `text`: onKey(path) for each key line (the path normalised),
// onValue(name, value) for each value line that belongs to a key. Returns "" when the whole text
// parsed, otherwise where and why it first did not. An empty text is an empty store.
template <class OnKey, class OnValue>
std::string Walk(std::string_view text, OnKey&& onKey, OnValue&& onValue) {
    std::string damage;
    auto note = [&](size_t lineNo, const char* why) {
        if (damage.empty()) damage = Format("line %zu: %s", lineNo, why);
    };
    if (text.empty()) return damage;
    bool inKey = false;
    size_t pos = 0, lineNo = 0;
    bool sawEnd = false;
    std::string path, name, value;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        const bool complete = nl != std::string_view::npos;
        if (!complete) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl + 1;
        ++lineNo;
        if (lineNo == 1 && line == kHeader) continue;
        if (lineNo == 1) note(1, "not a registry file (no \"resistra-registry 1\" line)");
        if (sawEnd) note(lineNo, "text after the end line");
        if (line == "end") {
            sawEnd = true;
            inKey = false;
            continue;
        }
        if (!complete) {
            note(lineNo, "the file ends inside this line (cut short)");
            break;
        }
        size_t p = 0;
        if (line.substr(0, 4) == "key ") {
            p = 4;
            inKey = false;
            if (!ReadQuoted(line, p, path) || p != line.size()) {
                note(lineNo, "a damaged key line");
                continue;
            }
            if (!IsNormal(path)) path = NormalizeKey(path);
            if (path.empty()) {
                note(lineNo, "a key line without a key");
                continue;
            }
            inKey = true;
            onKey(path);
        } else if (line.substr(0, 6) == "value ") {
            p = 6;
            if (!inKey) {
                note(lineNo, "a value line outside any key");
                continue;
            }
            if (!ReadQuoted(line, p, name) || !ReadQuoted(line, p, value) || p != line.size()) {
                note(lineNo, "a damaged value line");
                continue;
            }
            onValue(name, value);
        } else {
            inKey = false;
            note(lineNo, "neither a key nor a value line");
        }
    }
    if (!sawEnd) note(lineNo, "no end line (the file was cut short)");
    return damage;
}

// Reads every well-formed record into `tree`; returns Walk's verdict.
std::string Parse(std::string_view text, Tree& tree) {
    // About one key in every hundred bytes: the index is not rebuilt over and over as it grows.
    tree.index.reserve(text.size() / 100);
    size_t current = 0;
    return Walk(
        text, [&](const std::string& path) { current = tree.Create(path); },
        [&](std::string& name, std::string& value) { tree.keys[current].Set(std::move(name), std::move(value)); });
}

// What a single question needs of the file, found without building the tree: whether the key
// exists (itself or a key under it) and the last value of that name in it.
struct Answer {
    bool exists = false;
    std::optional<std::string> value;
};

Answer Ask(std::string_view text, const std::string& key, const std::string* name) {
    Answer a;
    bool inKey = false;
    Walk(
        text,
        [&](const std::string& path) {
            inKey = EqualsNoCase(path, key);
            if (inKey || IsUnder(path, key)) a.exists = true;
        },
        [&](const std::string& n, const std::string& v) {
            if (inKey && name && EqualsNoCase(n, *name)) a.value = v;
        });
    return a;
}

bool WriteAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = FolderPart(folder);
    if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The lock lives in a file of its own: the data file is replaced by rename, so a lock on it would
// be held on a file that is no longer the registry.
class FileLock {
public:
    FileLock(const std::string& dataPath, bool exclusive, bool create) {
        std::string lockPath = dataPath + ".lock";
        m_fd = OpenRegularFile(lockPath, O_RDWR | (create ? O_CREAT : 0), 0600);
        if (m_fd < 0 && !create) m_fd = OpenRegularFile(lockPath, O_RDONLY);
        if (m_fd < 0) return;
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {}
    }
    ~FileLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    bool Held() const { return m_fd >= 0; }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

struct Loaded {
    bool usable = true;  // false: could not be read, or not a regular file
    std::string problem;  // why not usable
    std::string text;  // the file's bytes
    std::string damage;  // "" when it parsed as a whole
    size_t keys = 0;
};

// One read of the file, into `tree` when one is given. A missing file is an empty store.
Loaded LoadFile(const std::string& path, Tree* tree) {
    Loaded l;
    // Not blocking: a FIFO put in the file's place must not hang the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) {
            l.usable = false;
            l.problem = Format("cannot open %s: %s", path.c_str(), std::strerror(errno));
        }
        return l;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        l.usable = false;
        l.problem = path + " is not a regular file";
        return l;
    }
    l.text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            l.usable = false;
            l.problem = Format("cannot read %s: %s", path.c_str(), std::strerror(errno));
            break;
        }
        if (n == 0) break;
        l.text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!l.usable) return l;
    if (!tree) return l;
    l.damage = Parse(l.text, *tree);
    tree->changed = false;
    l.keys = tree->keys.size();
    return l;
}

// Keeps the damaged bytes under a name of their own that no earlier copy has; "" when none could
// be written.
std::string KeepDamaged(const std::string& path, const std::string& bytes) {
    for (int n = 1; n < 1000; ++n) {
        std::string name = path + ".damaged" + (n == 1 ? std::string() : "." + std::to_string(n));
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {};
        bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (ok) return name;
        ::unlink(name.c_str());
        return {};
    }
    return {};
}

bool WriteAtomically(const std::string& path, const std::string& text) {
    static std::atomic<unsigned> serial{0};
    std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

void ToStandardError(const std::string& message) { std::fprintf(stderr, "registry: %s\n", message.c_str()); }

}  // namespace

RegistryTree::RegistryTree() : m_data(std::make_unique<Data>()) {}
RegistryTree::~RegistryTree() = default;
RegistryTree::RegistryTree(RegistryTree&&) noexcept = default;
RegistryTree& RegistryTree::operator=(RegistryTree&&) noexcept = default;

bool RegistryTree::KeyExists(const std::string& key) const {
    std::string k = NormalizeKey(key);
    return k.empty() || m_data->Find(k) != nullptr;  // "" is the root
}

std::optional<std::string> RegistryTree::GetString(const std::string& key, const std::string& name) const {
    const KeyData* d = m_data->Find(NormalizeKey(key));
    const std::string* v = d ? d->Get(name) : nullptr;
    if (!v) return std::nullopt;
    return *v;
}

std::vector<std::string> RegistryTree::SubKeys(const std::string& key) const {
    std::string k = NormalizeKey(key);
    std::vector<std::string> out;
    for (const auto& d : m_data->keys) {
        std::string_view rest;
        if (k.empty())
            rest = d.path;
        else if (IsUnder(d.path, k))
            rest = std::string_view(d.path).substr(k.size() + 1);
        else
            continue;
        if (rest.find('\\') == std::string_view::npos) out.emplace_back(rest);
    }
    std::sort(out.begin(), out.end(),
              [](const std::string& a, const std::string& b) { return ToLower(a) < ToLower(b); });
    return out;
}

std::vector<std::pair<std::string, std::string>> RegistryTree::Values(const std::string& key) const {
    const KeyData* d = m_data->Find(NormalizeKey(key));
    if (!d) return {};
    return d->values;
}

bool RegistryTree::CreateKey(const std::string& key) {
    std::string k = NormalizeKey(key);
    if (k.empty()) return false;
    m_data->Create(k);
    return true;
}

bool RegistryTree::SetString(const std::string& key, const std::string& name, const std::string& value) {
    std::string k = NormalizeKey(key);
    if (k.empty()) return false;
    if (m_data->keys[m_data->Create(k)].Set(name, value)) m_data->changed = true;
    return true;
}

bool RegistryTree::DeleteValue(const std::string& key, const std::string& name) {
    KeyData* d = m_data->Find(NormalizeKey(key));
    if (!d || !d->Erase(name)) return false;
    m_data->changed = true;
    return true;
}

bool RegistryTree::DeleteKeyTree(const std::string& key) {
    std::string k = NormalizeKey(key);
    return !k.empty() && m_data->EraseTree(k);
}

RegistryStore RegistryStore::User() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            struct passwd pw {
            }, *found = nullptr;
            char buf[4096];
            if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found) home = found->pw_dir;
        }
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return RegistryStore(base + "/resistra/registry");
}

RegistryStore::RegistryStore(std::string filePath, Reporter report)
    : m_path(std::move(filePath)), m_report(report ? std::move(report) : Reporter(ToStandardError)) {}

RegistryTree RegistryStore::Snapshot() const {
    RegistryTree tree;
    FileLock lock(m_path, false, false);
    Loaded l = LoadFile(m_path, tree.m_data.get());
    if (!l.usable) return RegistryTree();
    return tree;
}

stREGISTRY_CHECK RegistryStore::Modify(const std::function<bool(RegistryTree&)>& change, bool* verdict) {
    *verdict = false;
    stREGISTRY_CHECK check;
    auto unusable = [&](std::string why) {
        check.state = RegistryState::Unusable;
        check.message = std::move(why);
        m_report(check.message);
        return check;
    };
    if (!MakeFolders(FolderPart(m_path))) return unusable("cannot create the folder of " + m_path);
    // Held from the read to the rename, so that no other writer's change falls between them.
    FileLock lock(m_path, true, true);
    if (!lock.Held()) return unusable("cannot lock " + m_path + ".lock");
    RegistryTree tree;
    Loaded l = LoadFile(m_path, tree.m_data.get());
    if (!l.usable) return unusable(l.problem + "; it is left as it is");
    if (!l.damage.empty()) {
        std::string kept = KeepDamaged(m_path, l.text);
        if (kept.empty())
            return unusable(
                Format("%s did not parse (%s) and no copy of it could be kept beside it; it is left as it is",
                       m_path.c_str(), l.damage.c_str()));
        check.state = RegistryState::Repaired;
        check.message =
            Format("%s did not parse (%s); the damaged file is kept as %s and the %zu keys that parsed stay",
                   m_path.c_str(), l.damage.c_str(), kept.c_str(), l.keys);
        m_report(check.message);
    }
    bool wanted = change ? change(tree) : false;
    bool write = !l.damage.empty() || (wanted && tree.m_data->changed);
    if (write && !WriteAtomically(m_path, Serialize(*tree.m_data, l.text.size()))) {
        if (!l.damage.empty()) return unusable(Format("cannot write %s: %s", m_path.c_str(), std::strerror(errno)));
        return check;
    }
    *verdict = wanted;
    return check;
}

bool RegistryStore::Update(const std::function<bool(RegistryTree&)>& change) {
    bool verdict = false;
    Modify(change, &verdict);
    return verdict;
}

stREGISTRY_CHECK RegistryStore::Check() {
    {
        FileLock lock(m_path, false, false);
        Loaded l = LoadFile(m_path, nullptr);
        if (l.usable && Walk(
                            l.text, [](const std::string&) {}, [](const std::string&, const std::string&) {})
                            .empty())
            return {};
    }
    bool verdict = false;
    return Modify({}, &verdict);
}

// A file that already holds what would be written needs no lock beyond the read: the update would
// change nothing at that moment.
bool RegistryStore::SetStrings(const std::vector<stREGISTRY_VALUE>& values) {
    for (const stREGISTRY_VALUE& v : values)
        if (NormalizeKey(v.key).empty()) return false;
    {
        FileLock lock(m_path, false, false);
        Loaded l = LoadFile(m_path, nullptr);
        if (l.usable) {
            std::vector<std::string> keys;
            for (const stREGISTRY_VALUE& v : values) keys.push_back(NormalizeKey(v.key));
            std::vector<bool> held(values.size(), false);
            std::vector<bool> inKey(values.size(), false);
            std::string damage = Walk(
                l.text,
                [&](const std::string& path) {
                    for (size_t i = 0; i < keys.size(); ++i) inKey[i] = EqualsNoCase(path, keys[i]);
                },
                [&](const std::string& n, const std::string& value) {
                    for (size_t i = 0; i < values.size(); ++i)
                        if (inKey[i] && EqualsNoCase(n, values[i].name)) held[i] = value == values[i].value;
                });
            if (damage.empty() && std::all_of(held.begin(), held.end(), [](bool h) { return h; })) return true;
        }
    }
    return Update([&](RegistryTree& t) {
        for (const stREGISTRY_VALUE& v : values)
            if (!t.SetString(v.key, v.name, v.value)) return false;
        return true;
    });
}

bool RegistryStore::CreateKey(const std::string& key) {
    if (!NormalizeKey(key).empty() && KeyExists(key)) return true;
    return Update([&](RegistryTree& t) { return t.CreateKey(key); });
}

bool RegistryStore::KeyExists(const std::string& key) const {
    std::string k = NormalizeKey(key);
    if (k.empty()) return true;  // the root
    FileLock lock(m_path, false, false);
    Loaded l = LoadFile(m_path, nullptr);
    return l.usable && Ask(l.text, k, nullptr).exists;
}

bool RegistryStore::DeleteKeyTree(const std::string& key) {
    return Update([&](RegistryTree& t) { return t.DeleteKeyTree(key); });
}

bool RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value) {
    return Update([&](RegistryTree& t) { return t.SetString(key, name, value); });
}

std::optional<std::string> RegistryStore::GetString(const std::string& key, const std::string& name) const {
    FileLock lock(m_path, false, false);
    Loaded l = LoadFile(m_path, nullptr);
    if (!l.usable) return std::nullopt;
    return Ask(l.text, NormalizeKey(key), &name).value;
}

bool RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
    return Update([&](RegistryTree& t) { return t.DeleteValue(key, name); });
}

std::vector<std::string> RegistryStore::SubKeys(const std::string& key) const { return Snapshot().SubKeys(key); }

std::vector<std::pair<std::string, std::string>> RegistryStore::Values(const std::string& key) const {
    return Snapshot().Values(key);
}

RegistryKey RegistryKey::Open(const std::string& key, RegistryStore store) {
    RegistryKey k;
    k.m_open = store.CreateKey(key);
    k.m_key = key;
    k.m_store = std::move(store);
    return k;
}

bool RegistryKey::SetString(const std::string& name, const std::string& value) {
    return m_open && m_store && m_store->SetString(m_key, name, value);
}

std::optional<std::string> RegistryKey::GetString(const std::string& name) const {
    if (!m_open || !m_store) return std::nullopt;
    return m_store->GetString(m_key, name);
}

}  // namespace plat
