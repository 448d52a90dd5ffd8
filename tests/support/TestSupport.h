#pragma once
// Fixtures shared by the option's tests: a temporary install tree that the test presents itself
// from, a recording host published under the platform's identifier, and scoped environment values.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Automation.h"
#include "platform/Process.h"
#include "tests/support/TempDir.h"

namespace testing_support {

// A fresh temporary folder, removed with everything in it at the end.
// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// Presents the test program as `exePath` among the running `processNames`.
class FakeProcessInfo : public plat::ProcessInfo {
public:
    FakeProcessInfo(std::string exePath, std::vector<std::string> processNames)
        : m_exe(std::move(exePath)), m_names(std::move(processNames)) {}
    std::string ExecutablePath() override { return m_exe; }
    std::vector<std::string> ProcessNames() override { return m_names; }

private:
    std::string m_exe;
    std::vector<std::string> m_names;
};

// "<root>/Hd<Platform>/Labora" with "Resistra/system", "Resistra/logfiles" and "Data" beside it,
// the process presented as the platform's executable in it, RESISTRA_ROOT and XDG_CONFIG_HOME
// pointing into the tree. Restores the process info at the end.
class InstallTree {
public:
    explicit InstallTree(const std::string& platformFolder = "HdFjord", const std::string& executable = "Fjord.exe");
    ~InstallTree();
    std::string Root() const { return m_dir.Path(); }
    std::string LaboraDir() const { return m_base + "/Labora"; }
    std::string OptionDir() const { return m_base + "/Resistra"; }
    std::string DataDir() const { return m_base + "/Data"; }
    std::string SettingsPath() const { return OptionDir() + "/system/Resistra.ini"; }
    std::string LogPath() const { return OptionDir() + "/logfiles/ResistraLog.txt"; }
    void WriteSettings(const std::string& text) const;
    // Presents the process as running from another folder.
    void SetExecutable(const std::string& exePath, std::vector<std::string> processNames = {}) const;

private:
    TempDir m_dir;
    std::string m_base;
    std::unique_ptr<ScopedEnv> m_root, m_config;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::vector<std::string> ReadLines(const std::string& path);  // without CR LF
// The fields of a file row between separators (an empty row is one empty field).
std::vector<std::string> SplitFields(const std::string& row, char separator = ',');
// A data file's rows after the [Data] section's title row.
std::vector<std::string> DataRows(const std::string& path);

// One recorded host call: method name and its arguments by value (outputs as they were on entry).
struct HostCall {
    std::string method;
    std::vector<plat::Variant> args;
};

struct HostLogEntry {
    int level;
    std::string source, message;
};

// A host automation object answering every method of HostInterfaceDesc(): records the calls,
// collects LogError entries, hands out command ids 101, 102, ... and menu ids 1001, 1002, ...,
// and returns the values set in its public fields for the readings.
class RecordingHost : public plat::DispatchObject {
public:
    static plat::ComPtr<RecordingHost> Create();

    std::vector<HostCall> Calls() const;
    std::vector<std::string> CallNames() const;
    std::vector<HostLogEntry> Errors() const;
    void ClearCalls();
    int Holdoff() const;

    // Readings the host reports.
    double temperature_K = 300.0, field_Oe = 0.0, position_deg = 0.0, pressure = 0.001;
    int temperatureStatus = 1, fieldStatus = 1, positionStatus = 1, pressureStatus = 1, chamber = 1, macroState = 0;
    double maxField_Oe = 90000.0, magnetOther = 1.0, fieldRate = 250.0;
    // SetField moves field_Oe to its set point at once (a magnet that is always there).
    bool fieldFollowsSetField = false;

private:
    RecordingHost();
    void Record(const char* method, plat::Variant* args, size_t count);
    mutable std::mutex m_;
    std::vector<HostCall> m_calls;
    std::vector<HostLogEntry> m_errors;
    int m_nextCommandId = 101, m_nextMenuId = 1001, m_holdoff = 0;
};

// Publishes a host object under an identifier for the lifetime of the object.
class PublishedHost {
public:
    PublishedHost(plat::IUnknown* host, const std::string& progId);
    ~PublishedHost();

private:
    uint32_t m_cookie = 0;
};

}  // namespace testing_support
