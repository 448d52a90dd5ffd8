#include "core/CHostApp.h"

#include "core/Paths.h"
#include "interfaces/HostInterface.h"
#include "interfaces/InstallTree.h"
#include "platform/Process.h"
#include "platform/Resources.h"
#include "platform/Strings.h"

using plat::Variant;

CHostApp::CHostApp() = default;
CHostApp::~CHostApp() = default;

int CHostApp::Bind() {
    m_platform = 0;
    std::vector<std::string> running = plat::RunningProcessNames();
    auto isRunning = [&running](const char* executable) {
        for (const std::string& name : running)
            if (plat::ProcessNameMatches(name, executable)) return true;
        return false;
    };
    // The first running host of the table whose object can be created. Another platform's host
    // running beside ours (a second installation, a test) has no object for us, so it is passed over.
    for (const stLABORA_PLATFORM& p : kLaboraPlatforms) {
        if (!isRunning(p.executable)) continue;
        plat::ComPtr<plat::IDispatch> host;
        if (plat::Succeeded(plat::CreateObject(p.progId, host.Put())) && host) {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_caller.Reset(host);
            m_platform = p.number;
            m_maxField_Oe = p.maxField_Oe;
            break;
        }
    }
    m_fieldRate_OePerSec = 250.0;
    m_optionLibraryPath = OptionLibraryPath(m_platform);
    const stLABORA_PLATFORM* bound = PlatformByNumber(m_platform);
    m_versionText = std::string(bound ? bound->name : "Unknown") + " Resistra Option Release";
    auto version = plat::QueryFileVersionString(m_optionLibraryPath, "\\StringFileInfo\\040904b0\\FileVersion");
    m_versionText += version ? " " + *version : " 0.0.0 Build 0";
    if (IsBound()) {
        // Left at the defaults unless the call went through (the host's status is not looked at).
        double maxField = m_maxField_Oe, other = 1.0, rate = m_fieldRate_OePerSec;
        GetMagnetLimits(&maxField, &other, &rate);
        m_maxField_Oe = maxField;
        m_fieldRate_OePerSec = rate;
    }
    return m_platform;
}

void CHostApp::BindTo(plat::ComPtr<plat::IDispatch> host, int platform) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_caller.Reset(std::move(host));
    m_platform = platform;
}

int CHostApp::Call(const char* name, std::vector<Variant> args) {
    int status = 0;
    Dispatch(name, std::move(args), &status);
    return status;
}

bool CHostApp::Dispatch(const char* name, std::vector<Variant> args, int* status) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_caller.IsBound()) {
        *status = -1;
        return false;
    }
    Variant result;
    plat::HRESULT hr = m_caller.Call(name, std::move(args), &result);
    if (plat::Failed(hr)) {
        *status = hr;
        return false;
    }
    int32_t value = 0;
    *status = result.ToInt(value) ? value : 0;
    return true;
}

int CHostApp::RegisterMeasurement(const std::string& mnemonic, const std::string& group, int kind) {
    return Call("RegisterMeasurement",
                {Variant::Int(m_optHandle), Variant::Text(mnemonic), Variant::Text(group), Variant::Int(kind)});
}
int CHostApp::SetSeqCmdItem(int commandId, int handle) {
    return Call("SetSeqCmdItem", {Variant::Int(m_optHandle), Variant::Int(commandId), Variant::Int(handle)});
}
int CHostApp::ClrSeqCmdItem(int commandId, int handle) {
    return Call("ClrSeqCmdItem", {Variant::Int(m_optHandle), Variant::Int(commandId), Variant::Int(handle)});
}
int CHostApp::UnRegisterMeasurement(int commandId) {
    return Call("UnRegisterMeasurement", {Variant::Int(m_optHandle), Variant::Int(commandId)});
}
int CHostApp::AddMenuItem(const std::string& path, int* id) {
    int32_t value = 0;
    int r = Call("AddMenuItem", {Variant::Int(m_optHandle), Variant::Text(path), Variant::RefInt(&value)});
    if (id) *id = value;
    return r;
}
int CHostApp::DeleteMenuItem(const std::string& path, int id) {
    return Call("DeleteMenuItem", {Variant::Int(m_optHandle), Variant::Text(path), Variant::Int(id)});
}
int CHostApp::EnableMenuItem(int id, int enable) {
    return Call("EnableMenuItem", {Variant::Int(m_optHandle), Variant::Int(id), Variant::Int(enable)});
}
int CHostApp::LogError(int level, const std::string& source, const std::string& message) {
    return Call("LogError", {Variant::Int(m_optHandle), Variant::Int(level), Variant::Text(source),
                             Variant::Text(message), Variant::Int(10)});
}
int CHostApp::GetMacroState() { return Call("GetMacroState", {}); }

