#include "platform/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// Bit i of `quotes` and of `backslashes`: whether byte i of the chunk (up to 64 bytes) is one.
// The texts of a registry file are scanned a chunk at a time: every line of it is.
void ChunkMasks(const char* p, size_t n, uint64_t& quotes, uint64_t& backslashes) {
    quotes = backslashes = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        const auto block = [&](size_t at) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            quotes |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, quote)))) << at;
            backslashes |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, backslash))))
                           << at;
        };
        size_t at = 0;
        for (; at + 16 <= n; at += 16) block(at);
        // The last sixteen bytes: those it shares with the block before give the same bits.
        if (at < n) block(n - 16);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i) {
        quotes |= static_cast<uint64_t>(p[i] == '"') << i;
        backslashes |= static_cast<uint64_t>(p[i] == '\\') << i;
    }
}

// Where the first quote or backslash is from `from` on (npos when there is none).
size_t FindQuoteOrBackslash(std::string_view s, size_t from) {
#if defined(__SSE2__)
    if (s.size() >= 16) {
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        const auto hits = [&](size_t at) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash))));
        };
        size_t at = from;
        for (; at + 16 <= s.size(); at += 16)
            if (const unsigned m = hits(at)) return at + static_cast<size_t>(std::countr_zero(m));
        if (at < s.size()) {
            // The last sixteen bytes, without the ones before `at`.
            const size_t last = s.size() - 16;
            if (const unsigned m = hits(last) >> (at - last)) return at + static_cast<size_t>(std::countr_zero(m));
        }
        return std::string_view::npos;
    }
#endif
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] == '"' || s[i] == '\\') return i;
    return std::string_view::npos;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at line[pos]; pos moves past it and the blank after it. `out` views the
// line itself when the text holds no escape, otherwise `scratch`, where it is decoded.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& scratch, std::string_view& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    const size_t begin = pos;
    // Most texts hold no escape: the closing quote comes before any backslash.
    pos = FindQuoteOrBackslash(line, pos);
    if (pos == std::string_view::npos) return false;
    if (line[pos] == '"') {
        out = std::string_view(line.data() + begin, pos - begin);
        ++pos;
        if (pos < line.size() && line[pos] == ' ') ++pos;
        return true;
    }
    size_t quote = line.find('"', pos);
    if (quote == std::string_view::npos) return false;
    scratch.assign(line, begin, pos - begin);
    for (;;) {  // pos is at a backslash
        if (pos + 1 >= line.size()) return false;
        const char e = line[pos + 1];
        pos += 2;
        switch (e) {
            case '\\': scratch += '\\'; break;
            case '"': scratch += '"'; break;
            case 'n': scratch += '\n'; break;
            case 'r': scratch += '\r'; break;
            case 't': scratch += '\t'; break;
            case 'x': {
                if (pos + 2 > line.size()) return false;
                int h = HexDigit(line[pos]), l = HexDigit(line[pos + 1]);
                if (h < 0 || l < 0) return false;
                scratch += static_cast<char>(h * 16 + l);
                pos += 2;
                break;
            }
            default: return false;
        }
        // The quote found first may have been an escaped one.
        if (quote < pos && (quote = line.find('"', pos)) == std::string_view::npos) return false;
        const void* next = std::memchr(line.data() + pos, '\\', quote - pos);
        const size_t stop = next ? static_cast<size_t>(static_cast<const char*>(next) - line.data()) : quote;
        scratch.append(line, pos, stop - pos);
        pos = stop;
        if (!next) {
            ++pos;
            if (pos < line.size() && line[pos] == ' ') ++pos;
            out = scratch;
            return true;
        }
    }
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

