#pragma once
// The bridge module's object dictionary as the CAN driver uses it, and the value encodings of its
// SDO transfers: addresses, little-endian bytes, texts, the ready flag and the reading rules.
// Nothing here talks to the bus.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace canod {

struct stOD_ADDRESS {
    uint16_t index;
    uint8_t subindex;
};

constexpr stOD_ADDRESS kModuleName{0x1008, 0};
constexpr stOD_ADDRESS kHardwareVersion{0x1009, 0};
constexpr stOD_ADDRESS kSoftwareVersion{0x100A, 0};
constexpr stOD_ADDRESS kInfoProgress{0x2050, 1};
constexpr stOD_ADDRESS kInfoStart{0x2050, 2};
constexpr stOD_ADDRESS kInfoBusy{0x2050, 3};
constexpr stOD_ADDRESS kEntryNumber{0x2051, 1};
constexpr stOD_ADDRESS kEntryKey{0x2051, 2};
constexpr stOD_ADDRESS kEntryKind{0x2051, 3};
constexpr stOD_ADDRESS kEntryValue{0x2052, 9};
constexpr stOD_ADDRESS kModuleLevel{0x6001, 0};
constexpr stOD_ADDRESS kRotatorPosition{0x6010, 1};
constexpr stOD_ADDRESS kRotatorStatus{0x6010, 2};

// Subindices of the channel objects 0x6000 + c.
enum class ChannelEntry : uint8_t {
    Resistance = 1,
    Current = 2,
    Drive = 3,
    Enable = 4,
    CurrentSetPoint = 5,
    CurrentLimit = 6,
    PowerLimit = 7,
    VoltageLimit = 8,
    Calibrate = 11,
    CalibrationMode = 12,
    DriveMode = 16,
};

constexpr uint8_t kEntryKindValue = 9;  // the entry's key has a value
constexpr uint8_t kPdoOn = 255;
constexpr uint8_t kPdoOff = 0;
constexpr int kDriveModeLevel = 16;  // modules of this level or above know the drive mode
constexpr double kNoReading = -99999999.0;
constexpr float kModuleNoReading = -100000000.0f;  // what the module reports without a valid reading

stOD_ADDRESS Channel(int channel, ChannelEntry entry);
// The voltage of the positive (subindex 8) or negative (9) polarity of a channel.
stOD_ADDRESS Voltage(int channel, bool positive);
stOD_ADDRESS PdoCobIdEntry(int channel);
stOD_ADDRESS PdoTransmissionEntry(int channel);
uint16_t PdoCobId(int channel, int node);

std::vector<uint8_t> U8(uint8_t v);
std::vector<uint8_t> U16(uint16_t v);
std::vector<uint8_t> U32(uint32_t v);
std::vector<uint8_t> Float(float v);

// A 32-bit float from the first four bytes; none when fewer came.
std::optional<float> ToFloat(const uint8_t* data, uint16_t count);
// The answer copied into a zeroed 32-bit integer (at most four bytes, little-endian).
int32_t ToInt32(const uint8_t* data, uint16_t count);
// A text up to its first NUL.
std::string ToText(const uint8_t* data, uint16_t count);
// Bit 0 of the first 16 bits of a polled reading: a conversion has finished.
bool ReadyFlag(const uint8_t* data, uint16_t count);
// A reading, polled or from a PDO, as the driver reports it: the module's no-reading value (it
// also stands for a voltage beyond the module's range) and non-finite values become kNoReading.
// The no-reading value is recognised without bit 0, which a poll's ready flag may have set.
double ModuleResistance(float value);
// The information-file entry that holds the serial number.
bool IsSerialNumberEntry(const std::string& key, uint8_t kind);
bool IsRbmFirmware(const std::string& softwareVersion);
// A rotator position below 0.0001 degrees in magnitude is 0.
double RotatorPosition(float value);

}  // namespace canod
