// The bridge module's object addresses and value encodings, by tables of bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "hardware/CanObjects.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Channel n sits at index 0x6000 + n and its voltages at 0x6010 + n, where true picks subindex 8
// and false 9. The PDO entries count from zero instead: PDO 1 is 0x1800 and PDO 3 is 0x1802.
TEST(CanObjects, AddressesOfChannelsVoltagesAndPdos) {
    struct Case {
        canod::stOD_ADDRESS got;
        uint16_t index;
        uint8_t subindex;
    } cases[] = {
        {canod::Channel(1, canod::ChannelEntry::Resistance), 0x6001, 1},
        {canod::Channel(3, canod::ChannelEntry::DriveMode), 0x6003, 16},
        {canod::Channel(2, canod::ChannelEntry::Calibrate), 0x6002, 11},
        {canod::Voltage(1, true), 0x6011, 8},
        {canod::Voltage(3, false), 0x6013, 9},
        {canod::PdoCobIdEntry(1), 0x1800, 1},
        {canod::PdoTransmissionEntry(3), 0x1802, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.index, c.index);
        EXPECT_EQ(c.got.subindex, c.subindex) << std::hex << c.index;
    }
    // Each further PDO adds 0x100 and the node number is added on top: node 21 is 0x15, so PDO 1
    // gives 0x180 + 0x15 = 0x195 and PDO 3 gives 0x395.
    EXPECT_EQ(canod::PdoCobId(1, 21), 0x195);
    EXPECT_EQ(canod::PdoCobId(3, 21), 0x395);
}

TEST(CanObjects, ValuesAreLittleEndianBytes) {
    EXPECT_EQ(canod::U8(255), (Bytes{0xFF}));
    EXPECT_EQ(canod::U16(0x0102), (Bytes{0x02, 0x01}));
    EXPECT_EQ(canod::U32(0x195), (Bytes{0x95, 0x01, 0x00, 0x00}));
    EXPECT_EQ(canod::Float(1.0f), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(canod::Float(-100000000.0f), (Bytes{0x20, 0xBC, 0xBE, 0xCC}));

    const Bytes one{0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(canod::ToFloat(one.data(), 4), 1.0f);
    // Too few bytes give no value at all, so a short answer can't pass for a reading of 0.
    EXPECT_FALSE(canod::ToFloat(one.data(), 3).has_value());
    const Bytes level{0x10, 0x00, 0x00, 0x00, 0x7F};
    EXPECT_EQ(canod::ToInt32(level.data(), 1), 16);
    EXPECT_EQ(canod::ToInt32(level.data(), 5), 16);  // never more than four bytes
    const Bytes negative{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(canod::ToInt32(negative.data(), 4), -1);
    // Unlike ToFloat, a missing value here is 0 and can't be told from a real 0.
    EXPECT_EQ(canod::ToInt32(negative.data(), 0), 0);
}

// The length bounds the text as well: 7 bytes stop at the NUL in position 5 and drop the x, while
// 3 bytes end before any NUL is met.
TEST(CanObjects, TextsEndAtTheirFirstNul) {
    const Bytes text{'R', 'B', 'M', ' ', '4', 0, 'x'};
    EXPECT_EQ(canod::ToText(text.data(), 7), "RBM 4");
    EXPECT_EQ(canod::ToText(text.data(), 3), "RBM");
    EXPECT_EQ(canod::ToText(text.data(), 0), "");
}

TEST(CanObjects, ReadyFlagIsBitZeroOfTheFirstSixteenBits) {
    struct Case {
        Bytes bytes;
        bool ready;
    } cases[] = {
        {{0x01, 0x00, 0x80, 0x3F}, true},  {{0x00, 0x00, 0x80, 0x3F}, false},
        {{0x00, 0x01, 0x80, 0x3F}, false},  // bit 8, not bit 0
        {{0x21, 0xBC, 0xBE, 0xCC}, true},  {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canod::ReadyFlag(c.bytes.data(), static_cast<uint16_t>(c.bytes.size())), c.ready);
}

// Near 100000000 neighbouring floats are 8 apart, so setting bit 0 of -100000000 gives -100000008,
// and the next value towards zero is -99999992. That one has to pass as a reading, so the check
// can't use a tolerance of 8 or more.
TEST(CanObjects, ReadingsWithoutValueBecomeTheFailedReading) {
    struct Case {
        float module;
        double reported;
    } cases[] = {
        {-100000000.0f, -99999999.0},
        // The no-reading value with a poll's ready bit (bit 0) set is still no reading.
        {-100000008.0f, -99999999.0},
        {std::numeric_limits<float>::infinity(), -99999999.0},
        {std::numeric_limits<float>::quiet_NaN(), -99999999.0},
        {12.5f, 12.5},
        {-99999992.0f, -99999992.0},  // the next float above the module's value is a reading
        {0.0f, 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(canod::ModuleResistance(c.module), c.reported) << c.module;
}

// The entry name is compared whole and without regard to case, and the number beside it has to be
// 9. The firmware check is a case-sensitive prefix match, so the bare prefix is enough.
TEST(CanObjects, SerialNumberEntryAndFirmwareKind) {
    EXPECT_TRUE(canod::IsSerialNumberEntry("HEADER:SERIAL_NUMBER", 9));
    EXPECT_TRUE(canod::IsSerialNumberEntry("Header:Serial_Number", 9));
    EXPECT_FALSE(canod::IsSerialNumberEntry("HEADER:SERIAL_NUMBER", 8));
    EXPECT_FALSE(canod::IsSerialNumberEntry("HEADER:SERIAL_NUMBERS", 9));
    EXPECT_TRUE(canod::IsRbmFirmware("RBM 4.07"));
    EXPECT_TRUE(canod::IsRbmFirmware("RBM"));
    EXPECT_FALSE(canod::IsRbmFirmware("RB"));
    EXPECT_FALSE(canod::IsRbmFirmware("rbm 4.07"));
    EXPECT_FALSE(canod::IsRbmFirmware("XYZ 1.0"));
    // Positions this close to zero on either side are reported as exactly 0.
    EXPECT_EQ(canod::RotatorPosition(0.00005f), 0.0);
    EXPECT_EQ(canod::RotatorPosition(-0.00005f), 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(canod::RotatorPosition(90.0f)), 90.0f);
}

}  // namespace
