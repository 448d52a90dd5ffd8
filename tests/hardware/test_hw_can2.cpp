// The CAN library binding, the CAN driver's load failure path and its PDO readings.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CHostApp.h"
#include "hardware/CHW_CAN2.h"
#include "hardware/CanLibrary.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/Ports.h"
#include "tests/support/TestSupport.h"

namespace {

// Loads the complete fake library and looks each name of kEntryPoints up again by its text. The
// loop streams the name, so a failure tells which entry point did not bind.
TEST(CanLibrary, BindsEveryEntryPointByName) {
    CCanLibrary lib;
    ASSERT_TRUE(lib.Load(FAKE_NODELINK_PATH)) << lib.LastError();
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.Path(), FAKE_NODELINK_PATH);
    for (const char* name : CCanLibrary::kEntryPoints) EXPECT_NE(lib.EntryPoint(name), nullptr) << name;
    // A name outside the library's entry points answers null, so a misspelt lookup shows up here
    // and not at a call.
    EXPECT_EQ(lib.EntryPoint("HD_Unknown"), nullptr);
    lib.Free();
    EXPECT_FALSE(lib.IsLoaded());
    // HD_InitBoard was found a few lines earlier; after Free the same lookup must answer null, or
    // a caller could fetch a pointer into a library that is no longer held.
    EXPECT_EQ(lib.EntryPoint("HD_InitBoard"), nullptr);
}

