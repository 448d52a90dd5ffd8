#include "core/WriteLog.h"

#include <fcntl.h>
#include <unistd.h>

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

std::string COptionLog::FilePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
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
    // One open-append-close per line; O_APPEND keeps lines from several threads whole.
    int fd = plat::OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return 1;
    std::string line = LogFileLine(local, stamp, text) + "\r\n";
    ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    (void)written;
    if (sink) sink(LogWindowLine(local, text));
    return 0;
}

COptionLog& OptionLog() {
    // Never destroyed, like the clock: a worker may log while the process exits.
    static auto* log = new COptionLog(OptionClock());
    return *log;
}
