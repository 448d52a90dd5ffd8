#include "switchbox/CSwitchBoxLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "platform/Strings.h"
#include "switchbox/RelayState.h"
#include "switchbox/SwitchConfigurations.h"
#include "switchbox/SwitchProtocol.h"

namespace {

// Relay kinds in the log's plain ASCII.
const char* RelayKindText(int kind) {
    static constexpr const char* kNames[switchbox::kRelayKindCount] = {"polarity reverse", "90 deg pattern",
                                                                       "180 deg pattern", "Hall"};
    return kNames[kind];
}

// A channel's nibble with its relays in words: "0x9 (polarity reverse + Hall)", "0x0 (none)".
std::string RelaysText(int nibble) {
    std::string text;
    for (int kind = 0; kind < switchbox::kRelayKindCount; ++kind) {
        if ((nibble & (1 << kind)) == 0) continue;
        if (!text.empty()) text += " + ";
        text += RelayKindText(kind);
    }
    return plat::Format("0x%X (", nibble) + (text.empty() ? "none" : text) + ")";
}

// A line that keeps sending is not drained for ever: what is left then makes the next query fail.
constexpr int kDrainMost = 64;

// The least real time an answer is waited for, whatever the clock's speed: a loaded machine, or a
// box behind a USB adapter, may answer late, and a scaled wait would take that for silence. Only a
// box that does not answer ever waits this long.
constexpr std::chrono::milliseconds kLeastAnswerWait{switchbox::kQueryWait_ms};

}  // namespace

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
    // The library empties the receive buffer when it opens the port.
    m_lineUnsure = false;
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
    if (!m_verify.load() || m_simulate) return 0;
    const std::string what = plat::Format("Channel %d, switch configuration %d: ", channel, configuration);
    const int read = ReadBackRelays(channel);
    const int expected = switchbox::ConfigurationNibble(configuration, hall);
    if (read == expected) return 0;
    // A box that stopped obeying would otherwise be measured as if it held the configuration.
    const std::string text =
        read < 0 ? what + LastProblem()
                 : what + "the switch box reads back relays " + RelaysText(read) + ", expected " + RelaysText(expected);
    WriteLog(text);
    SetProblem(text);
    return kNotVerified;
}

int CSwitchBoxLink::ReadBackRelays(int channel) {
    if (!switchbox::IsValidChannel(channel)) {
        SetProblem(plat::Format("the switch box has no channel %d", channel));
        return -1;
    }
    if (m_simulate) return static_cast<int>((m_relays.RelayWord() >> (4 * (channel - 1))) & 0xFu);
    if (!m_library) {
        SetProblem(NoLibraryText());
        return -1;
    }
    if (m_lineUnsure.exchange(false)) DrainLine();
    int nibble = 0;
    for (int kind = 0; kind < switchbox::kRelayKindCount; ++kind) {
        const char query = switchbox::RelayMonitorStateQuery(kind, channel);
        if (m_send_byte(query) == query) {
            SetProblem(plat::Format("the read-back query '%c' could not be sent to the switch box on ", query) +
                       m_portName);
            return -1;
        }
        const int answer = ReadAnswer();
        if (answer == '0' || answer == '1') {
            if (answer == '1') nibble |= 1 << kind;
            continue;
        }
        m_lineUnsure = true;
        const std::string relay = plat::Format("its %s relay ('%c')", RelayKindText(kind), query);
        if (answer < 0) {
            SetProblem("the switch box on " + m_portName + " did not answer the read-back of " + relay);
        } else {
            const bool printable = answer >= 0x20 && answer < 0x7F;
            SetProblem("the switch box on " + m_portName + " answered " +
                       (printable ? plat::Format("\"%c\"", answer) : plat::Format("0x%02X", answer)) +
                       " to the read-back of " + relay);
        }
        return -1;
    }
    return nibble;
}

int CSwitchBoxLink::ReadAnswer() {
    // The library's read returns as soon as a character is there and otherwise after its own short
    // time-out; the query wait bounds how often it is asked again.
    plat::Clock& clock = plat::GetClock();
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::max<std::chrono::nanoseconds>(clock.RealTimeout(switchbox::kQueryWait_ms), kLeastAnswerWait);
    for (;;) {
        const int byte = m_read_byte();
        if (byte > 0 && byte <= 0xFF) return byte;
        if (std::chrono::steady_clock::now() >= deadline) {
            clock.TimedOut(switchbox::kQueryWait_ms);
            return -1;
        }
    }
}

void CSwitchBoxLink::DrainLine() {
    for (int i = 0; i < kDrainMost && m_read_byte() >= 0; ++i) {}
}