// Loading is all or nothing. A file that opens but lacks one entry point has to end in the same
// state as a file that does not exist: not loaded, no lookup answered, and an error text left for
// the caller.
TEST(CanLibrary, MissingFileOrEntryPointCountsAsNotLoaded) {
    struct Case {
        const char* name;
        const char* path;
        // Text that must occur in LastError. For a file that opened, this is the name of an entry
        // point that could not be bound.
        const char* errorPart;
    } cases[] = {
        {"no such file", "/nonexistent/libNodelink.so", ""},
        {"one entry point missing", FAKE_NODELINK_PARTIAL_PATH, "HD_ReadPDO"},
        {"not the CAN library at all", "libm.so.6", "HD_InitBoard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCanLibrary lib;
        EXPECT_FALSE(lib.Load(c.path));
        EXPECT_FALSE(lib.IsLoaded());
        // This holds for the partial library too, whose error names HD_ReadPDO: entry points bound
        // before the failure must not stay reachable.
        EXPECT_EQ(lib.EntryPoint("HD_InitBoard"), nullptr);
        EXPECT_FALSE(lib.LastError().empty());
        EXPECT_NE(lib.LastError().find(c.errorPart), std::string::npos) << lib.LastError();
    }
}

// Installs a scripted message box for the life of one test, so that boxes shown by the driver are
// recorded for the checks. The tests create the driver as a local variable with a pointer to app,
// so app outlives it.
class Can2Test : public ::testing::Test {
protected:
    // The members are initialized before this body runs, so boxes already points to an object
    // here.
    Can2Test() { plat::SetMessageBoxPort(boxes); }
    // The port is set for the whole process; without this the next test's boxes would still go to
    // this test's object.
    ~Can2Test() override { plat::SetMessageBoxPort(nullptr); }
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
    CHostApp app;
};

// An absent file and an incomplete library must look alike to the user: one warning box, a nonzero
// ErrorCode and placeholder texts in the host application's module fields.
TEST_F(Can2Test, MissingLibraryStopsConstructionWithTheLoadMessage) {
    for (const char* path : {"/nonexistent/libNodelink.so", FAKE_NODELINK_PARTIAL_PATH}) {
        SCOPED_TRACE(path);
        // Both rounds share the recorder; without clearing it the second round would find two
        // boxes where it expects one.
        boxes->Clear();
        // Starting from a text the driver does not write shows that the failed construction
        // replaces what an earlier module left behind.
        app.m_moduleName = app.m_serialNumber = "old";
        CHW_CAN2 can(&app, path);
        EXPECT_NE(can.ErrorCode, 0);
        // The channel count does not depend on the library: it is 3 although nothing was loaded.
        EXPECT_EQ(can.ChannelCount(), 3);
        EXPECT_FALSE(can.LibraryLoaded());
        const auto shown = boxes->Boxes();
        // This has to be the fatal form, because the next lines index shown[0], which does not
        // exist in an empty list.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Nodelink.dll could not be loaded.");
        EXPECT_EQ(shown[0].caption, "Resistra Option");
        EXPECT_EQ(shown[0].flags, plat::MB_OK | plat::MB_ICONWARNING);
        EXPECT_EQ(app.m_moduleName, "Invalid or missing");
        EXPECT_EQ(app.m_hwVersion, "Invalid or missing");
        EXPECT_EQ(app.m_swVersion, "Invalid or missing");
        EXPECT_EQ(app.m_serialNumber, "Missing");
    }
}

// The order of the candidates matters: first an absolute path, then the bare file name, which
// leaves the search to the system's loader. A path named in the environment replaces both and is
// not merely put in front of them.
TEST_F(Can2Test, DefaultSearchLooksBesideTheProgramThenByFileName) {
    const auto candidates = CHW_CAN2::CanLibraryCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    // Cuts at the last slash and keeps it, so that "/a/b/libNodelink.so" would give
    // "/libNodelink.so"; the directory itself depends on where the test program runs.
    EXPECT_EQ(candidates[0].substr(candidates[0].rfind('/')), "/libNodelink.so");
    EXPECT_EQ(candidates[0][0], '/');
    EXPECT_EQ(candidates[1], "libNodelink.so");
    // Set only after the default candidates were checked, since from here on the variable decides
    // the result.
    testing_support::ScopedEnv named(CCanLibrary::kPathVariable, "/opt/can/libOther.so");
    EXPECT_EQ(CHW_CAN2::CanLibraryCandidates(), std::vector<std::string>{"/opt/can/libOther.so"});
}

// The driver on a library whose module the test scripts, on the instant clock.
class Can2PdoTest : public Can2Test {
protected:
    // One PDO for the scripted library to deliver. The defaults address channel 1 of the driver's
    // own node, so most cases give just a stamp and a value.
    struct stPDO {
        // Decides whether the PDO is new: it must be greater than the last stamp seen for the
        // channel. After 2.0, both 2.0 and 1.0 are stale, whatever value they carry.
        double stamp;
        float value;
        int channel = 1;
        int nodeOffset = 0;  // a node other than the driver's
    };
    // What the engine does to channel 1's drive between the PDOs and the reading.
    enum class Drive { Keep, Off, On, Switch /* off, the relays, on: the next configuration */ };
    // One step: the PDOs the library receives, the drive's step, then one reading of channel 1.
    struct stSTEP {
        // Queued in this order and received together before the reading. With an empty list and
        // the drive on, the reading has no PDO to take and counts as a miss.
        std::vector<stPDO> pdos;
        double reading;
        // The count runs on through the steps of a case, because they share one driver. Taking a
        // fresh PDO does not set it back.
        int misses;  // PdoMissCount of channel 1 after the reading
        Drive drive = Drive::Keep;
    };
    // What a poll of channel 1 reads: bit 0 set, a finished conversion.
    static constexpr float kPolled = 500.00003f;
    // The driver would treat a polled value with bit 0 clear as an unfinished conversion. Around
    // 500 neighbouring floats are about 0.00003 apart, so this literal is the first one above
    // 500.0, whose own bit 0 is clear.
    static_assert((std::bit_cast<uint32_t>(kPolled) & 1) == 1);

    // The functions fetched here must act on the same loaded library that the driver opens by this
    // path later; that is how a PDO queued by the test reaches the driver.
    Can2PdoTest() {
        m_lib = plat::LoadLibrary(SCRIPTED_NODELINK_PATH);
        EXPECT_NE(m_lib, nullptr) << plat::LastLibraryError();
        // A looked-up symbol carries no type, so the compiler cannot compare these casts with the
        // library. A changed signature there has to be changed here by hand as well.
        m_reset = reinterpret_cast<void (*)()>(plat::GetProcAddress(m_lib, "ScriptedCan_Reset"));
        m_queue = reinterpret_cast<int (*)(uint8_t, uint8_t, float, double)>(
            plat::GetProcAddress(m_lib, "ScriptedCan_QueuePdo"));
        m_setPolled = reinterpret_cast<void (*)(int, float)>(plat::GetProcAddress(m_lib, "ScriptedCan_SetPolled"));
    }
    // The fixture keeps its own handle until the end, so the three function pointers stay valid
    // while Run creates and destroys one driver after another.
    ~Can2PdoTest() override { plat::FreeLibrary(m_lib); }

    // Plays one case on a driver of its own: script the library, construct, switch channel 1 on,
    // then for each step queue, receive, move the drive and read.
    void Run(const std::vector<stSTEP>& steps) {
        // GoogleTest's fatal assertions cannot be used in a constructor, so the pointers are
        // checked here, before the first call through them.
        ASSERT_TRUE(m_reset && m_queue && m_setPolled);
        // Comes before the driver is constructed, so that nothing queued for the preceding case
        // reaches this one.
        m_reset();
        m_setPolled(1, kPolled);
        CHW_CAN2 can(&app, SCRIPTED_NODELINK_PATH);
        ASSERT_EQ(can.ErrorCode, 0);
        can.DriveOn(1);
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            for (const stPDO& p : steps[i].pdos)
                ASSERT_EQ(m_queue(static_cast<uint8_t>(can.Node() + p.nodeOffset), static_cast<uint8_t>(p.channel),
                                  p.value, p.stamp),
                          0);
            // Receiving comes before the drive's step on purpose: the driver then already holds
            // the PDO when the drive changes, which is the situation the Switch cases are about.
            can.ReceivePdos();
            // Two separate conditions and no else: Switch satisfies both, so the drive goes off
            // and then on within one step.
            if (steps[i].drive == Drive::Off || steps[i].drive == Drive::Switch) can.DriveOff(1);
            if (steps[i].drive == Drive::On || steps[i].drive == Drive::Switch) can.DriveOn(1);
            double plus = 0, minus = 0;
            EXPECT_EQ(can.ReadResistance(1, &plus, &minus, 0), steps[i].reading);
            EXPECT_EQ(plus, 1000.0);
            EXPECT_EQ(can.PdoMissCount[1], steps[i].misses);
        }
    }

    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    plat::LibraryHandle m_lib = nullptr;
    void (*m_reset)() = nullptr;
    int (*m_queue)(uint8_t, uint8_t, float, double) = nullptr;
    void (*m_setPolled)(int, float) = nullptr;
};

