#pragma once
// Faults a test can put under a file: a small file system of its own (to fill up or make
// read-only), an immutable file (which stops root too, where chmod does not), a full file system.
// Each says why it cannot be had, so that a test skips with that reason. Header-only, system
// headers only, so that unit tests and end-to-end tests alike can use it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fault_test {

inline std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A tmpfs of `size` bytes mounted on `folder` (which must exist) for the object's life.
class ScopedTmpfs {
public:
    ScopedTmpfs(const std::string& folder, const std::string& size) : m_folder(folder) {
        const std::string options = "size=" + size + ",mode=0777";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
            m_mounted = true;
        else
            m_why = Errno("cannot mount a tmpfs here (needs root)");
    }
    ~ScopedTmpfs() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool Ok() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    // From now on nothing on it can be written, by root neither.
    bool MakeReadOnly() {
        if (::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) return true;
        m_why = Errno("cannot remount read-only");
        return false;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_why;
};

// The immutable flag (chattr +i) on a file for the object's life.
class ScopedImmutable {
public:
    explicit ScopedImmutable(const std::string& path) : m_path(path) { m_ok = Set(true); }
    ~ScopedImmutable() {
        if (m_ok) Set(false);
    }
    ScopedImmutable(const ScopedImmutable&) = delete;
    ScopedImmutable& operator=(const ScopedImmutable&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Why() const { return m_why; }

private:
    bool Set(bool on) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            m_why = Errno("cannot open the file for its flags");
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!ok) m_why = Errno("this file system or user cannot set the immutable flag");
        ::close(fd);
        return ok;
    }

    std::string m_path;
    bool m_ok = false;
    std::string m_why;
};

// Fills the file system that holds `folder` with a file of its own until nothing more fits.
// True when the last write ended in ENOSPC.
inline bool FillFileSystem(const std::string& folder) {
    const std::string path = folder + "/filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    bool full = false;
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    // A file system that gives back pages does so in page steps: a last short write may still fit.
    const std::string byte(1, 'f');
    while (::write(fd, byte.data(), 1) == 1) {}
    ::close(fd);
    return full;
}

}  // namespace fault_test