// A hash without regard to ASCII case, eight bytes at a time: the read index hashes every path of
// the file once. Setting bit 5 of every byte folds 'A' to 'Z' onto 'a' to 'z' (and a few other
// bytes onto each other, which only makes them share a hash).
uint32_t WideNoCaseHash(std::string_view s) {
    constexpr uint64_t kFold = 0x2020202020202020ull;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const auto mix = [&h](uint64_t x) {
        h = (h ^ (x | kFold)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    // A product carries a byte's bits only upwards: every byte must reach the low bits, which
    // choose the slot.
    const auto done = [&h] {
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return static_cast<uint32_t>(h);
    };
    const size_t n = s.size();
    uint64_t x = 0;
    if (n < 8) {
        for (size_t i = 0; i < n; ++i) x |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
        mix(x);
        return done();
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(&x, s.data() + i, 8);
        mix(x);
    }
    // The last eight bytes, over the ones before them.
    if (i < n) {
        std::memcpy(&x, s.data() + n - 8, 8);
        mix(x);
    }
    return done();
}

// A key line's text between its quotes, as most files hold it.
struct stDOUBLED_KEY {
    uint32_t hash = 0;  // WideNoCaseHash of the text
    size_t lastSeparator = std::string_view::npos;  // where the last separator's backslashes start
};

// Whether `text`, between the quotes of a key line, holds no quote and no escape but doubled
// backslashes, and spells a normal path (no separator at either end, no empty component): each
// backslash is one of a pair, and a pair has a byte other than a backslash on either side. One
// pass over its words, which also hashes it: every key line of the file comes here.
bool ScanDoubledKey(std::string_view text, stDOUBLED_KEY& key) {
    const size_t n = text.size();
    if (n < 1 || text[0] == '\\' || text[n - 1] == '\\') return false;
    key.lastSeparator = std::string_view::npos;
    // Runs of backslashes of exactly two: a run's start has a backslash after it and none after
    // that. The bits that spill over a chunk's end are checked against the next chunk.
    uint64_t lastBit = 0, mustSet = 0, mustClear = 0;
    for (size_t at = 0; at < n; at += 64) {
        uint64_t quotes, bs;
        ChunkMasks(text.data() + at, std::min<size_t>(64, n - at), quotes, bs);
        if (quotes) return false;
        const uint64_t starts = bs & ~(bs << 1 | lastBit);
        if (((starts << 1 | mustSet) & ~bs) || ((starts << 2 | mustClear) & bs)) return false;
        if (starts) key.lastSeparator = at + 63 - static_cast<size_t>(std::countl_zero(starts));
        lastBit = bs >> 63;
        mustSet = starts >> 63;
        mustClear = starts >> 62;
    }
    // A run that starts in a chunk's last byte is checked in the next chunk, which is there: the
    // text's last byte is no backslash.
    key.hash = WideNoCaseHash(text);
    return true;
}

bool StartsWith(std::string_view line, std::string_view word) {
    return line.size() >= word.size() && std::memcmp(line.data(), word.data(), word.size()) == 0;
}

// Walks the well-formed records of `text`: onKey(path, doubled, scanned) for each key line, with
// either the normalised path or, when the line spells a normal path with no escape but its doubled
// backslashes, that spelling (`path` is empty then, and `scanned` says what the scan found),
// onValue(name, value) for each value line that belongs to a key. The views given to them last
// only for the call. Returns "" when the whole text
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
    std::string pathScratch, nameScratch, valueScratch, normal;
    std::string_view path, name, value;
    stDOUBLED_KEY scanned;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        const bool complete = nl != std::string_view::npos;
        if (!complete) nl = text.size();
        std::string_view line(text.data() + pos, nl - pos);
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
        if (StartsWith(line, "key ")) {
            p = 4;
            inKey = false;
            // Most key lines hold a normal path whose only escapes are its doubled separators:
            // they are taken as they stand, not decoded.
            if (line.size() > 6 && line[4] == '"' && line.back() == '"') {
                const std::string_view doubled(line.data() + 5, line.size() - 6);
                if (ScanDoubledKey(doubled, scanned)) {
                    inKey = true;
                    onKey(std::string_view(), doubled, scanned);
                    continue;
                }
            }
            if (!ReadQuoted(line, p, pathScratch, path) || p != line.size()) {
                note(lineNo, "a damaged key line");
                continue;
            }
            if (!IsNormal(path)) {
                normal = NormalizeKey(path);
                path = normal;
            }
            if (path.empty()) {
                note(lineNo, "a key line without a key");
                continue;
            }
            inKey = true;
            onKey(path, std::string_view(), scanned);
        } else if (StartsWith(line, "value ")) {
            p = 6;
            if (!inKey) {
                note(lineNo, "a value line outside any key");
                continue;
            }
            if (!ReadQuoted(line, p, nameScratch, name) || !ReadQuoted(line, p, valueScratch, value) ||
                p != line.size()) {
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
    std::string undoubled;
    return Walk(
        text,
        [&](std::string_view path, std::string_view doubled, const stDOUBLED_KEY&) {
            if (!doubled.empty()) {
                undoubled.clear();
                for (size_t i = 0; i < doubled.size(); ++i) {
                    undoubled += doubled[i];
                    if (doubled[i] == '\\') ++i;
                }
                path = undoubled;
            }
            current = tree.Create(path);
        },
        [&](std::string_view name, std::string_view value) {
            tree.keys[current].Set(std::string(name), std::string(value));
        });
}

// A file's bytes in memory of their own. A large file's pages are had in one call: a fault for
// each page costs more than its read.
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(size_t capacity) { Reserve(capacity); }
    ~FileBytes() { Free(); }
    FileBytes(FileBytes&& o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)),
          m_size(std::exchange(o.m_size, 0)),
          m_capacity(std::exchange(o.m_capacity, 0)),
          m_mapped(o.m_mapped) {}
    FileBytes& operator=(FileBytes&&) = delete;
    FileBytes(const FileBytes&) = delete;

    std::string_view View() const { return {m_data, m_size}; }
    char* End() { return m_data + m_size; }
    size_t Room() const { return m_capacity - m_size; }
    void Grow(size_t n) { m_size += n; }
    // Keeps what is there; false when no memory could be had.
    bool Reserve(size_t capacity) {
        if (capacity <= m_capacity) return true;
        char* data = nullptr;
        bool mapped = capacity >= kMapFrom;
        if (mapped) {
            void* p =
                ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            data = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        } else {
            data = static_cast<char*>(std::malloc(capacity));
        }
        if (!data) return false;
        if (m_size) std::memcpy(data, m_data, m_size);
        const size_t size = m_size;
        Free();
        m_data = data;
        m_size = size;
        m_capacity = capacity;
        m_mapped = mapped;
        return true;
    }

private:
    static constexpr size_t kMapFrom = 256 * 1024;
    void Free() {
        if (!m_data) return;
        if (m_mapped)
            ::munmap(m_data, m_capacity);
        else
            std::free(m_data);
        m_data = nullptr;
    }
    char* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
    bool m_mapped = false;
};

// A read of the file for the questions that need no tree (does a key exist, what is a value):
// its bytes and, made in one pass over them, where each key's values are. Texts are spans of the
// file's bytes, or of `decoded` for the few with escapes, so that no record costs an allocation.
class ReadIndex {
public:
    explicit ReadIndex(FileBytes bytes) : m_bytes(std::move(bytes)), m_text(m_bytes.View()) {
        m_decoded.reserve(4096);
        m_keys.reserve(m_text.size() / 128);
        m_values.reserve(m_text.size() / 128);
        Grow(m_text.size() / 64);
        size_t current = kNone;
        m_damage = Walk(
            m_text,
            [&](std::string_view path, std::string_view doubled, const stDOUBLED_KEY& scanned) {
                if (doubled.empty())
                    current = Insert(Keep(Doubled(path)));
                else
                    current = Insert(Keep(doubled), scanned);
            },
            [&](std::string_view name, std::string_view value) {
                stKEY& k = m_keys[current];
                const uint32_t at = static_cast<uint32_t>(m_values.size());
                m_values.push_back({Keep(name), Keep(value), kNone});
                if (k.first == kNone)
                    k.first = at;
                else
                    m_values[k.last].next = at;
                k.last = at;
            });
    }
    ReadIndex() = default;

    const std::string& Damage() const { return m_damage; }
    // A key exists when it has a line of its own or a key under it has one.
    bool KeyExists(std::string_view key) const { return Find(Doubled(key)) != kNone; }
    // The last value of that name in the key.
    std::optional<std::string_view> Value(std::string_view key, std::string_view name) const {
        const uint32_t k = Find(Doubled(key));
        std::optional<std::string_view> found;
        if (k == kNone) return found;
        for (uint32_t v = m_keys[k].first; v != kNone; v = m_values[v].next)
            if (EqualsNoCase(View(m_values[v].name), name)) found = View(m_values[v].value);
        return found;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Into the file's bytes, or into `decoded` (files up to 4 GB).
    struct stSPAN {
        uint32_t at = 0;
        uint32_t length : 31 = 0;
        uint32_t decoded : 1 = 0;
    };
    struct stKEY {
        stSPAN path;
        uint32_t hash;
        uint32_t first = kNone, last = kNone;  // its values, chained through stVALUE::next
    };
    struct stVALUE {
        stSPAN name, value;
        uint32_t next;
    };

    static stSPAN Span(size_t at, size_t length, bool decoded) {
        stSPAN s;
        s.at = static_cast<uint32_t>(at);
        s.length = static_cast<uint32_t>(length) & 0x7FFFFFFFu;
        s.decoded = decoded;
        return s;
    }
    std::string_view View(const stSPAN& s) const {
        return std::string_view((s.decoded ? m_decoded.data() : m_text.data()) + s.at, s.length);
    }
    // A span of the file's bytes when `v` views them, otherwise a decoded copy.
    stSPAN Keep(std::string_view v) {
        const char* base = m_text.data();
        const std::less_equal<const char*> le;
        if (le(base, v.data()) && le(v.data() + v.size(), base + m_text.size()))
            return Span(static_cast<size_t>(v.data() - base), v.size(), false);
        const stSPAN s = Span(m_decoded.size(), v.size(), true);
        m_decoded.append(v);
        return s;
    }
    // Key paths are held with each backslash doubled, as the file writes them: most key lines
    // need no decoded copy then.
    static std::string Doubled(std::string_view path) {
        std::string out;
        out.reserve(path.size() + 8);
        for (char c : path) {
            out += c;
            if (c == '\\') out += c;
        }
        return out;
    }
    uint32_t Find(std::string_view path) const { return Find(path, WideNoCaseHash(path)); }
    uint32_t Find(std::string_view path, uint32_t hash) const {
        if (m_slots.empty()) return kNone;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint64_t slot = m_slots[i];
            if (slot == kEmpty) return kNone;
            const uint32_t k = static_cast<uint32_t>(slot);
            if (slot >> 32 == hash && EqualsNoCase(View(m_keys[k].path), path)) return k;
        }
    }
    // The key of that path, made (with its parents, as spans of its own path) when it is new.
    uint32_t Insert(stSPAN path) {
        const std::string_view text = View(path);
        return Insert(path, {WideNoCaseHash(text), text.rfind("\\\\")});
    }
    uint32_t Insert(stSPAN path, const stDOUBLED_KEY& scanned) {
        const std::string_view text = View(path);
        const uint32_t hash = scanned.hash;
        if (const uint32_t k = Find(text, hash); k != kNone) return k;
        if (2 * (m_keys.size() + 1) > m_slots.size()) Grow(2 * m_slots.size());
        const uint32_t k = static_cast<uint32_t>(m_keys.size());
        m_keys.push_back({path, hash});
        Place(k);
        const size_t sep = scanned.lastSeparator;
        if (sep == std::string_view::npos) return k;
        // Keys of one parent mostly follow each other: the parent just made or found is not
        // looked for again.
        const stSPAN parent = Span(path.at, sep, path.decoded);
        const std::string_view parentText(text.data(), sep), last = View(m_lastParent);
        if (parentText.size() != last.size() || std::memcmp(parentText.data(), last.data(), last.size()) != 0) {
            Insert(parent);
            m_lastParent = parent;
        }
        return k;
    }
    void Place(uint32_t k) {
        const size_t mask = m_slots.size() - 1;
        const uint64_t hash = m_keys[k].hash;
        size_t i = hash & mask;
        while (m_slots[i] != kEmpty) i = (i + 1) & mask;
        m_slots[i] = hash << 32 | k;
    }
    void Grow(size_t wanted) {
        size_t size = 64;
        while (size < wanted) size *= 2;
        m_slots.assign(size, kEmpty);
        for (uint32_t k = 0; k < m_keys.size(); ++k) Place(k);
    }

    FileBytes m_bytes;
    std::string_view m_text;  // m_bytes
    std::string m_decoded, m_damage;
    stSPAN m_lastParent;
    std::vector<stKEY> m_keys;
    std::vector<stVALUE> m_values;
    // Open addressing by path, without regard to case: the path's hash above its key's number.
    static constexpr uint64_t kEmpty = ~uint64_t{0};
    std::vector<uint64_t> m_slots;
};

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

// The registry file open for a read, and what the look at it found. A missing file is an empty
// store: no descriptor and no problem.
struct stOPENED {
    int fd = -1;
    struct stat st {};
    std::string problem;  // set when there is a file but it cannot be read
    stOPENED() = default;
    stOPENED(const stOPENED&) = delete;
    stOPENED& operator=(const stOPENED&) = delete;
    ~stOPENED() {
        if (fd >= 0) ::close(fd);
    }
};

void OpenToRead(const std::string& path, stOPENED& o) {
    // Not blocking: a FIFO put in the file's place must not hang the caller.
    o.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (o.fd < 0) {
        if (errno != ENOENT) o.problem = Format("cannot open %s: %s", path.c_str(), std::strerror(errno));
        return;
    }
    if (::fstat(o.fd, &o.st) != 0 || !S_ISREG(o.st.st_mode)) o.problem = path + " is not a regular file";
}

// Reads the open file to its end into `bytes`, with one byte more room than the look found (a read
// that fills it shows that the file grew meanwhile), up to `limit` bytes; "" or why it failed.
std::string ReadToEnd(const std::string& path, const stOPENED& o, FileBytes& bytes, size_t limit) {
    const auto fail = [&](const char* what) {
        return Format("cannot %s %s: %s", what, path.c_str(), std::strerror(errno));
    };
    if (!bytes.Reserve(static_cast<size_t>(o.st.st_size) + 1)) return fail("find memory to read");
    for (;;) {
        if (!bytes.Room() && (bytes.View().size() >= limit || !bytes.Reserve(2 * bytes.View().size())))
            break;  // grown since the look beyond the limit, or beyond memory
        ssize_t n = ::read(o.fd, bytes.End(), bytes.Room());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("read");
        if (n == 0) break;
        bytes.Grow(static_cast<size_t>(n));
    }
    return {};
}

struct Loaded {
    bool usable = true;  // false: could not be read, or not a regular file
    std::string problem;  // why not usable
    FileBytes text;  // the file's bytes
    std::string damage;  // "" when it parsed as a whole
    size_t keys = 0;
};

// One read of the file, into `tree` when one is given. A missing file is an empty store.
Loaded LoadFile(const std::string& path, Tree* tree) {
    Loaded l;
    stOPENED o;
    OpenToRead(path, o);
    if (o.problem.empty() && o.fd >= 0) o.problem = ReadToEnd(path, o, l.text, SIZE_MAX / 2);
    if (!o.problem.empty()) {
        l.usable = false;
        l.problem = std::move(o.problem);
        return l;
    }
    if (!tree) return l;
    l.damage = Parse(l.text.View(), *tree);
    tree->changed = false;
    l.keys = tree->keys.size();
    return l;
}

// The file as one look under the lock found it. A registry file is only ever replaced whole, by
// rename, but another program may write it in place: the change time covers both.
struct stSTAMP {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    bool operator==(const stSTAMP& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

// File times come from a coarse clock (a tick of up to 10 ms behind): a read made this soon after
// the file's last change might not see the stamp move at a change that follows within the tick.
constexpr int64_t kStampGrain_ns = 50'000'000;

// The last read of each registry file of the process, kept for as long as the file keeps its stamp.
class ReadCache {
public:
    std::shared_ptr<const ReadIndex> Find(const std::string& path, const stSTAMP& stamp) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const stENTRY& e : m_entries)
            if (e.path == path) return e.stamp == stamp ? e.index : nullptr;
        return nullptr;
    }
    void Keep(const std::string& path, const stSTAMP& stamp, std::shared_ptr<const ReadIndex> index) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (stENTRY& e : m_entries)
            if (e.path == path) {
                e.stamp = stamp;
                e.index = std::move(index);
                return;
            }
        // A few files at most (a test may use many): the oldest goes.
        if (m_entries.size() >= 4) m_entries.erase(m_entries.begin());
        m_entries.push_back({path, stamp, std::move(index)});
    }

private:
    struct stENTRY {
        std::string path;
        stSTAMP stamp;
        std::shared_ptr<const ReadIndex> index;
    };
    std::mutex m_lock;
    std::vector<stENTRY> m_entries;
};

