#include "platform/Resources.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Strings.h"

namespace plat {

namespace {

// The file, read with bounds checks only: nothing in it is trusted.
class FileBytes {
public:
    explicit FileBytes(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) m_size = static_cast<uint64_t>(st.st_size);
    }
    ~FileBytes() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool Ok() const { return m_fd >= 0 && m_size > 0; }
    bool Read(uint64_t offset, uint64_t length, std::string& out) const {
        if (offset > m_size || length > m_size - offset) return false;
        out.resize(static_cast<size_t>(length));
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

struct Reader {
    const std::string& b;
    bool big;
    uint64_t U(size_t off, size_t n) const {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            auto byte = static_cast<uint8_t>(b[off + (big ? i : n - 1 - i)]);
            v = (v << 8) | byte;
        }
        return v;
    }
};

struct Section {
    uint32_t name = 0, type = 0, link = 0;
    uint64_t offset = 0, size = 0;
};

constexpr uint32_t SHT_NOBITS_ = 8;
constexpr uint16_t SHN_XINDEX_ = 0xFFFF;

}  // namespace

std::optional<std::string> ReadFileSection(const std::string& path, const std::string& sectionName) {
    FileBytes f(path);
    if (!f.Ok()) return std::nullopt;
    std::string ident;
    if (!f.Read(0, 16, ident) || std::memcmp(ident.data(),
                                             "\x7F"
                                             "ELF",
                                             4) != 0)
        return std::nullopt;
    const bool is64 = ident[4] == 2;
    if (ident[4] != 1 && ident[4] != 2) return std::nullopt;
    if (ident[5] != 1 && ident[5] != 2) return std::nullopt;
    const bool big = ident[5] == 2;

    std::string hdr;
    if (!f.Read(0, is64 ? 64 : 52, hdr)) return std::nullopt;
    Reader h{hdr, big};
    const uint64_t shoff = is64 ? h.U(0x28, 8) : h.U(0x20, 4);
    const uint64_t shentsize = is64 ? h.U(0x3A, 2) : h.U(0x2E, 2);
    uint64_t shnum = is64 ? h.U(0x3C, 2) : h.U(0x30, 2);
    uint64_t shstrndx = is64 ? h.U(0x3E, 2) : h.U(0x32, 2);
    const uint64_t minEntry = is64 ? 64 : 40;
    if (shoff == 0 || shentsize < minEntry) return std::nullopt;

    auto readSection = [&](uint64_t index, Section& s) {
        std::string e;
        if (index > (UINT64_MAX - shoff) / shentsize) return false;
        if (!f.Read(shoff + index * shentsize, minEntry, e)) return false;
        Reader r{e, big};
        s.name = static_cast<uint32_t>(r.U(0, 4));
        s.type = static_cast<uint32_t>(r.U(4, 4));
        if (is64) {
            s.offset = r.U(0x18, 8);
            s.size = r.U(0x20, 8);
            s.link = static_cast<uint32_t>(r.U(0x28, 4));
        } else {
            s.offset = r.U(0x10, 4);
            s.size = r.U(0x14, 4);
            s.link = static_cast<uint32_t>(r.U(0x18, 4));
        }
        return true;
    };

    // Many sections: the real counts sit in section 0.
    if (shnum == 0 || shstrndx == SHN_XINDEX_) {
        Section zero;
        if (!readSection(0, zero)) return std::nullopt;
        if (shnum == 0) shnum = zero.size;
        if (shstrndx == SHN_XINDEX_) shstrndx = zero.link;
    }
    if (shnum == 0 || shnum > 1000000 || shstrndx >= shnum) return std::nullopt;

    Section strtab;
    std::string names;
    if (!readSection(shstrndx, strtab) || strtab.type == SHT_NOBITS_ || !f.Read(strtab.offset, strtab.size, names))
        return std::nullopt;

    for (uint64_t i = 0; i < shnum; ++i) {
        Section s;
        if (!readSection(i, s)) return std::nullopt;
        if (s.name >= names.size()) continue;
        const char* n = names.data() + s.name;
        size_t maxLen = names.size() - s.name;
        size_t len = strnlen(n, maxLen);
        if (len == maxLen || sectionName != std::string_view(n, len)) continue;
        if (s.type == SHT_NOBITS_) return std::string();
        std::string bytes;
        if (!f.Read(s.offset, s.size, bytes)) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

std::optional<std::string> QueryFileVersionString(const std::string& path, const std::string& query) {
    auto bytes = ReadFileSection(path, ".fileversion");
    if (!bytes) return std::nullopt;
    const std::string& b = *bytes;
    // Pairs "query\0value\0"; NUL padding may sit between pairs when several objects contribute.
    size_t pos = 0;
    while (pos < b.size()) {
        while (pos < b.size() && b[pos] == '\0') ++pos;
        if (pos >= b.size()) break;
        size_t keyEnd = b.find('\0', pos);
        if (keyEnd == std::string::npos) break;
        std::string_view key(b.data() + pos, keyEnd - pos);
        size_t valueStart = keyEnd + 1;
        size_t valueEnd = b.find('\0', valueStart);
        if (valueEnd == std::string::npos) valueEnd = b.size();
        if (EqualsNoCase(key, query)) return b.substr(valueStart, valueEnd - valueStart);
        pos = valueEnd + 1;
    }
    return std::nullopt;
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    // The main program's map has no name (the loader reports the name it was started by).
    const bool isMain = map && (map->l_prev == nullptr || !map->l_name || map->l_name[0] == '\0');
    if (isMain) {
        char exe[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
        if (n > 0) return std::string(exe, static_cast<size_t>(n));
    }
    const char* name = (map && map->l_name && map->l_name[0]) ? map->l_name : info.dli_fname;
    if (!name) return {};
    char resolved[PATH_MAX];
    if (::realpath(name, resolved)) return resolved;
    return name;
}

}  // namespace plat
