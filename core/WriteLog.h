#pragma once
// The option log: one time-stamped line per call to the log file (open, append, close) and to the
// log window. Its trace level (the settings file's DEBUG/trace bits) says which trace lines the
// code writes to it.
#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

class COptionClock;

class COptionLog {
public:
    explicit COptionLog(COptionClock& clock) : m_clock(clock) {}

    // Appends one line; 0, or 1 when the log file could not be opened (the line is then lost).
    int Write(const std::string& text);

    // Until a path is set the log has no file and Write returns 1.
    void SetFilePath(const std::string& path);
    // Receives each window line (the log window attaches here); an empty function detaches.
    void SetWindowSink(std::function<void(const std::string&)> sink);

    // Bits: 1 basic, 2 detailed runs, 4 mobility and IV. Set at Install; every thread reads it.
    void SetTraceLevel(int level) { m_traceLevel.store(level); }
    int TraceLevel() const { return m_traceLevel.load(); }

private:
    COptionClock& m_clock;
    mutable std::mutex m_mutex;
    std::string m_path;
    std::function<void(const std::string&)> m_sink;
    std::atomic<int> m_traceLevel{0};
};

// The process's option log, stamped by the option clock.
COptionLog& OptionLog();
inline int WriteLog(const std::string& text) { return OptionLog().Write(text); }
inline void SetLogFilePath(const std::string& path) { OptionLog().SetFilePath(path); }
inline void SetLogWindowSink(std::function<void(const std::string&)> sink) {
    OptionLog().SetWindowSink(std::move(sink));
}
// True when the option log's trace level has any of the bits of `mask`.
inline bool Tracing(int mask = 1) { return (OptionLog().TraceLevel() & mask) != 0; }

// The two line forms for a given local time and clock value.
std::string LogFileLine(const std::tm& local, double stamp, const std::string& text);
std::string LogWindowLine(const std::tm& local, const std::string& text);
