#pragma once
// The RBM bridge module as a CANopen node, without I/O: its object dictionary, the three channels
// and their readings from the sample model, the information file, NMT and the transmit PDOs.
// Time comes from outside in milliseconds of the module's own (possibly sped-up) clock.
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "emulators/rbm/SampleModel.h"
#include "nodelink/CanFrame.h"
#include "nodelink/Sdo.h"

namespace rbm {

// What the module learns from outside: the switch box relays and the platform.
struct stSURROUNDINGS {
    std::uint32_t relayWord = 0;  // the switch box's 12-bit relay word
    double temperature_K = 300.0;
    double field_Oe = 0.0;
    double position_deg = 0.0;
};

struct stNODE_SETTINGS {
    std::uint8_t node = 21;
    std::string name = "RBM Resistance Bridge";
    std::string hardware = "RBM-HW 3.2";
    std::string software = "RBM 4.07";
    std::string serial = "RBM-0421";
    std::uint8_t level = 16;
    double readingPeriod_ms = 100.0;  // one conversion
    double infoTime_ms = 1000.0;  // the information-file transfer
    std::uint32_t seed = 1;
    std::array<bool, kChannels> pdoStopped{};  // channels that never send their PDO
};

struct stINFO_ENTRY {
    std::string key;
    std::uint8_t kind;  // 9 = the key has a value
    std::string value;
};

class CRbmNode : public nodelink::sdo::IObjectAccess {
public:
    static constexpr float kNoReading = -100000000.0f;

    CRbmNode(stNODE_SETTINGS settings, stSAMPLE_MODEL model);

    // The node's boot-up message.
    nodelink::stCAN_FRAME BootUp() const;
    // A frame from the bus at time now_ms: the answers to send.
    std::vector<nodelink::stCAN_FRAME> OnFrame(const nodelink::stCAN_FRAME& frame, double now_ms);
    // Runs the conversions due by now_ms: the PDOs to send.
    std::vector<nodelink::stCAN_FRAME> Advance(double now_ms, const stSURROUNDINGS& around);
    // When the next conversion is due.
    double NextDue_ms() const { return m_nextConversion_ms; }
    // What is outside now, learnt between conversions (before each frame is answered): a channel
    // whose relays, temperature or field differ from those of its last conversion no longer
    // reports that reading as ready, so a reading asked for after a change is one made after it;
    // the rotator object follows at once.
    void Observe(const stSURROUNDINGS& around);

    std::uint32_t Read(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& value) override;
    std::uint32_t Write(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value) override;

    const std::vector<stINFO_ENTRY>& InfoFile() const { return m_info; }
    bool Operational() const { return m_operational; }

private:
    struct stCHANNEL {
        bool enabled = false;
        bool drive = false;
        float setpoint_uA = 0.0f;
        float currentLimit_uA = 0.0f;
        float powerLimit_uW = 0.0f;
        float voltageLimit_mV = 0.0f;
        std::uint8_t calibration = 0;
        std::uint8_t driveMode = 0;  // 0 AC, 1 DC
        float reading_ohm = kNoReading;
        bool ready = false;  // the last conversion counts (its arrangement had settled)
        bool fresh = false;  // a conversion no read has reported yet
        float current_uA = 0.0f;
        float voltsPlus_mV = 0.0f;
        float voltsMinus_mV = 0.0f;
        std::uint32_t pdoCobId = 0x80000000u;  // bit 31: not valid
        std::uint8_t pdoType = 0;
        unsigned lastNibble = 0xFFFFu;
    };
    void Convert(int channel, const stSURROUNDINGS& around);
    void Unsettle(int channel);
    std::uint32_t ReadChannel(int channel, std::uint8_t sub, std::vector<std::uint8_t>& value);
    std::uint32_t WriteChannel(int channel, std::uint8_t sub, std::span<const std::uint8_t> value);
    bool InfoBusy() const;

    stNODE_SETTINGS m_settings;
    stSAMPLE_MODEL m_model;
    nodelink::sdo::CServer m_server;
    std::vector<stINFO_ENTRY> m_info;
    std::array<stCHANNEL, kChannels> m_channels;
    bool m_operational = false;
    double m_now_ms = 0.0;
    double m_nextConversion_ms = 0.0;
    double m_infoDone_ms = -1.0;  // < 0: never started
    std::uint16_t m_entry = 0;
    stSURROUNDINGS m_around;  // the latest known
    stSURROUNDINGS m_converted;  // those of the last conversion
    std::mt19937 m_random;
    std::normal_distribution<double> m_gauss{0.0, 1.0};
};

}  // namespace rbm