// Traced through the case with a poll in the middle: stamp 1.0 gives 10.0 with no miss; the next
// step has nothing new, so the polled value comes back and the count is 1; stamp 3.0 then gives
// 12.0 and the count stays 1. Starting the drive drops a held PDO but keeps its stamp, so after a
// dropped 2.0 another PDO stamped 2.0 is still stale.
TEST_F(Can2PdoTest, APdoValueIsOneReadingOfItsConfigurationAndAStaleOneIsNeverTaken) {
    // Widening a float to double is exact, so the readings can be compared for equality.
    const double polled = kPolled;
    struct Case {
        const char* name;
        std::vector<stSTEP> steps;
    } cases[] = {
        {"taken once, then the channel is polled", {{{{1.0, 10.0f}}, 10.0, 0}, {{}, polled, 1}, {{}, polled, 2}}},
        {"the same value with a newer stamp is a new reading", {{{{1.0, 10.0f}}, 10.0, 0}, {{{2.0, 10.0f}}, 10.0, 0}}},
        {"a stamp that did not advance is stale", {{{{2.0, 10.0f}}, 10.0, 0}, {{{2.0, 20.0f}}, polled, 1}}},
        {"an older stamp is stale", {{{{2.0, 10.0f}}, 10.0, 0}, {{{1.0, 30.0f}}, polled, 1}}},
        {"of two PDOs before a reading the later one counts, once",
         {{{{1.0, 10.0f}, {2.0, 20.0f}}, 20.0, 0}, {{}, polled, 1}}},
        {"a PDO of another channel or node is not this channel's reading",
         {{{{1.0, 10.0f, 2}, {1.0, 11.0f, 1, 1}}, polled, 1}}},
        {"after a poll a fresh PDO is taken again",
         {{{{1.0, 10.0f}}, 10.0, 0}, {{}, polled, 1}, {{{3.0, 12.0f}}, 12.0, 1}}},
        // A module that stops sending must not hand the last configuration's value to the next.
        {"a PDO of the previous configuration is no reading of the next",
         {{{{1.0, 10.0f}}, polled, 1, Drive::Switch}, {{}, polled, 2}}},
        {"a PDO that came while the drive was off is dropped when it starts",
         {{{}, polled, 0, Drive::Off}, {{{1.0, 10.0f}}, polled, 1, Drive::On}}},
        {"no reading while the drive is off, the held PDO neither", {{{{1.0, 10.0f}}, polled, 0, Drive::Off}}},
        {"a PDO after the drive started is taken",
         {{{{1.0, 10.0f}}, polled, 1, Drive::Switch}, {{{2.0, 20.0f}}, 20.0, 1}}},
        {"a PDO stamped as the dropped one stays stale",
         {{{{2.0, 10.0f}}, polled, 1, Drive::Switch}, {{{2.0, 20.0f}}, polled, 2}}},
    };
    // Every Run starts with a new driver, so miss counts and stamps do not carry over. A fatal
    // failure inside Run leaves that function alone, and the loop goes on with the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.steps);
    }
}

