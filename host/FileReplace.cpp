/*
 * Writes a text to a temporary file beside the target, then renames it over the target; staying in
 * one folder lets the rename swap the files in one step.
 */
#include "host/FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReplaceFileWith(const std::string& path, const std::string& text, std::string* error) {
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    const auto fail = [&](int cause, bool made) {
        if (made) ::unlink(tmp.c_str());
        *error = "cannot write " + path + ": " + std::strerror(cause);
        return false;
    };
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno, false);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close can change errno, so the cause of the failed write is kept first.
            const int cause = errno;
            ::close(fd);
            return fail(cause, true);
        }
        // write may take fewer bytes than asked: after 300 of 1000, the next pass offers the
        // remaining 700.
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(errno, true);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno, true);
    return true;
}
