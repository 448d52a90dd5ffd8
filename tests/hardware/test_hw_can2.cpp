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

TEST(CanLibrary, BindsEveryEntryPointByName) {
    CCanLibrary lib;
    ASSERT_TRUE(lib.Load(FAKE_NODELINK_PATH)) << lib.LastError();
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.Path(), FAKE_NODELINK_PATH);
    for (const char* name : CCanLibrary::kEntryPoints) EXPECT_NE(lib.EntryPoint(name), nullptr) << name;
    EXPECT_EQ(lib.EntryPoint("HD_Unknown"), nullptr);
    lib.Free();
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(lib.EntryPoint("HD_InitBoard"), nullptr);
}

TEST(CanLibrary, MissingFileOrEntryPointCountsAsNotLoaded) {
    struct Case {
        const char* name;
        const char* path;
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
        EXPECT_EQ(lib.EntryPoint("HD_InitBoard"), nullptr);
        EXPECT_FALSE(lib.LastError().empty());
        EXPECT_NE(lib.LastError().find(c.errorPart), std::string::npos) << lib.LastError();
    }
}

class Can2Test : public ::testing::Test {
protected:
    Can2Test() { plat::SetMessageBoxPort(boxes); }
    ~Can2Test() override { plat::SetMessageBoxPort(nullptr); }
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
    CHostApp app;
};

TEST_F(Can2Test, MissingLibraryStopsConstructionWithTheLoadMessage) {
    for (const char* path : {"/nonexistent/libNodelink.so", FAKE_NODELINK_PARTIAL_PATH}) {
        SCOPED_TRACE(path);
        boxes->Clear();
        app.m_moduleName = app.m_serialNumber = "old";
        CHW_CAN2 can(&app, path);
        EXPECT_NE(can.ErrorCode, 0);
        EXPECT_EQ(can.ChannelCount(), 3);
        EXPECT_FALSE(can.LibraryLoaded());
        const auto shown = boxes->Boxes();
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

TEST_F(Can2Test, DefaultSearchLooksBesideTheProgramThenByFileName) {
    const auto candidates = CHW_CAN2::CanLibraryCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].substr(candidates[0].rfind('/')), "/libNodelink.so");
    EXPECT_EQ(candidates[0][0], '/');
    EXPECT_EQ(candidates[1], "libNodelink.so");
    testing_support::ScopedEnv named(CCanLibrary::kPathVariable, "/opt/can/libOther.so");
    EXPECT_EQ(CHW_CAN2::CanLibraryCandidates(), std::vector<std::string>{"/opt/can/libOther.so"});
}

// The driver on a library whose module the test scripts, on the instant clock.
class Can2PdoTest : public Can2Test {
protected:
    struct stPDO {
        double stamp;
        float value;
        int channel = 1;
        int nodeOffset = 0;  // a node other than the driver's
    };
    // One step: the PDOs the library receives, then one reading of channel 1.
    struct stSTEP {
        std::vector<stPDO> pdos;
        double reading;
        int misses;  // PdoMissCount of channel 1 after the reading
    };
    // What a poll of channel 1 reads: bit 0 set, a finished conversion.
    static constexpr float kPolled = 500.00003f;
    static_assert((std::bit_cast<uint32_t>(kPolled) & 1) == 1);

    Can2PdoTest() {
        m_lib = plat::LoadLibrary(SCRIPTED_NODELINK_PATH);
        EXPECT_NE(m_lib, nullptr) << plat::LastLibraryError();
        m_reset = reinterpret_cast<void (*)()>(plat::GetProcAddress(m_lib, "ScriptedCan_Reset"));
        m_queue = reinterpret_cast<int (*)(uint8_t, uint8_t, float, double)>(
            plat::GetProcAddress(m_lib, "ScriptedCan_QueuePdo"));
        m_setPolled = reinterpret_cast<void (*)(int, float)>(plat::GetProcAddress(m_lib, "ScriptedCan_SetPolled"));
    }
    ~Can2PdoTest() override { plat::FreeLibrary(m_lib); }

    void Run(const std::vector<stSTEP>& steps) {
        ASSERT_TRUE(m_reset && m_queue && m_setPolled);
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
            can.ReceivePdos();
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

TEST_F(Can2PdoTest, APdoValueIsOneReadingAndAStaleOneIsNeverTakenAgain) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.steps);
    }
}

}  // namespace
