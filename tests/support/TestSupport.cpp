/*
 * Builds the surroundings that the option's tests run in and records what reaches the host.
 * InstallTree lays out the folders, points the environment at them and then presents a fake
 * process, while RecordingHost answers host calls through one generic handler and PublishedHost
 * makes such an object findable by identifier. Environment, process information and registration
 * are global to the process, so these objects undo their changes in their destructors and should
 * be nested, not overlapped.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "interfaces/HostInterface.h"

namespace fs = std::filesystem;
using plat::HRESULT;
using plat::Variant;

namespace testing_support {

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : m_name(name) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned. m_had keeps an unset variable apart from one set to an empty string.
    if (const char* old = std::getenv(name.c_str())) {
        m_had = true;
        m_old = old;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

// With the defaults the process appears as <temp>/HdFjord/Labora/Fjord.exe. Only the folders are
// created; no executable file is written.
InstallTree::InstallTree(const std::string& platformFolder, const std::string& executable) {
    m_base = m_dir.Path() + "/" + platformFolder;
    fs::create_directories(LaboraDir());
    fs::create_directories(OptionDir() + "/system");
    fs::create_directories(OptionDir() + "/logfiles");
    fs::create_directories(DataDir());
    fs::create_directories(m_dir.Path() + "/config");
    m_root = std::make_unique<ScopedEnv>("RESISTRA_ROOT", m_dir.Path());
    m_config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.Path() + "/config");
    SetExecutable(LaboraDir() + "/" + executable, {executable});
}

// The process information goes first. The members then go in reverse order of declaration, so both
// environment variables are restored before m_dir deletes the folder they point into.
InstallTree::~InstallTree() { plat::SetProcessInfo(nullptr); }

void InstallTree::WriteSettings(const std::string& text) const { WriteFile(SettingsPath(), text); }

void InstallTree::SetExecutable(const std::string& exePath, std::vector<std::string> processNames) const {
    // Without a list, the executable's own file name becomes the single running process.
    if (processNames.empty()) processNames.push_back(fs::path(exePath).filename().string());
    plat::SetProcessInfo(std::make_shared<FakeProcessInfo>(exePath, std::move(processNames)));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces existing contents. Binary mode keeps line ends as given; the parent folder must already
// exist.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Takes both LF and CR LF files: "a\r\nb\n" gives "a" and "b", with no empty line after the final
// line end.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Starts with one empty field and adds another at each separator, so "a,,b" gives three fields and
// "a," gives two. Quotes have no special meaning.
std::vector<std::string> SplitFields(const std::string& row, char separator) {
    std::vector<std::string> fields(1);
    for (char c : row) {
        if (c == separator)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The flags move one step per line: "[Data]" sets data, the next line is skipped as the title row
// and sets titles, and later lines are collected, blank ones included. Without a "[Data]" line the
// result is empty.
std::vector<std::string> DataRows(const std::string& path) {
    std::vector<std::string> rows;
    bool data = false, titles = false;
    for (const std::string& l : ReadLines(path)) {
        if (titles)
            rows.push_back(l);
        else if (data)
            titles = true;
        else if (l == "[Data]")
            data = true;
    }
    return rows;
}

plat::ComPtr<RecordingHost> RecordingHost::Create() { return plat::ComPtr<RecordingHost>::Attach(new RecordingHost()); }

// Binds the same handler to each described method, so a method added to the description is
// recorded at once and returns 0 until it gets a branch here.
RecordingHost::RecordingHost() : plat::DispatchObject(HostInterfaceDesc()) {
    for (const plat::MethodDesc& m : HostInterfaceDesc().methods) {
        std::string name = m.name;
        size_t count = m.params.size();
        Bind(name, [this, name, count](Variant* a, Variant* r) -> HRESULT {
            // Must come before the lock below, because Record takes m_ itself, and before the
            // branches, because they overwrite the output slots whose entry values it saves.
            Record(name.c_str(), a, count);
            int32_t result = 0;
            std::lock_guard<std::mutex> lock(m_);
            if (name == "RegisterMeasurement") {
                result = m_nextCommandId++;
            } else if (name == "AddMenuItem") {
                *a[2].pI4 = m_nextMenuId++;
            } else if (name == "LogError") {
                m_errors.push_back({a[1].i4, a[2].str, a[3].str});
            } else if (name == "GetMacroState") {
                result = macroState;
            } else if (name == "SetHoldoffState") {
                m_holdoff = a[0].i4;
            } else if (name == "SendTaigaCommand") {
                int state = 0;
                // "HOLDOFF 1" sets the holdoff to 1, sharing the state with SetHoldoffState. Other
                // commands leave it alone but still get "OK" and status 0.
                if (std::sscanf(a[0].str.c_str(), "HOLDOFF %d", &state) == 1) m_holdoff = state;
                *a[1].pStr = "OK";
                *a[2].pI4 = 0;
            } else if (name == "GetTemperature") {
                *a[0].pR8 = temperature_K;
                *a[1].pI4 = temperatureStatus;
            } else if (name == "GetField") {
                *a[0].pR8 = field_Oe;
                *a[1].pI4 = fieldStatus;
            } else if (name == "GetPosition") {
                *a[1].pR8 = position_deg;
                *a[2].pI4 = positionStatus;
            } else if (name == "GetPressure") {
                *a[0].pR8 = pressure;
                *a[1].pI4 = pressureStatus;
            } else if (name == "GetChamber") {
                *a[0].pI4 = chamber;
            } else if (name == "GetTemperatureSetpoints") {
                *a[0].pR8 = temperature_K;
                *a[1].pR8 = 5.0;
                *a[2].pI4 = 0;
            } else if (name == "SetField") {
                // With the flag on, SetField(5000) makes the next GetField report 5000; otherwise
                // the field stays where the test put it.
                if (fieldFollowsSetField) field_Oe = a[0].r8;
            } else if (name == "GetMagnetLimits") {
                *a[0].pR8 = maxField_Oe;
                *a[1].pR8 = magnetOther;
                *a[2].pR8 = fieldRate;
            }
            // r may be null when the caller wants no return value.
            if (r) *r = Variant::Int(result);
            return plat::S_OK;
        });
    }
}

void RecordingHost::Record(const char* method, Variant* args, size_t count) {
    HostCall call;
    call.method = method;
    // Output slots point into the caller's frame: record what they held at the call, by value.
    for (size_t i = 0; i < count; ++i) {
        const Variant& a = args[i];
        switch (a.vt) {
            // A null output pointer is recorded as zero, or as empty text for strings, so the
            // argument count still matches the method.
            case plat::VT::ByRefI4: call.args.push_back(Variant::Int(a.pI4 ? *a.pI4 : 0)); break;
            case plat::VT::ByRefR8: call.args.push_back(Variant::Double(a.pR8 ? *a.pR8 : 0.0)); break;
            case plat::VT::ByRefStr: call.args.push_back(Variant::Text(a.pStr ? *a.pStr : std::string())); break;
            default: call.args.push_back(a); break;
        }
    }
    // Locked only for the append; the copying above touches just the arguments and a local.
    std::lock_guard<std::mutex> lock(m_);
    m_calls.push_back(std::move(call));
}

std::vector<HostCall> RecordingHost::Calls() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_calls;
}

std::vector<std::string> RecordingHost::CallNames() const {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<std::string> names;
    for (const HostCall& c : m_calls) names.push_back(c.method);
    return names;
}

std::vector<HostLogEntry> RecordingHost::Errors() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_errors;
}

// Leaves the id counters and the holdoff alone: after two registrations the next command id is
// still 103.
void RecordingHost::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_);
    m_calls.clear();
    m_errors.clear();
}

int RecordingHost::Holdoff() const {
    std::lock_guard<std::mutex> lock(m_);
    return m_holdoff;
}

PublishedHost::PublishedHost(plat::IUnknown* host, const std::string& progId) {
    // The cookie identifies this registration and is what the destructor needs to revoke it.
    plat::RegisterActiveObject(host, progId, &m_cookie);
}

PublishedHost::~PublishedHost() { plat::RevokeActiveObject(m_cookie); }

}  // namespace testing_support