// The driver on the scripted library with objects the test sets: the module information's steps
// and the polled reading, on the instant clock.
class Can2ObjectsTest : public Can2Test {
protected:
    using Bytes = std::vector<uint8_t>;
    Can2ObjectsTest() {
        m_lib = plat::LoadLibrary(SCRIPTED_NODELINK_PATH);
        EXPECT_NE(m_lib, nullptr) << plat::LastLibraryError();
        m_reset = reinterpret_cast<void (*)()>(plat::GetProcAddress(m_lib, "ScriptedCan_Reset"));
        m_set = reinterpret_cast<int (*)(uint16_t, uint8_t, int16_t, const uint8_t*, uint16_t)>(
            plat::GetProcAddress(m_lib, "ScriptedCan_SetObject"));
        m_reads = reinterpret_cast<int (*)(uint16_t, uint8_t)>(plat::GetProcAddress(m_lib, "ScriptedCan_Reads"));
        EXPECT_TRUE(m_reset && m_set && m_reads);
        // The check above does not stop the constructor, so the pointer is tested again before it
        // is called.
        if (m_reset) m_reset();
    }
    ~Can2ObjectsTest() override { plat::FreeLibrary(m_lib); }
    // Sets what the library answers when the driver reads this object; a nonzero status makes the
    // read fail. The length is passed in 16 bits, so an answer must stay below 65536 bytes. The
    // assertion ends just this helper, not the test that called it.
    void Set(uint16_t index, uint8_t sub, const Bytes& bytes, int16_t status = 0) {
        ASSERT_EQ(m_set(index, sub, status, bytes.data(), static_cast<uint16_t>(bytes.size())), 0);
    }
    // No terminating zero is added; the length alone tells the driver where the text ends.
    static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
    // Puts the lowest byte first, the order in which CANopen transfers numbers. 12.0f has the bits
    // 0x41400000 and becomes 00 00 40 41.
    static Bytes Float(float v) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                static_cast<uint8_t>(bits >> 24)};
    }
    int Reads(uint16_t index, uint8_t sub) const { return m_reads(index, sub); }

    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    plat::LibraryHandle m_lib = nullptr;
    void (*m_reset)() = nullptr;
    int (*m_set)(uint16_t, uint8_t, int16_t, const uint8_t*, uint16_t) = nullptr;
    int (*m_reads)(uint16_t, uint8_t) = nullptr;
};

