#include "core/WriteLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/TimeStamp.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace {
// "%m/%d/%Y %I:%M:%S %p ".
std::string DateAndTime(const std::tm& t) {
    const plat::stHOUR12 h = plat::TwelveHour(t.tm_hour);
    return plat::Format("%02d/%02d/%04d %02d:%02d:%02d %s ", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, h.hour,
                        t.tm_min, t.tm_sec, h.suffix);
}
}  // namespace

std::string LogFileLine(const std::tm& local, double stamp, const std::string& text) {
    return DateAndTime(local) + plat::Format("%.3f", stamp) + " " + text;
}

std::string LogWindowLine(const std::tm& local, const std::string& text) { return DateAndTime(local) + " " + text; }

void COptionLog::SetFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
}

void COptionLog::SetWindowSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = std::move(sink);
}

int COptionLog::Write(const std::string& text) {
    std::tm local = plat::LocalTime(plat::Now());
    double stamp = m_clock.Now();
    std::string path;
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        path = m_path;
        sink = m_sink;
    }
    if (path.empty()) return 1;
    // One open-append-close per line; O_APPEND keeps lines from several threads whole. A FIFO or
    // a device in the log's place is refused rather than waited on.
    int fd = plat::OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return 1;
    std::string line = LogFileLine(local, stamp, text) + "\r\n";
    // A write cut short (a full disk, a file-size limit) is cut back off, so that the next line
    // does not start inside this one; the lock keeps that from taking another writer's line.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    ssize_t written = ::write(fd, line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size()) && written > 0 && sized) {
        [[maybe_unused]] int cut = ::ftruncate(fd, st.st_size);
    }
    ::close(fd);
    if (sink) sink(LogWindowLine(local, text));
    return 0;
}

COptionLog& OptionLog() {
    // Never destroyed, like the clock: a worker may log while the process exits.
    static auto* log = new COptionLog(OptionClock());
    return *log;
}
