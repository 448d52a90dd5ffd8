#include "core/WriteLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "core/TimeStamp.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

namespace {
std::mutex g_mutex;
std::string g_path;
std::function<void(const std::string&)> g_sink;

// "%m/%d/%Y %I:%M:%S %p " by hand: the process locale may not be "C" once a GUI has started.
std::string DateAndTime(const std::tm& t) {
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    return plat::Format("%02d/%02d/%04d %02d:%02d:%02d %s ", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, hour12,
                        t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
}
}  // namespace

std::string LogFileLine(const std::tm& local, double stamp, const std::string& text) {
    return DateAndTime(local) + plat::Format("%.3f", stamp) + " " + text;
}

std::string LogWindowLine(const std::tm& local, const std::string& text) {
    return DateAndTime(local) + " " + text;
}

void SetLogFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_path = path;
}

std::string LogFilePath() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_path;
}

void SetLogWindowSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

int WriteLog(const std::string& text) {
    std::tm local = plat::LocalTime(plat::Now());
    double stamp = TimeStamp();
    std::string path;
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        path = g_path;
        sink = g_sink;
    }
    if (path.empty()) return 1;
    // One open-append-close per line; O_APPEND keeps lines from several threads whole.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    std::string line = LogFileLine(local, stamp, text) + "\r\n";
    ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    (void)written;
    if (sink) sink(LogWindowLine(local, text));
    return 0;
}