ReadCache& Cache() {
    // Never destroyed: a store may still be read during static destruction.
    static auto* cache = new ReadCache;
    return *cache;
}

struct Indexed {
    bool usable = true;  // false: could not be read, or not a regular file
    std::string problem;
    std::shared_ptr<const ReadIndex> index;  // set when usable
};

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// One look at the file under a shared lock: the kept read when the file still has the stamp it
// was read with, otherwise a new read. A missing file is an empty store.
Indexed ReadIndexed(const std::string& path) {
    static const auto empty = std::make_shared<const ReadIndex>();
    Indexed r;
    FileLock lock(path + ".lock", false, false);
    stOPENED o;
    OpenToRead(path, o);
    if (o.problem.empty() && o.fd >= 0 && o.st.st_size >= 0x7FFFFFFF)  // the read index counts in 31 bits
        o.problem = Format("%s is too large for a registry file (%lld bytes)", path.c_str(),
                           static_cast<long long>(o.st.st_size));
    if (!o.problem.empty()) {
        r.usable = false;
        r.problem = std::move(o.problem);
        return r;
    }
    if (o.fd < 0) {
        r.index = empty;
        return r;
    }
    const struct stat& st = o.st;
    const stSTAMP stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    if ((r.index = Cache().Find(path, stamp))) return r;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    FileBytes bytes;
    if (std::string problem = ReadToEnd(path, o, bytes, 0x7FFF0000); !problem.empty()) {
        r.usable = false;
        r.problem = std::move(problem);
        return r;
    }
    const size_t done = bytes.View().size();
    auto index = std::make_shared<const ReadIndex>(std::move(bytes));
    if (done == static_cast<size_t>(st.st_size) && Nanoseconds(st.st_ctim) + kStampGrain_ns < Nanoseconds(now))
        Cache().Keep(path, stamp, index);
    r.index = std::move(index);
    return r;
}

