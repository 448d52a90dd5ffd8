#pragma once
// labora --emulate: canbusd, rbm-emu and rbx200-emu started for one run, the option pointed at them
// (NODELINK_BUS for the bus, a settings overlay for the switch box's Port and Live), the host's
// platform model published to rbm-emu's platform file, and all of them stopped when the run ends.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CPlatformModel;

// The CAN library's SDO time-out (ms); labora --emulate scales it by --speed unless it is set.
constexpr const char* kSdoTimeoutVariable = "NODELINK_SDO_TIMEOUT_MS";

// Keeps `path` holding the model's temperature, field and rotator position while it exists: written
// inside every host call that moves them, before the caller hears the value (so a field reported
// stable is the module's field before the option can measure at it), and every 100 ms of the clock
// service, so that the module follows a sweep nobody asks about.
class CPlatformPublisher {
public:
    CPlatformPublisher(CPlatformModel& model, std::string path);
    ~CPlatformPublisher();
    CPlatformPublisher(const CPlatformPublisher&) = delete;
    CPlatformPublisher& operator=(const CPlatformPublisher&) = delete;
    static constexpr uint32_t kPeriod_ms = 100;

private:
    CPlatformModel& m_model;
    int m_timer;
};

struct stEMULATION_CONFIG {
    std::string binDir;  // where canbusd, rbm-emu and rbx200-emu are
    std::string model;  // the sample model file
    double speed = 1.0;  // the emulators' time scale, the host's --speed
};

class CEmulation {
public:
    explicit CEmulation(stEMULATION_CONFIG config);
    ~CEmulation();  // Stop()
    CEmulation(const CEmulation&) = delete;
    CEmulation& operator=(const CEmulation&) = delete;

    // Starts the three and sets NODELINK_BUS and RESISTRA_SETTINGS_OVERLAY for this process. False
    // with a message on `err` (and whatever was started stopped) when one does not come up.
    bool Start(std::ostream& err);
    // Keeps rbm-emu's platform file holding the model's temperature, field and rotator position
    // (see CPlatformPublisher), until Stop.
    void Publish(CPlatformModel& model);
    // Stops the publishing; before the model goes.
    void Unpublish();
    // Stops the publishing, ends the emulators and removes the run's folder.
    void Stop();

    const std::string& PlatformFile() const { return m_platformFile; }
    // The emulators that ended since they started, each as "NAME (pid N) exited with status S" or
    // "NAME (pid N) was killed by signal S"; each is reported once.
    std::vector<std::string> EndedEmulators();

private:
    bool Spawn(const std::vector<std::string>& args, const std::string& output, std::ostream& err);
    // The first line of `output` containing `marker`, waiting for the child to write it.
    bool FirstLine(const std::string& output, const std::string& marker, std::string* line, std::ostream& err);

    stEMULATION_CONFIG m_config;
    std::string m_dir, m_platformFile;
    std::vector<pid_t> m_children;
    std::vector<std::string> m_names;  // of m_children, in the same order
    bool m_setSdoTimeout = false;  // NODELINK_SDO_TIMEOUT_MS is this run's
    std::unique_ptr<CPlatformPublisher> m_publisher;
};

// Writes the platform file rbm-emu reads (temperature_K, field_Oe, position_deg), replacing it
// by a rename so that a half-written file is never read.
bool WritePlatformFile(const std::string& path, double kelvin, double oersted, double degrees);
