// The RBX200 switch box as a state machine: one received byte in, the box's reply out. No I/O and
// no clock of its own (the caller passes the uptime), so tests drive it with tables of bytes.
#pragma once

#include <cstdint>
#include <string>

namespace rbx200 {

struct stBOX_SETTINGS {
    double temperature_C = 24.5;
    double supply_V = 12.02;
    std::string firmware = "RBX200 v1.07";  // cut to the 15 characters a reader takes
    std::uint32_t stuckRelays = 0;  // relays whose contacts never close (their read-back stays off)
};

class CSwitchBoxModel {
public:
    explicit CSwitchBoxModel(stBOX_SETTINGS settings = {});

    // Acts on one byte and returns what the box sends back (often nothing). Unknown bytes are ignored.
    std::string Receive(unsigned char byte, std::uint64_t uptime_ms);

    // A muted box takes bytes but neither acts on them nor answers.
    void SetMuted(bool muted) { m_muted = muted; }
    bool Muted() const { return m_muted; }
    // A disobeying box takes relay letters and "Z" without moving a relay; it still answers.
    void SetDisobeying(bool disobeying) { m_disobeying = disobeying; }

    // The twelve relays as set (state-word layout), and as their contacts read back.
    std::uint32_t Relays() const { return m_relays; }
    std::uint32_t MonitorRelays() const { return m_relays & ~m_settings.stuckRelays; }
    bool Shorted(int channel) const;
    bool OptoTestDone() const { return m_optoTest; }

    static std::string UptimeText(std::uint64_t uptime_ms);
    std::string StatusReport(std::uint64_t uptime_ms) const;
    static const std::string& LightCodeListing();
    static const std::string& CommandSetListing();

private:
    stBOX_SETTINGS m_settings;
    std::uint32_t m_relays = 0;
    unsigned m_shorted = 0;  // bit c-1 for channel c
    bool m_optoTest = false;
    bool m_muted = false;
    bool m_disobeying = false;
};

}  // namespace rbx200
