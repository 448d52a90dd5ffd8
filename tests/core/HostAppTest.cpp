#include <gtest/gtest.h>

#include "core/CHostApp.h"
#include "tests/support/TestSupport.h"

using testing_support::InstallTree;
using testing_support::PublishedHost;
using testing_support::RecordingHost;

namespace {

class HostAppTest : public ::testing::Test {
protected:
    InstallTree m_tree;
    plat::ComPtr<RecordingHost> m_host = RecordingHost::Create();
};

TEST_F(HostAppTest, BindsToTheFirstRunningPlatformOfTheTable) {
    PublishedHost taiga(m_host.get(), "HD.LABORA.TAIGA.1");
    auto other = RecordingHost::Create();
    PublishedHost fjord(other.get(), "HD.LABORA.FJORD.1");
    m_tree.SetExecutable(m_tree.LaboraDir() + "/Fjord", {"bash", "fjord", "TAIGALBU.EXE"});
    m_host->maxField_Oe = 85000.0;
    m_host->fieldRate = 120.0;
    CHostApp app;
    EXPECT_EQ(app.Bind(), 1);
    EXPECT_TRUE(app.IsBound());
    EXPECT_DOUBLE_EQ(app.m_maxField_Oe, 85000.0);
    EXPECT_DOUBLE_EQ(app.m_fieldRate_OePerSec, 120.0);
    EXPECT_EQ(app.m_versionText, "Taiga Resistra Option Release 0.0.0 Build 0");
    EXPECT_TRUE(other->Calls().empty());
}

TEST_F(HostAppTest, NoHostProcessMeansPlatformZero) {
    m_tree.SetExecutable(m_tree.LaboraDir() + "/Fjord", {"bash", "Fjordish"});
    CHostApp app;
    EXPECT_EQ(app.Bind(), 0);
    EXPECT_FALSE(app.IsBound());
    EXPECT_EQ(app.m_versionText, "Unknown Resistra Option Release 0.0.0 Build 0");
    EXPECT_EQ(app.m_optionLibraryPath, "");
    EXPECT_EQ(app.GetMacroState(), -1);  // calls without a host fail quietly
}

TEST_F(HostAppTest, AHostWhoseObjectCannotBeCreatedIsPassedOver) {
    PublishedHost steppe(m_host.get(), "HD.LABORA.STEPPE.1");
    m_tree.SetExecutable(m_tree.LaboraDir() + "/Steppe", {"Fjord", "Steppe"});
    CHostApp app;
    EXPECT_EQ(app.Bind(), 3);
    EXPECT_DOUBLE_EQ(app.m_maxField_Oe, 90000.0);  // the recording host's magnet limits replace 70000
}

TEST_F(HostAppTest, RunningHostWithoutPublishedObjectIsNotBound) {
    m_tree.SetExecutable(m_tree.LaboraDir() + "/Steppe", {"Steppe.exe"});
    CHostApp app;
    EXPECT_EQ(app.Bind(), 0);
    EXPECT_FALSE(app.IsBound());
}

TEST_F(HostAppTest, EachMethodNameIsLookedUpOnce) {
    CHostApp app;
    app.BindTo(plat::ComPtr<plat::IDispatch>(m_host.get()), 2);
    app.m_optHandle = 7;
    double t = 0;
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        app.GetTemperature(&t, &status);
        app.LogError(2, "Src", "msg");
    }
    EXPECT_EQ(app.LookupCount(), 2);
    EXPECT_DOUBLE_EQ(t, 300.0);
    auto calls = m_host->Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1].method, "LogError");
    EXPECT_EQ(calls[1].args[0].i4, 7);
    EXPECT_EQ(calls[1].args[4].i4, 10);
}

TEST_F(HostAppTest, HoldoffGoesThroughTheCommandChannelOnTaiga) {
    CHostApp app;
    app.BindTo(plat::ComPtr<plat::IDispatch>(m_host.get()), 1);
    app.SetHoldoffState(1);
    EXPECT_EQ(m_host->Holdoff(), 1);
    app.SetHoldoffState(-1);
    auto calls = m_host->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].method, "SendTaigaCommand");
    EXPECT_EQ(calls[1].args[0].str, "HOLDOFF -1");
    EXPECT_EQ(calls[1].args[3].i4, 15);
    EXPECT_DOUBLE_EQ(calls[1].args[4].r8, 10000.0);
    double degrees = 5.0;
    EXPECT_LT(app.GetPosition(&degrees, nullptr), 0);  // no rotator query on this platform
    EXPECT_EQ(m_host->Calls().size(), 2u);

    app.BindTo(plat::ComPtr<plat::IDispatch>(m_host.get()), 2);
    app.SetHoldoffState(-1);
    EXPECT_EQ(m_host->Calls().back().method, "SetHoldoffState");
    EXPECT_EQ(m_host->Holdoff(), -1);
}

}  // namespace
