#pragma once
// The running program and the other running processes. Tests install their own ProcessInfo so that
// a test program can present itself as the host without being named like one.
#include <memory>
#include <string>
#include <vector>

namespace plat {

class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;
    // Full path of the running executable.
    virtual std::string ExecutablePath() = 0;
    // File names (no folder) of the running processes' executables.
    virtual std::vector<std::string> ProcessNames() = 0;
};

// /proc based.
class SystemProcessInfo : public ProcessInfo {
public:
    std::string ExecutablePath() override;
    std::vector<std::string> ProcessNames() override;
};

ProcessInfo& GetProcessInfo();
void SetProcessInfo(std::shared_ptr<ProcessInfo> info);  // nullptr restores the system one

std::string OwnExecutablePath();
std::vector<std::string> RunningProcessNames();

// Case-insensitive comparison of two executable names; a trailing ".exe" is optional on either side.
bool ProcessNameMatches(const std::string& a, const std::string& b);

}  // namespace plat
