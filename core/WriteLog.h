#pragma once
// The option log: one time-stamped line per call to the log file (open, append, close) and to the
// log window.
#include <ctime>
#include <functional>
#include <string>

// Appends one line; 0, or 1 when the log file could not be opened (the line is then lost).
int WriteLog(const std::string& text);

// Install sets the path; until then WriteLog has no file and returns 1.
void SetLogFilePath(const std::string& path);
std::string LogFilePath();

// Receives each window line (the log window attaches here); an empty function detaches.
void SetLogWindowSink(std::function<void(const std::string&)> sink);

// The two line forms for a given local time and clock value (exposed for tests).
std::string LogFileLine(const std::tm& local, double stamp, const std::string& text);
std::string LogWindowLine(const std::tm& local, const std::string& text);
