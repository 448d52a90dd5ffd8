// The monitor's logic without widgets: every button of the main window as a timed sequence of steps
// (write bytes, wait, read what arrives) over an abstract port and clock. One sequence runs at a time;
// the window disables its action controls while State().busy is set.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/IMonitorPort.h"
#include "switchbox/SwitchRelays.h"

namespace monitor {

enum class MonitorCommand {
    ReadConfig,
    SetDefaultsAndRead,
    ShortChannel1,
    ShortChannel2,
    ShortChannel3,
    OptoTest,
    ShortAll,
    ActivateAll,
    QueryFirmware,
    UpdateTemperature,
    UpdateUptime,
    UpdateVoltage,
    LightIndicator,
    CommandSet,
};

enum class Listing { LightCodes, CommandSet };

// What the window shows. Relay and monitor boxes are indexed by the relay's state-word bit.
struct stMONITOR_STATE {
    bool active = false;  // "activate" ran and no failure or close since
    bool busy = false;  // a sequence runs
    std::array<bool, switchbox::kRelayCount> relay{};
    std::array<bool, switchbox::kRelayCount> monitor{};
    std::string com;
    std::string firmware;
    std::string temperature;
    std::string voltage;
    std::string uptime;
    std::string status;
    std::string lightListing;
    std::string commandSetListing;
    std::string terminal;
};

class IMonitorEvents {
public:
    virtual ~IMonitorEvents() = default;
    virtual void StateChanged() = 0;
    virtual void ShowListing(Listing listing) = 0;
    // The port failed and was closed; the window is back in the deactivated state.
    virtual void PortFailed(const std::string& message) = 0;
};

struct stMONITOR_TIMING {
    // A read that has fewer than the characters it may take keeps taking arrivals until this long
    // passes without one.
    int readTimeout_ms = 50;
};

class CMonitorController : public IMonitorPortListener {
public:
    CMonitorController(IMonitorPort& port, IMonitorClock& clock, stMONITOR_TIMING timing = {});
    ~CMonitorController() override;
    CMonitorController(const CMonitorController&) = delete;
    CMonitorController& operator=(const CMonitorController&) = delete;

    void SetEvents(IMonitorEvents* events) { m_events = events; }
    const stMONITOR_STATE& State() const { return m_state; }

    void Activate();
    void Deactivate();
    // False (and nothing sent) while another sequence runs.
    bool Run(MonitorCommand command);
    // A relay check box clicked (or set by the program with a changed state).
    bool ClickRelay(int kind, int channel, bool checked);
    // One of the twelve hidden read-back buttons.
    bool ClickReadBack(int kind, int channel);
    // The terminal's "Send".
    bool Send(const std::string& text, bool newLine);
    // "Close": clears the "Com:" field and closes the port, dropping any running sequence.
    void ClosePort();

    void OnBytesArrived() override;
    void OnPortFailure(const std::string& message) override;

private:
    struct stSTEP {
        enum class Kind { Write, Wait, Read, Do };
        Kind kind = Kind::Do;
        std::string bytes;
        int ms = 0;
        std::size_t most = 0;
        // Read: gets the reply and returns the steps that run before the rest (a program-set check box
        // behaves as a click).
        std::function<std::vector<stSTEP>(const std::string&)> reply;
        std::function<void()> action;
    };
    using Steps = std::vector<stSTEP>;

    static stSTEP Write(std::string bytes);
    static stSTEP Wait(int ms);
    static stSTEP Read(std::size_t most, std::function<Steps(const std::string&)> reply);
    static stSTEP Do(std::function<void()> action);

    Steps QuerySteps(char command, std::string stMONITOR_STATE::*field);
    Steps ClickSteps(int kind, int channel, bool checked);
    Steps ReadBackSteps(int kind, int channel);
    Steps ReadConfigSteps();
    Steps ListingSteps(char command, Listing listing);

    bool Start(Steps steps);
    void RunSteps();
    void ContinueRead(unsigned generation);
    void FinishRead();
    void Finish();
    void Fail(const std::string& message);
    void Notify();
    void After(int ms, std::function<void()> done);
    // Up to `most` characters from the port without its NUL characters, which the box's line
    // discards: they never show and never count towards a read's length. `arrived` tells whether
    // the port had anything at all.
    std::string Take(std::size_t most, bool* arrived = nullptr);

    IMonitorPort& m_port;
    IMonitorClock& m_clock;
    stMONITOR_TIMING m_timing;
    IMonitorEvents* m_events = nullptr;
    stMONITOR_STATE m_state;
    std::deque<stSTEP> m_steps;
    stSTEP m_read;  // the read step waiting for its reply
    std::string m_reply;
    unsigned m_generation = 0;  // bumped when a sequence is dropped, so its pending waits do nothing
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace monitor
