#include "platform/Process.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>

#include "platform/Strings.h"
#include "platform/detail/ServiceSlot.h"

namespace plat {

namespace {

detail::ServiceSlot<ProcessInfo>& Slot() {
    static auto* slot = new detail::ServiceSlot<ProcessInfo>([] { return std::make_shared<SystemProcessInfo>(); });
    return *slot;
}

std::string ReadLink(const std::string& path, int* error = nullptr) {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (error) *error = n < 0 ? errno : 0;
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string_view WithoutExe(std::string_view name) {
    if (name.size() >= 4 && EqualsNoCase(name.substr(name.size() - 4), ".exe")) name.remove_suffix(4);
    return name;
}

}  // namespace

std::string SystemProcessInfo::ExecutablePath() {
    std::string p = ReadLink("/proc/self/exe");
    const std::string deleted = " (deleted)";
    if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
        p.resize(p.size() - deleted.size());
    return p;
}

std::vector<std::string> SystemProcessInfo::ProcessNames() {
    std::vector<std::string> names;
    DIR* dir = ::opendir("/proc");
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        const char* d = e->d_name;
        bool numeric = *d != '\0';
        for (const char* c = d; *c; ++c)
            if (!std::isdigit(static_cast<unsigned char>(*c))) numeric = false;
        if (!numeric) continue;
        std::string base = std::string("/proc/") + d;
        int error = 0;
        std::string exe = ReadLink(base + "/exe", &error);
        std::string name;
        if (!exe.empty()) {
            name = FileNamePart(exe);
            const std::string deleted = " (deleted)";
            if (name.size() > deleted.size() &&
                name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
                name.resize(name.size() - deleted.size());
        } else if (error == EACCES || error == EPERM) {
            // Another user's process: the link is unreadable, its short name is not. Kernel
            // threads (no executable at all) are not programs and are left out.
            std::ifstream comm(base + "/comm");
            std::getline(comm, name);
        }
        if (!name.empty()) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

ProcessInfo& GetProcessInfo() { return Slot().Get(); }
void SetProcessInfo(std::shared_ptr<ProcessInfo> info) { Slot().Set(std::move(info)); }

std::string OwnExecutablePath() { return GetProcessInfo().ExecutablePath(); }
std::vector<std::string> RunningProcessNames() { return GetProcessInfo().ProcessNames(); }

bool ProcessNameMatches(const std::string& a, const std::string& b) {
    return EqualsNoCase(WithoutExe(a), WithoutExe(b));
}

}  // namespace plat