// Construction reads the module information by itself, so the objects are set before the driver
// exists and the checks follow directly. A reading that ends early costs the serial number but not
// the construction: ErrorCode is 0 and the software version is present in every case.
TEST_F(Can2ObjectsTest, TheModuleInformationGoesOnOrEndsAsTheTransferAnswers) {
    constexpr int16_t kFails = 5;
    struct Case {
        const char* what;
        Bytes progress;  // 0x2050/1
        int16_t progressStatus;
        Bytes busy;  // 0x2050/3
        int16_t busyStatus;
        const char* serial;
        // A 0 also makes the upper bound below 0: the reading must have ended before the busy
        // object was asked for.
        int busyReads;  // at least
    } cases[] = {
        {"the transfer finishes", {1}, 0, {0}, 0, "RBM-1234", 1},
        // Still busy after its 10 s: the entries are read all the same.
        {"the transfer stays busy", {1}, 0, {1}, 0, "RBM-1234", 100},
        {"an empty progress answer ends the reading", {}, 0, {0}, 0, "Missing", 0},
        {"a failed progress read ends it", {1}, kFails, {0}, 0, "Missing", 0},
        {"a failed busy read ends it", {1}, 0, {0}, kFails, "Missing", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_reset();
        Set(0x1008, 0, Text("RBM Resistance Bridge"));
        Set(0x1009, 0, Text("RBM-HW 3.2"));
        Set(0x100A, 0, Text("RBM 4.07"));
        Set(0x2050, 1, c.progress, c.progressStatus);
        Set(0x2050, 3, c.busy, c.busyStatus);
        // The serial number is found through the table: next to this name, 0x2051/3 answers 9, and
        // 9 is the sub-index of 0x2052 that holds the text.
        Set(0x2051, 2, Text("HEADER:SERIAL_NUMBER"));
        Set(0x2051, 3, {9});
        Set(0x2052, 9, Text("RBM-1234"));
        // Reset for each case, so that "Missing" must have been written by this construction.
        app.m_serialNumber = "old";
        CHW_CAN2 can(&app, SCRIPTED_NODELINK_PATH);
        ASSERT_EQ(can.ErrorCode, 0);
        EXPECT_EQ(app.m_swVersion, "RBM 4.07");
        EXPECT_EQ(app.m_serialNumber, c.serial);
        // The wait for a busy transfer is bounded by its 10 s (100 ms polls).
        EXPECT_GE(Reads(0x2050, 3), c.busyReads);
        // 10 s in steps of 100 ms make 100 polls; the limit of 102 leaves room for one more read
        // at either end.
        EXPECT_LE(Reads(0x2050, 3), c.busyReads == 0 ? 0 : 102);
    }
}

// A successful poll takes two reads, one that finds bit 0 set and one for the value. In the last
// case 2000 ms at 100 ms are 20 intervals, and with the read before the first of them that makes
// 21.
TEST_F(Can2ObjectsTest, APolledReadingEndsAtAFailedReadAndKnowsTheNoReadingValueByItsReadyBit) {
    struct Case {
        const char* what;
        Bytes answer;  // what every read of 0x6001/1 gives
        int16_t status;
        double reading;
        int reads;
    } cases[] = {
        {"ready, then the value", Float(std::bit_cast<float>(std::bit_cast<uint32_t>(12.5f) | 1u)), 0,
         std::bit_cast<float>(std::bit_cast<uint32_t>(12.5f) | 1u), 2},
        // -100000008 is the module's -100000000 with the ready bit set.
        {"the no-reading value with its ready bit", Float(-100000008.0f), 0, IBridgeChannels::kFailedReading, 2},
        {"a failed read ends the poll at once", {}, 5, IBridgeChannels::kFailedReading, 1},
        // Never ready: polled every 100 ms for 2000 ms.
        {"never ready", Float(12.0f), 0, IBridgeChannels::kFailedReading, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_reset();
        Set(0x6001, 1, c.answer, c.status);
        CHW_CAN2 can(&app, SCRIPTED_NODELINK_PATH);
        ASSERT_EQ(can.ErrorCode, 0);
        // Starts at 1 so that the zeros expected after a failed reading must have been written by
        // the driver.
        double plus = 1, minus = 1;
        EXPECT_EQ(can.ReadResistance(1, &plus, &minus, 0), c.reading);
        EXPECT_EQ(Reads(0x6001, 1), c.reads);
        if (c.reading == IBridgeChannels::kFailedReading) {
            EXPECT_EQ(plus, 0.0);
            EXPECT_EQ(minus, 0.0);
        }
    }
}

}  // namespace
