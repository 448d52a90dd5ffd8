#include "host/InstallLayout.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "interfaces/SettingsKeys.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

namespace fs = std::filesystem;

const char* const kSystemLibraries[2] = {kOptionLibraryFile, kSerialLibraryFile};

stINSTALL_PATHS InstallPaths(const std::string& root, const stLABORA_PLATFORM& platform) {
    stINSTALL_PATHS p;
    p.base = root + "/" + platform.folder;
    p.laboraDir = p.base + "/" + kHostFolder;
    p.executable = p.laboraDir + "/" + platform.executable;
    p.optionDir = p.base + "/" + kOptionFolder;
    p.systemDir = p.optionDir + "/" + kSystemFolder;
    p.logDir = p.optionDir + "/" + kLogFolder;
    p.logFile = p.logDir + "/" + kLogFile;
    p.dataDir = p.base + "/" + kDataFolder;
    p.settingsFile = p.systemDir + "/" + kSettingsFile;
    p.optionLibrary = p.systemDir + "/" + kOptionLibraryFile;
    return p;
}

namespace {
std::string TempNameFor(const std::string& path) { return path + ".tmp-" + std::to_string(::getpid()); }

bool SameContent(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    char ba[65536], bb[65536];
    for (;;) {
        fa.read(ba, sizeof ba);
        fb.read(bb, sizeof bb);
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return fa.eof() && fb.eof();
        if (!std::equal(ba, ba + fa.gcount(), bb)) return false;
    }
}

// The same file (a hard link made earlier) or a file with the same bytes.
bool UpToDate(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    if (!fs::exists(dst, ec)) return false;
    if (fs::equivalent(src, dst, ec)) return true;
    auto srcSize = fs::file_size(src, ec);
    if (ec) return false;
    auto dstSize = fs::file_size(dst, ec);
    if (ec || srcSize != dstSize) return false;
    return SameContent(src, dst);
}

// A hard link where source and tree share a file system, a copy otherwise. The new file replaces
// the old one by rename, so a program or library in use keeps its old file until it exits.
void Install(const std::string& src, const std::string& dst, stLAYOUT_RESULT& result) {
    std::error_code ec;
    if (UpToDate(src, dst)) return;
    std::string tmp = TempNameFor(dst);
    fs::remove(tmp, ec);
    fs::create_hard_link(src, tmp, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, ec);
        if (!ec) {
            fs::permissions(tmp, fs::status(src).permissions(), ec);
            fs::last_write_time(tmp, fs::last_write_time(src), ec);
        }
    }
    if (!ec) fs::rename(tmp, dst, ec);
    // A rename between two links of one file does nothing and leaves the temporary name behind.
    std::error_code ignored;
    if (!ec) fs::remove(tmp, ignored);
    if (ec) {
        fs::remove(tmp, ec);
        result.ok = false;
        result.problems.push_back("cannot install " + dst + " from " + src + ": " + ec.message());
        return;
    }
    result.created.push_back(dst);
}

void MakeFolder(const std::string& path, stLAYOUT_RESULT& result) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return;
    if (fs::create_directories(path, ec); ec || !fs::is_directory(path)) {
        result.ok = false;
        result.problems.push_back("cannot create folder " + path + (ec ? ": " + ec.message() : ""));
        return;
    }
    result.created.push_back(path + "/");
}

// Writes the file only when there is none: the new file is linked into place, which fails when
// a file of that name appeared meanwhile, so an existing settings file is never replaced.
void WriteIfMissing(const std::string& path, const std::string& text, stLAYOUT_RESULT& result) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return;
    std::string tmp = TempNameFor(path);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            fs::remove(tmp, ec);
            result.ok = false;
            result.problems.push_back("cannot write " + path);
            return;
        }
    }
    fs::create_hard_link(tmp, path, ec);
    std::error_code ignored;
    fs::remove(tmp, ignored);
    if (ec && ec != std::errc::file_exists) {
        result.ok = false;
        result.problems.push_back("cannot write " + path + ": " + ec.message());
        return;
    }
    if (!ec) result.created.push_back(path);
}

// Temporary names ("<name>.tmp-<pid>") of the files this layout writes, left by a host that ended
// between making one and renaming it. Only the tree's lock holder lays the tree out, so none of
// them is still being written.
void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& names) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        for (const std::string& name : names) {
            const std::string prefix = name + ".tmp-";
            if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
                file.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
                std::error_code ignored;
                fs::remove(it->path(), ignored);
            }
        }
    }
}
}  // namespace

