#include "platform/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/Files.h"
#include "platform/Strings.h"

// File format, one record a line (LF), text between double quotes escaped:
//   resistra-registry 1
//   key "Software\\Halden\\Resistra"
//   value "DataDir" "/home/me/data"
//   end
// A value line belongs to the key line above it. Inside quotes \\ \" \n \r \t and \xHH stand for
// the byte; other bytes, including those above 127, are written as they are. A file whose first
// line is not the header or whose last line is not "end" (truncated, binary, foreign) reads as empty.

namespace plat {

namespace {

constexpr const char* kHeader = "resistra-registry 1";

struct KeyData {
    std::string path;  // as first created; matching ignores case
    std::vector<std::pair<std::string, std::string>> values;
};

struct Tree {
    std::vector<KeyData> keys;

    KeyData* Find(const std::string& path) {
        for (auto& k : keys)
            if (EqualsNoCase(k.path, path)) return &k;
        return nullptr;
    }
    const KeyData* Find(const std::string& path) const { return const_cast<Tree*>(this)->Find(path); }

    // Creates the key and any missing parents.
    KeyData& Create(const std::string& path) {
        size_t pos = 0;
        for (;;) {
            size_t next = path.find('\\', pos);
            std::string prefix = path.substr(0, next);
            if (!Find(prefix)) keys.push_back({prefix, {}});
            if (next == std::string::npos) break;
            pos = next + 1;
        }
        return *Find(path);
    }
};

// Drops leading and trailing separators and empty components ("a\\b\" -> "a\b").
std::string NormalizeKey(const std::string& key) {
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t j = key.find('\\', i);
        if (j == std::string::npos) j = key.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(key, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

bool IsUnder(const std::string& path, const std::string& parent) {
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           EqualsNoCase(std::string_view(path).substr(0, parent.size()), parent);
}

void AppendQuoted(std::string& out, const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at line[pos]; pos moves past it and the blank after it.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    while (pos < line.size()) {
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

std::string Serialize(const Tree& tree) {
    std::string out = kHeader;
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

Tree Parse(const std::string& text) {
    Tree tree;
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = nl + 1;
    }
    if (lines.size() < 2 || lines.front() != kHeader || lines.back() != "end") return {};
    KeyData* current = nullptr;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("key ", 0) == 0) {
            size_t p = 4;
            std::string path;
            if (!ReadQuoted(line, p, path) || p != line.size()) return {};
            path = NormalizeKey(path);
            if (path.empty()) return {};
            current = &tree.Create(path);
        } else if (line.rfind("value ", 0) == 0) {
            size_t p = 6;
            std::string name, value;
            if (!current || !ReadQuoted(line, p, name) || !ReadQuoted(line, p, value) || p != line.size()) return {};
            bool replaced = false;
            for (auto& nv : current->values)
                if (EqualsNoCase(nv.first, name)) {
                    nv.second = value;
                    replaced = true;
                }
            if (!replaced) current->values.emplace_back(std::move(name), std::move(value));
        } else {
            return {};
        }
    }
    return tree;
}

std::string ReadAll(int fd) {
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

bool WriteAll(int fd, const std::string& data) {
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

Tree LoadFile(const std::string& path) {
    int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return {};
    struct stat st {};
    std::string data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) data = ReadAll(fd);
    ::close(fd);
    return Parse(data);
}

Tree Read(const std::string& path) {
    FileLock lock(path, false, false);
    return LoadFile(path);
}

// Reads, lets `change` edit the tree, and writes it back if it reports a change. Returns
// change's verdict, or false when writing failed.
bool Modify(const std::string& path, const std::function<bool(Tree&)>& change) {
    if (!MakeFolders(FolderPart(path))) return false;
    FileLock lock(path, true, true);
    if (!lock.Held()) return false;
    Tree tree = LoadFile(path);
    if (!change(tree)) return false;
    static std::atomic<unsigned> serial{0};
    std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, Serialize(tree)) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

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

RegistryStore::RegistryStore(std::string filePath) : m_path(std::move(filePath)) {}

bool RegistryStore::CreateKey(const std::string& key) {
    std::string k = NormalizeKey(key);
    if (k.empty()) return false;
    if (KeyExists(k)) return true;
    return Modify(m_path,
                  [&](Tree& t) {
                      t.Create(k);
                      return true;
                  }) ||
           KeyExists(k);
}

bool RegistryStore::KeyExists(const std::string& key) const {
    std::string k = NormalizeKey(key);
    if (k.empty()) return true;  // the root
    return Read(m_path).Find(k) != nullptr;
}

bool RegistryStore::DeleteKeyTree(const std::string& key) {
    std::string k = NormalizeKey(key);
    if (k.empty()) return false;
    return Modify(m_path, [&](Tree& t) {
        auto before = t.keys.size();
        t.keys.erase(std::remove_if(t.keys.begin(), t.keys.end(),
                                    [&](const KeyData& d) { return EqualsNoCase(d.path, k) || IsUnder(d.path, k); }),
                     t.keys.end());
        return t.keys.size() != before;
    });
}

bool RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value) {
    std::string k = NormalizeKey(key);
    if (k.empty()) return false;
    return Modify(m_path, [&](Tree& t) {
        KeyData& d = t.Create(k);
        for (auto& nv : d.values)
            if (EqualsNoCase(nv.first, name)) {
                nv.second = value;
                return true;
            }
        d.values.emplace_back(name, value);
        return true;
    });
}

std::optional<std::string> RegistryStore::GetString(const std::string& key, const std::string& name) const {
    Tree t = Read(m_path);
    const KeyData* d = t.Find(NormalizeKey(key));
    if (!d) return std::nullopt;
    for (const auto& nv : d->values)
        if (EqualsNoCase(nv.first, name)) return nv.second;
    return std::nullopt;
}

bool RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
    std::string k = NormalizeKey(key);
    return Modify(m_path, [&](Tree& t) {
        KeyData* d = t.Find(k);
        if (!d) return false;
        auto before = d->values.size();
        d->values.erase(std::remove_if(d->values.begin(), d->values.end(),
                                       [&](const auto& nv) { return EqualsNoCase(nv.first, name); }),
                        d->values.end());
        return d->values.size() != before;
    });
}

std::vector<std::string> RegistryStore::SubKeys(const std::string& key) const {
    std::string k = NormalizeKey(key);
    Tree t = Read(m_path);
    std::vector<std::string> out;
    for (const auto& d : t.keys) {
        std::string rest;
        if (k.empty())
            rest = d.path;
        else if (IsUnder(d.path, k))
            rest = d.path.substr(k.size() + 1);
        else
            continue;
        if (rest.find('\\') == std::string::npos) out.push_back(rest);
    }
    std::sort(out.begin(), out.end(),
              [](const std::string& a, const std::string& b) { return ToLower(a) < ToLower(b); });
    return out;
}

std::vector<std::pair<std::string, std::string>> RegistryStore::Values(const std::string& key) const {
    Tree t = Read(m_path);
    const KeyData* d = t.Find(NormalizeKey(key));
    if (!d) return {};
    return d->values;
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
