#include "switchbox/CSwitchBoxLink.h"

#include <cerrno>

#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "platform/Strings.h"
#include "switchbox/RelayState.h"
#include "switchbox/SwitchConfigurations.h"
#include "switchbox/SwitchProtocol.h"

CSwitchBoxLink::CSwitchBoxLink(bool simulate, const std::string& libraryPath, switchbox::CRelayShadow& relays)
    : m_simulate(simulate), m_libraryPath(libraryPath), m_relays(relays) {
    if (m_simulate) return;
    m_library = plat::LoadLibrary(libraryPath);
    if (!m_library) {
        plat::MessageBox("AfxLoadLibrary, DLL is missing.", libraryPath, plat::MB_OK | plat::MB_ICONWARNING);
        return;
    }
    m_open_com = reinterpret_cast<OpenFn>(plat::GetProcAddress(m_library, "OPENCOM"));
    m_close_com = reinterpret_cast<CloseFn>(plat::GetProcAddress(m_library, "CLOSECOM"));
    m_send_byte = reinterpret_cast<SendFn>(plat::GetProcAddress(m_library, "SENDBYTE"));
    m_read_byte = reinterpret_cast<ReadFn>(plat::GetProcAddress(m_library, "READBYTE"));
    if (!m_open_com || !m_close_com || !m_send_byte || !m_read_byte) {
        plat::MessageBox("AfxLoadLibrary, entry point is missing.", libraryPath, plat::MB_OK | plat::MB_ICONWARNING);
        plat::FreeLibrary(m_library);
        m_library = nullptr;
        m_open_com = nullptr;
        m_close_com = nullptr;
        m_send_byte = nullptr;
        m_read_byte = nullptr;
    }
}

CSwitchBoxLink::~CSwitchBoxLink() {
    if (m_simulate || !m_library) return;
    if (m_open.load()) CloseSwitchBox();
    plat::FreeLibrary(m_library);
}

std::string CSwitchBoxLink::OpenErrorText(int error) {
    if (error == EBUSY) return std::to_string(error) + " (in use by another program)";
    return plat::ErrorCauseText(error);
}

std::string CSwitchBoxLink::LastProblem() const {
    std::lock_guard<std::mutex> lock(m_problemLock);
    return m_problem;
}

void CSwitchBoxLink::SetProblem(std::string text) {
    std::lock_guard<std::mutex> lock(m_problemLock);
    m_problem = std::move(text);
}

std::string CSwitchBoxLink::NoLibraryText() const {
    return "The switch box cannot be reached: the serial library " + m_libraryPath + " is not loaded";
}

std::string CSwitchBoxLink::OpenText(const std::string& portName) {
    return portName + ": " + switchbox::LineSettingsText();
}

int CSwitchBoxLink::OpenSwitchBox(const std::string& portName) {
    if (m_simulate) {
        m_open = true;
        return 0;
    }
    if (!m_library) {
        SetProblem(NoLibraryText());
        return -1;
    }
    errno = 0;
    if (m_open_com(OpenText(portName).c_str()) != 0) {
        // Reporting this as success would send every later byte into the void; callers have
        // messages for a failed open, so they get to show them.
        const int error = errno != 0 ? errno : -1;
        m_lastOpenError = error;
        m_open = false;
        SetProblem(error == EBUSY ? "The switch box port " + portName + " is in use by another program"
                                  : "The switch box port " + portName + " cannot be opened: " + OpenErrorText(error));
        return -1;
    }
    SetProblem({});
    m_lastOpenError = 0;
    m_open = true;
    plat::Sleep(kOpenWait_ms);
    return 0;
}

int CSwitchBoxLink::CloseSwitchBox() {
    if (m_simulate) {
        m_open = false;
        return 0;
    }
    if (!m_library) return -1;
    if (m_open.load()) {
        m_close_com();
        plat::Sleep(kCloseWait_ms);
        m_open = false;
    }
    return 0;
}

int CSwitchBoxLink::SendSwitchCommand(int byte) {
    if (m_simulate) {
        m_relays.Apply(byte);
        return 0;
    }
    if (!m_library) {
        SetProblem(NoLibraryText());
        return -1;
    }
    if (m_send_byte(byte) == byte) {
        WriteLog(plat::Format("Error writing '%d' to com port, retrying.", byte));
        CloseSwitchBox();
        const bool reopened = OpenSwitchBox(m_portName) == 0;
        if (m_send_byte(byte) == byte) {
            WriteLog(plat::Format("Failed writing '%d' to com port.", byte));
            // A port that would not open again says more than the byte.
            if (reopened) SetProblem(plat::Format("'%c' could not be sent to the switch box on ", byte) + m_portName);
            return -1;
        }
    }
    // The box cannot be asked, so the shadow follows only bytes that reached it.
    m_relays.Apply(byte);
    // The box answers nothing to a set command, so the wait is the only acknowledgement.
    plat::Sleep(kCommandWait_ms);
    return 0;
}

int CSwitchBoxLink::SetSwitchConfiguration(int channel, int configuration, bool hall) {
    if (!switchbox::IsValidChannel(channel) || !switchbox::IsValidConfiguration(configuration)) {
        SetProblem(plat::Format("the switch box has no configuration %d of channel %d", configuration, channel));
        return -1;
    }
    for (char letter : switchbox::ConfigurationLetters(channel, configuration, hall)) {
        // Once a byte is lost (after its retry) the channel is in no known configuration: the
        // remaining letters would only add waits, and the caller must not measure on it.
        if (SendSwitchCommand(letter) != 0) return -1;
        plat::Sleep(kCommandWait_ms);
    }
    return 0;
}