stLAYOUT_RESULT EnsureInstallTree(const stINSTALL_PATHS& paths, const stLAYOUT_SOURCES& sources) {
    stLAYOUT_RESULT result;
    for (const std::string& folder : {paths.laboraDir, paths.systemDir, paths.logDir, paths.dataDir})
        MakeFolder(folder, result);
    if (!result.ok) return result;
    RemoveLeftovers(paths.laboraDir, {fs::path(paths.executable).filename().string(), kCanLibraryFile});
    RemoveLeftovers(paths.systemDir, {kSystemLibraries[0], kSystemLibraries[1], kSettingsFile});

    std::error_code ec;
    if (!sources.program.empty() && fs::exists(sources.program, ec)) Install(sources.program, paths.executable, result);
    for (const char* name : kSystemLibraries) {
        std::string src;
        if (name == kSystemLibraries[0] && !sources.optionLibrary.empty()) {
            src = sources.optionLibrary;
            if (!fs::exists(src, ec)) {
                result.ok = false;
                result.problems.push_back("no option library at " + src);
                continue;
            }
        } else if (!sources.libraryDir.empty()) {
            src = sources.libraryDir + "/" + name;
        }
        if (!src.empty() && fs::exists(src, ec)) Install(src, paths.systemDir + "/" + name, result);
    }
    if (!sources.libraryDir.empty()) {
        const std::string src = sources.libraryDir + "/" + kCanLibraryFile;
        if (fs::exists(src, ec)) Install(src, paths.laboraDir + "/" + kCanLibraryFile, result);
    }
    WriteIfMissing(paths.settingsFile, DefaultSettingsText(), result);
    return result;
}

std::string DefaultSettingsText() {
    std::string text =
        "; Settings of the Resistra option, read at Install. Every key is shown with its default; a\r\n"
        "; missing key takes its default. The control panel's \"Settings...\" edits the common ones.\r\n";
    std::string_view section;
    for (const stSETTING_KEY& key : AllSettingKeys()) {
        if (!plat::EqualsNoCase(key.section, section)) {
            section = key.section;
            text += "\r\n[" + std::string(section) + "]\r\n";
        }
        text += "; " + std::string(key.help) + "\r\n";
        // A key without a fixed default stays commented out, so that its default applies.
        text += (key.hasDefault ? "" : ";") + std::string(key.key) + "=" + SettingDefaultText(key) + "\r\n";
    }
    return text;
}

CTreeLock::~CTreeLock() {
    if (m_fd >= 0) ::close(m_fd);
}

namespace {
// The holder writes its id just after it took the lock, so a reader may find the file still empty.
int ReadHolder(const std::string& lockFile) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return 0;
        char text[32] = {};
        ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        int pid = n > 0 ? std::atoi(text) : 0;
        if (pid > 0) return pid;
        plat::Sleep(2);
    }
    return 0;
}
}  // namespace

TreeLockResult CTreeLock::Acquire(const std::string& base) {
    if (m_fd >= 0) return TreeLockResult::Held;
    m_holder = 0;
    m_problem.clear();
    std::error_code ec;
    fs::create_directories(base, ec);
    const std::string file = LockFile(base);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0) {
        m_problem = "cannot open " + file + ": " + std::strerror(errno);
        return TreeLockResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_problem = file + " is not a regular file";
        return TreeLockResult::Failed;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            m_holder = ReadHolder(file);
            return TreeLockResult::InUse;
        }
        m_problem = "cannot lock " + file + ": " + std::strerror(err);
        return TreeLockResult::Failed;
    }
    const std::string text = std::to_string(::getpid()) + "\n";
    // Without the id the lock still holds; a second host then names no process.
    [[maybe_unused]] const bool idWritten =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    m_fd = fd;
    return TreeLockResult::Held;
}

bool CTreeLock::Adopt(const std::string& base, int fd) {
    if (m_fd >= 0 || fd < 0) return false;
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::stat(LockFile(base).c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        return false;
    // Locking again through the description that holds the lock succeeds at once; any other
    // description of the file would find it held.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    // Programs the host starts later do not inherit it.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_fd = fd;
    return true;
}

int CTreeLock::KeepAcrossExec() {
    if (m_fd >= 0) ::fcntl(m_fd, F_SETFD, 0);
    return m_fd;
}

std::string TreeInUseMessage(const std::string& base, int holderPid) {
    std::string holder = holderPid > 0 ? "the host with process id " + std::to_string(holderPid) : "another host";
    return "the install tree " + base + " is in use by " + holder + "; one host runs on a platform's tree at a time";
}