// Keeps the damaged bytes under a name of their own that no earlier copy has; "" when none could
// be written.
std::string KeepDamaged(const std::string& path, std::string_view bytes) {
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
    FileLock lock(m_path + ".lock", false, false);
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
    FileLock lock(m_path + ".lock", true, true);
    if (!lock.Held()) return unusable("cannot lock " + m_path + ".lock");
    RegistryTree tree;
    Loaded l = LoadFile(m_path, tree.m_data.get());
    if (!l.usable) return unusable(l.problem + "; it is left as it is");
    if (!l.damage.empty()) {
        std::string kept = KeepDamaged(m_path, l.text.View());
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
    if (write && !WriteAtomically(m_path, Serialize(*tree.m_data, l.text.View().size()))) {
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
    if (Indexed r = ReadIndexed(m_path); r.usable && r.index->Damage().empty()) return {};
    bool verdict = false;
    return Modify({}, &verdict);
}

// A file that already holds what would be written needs no lock beyond the read: the update would
// change nothing at that moment.
bool RegistryStore::SetStrings(const std::vector<stREGISTRY_VALUE>& values) {
    for (const stREGISTRY_VALUE& v : values)
        if (NormalizeKey(v.key).empty()) return false;
    if (Indexed r = ReadIndexed(m_path); r.usable && r.index->Damage().empty()) {
        bool held = true;
        for (const stREGISTRY_VALUE& v : values) {
            const auto value = r.index->Value(NormalizeKey(v.key), v.name);
            held = held && value && *value == v.value;
        }
        if (held) return true;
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
    const Indexed r = ReadIndexed(m_path);
    return r.usable && r.index->KeyExists(k);
}

bool RegistryStore::DeleteKeyTree(const std::string& key) {
    return Update([&](RegistryTree& t) { return t.DeleteKeyTree(key); });
}

bool RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value) {
    return Update([&](RegistryTree& t) { return t.SetString(key, name, value); });
}

std::optional<std::string> RegistryStore::GetString(const std::string& key, const std::string& name) const {
    const Indexed r = ReadIndexed(m_path);
    if (!r.usable) return std::nullopt;
    const auto value = r.index->Value(NormalizeKey(key), name);
    if (!value) return std::nullopt;
    return std::string(*value);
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
