/*
 * Builds object addresses and SDO byte strings, and turns answers back into numbers, texts and
 * reported readings. Each function works on its arguments alone.
 */
#include "hardware/CanObjects.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

namespace canod {

// Channel 2 with Current gives index 0x6002, subindex 2.
stOD_ADDRESS Channel(int channel, ChannelEntry entry) {
    return {static_cast<uint16_t>(0x6000 + channel), static_cast<uint8_t>(entry)};
}

stOD_ADDRESS Voltage(int channel, bool positive) {
    return {static_cast<uint16_t>(0x6010 + channel), static_cast<uint8_t>(positive ? 8 : 9)};
}

// Channels count from 1 but these objects from 0x1800, hence the minus one: channel 3 uses 0x1802.
stOD_ADDRESS PdoCobIdEntry(int channel) { return {static_cast<uint16_t>(0x1800 + channel - 1), 1}; }

stOD_ADDRESS PdoTransmissionEntry(int channel) { return {static_cast<uint16_t>(0x1800 + channel - 1), 2}; }

// Channel 2 on node 5 gives 0x200 + 0x80 + 5 = 0x285.
uint16_t PdoCobId(int channel, int node) { return static_cast<uint16_t>(0x100 * channel + 0x80 + node); }

std::vector<uint8_t> U8(uint8_t v) { return {v}; }

std::vector<uint8_t> U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// Shifting fixes the byte order whatever the host's own: 0x12345678 becomes 78 56 34 12.
std::vector<uint8_t> U32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> Float(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(bits);
}

std::optional<float> ToFloat(const uint8_t* data, uint16_t count) {
    if (count < 4) return std::nullopt;
    const uint32_t bits = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                          static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

int32_t ToInt32(const uint8_t* data, uint16_t count) {
    uint32_t bits = 0;
    // Missing high bytes stay 0 and no sign is extended: the two bytes FF FF give 65535, not -1.
    for (uint16_t i = 0; i < count && i < 4; ++i) bits |= static_cast<uint32_t>(data[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

std::string ToText(const uint8_t* data, uint16_t count) {
    std::string text(reinterpret_cast<const char*>(data), count);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

bool ReadyFlag(const uint8_t* data, uint16_t count) { return count >= 1 && (data[0] & 1) != 0; }

double ModuleResistance(float value) {
    // Only this copy loses bit 0; an ordinary reading is returned with the bit as it came.
    const float plain = std::bit_cast<float>(std::bit_cast<uint32_t>(value) & ~1u);
    if (!std::isfinite(value) || plain == kModuleNoReading) return kNoReading;
    return value;
}

bool IsSerialNumberEntry(const std::string& key, uint8_t kind) {
    if (kind != kEntryKindValue) return false;
    std::string upper = key;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return upper == "HEADER:SERIAL_NUMBER";
}

// A version shorter than three characters compares unequal, so it gives false.
bool IsRbmFirmware(const std::string& softwareVersion) { return softwareVersion.compare(0, 3, "RBM") == 0; }

double RotatorPosition(float value) { return std::fabs(value) < 0.0001f ? 0.0 : value; }

}  // namespace canod
