#pragma once
// The option's connection to the switch box through the serial helper library. It sends single
// command bytes with one retry and keeps the process-wide relay shadow (for display, raw files and
// the simulator). The box answers nothing to a set command, so the waits are the only acknowledgement.
// (Interface shared with hardware/ and option/: keep these signatures.)
#include <cstdint>
#include <string>
#include "platform/DynamicLibrary.h"

class CSwitchBoxLink {
public:
    // simulate: a simulated link never touches a port. libraryPath: the serial library file.
    CSwitchBoxLink(bool simulate, const std::string& libraryPath);
    ~CSwitchBoxLink();
    CSwitchBoxLink(const CSwitchBoxLink&) = delete;
    CSwitchBoxLink& operator=(const CSwitchBoxLink&) = delete;

    bool IsSimulated() const { return m_simulate; }
    // A simulated link counts as having its library.
    bool HasLibrary() const;
    bool IsOpen() const { return m_open; }
    const std::string& PortName() const { return m_portName; }
    void SetPortName(const std::string& name) { m_portName = name; }

    int OpenSwitchBox(const std::string& portName);  // 0 = success
    int CloseSwitchBox();
    int SendSwitchCommand(int byte);                 // 0 = sent, -1 = failed
    int SetSwitchConfiguration(int channel, int configuration, bool hall);  // -1 for bad arguments
    // The process-wide relay state word (12 bits, one nibble per channel).
    static int GetRelayState();
    static void ResetRelayStateForTests();

private:
    bool m_simulate;
    bool m_open = false;
    std::string m_portName;
    std::string m_libraryPath;
    plat::LibraryHandle m_library = nullptr;
    int (*m_OPENCOM)(const char*) = nullptr;
    int (*m_CLOSECOM)() = nullptr;
    int (*m_SENDBYTE)(int) = nullptr;
    int (*m_READBYTE)() = nullptr;
};
