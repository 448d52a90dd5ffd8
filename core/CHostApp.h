#pragma once
// The one link to the host application's automation object, with the option-wide identity values.
// Every host method is called by name; its dispatch id is looked up once and cached.
#include <mutex>
#include <string>
#include <vector>

#include "platform/Automation.h"

class CHostApp {
public:
    CHostApp();
    ~CHostApp();
    CHostApp(const CHostApp&) = delete;
    CHostApp& operator=(const CHostApp&) = delete;

    // Finds the first running host among the binding table's executables and creates its object by
    // identifier; builds the version text and reads the magnet limits. Returns the platform (0: none).
    int Bind();
    // Binds to a given object instead (tests and the host's own console).
    void BindTo(plat::ComPtr<plat::IDispatch> host, int platform);
    bool IsBound() const { return m_caller.IsBound(); }

    // ---- identity and option-wide values ----
    int m_optHandle = 0;
    int m_platform = 0;
    int m_simulation = 0;
    double m_maxField_Oe = 0.0;
    double m_fieldRate_OePerSec = 250.0;
    std::string m_moduleName, m_hwVersion, m_swVersion, m_serialNumber;
    std::string m_logFilePath;
    std::string m_optionLibraryPath;
    std::string m_versionText;
    std::string m_unitSystem = "CGS";

    // ---- host methods ----
    // Each returns the host's status unless stated, or the negative result of a call that did not
    // go through. Outputs are written whenever the call went through, whatever the status.
    int RegisterMeasurement(const std::string& mnemonic, const std::string& group, int kind);  // -> id
    int SetSeqCmdItem(int commandId, int handle);
    int ClrSeqCmdItem(int commandId, int handle);
    int UnRegisterMeasurement(int commandId);
    int AddMenuItem(const std::string& path, int* id);
    int DeleteMenuItem(const std::string& path, int id);
    int EnableMenuItem(int id, int enable);
    int LogError(int level, const std::string& source, const std::string& message);  // value 10
    int GetMacroState();  // -> the state
    // 1 at measurement start, -1 at the end; on platform 1 sent as "HOLDOFF %i" through SendTaigaCommand.
    int SetHoldoffState(int state);
    int SendTaigaCommand(const std::string& command, std::string* reply, int* error, int retries, double timeout);
    int DisplayGraph(const std::string& path);
    int DisplayStatus(const std::string& text);
    int GetTemperature(double* kelvin, int* status);
    int GetField(double* oersted, int* status);
    int GetPosition(double* degrees, int* status);  // "Horizontal Rotator"
    int GetPressure(double* value, int* status);
    int GetChamber(int* status);
    int GetTemperatureSetpoints(double* setpoint, double* rate, int* approach);
    int SetTemperature(double kelvin, double rate, int approach);
    int SetField(double oersted, double rate);
    int SetPosition(double degrees);
    int SetChamber(int code);
    int RegisterRedirectEx();
    int UnregisterRedirect();
    int GetMagnetLimits(double* maxField, double* other, double* rate);

    // Number of name lookups made (each method name once).
    int LookupCount() const { return m_caller.LookupCount(); }

private:
    int Call(const char* name, std::vector<plat::Variant> args);
    // False when the call did not go through (no host, or the dispatch failed); *status is then the
    // failure, otherwise the host's status.
    bool Dispatch(const char* name, std::vector<plat::Variant> args, int* status);
    // A reading method whose last two arguments are &value and &status.
    int ValueAndStatus(const char* name, std::vector<plat::Variant> leading, double* value, int* status);
    // Host calls come from the host's thread and from measurement threads; the host object, like
    // an apartment-bound automation object, takes one call at a time.
    mutable std::recursive_mutex m_mutex;
    plat::DispatchCaller m_caller;
};
