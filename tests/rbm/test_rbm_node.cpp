// The emulated module's object dictionary and channels, without a bus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "emulators/rbm/RbmNode.h"

using namespace rbm;
namespace sdo = nodelink::sdo;

namespace {

// Every film gets the same values. Only these fields are assigned, so anything else in stFILM
// keeps its default, and the tight tolerances in the tests below rest on those defaults.
stSAMPLE_MODEL QuietModel() {
    stSAMPLE_MODEL m;
    for (stFILM& f : m.films) {
        f.thickness_mm = 0.001;
        // An electron film: q x 1e18 x 1000 is about 160 S/cm, which at 0.001 mm (1e-4 cm) makes a
        // sheet resistance of about 62 ohm. Both exponents are 0, so density and mobility do not
        // change with temperature.
        f.carrier = stCARRIER{false, 1e18, 0, 1000, 0};
        f.thermoelectric_uV = 5.0;
        f.misalignment = 0.02;
    }
    return m;
}

template <class T>
std::vector<std::uint8_t> Bytes(T v) {
    // The byte count follows the argument's type, and the writes depend on it: 100.0f gives 4
    // bytes, a std::uint16_t gives 2, and a one-byte value needs Bytes<std::uint8_t>(1), because a
    // bare 1 is an int.
    std::vector<std::uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
template <class T>
T As(const std::vector<std::uint8_t>& b) {
    T v{};
    // A wrong length fails the test but does not leave the function. The copy below takes the
    // shorter of the two sizes, so a short answer is not read past its end and the rest of v stays
    // zero.
    EXPECT_EQ(b.size(), sizeof v);
    std::memcpy(&v, b.data(), std::min(b.size(), sizeof v));
    return v;
}
std::string Str(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

class RbmNodeTest : public testing::Test {
protected:
    stNODE_SETTINGS Settings() {
        stNODE_SETTINGS s;
        s.infoTime_ms = 500;
        return s;
    }
    CRbmNode node{Settings(), QuietModel()};
    std::vector<std::uint8_t> v;

    std::uint32_t W(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t> bytes) {
        return node.Write(index, sub, bytes);
    }
    // Sets up channel c through object 0x6000 + c and switches it on with sub-index 3. A failed
    // ASSERT leaves only this helper, so the calling test runs on after a refused write.
    void Drive(int c, float current_uA, std::uint8_t mode) {
        const std::uint16_t obj = static_cast<std::uint16_t>(0x6000 + c);
        ASSERT_EQ(W(obj, 4, {1}), 0u);
        ASSERT_EQ(W(obj, 5, Bytes(current_uA)), 0u);
        ASSERT_EQ(W(obj, 16, {mode}), 0u);
        ASSERT_EQ(W(obj, 3, {1}), 0u);
    }
    // Reading uses up the ready flag: the first read after a finished conversion carries it, the
    // next returns the value with the flag clear. Tests that want both must ask for the flag
    // first.
    float Reading(int c) {
        EXPECT_EQ(node.Read(static_cast<std::uint16_t>(0x6000 + c), 1, v), 0u);
        return As<float>(v);
    }
    // The flag is the lowest bit of the float itself, so it moves the value by one step at most.
    // Near 14 ohm that is about 1e-6 ohm, well inside the tolerances used here.
    static bool ReadyBit(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits & 1u;
    }
};

TEST_F(RbmNodeTest, IdentityAndLevel) {
    ASSERT_EQ(node.Read(0x100A, 0, v), 0u);
    EXPECT_EQ(Str(v).substr(0, 3), "RBM");
    ASSERT_EQ(node.Read(0x1008, 0, v), 0u);
    EXPECT_EQ(Str(v), "RBM Resistance Bridge");
    ASSERT_EQ(node.Read(0x1000, 0, v), 0u);
    ASSERT_EQ(node.Read(0x6001, 0, v), 0u);
    EXPECT_EQ(As<std::uint8_t>(v), 16);
    // The refusals are told apart by code: sub-index 0 of this channel's object is write-only, the
    // name at 0x1008 is read-only, and a missing object differs from a missing sub-index of an
    // existing one.
    EXPECT_EQ(node.Read(0x6002, 0, v), sdo::kAbortWriteOnly);
    EXPECT_EQ(node.Write(0x1008, 0, Bytes<std::uint8_t>(1)), sdo::kAbortReadOnly);
    EXPECT_EQ(node.Read(0x4242, 0, v), sdo::kAbortNoObject);
    EXPECT_EQ(node.Read(0x6001, 99, v), sdo::kAbortNoSubindex);
}

TEST_F(RbmNodeTest, InformationFileTransferAndSearch) {
    EXPECT_EQ(W(0x2051, 1, {0, 0}), sdo::kAbortDeviceState) << "no file before the transfer";
    // Sets the node's clock to 0 before the transfer starts, so that the 500 ms of infoTime_ms end
    // exactly at 500: still busy at 499, finished at 500.
    node.Advance(0, {});
    ASSERT_EQ(W(0x2050, 2, {1}), 0u);
    EXPECT_EQ(node.Read(0x2050, 1, v), sdo::kAbortDeviceState) << "busy: the library's status 10";
    node.Advance(499, {});
    EXPECT_EQ(node.Read(0x2050, 1, v), sdo::kAbortDeviceState);
    ASSERT_EQ(node.Read(0x2050, 3, v), 0u);
    EXPECT_EQ(v[0], 1);
    node.Advance(500, {});
    ASSERT_EQ(node.Read(0x2050, 1, v), 0u);
    ASSERT_EQ(node.Read(0x2050, 3, v), 0u);
    EXPECT_EQ(v[0], 0);
    // The driver's search: entries in turn until the serial number, any case of the key.
    std::string serial;
    std::uint16_t n = 0;
    // The first refused index ends the loop. There is no break on a match, so n ends up as the
    // number of entries and can be compared with the file's size below.
    for (; W(0x2051, 1, Bytes(n)) == 0; ++n) {
        ASSERT_EQ(node.Read(0x2051, 2, v), 0u);
        std::string key = Str(v);
        // toupper is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast to unsigned char first.
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(node.Read(0x2051, 3, v), 0u);
        // The write to 0x2051 sub-index 1 selects the entry, and the reads of 0x2051 and 0x2052
        // then refer to it. A value is fetched through sub-index 9 only when the entry's sub-index
        // 3 holds 9 as well.
        if (v[0] == 9 && key == "HEADER:SERIAL_NUMBER") {
            ASSERT_EQ(node.Read(0x2052, 9, v), 0u);
            serial = Str(v);
        }
    }
    EXPECT_EQ(serial, "RBM-0421");
    EXPECT_EQ(n, node.InfoFile().size());
    EXPECT_EQ(W(0x2051, 1, Bytes(n)), sdo::kAbortRange) << "past the last entry";
}

TEST_F(RbmNodeTest, ReadingsFollowRelaysDriveModeAndField) {
    const stFILM_STATE s = FilmState(QuietModel().films[0], 300.0, 5000.0);
    Drive(1, 100.0f, 0);  // AC: the thermoelectric offset cancels
    stSURROUNDINGS around;
    around.field_Oe = 5000.0;
    // Channel 1 uses the low four bits of the relay word: 8 selects the Hall arrangements, and the
    // lower three bits are the configuration number less one. So 4 is van der Pauw configuration 5
    // and 15 is Hall configuration 8.
    for (unsigned nibble : {0u, 1u, 2u, 3u, 4u, 8u, 15u}) {
        around.relayWord = nibble;
        node.Advance(node.NextDue_ms(), around);
        EXPECT_FALSE(ReadyBit(Reading(1))) << "a new arrangement is not ready at once";
        node.Advance(node.NextDue_ms(), around);
        EXPECT_TRUE(ReadyBit(Reading(1)));
        // The check above has taken the flag, so this second read is the bare value of the same
        // conversion.
        const float r = Reading(1);
        EXPECT_FALSE(ReadyBit(r)) << "reported once";
        EXPECT_NEAR(r, ConfigurationResistance(s, nibble), 1e-5 * std::fabs(ConfigurationResistance(s, nibble)) + 1e-4)
            << nibble;
    }
    // DC: the offset stays, divided by the current; the negative-polarity voltage is not measured.
    Drive(1, 100.0f, 1);
    around.relayWord = 0;
    node.Advance(node.NextDue_ms(), around);
    node.Advance(node.NextDue_ms(), around);
    // 5 uV over 100 uA adds 0.05 ohm, 500 times the tolerance, so an offset that was dropped or
    // cancelled would show.
    EXPECT_NEAR(Reading(1), s.ra_ohm + 5.0 / 100.0, 1e-4);
    ASSERT_EQ(node.Read(0x6011, 8, v), 0u);
    // Sub-index 8 is in millivolts, hence the factor 1000: 100 uA through the film gives 100 x ra
    // microvolts, and the 5 uV offset comes on top.
    EXPECT_NEAR(As<float>(v) * 1000.0, 100.0 * s.ra_ohm + 5.0, 1e-2);
    ASSERT_EQ(node.Read(0x6011, 9, v), 0u);
    EXPECT_EQ(As<float>(v), 0.0f);
    ASSERT_EQ(node.Read(0x6001, 2, v), 0u);
    EXPECT_FLOAT_EQ(As<float>(v), 100.0f);
}

// A non-ohmic contact: the reading grows by the model's fraction per 100 uA of drive.
TEST(RbmNodeContacts, ANonOhmicContactsResistanceGrowsWithTheDrive) {
    stSAMPLE_MODEL m = QuietModel();
    m.films[0].nonlinearity_per_100uA = 0.05;
    CRbmNode node{stNODE_SETTINGS{}, m};
    // With one carrier the resistance does not depend on the field, so the value at zero field
    // serves for the default surroundings passed to Advance.
    const double ra = FilmState(m.films[0], 300.0, 0.0).ra_ohm;
    std::vector<std::uint8_t> v;
    for (float current : {50.0f, 100.0f, 400.0f}) {
        ASSERT_EQ(node.Write(0x6001, 4, Bytes<std::uint8_t>(1)), 0u);
        ASSERT_EQ(node.Write(0x6001, 5, Bytes(current)), 0u);
        // Mode 0 is AC, which cancels the thermoelectric offset. In DC, 5 uV at 50 uA would add
        // 0.1 ohm and hide the effect being measured.
        ASSERT_EQ(node.Write(0x6001, 16, Bytes<std::uint8_t>(0)), 0u);
        ASSERT_EQ(node.Write(0x6001, 3, Bytes<std::uint8_t>(1)), 0u);
        node.Advance(node.NextDue_ms(), {});
        node.Advance(node.NextDue_ms(), {});
        ASSERT_EQ(node.Read(0x6001, 1, v), 0u);
        // Worked values of the expected ratio: 1.025 at 50 uA, 1.05 at 100 uA and 1.2 at 400 uA.
        // The value still carries its ready bit, which is far smaller than 1e-5 of it.
        EXPECT_NEAR(As<float>(v) / ra, 1.0 + 0.05 * current / 100.0, 1e-5) << current << " uA";
    }
}

// A reading asked for after the outside changed is one made after the change: the switch box or
// the host may have moved on since the last conversion, and the option takes the next ready
// reading as measured in what it has just set.
TEST_F(RbmNodeTest, AReadingMadeBeforeTheOutsideChangedIsNotReportedReady) {
    struct Row {
        const char* what;
        stSURROUNDINGS after;
        bool unsettles;
        int conversionsToReady;  // a new arrangement needs one whole conversion first
    };
    stSURROUNDINGS before;
    before.relayWord = 0x008;  // channel 1: the Hall configuration
    before.field_Oe = 1000.0;
    auto with = [&](auto change) {
        stSURROUNDINGS s = before;
        change(s);
        return s;
    };
    const Row rows[] = {
        {"nothing", before, false, 0},
        {"the rotator", with([](stSURROUNDINGS& s) { s.position_deg = 30.0; }), false, 0},
        {"another channel's relays", with([](stSURROUNDINGS& s) { s.relayWord |= 0x0F0; }), false, 0},
        {"the field", with([](stSURROUNDINGS& s) { s.field_Oe = 2000.0; }), true, 1},
        {"the temperature", with([](stSURROUNDINGS& s) { s.temperature_K = 310.0; }), true, 1},
        {"the relays", with([](stSURROUNDINGS& s) { s.relayWord = 0x000; }), true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new node for each row, because the ready flag, the clock and the last arrangement
        // would otherwise carry over from the row before.
        CRbmNode n{Settings(), QuietModel()};
        for (std::uint8_t sub : {4, 3}) ASSERT_EQ(n.Write(0x6001, sub, Bytes<std::uint8_t>(1)), 0u);
        // The drive mode is not written here. The comparison at the end still needs the offset
        // cancelled, since 5 uV over 100 uA is 0.05 ohm against a tolerance near 1e-4.
        ASSERT_EQ(n.Write(0x6001, 5, Bytes(100.0f)), 0u);
        n.Advance(n.NextDue_ms(), before);
        n.Advance(n.NextDue_ms(), before);  // a finished conversion nobody has read yet
        // Observe reports the new surroundings without moving time on, so no conversion can finish
        // between the change and the reads that follow.
        n.Observe(row.after);
        ASSERT_EQ(n.Read(0x6010, 1, v), 0u);
        EXPECT_EQ(As<float>(v), static_cast<float>(row.after.position_deg)) << "the rotator follows at once";
        ASSERT_EQ(n.Read(0x6001, 1, v), 0u);
        EXPECT_EQ(ReadyBit(As<float>(v)), !row.unsettles);
        if (!row.unsettles) continue;
        // With the relays changed, this loop also reads after the first conversion and must find
        // it not ready; the field and the temperature need only one conversion.
        for (int i = 0; i < row.conversionsToReady; ++i) {
            ASSERT_EQ(n.Read(0x6001, 1, v), 0u);
            EXPECT_FALSE(ReadyBit(As<float>(v))) << "before conversion " << i + 1;
            n.Advance(n.NextDue_ms(), row.after);
        }
        ASSERT_EQ(n.Read(0x6001, 1, v), 0u);
        EXPECT_TRUE(ReadyBit(As<float>(v)));
        ASSERT_EQ(n.Read(0x6001, 1, v), 0u);
        // Both exponents are 0 in QuietModel, so the temperature row has the same true resistance
        // before and after. It can fail only through the ready flag, not through the value.
        const stFILM_STATE s = FilmState(QuietModel().films[0], row.after.temperature_K, row.after.field_Oe);
        const double truth = ConfigurationResistance(s, row.after.relayWord & 0xFu);
        EXPECT_NEAR(As<float>(v), truth, 1e-5 * std::fabs(truth) + 1e-4) << "measured in what is outside now";
    }
}

TEST_F(RbmNodeTest, NoReadingWithoutDriveOrBeyondTheVoltageLimit) {
    node.Advance(node.NextDue_ms(), {});
    EXPECT_EQ(Reading(2), CRbmNode::kNoReading);
    Drive(2, 1000.0f, 0);
    // The sheet resistance is about 62 ohm, so 1000 uA gives a drop of millivolts, thousands of
    // times this limit.
    ASSERT_EQ(W(0x6002, 8, Bytes(0.001f)), 0u);  // 1 uV: far below the film's voltage
    node.Advance(node.NextDue_ms(), {});
    node.Advance(node.NextDue_ms(), {});
    EXPECT_TRUE(ReadyBit(Reading(2))) << "a finished conversion, out of range";
    // Needs the second read. Floats near 1e8 are 8 apart and -100000000 has a clear lowest bit, so
    // with the ready bit set the value would be -100000008 and the exact comparison would fail.
    EXPECT_EQ(Reading(2), CRbmNode::kNoReading) << "exactly -100000000";
    ASSERT_EQ(W(0x6002, 3, {0}), 0u);
    ASSERT_EQ(node.Read(0x6002, 3, v), 0u);
    EXPECT_EQ(v[0], 0);
}

TEST_F(RbmNodeTest, PdosOnlyWhenConfiguredOperationalAndDriving) {
    Drive(3, 50.0f, 0);
    ASSERT_EQ(W(0x1802, 1, Bytes<std::uint32_t>(0x395)), 0u);
    ASSERT_EQ(W(0x1802, 2, {255}), 0u);
    // Lets the first conversion pass, so that the empty result on the next line comes from the
    // node's state and not from a reading still being settled.
    node.Advance(node.NextDue_ms(), {});
    EXPECT_TRUE(node.Advance(node.NextDue_ms(), {}).empty()) << "pre-operational";
    nodelink::stCAN_FRAME start;
    start.id = 0;
    start.length = 2;
    start.data[0] = 1;
    // The start command's second byte addresses one node, so 21 has to match the node number in
    // the default settings.
    start.data[1] = 21;
    EXPECT_TRUE(node.OnFrame(start, node.NextDue_ms()).empty());
    auto pdos = node.Advance(node.NextDue_ms(), {});
    ASSERT_EQ(pdos.size(), 1u);
    EXPECT_EQ(pdos[0].id, 0x395u);
    EXPECT_EQ(pdos[0].length, 4);
    float value;
    std::memcpy(&value, pdos[0].data.data(), 4);
    // Compared without a tolerance, so the transmitted float and the one read from the object must
    // agree down to the lowest bit.
    EXPECT_EQ(value, Reading(3)) << "the plain value";
    // Catching up after a long pause sends one PDO, not a burst.
    EXPECT_EQ(node.Advance(node.NextDue_ms() + 1000, {}).size(), 1u);
    // A transmission type of 0 silences the channel although the node stays operational and the
    // drive stays on.
    ASSERT_EQ(W(0x1802, 2, {0}), 0u);
    EXPECT_TRUE(node.Advance(node.NextDue_ms(), {}).empty()) << "transmission off";
}

TEST(RbmNodeSettings, AStoppedPdoChannelAndALowLevel) {
    stNODE_SETTINGS s;
    s.pdoStopped[0] = true;
    s.level = 15;
    CRbmNode node(s, QuietModel());
    std::vector<std::uint8_t> v;
    EXPECT_EQ(node.Write(0x6001, 16, Bytes<std::uint8_t>(1)), sdo::kAbortNoSubindex) << "no drive mode at 15";
    EXPECT_EQ(node.Read(0x6001, 16, v), sdo::kAbortNoSubindex);
    for (std::uint8_t sub : {4, 3}) ASSERT_EQ(node.Write(0x6001, sub, Bytes<std::uint8_t>(1)), 0u);
    ASSERT_EQ(node.Write(0x6001, 5, Bytes(10.0f)), 0u);
    ASSERT_EQ(node.Write(0x1800, 1, Bytes<std::uint32_t>(0x195)), 0u);
    // The identifier, the transmission type, the drive and the operational state are now all as a
    // transmitting channel has them, which leaves pdoStopped[0] as the reason for the silence.
    ASSERT_EQ(node.Write(0x1800, 2, Bytes<std::uint8_t>(255)), 0u);
    nodelink::stCAN_FRAME start;
    start.length = 2;
    start.data[0] = 1;  // node 0: every node
    node.OnFrame(start, 0);
    EXPECT_TRUE(node.Operational());
    // Five conversions, where a newly set up channel needs two for its first ready reading, so
    // there is time for a PDO to appear.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(node.Advance(node.NextDue_ms(), {}).empty());
}

}  // namespace
