// The CAN library binding and the CAN driver's load failure path.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/CHostApp.h"
#include "hardware/CHW_CAN2.h"
#include "hardware/CanLibrary.h"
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

}  // namespace