int CHostApp::SetHoldoffState(int state) {
    if (m_platform == 1) {
        std::string reply;
        int error = 0;
        return SendTaigaCommand(plat::Format("HOLDOFF %i", state), &reply, &error, 15, 10000.0);
    }
    return Call("SetHoldoffState", {Variant::Int(state)});
}

int CHostApp::SendTaigaCommand(const std::string& command, std::string* reply, int* error, int retries,
                               double timeout) {
    std::string replyText;
    int32_t errorValue = 0;
    int r = Call("SendTaigaCommand", {Variant::Text(command), Variant::RefText(&replyText),
                                      Variant::RefInt(&errorValue), Variant::Int(retries), Variant::Double(timeout)});
    if (reply) *reply = replyText;
    if (error) *error = errorValue;
    return r;
}
int CHostApp::DisplayGraph(const std::string& path) {
    return Call("DisplayGraph", {Variant::Int(m_optHandle), Variant::Text(path)});
}
int CHostApp::DisplayStatus(const std::string& text) {
    return Call("DisplayStatus", {Variant::Int(m_optHandle), Variant::Text(text)});
}

// The readings' outputs are kept whatever status the host returns (the option does not look at
// it); only a call that did not go through leaves them untouched.
int CHostApp::ValueAndStatus(const char* name, std::vector<Variant> leading, double* value, int* status) {
    double v = 0.0;
    int32_t s = 0;
    leading.push_back(Variant::RefDouble(&v));
    leading.push_back(Variant::RefInt(&s));
    int r = 0;
    if (Dispatch(name, std::move(leading), &r)) {
        if (value) *value = v;
        if (status) *status = s;
    }
    return r;
}

int CHostApp::GetTemperature(double* kelvin, int* status) {
    return ValueAndStatus("GetTemperature", {}, kelvin, status);
}
int CHostApp::GetField(double* oersted, int* status) { return ValueAndStatus("GetField", {}, oersted, status); }
int CHostApp::GetPosition(double* degrees, int* status) {
    // The Taiga platform has no rotator query.
    if (m_platform == 1) return -1;
    return ValueAndStatus("GetPosition", {Variant::Text("Horizontal Rotator")}, degrees, status);
}
int CHostApp::GetPressure(double* value, int* status) { return ValueAndStatus("GetPressure", {}, value, status); }
int CHostApp::GetChamber(int* status) {
    int32_t s = 0;
    int r = 0;
    if (Dispatch("GetChamber", {Variant::RefInt(&s)}, &r) && status) *status = s;
    return r;
}
int CHostApp::GetTemperatureSetpoints(double* setpoint, double* rate, int* approach) {
    double sp = 0.0, rt = 0.0;
    int32_t ap = 0;
    int r = 0;
    if (Dispatch("GetTemperatureSetpoints", {Variant::RefDouble(&sp), Variant::RefDouble(&rt), Variant::RefInt(&ap)},
                 &r)) {
        if (setpoint) *setpoint = sp;
        if (rate) *rate = rt;
        if (approach) *approach = ap;
    }
    return r;
}
int CHostApp::SetTemperature(double kelvin, double rate, int approach) {
    return Call("SetTemperature", {Variant::Double(kelvin), Variant::Double(rate), Variant::Int(approach)});
}
int CHostApp::SetField(double oersted, double rate) {
    return Call("SetField", {Variant::Double(oersted), Variant::Double(rate), Variant::Int(0), Variant::Int(0)});
}
int CHostApp::SetPosition(double degrees) {
    return Call("SetPosition", {Variant::Double(degrees), Variant::Int(0), Variant::Int(0)});
}
int CHostApp::SetChamber(int code) { return Call("SetChamber", {Variant::Int(code)}); }
int CHostApp::RegisterRedirectEx() {
    return Call("RegisterRedirectEx",
                {Variant::Int(m_optHandle), Variant::Int(0), Variant::Int(415), Variant::Int(415), Variant::Int(2)});
}
int CHostApp::UnregisterRedirect() { return Call("UnregisterRedirect", {Variant::Int(m_optHandle), Variant::Int(0)}); }
int CHostApp::GetMagnetLimits(double* maxField, double* other, double* rate) {
    double a = 0.0, b = 0.0, c = 0.0;
    int r = 0;
    if (Dispatch("GetMagnetLimits", {Variant::RefDouble(&a), Variant::RefDouble(&b), Variant::RefDouble(&c)}, &r)) {
        if (maxField) *maxField = a;
        if (other) *other = b;
        if (rate) *rate = c;
    }
    return r;
}
