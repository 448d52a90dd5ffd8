#include <gtest/gtest.h>

#include "core/CHostApp.h"
#include "interfaces/HostInterface.h"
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

// A host whose readings come with a chosen status, or whose every call fails in the dispatch.
class StatusHost : public plat::DispatchObject {
public:
    static plat::ComPtr<StatusHost> Create(int32_t status, plat::HRESULT hr) {
        return plat::ComPtr<StatusHost>::Attach(new StatusHost(status, hr));
    }

private:
    StatusHost(int32_t status, plat::HRESULT hr) : plat::DispatchObject(HostInterfaceDesc()) {
        for (const plat::MethodDesc& m : HostInterfaceDesc().methods) {
            const std::string name = m.name;
            Bind(name, [name, status, hr](plat::Variant* a, plat::Variant* r) -> plat::HRESULT {
                if (name == "GetTemperature" || name == "GetField" || name == "GetPressure") {
                    *a[0].pR8 = 12.5;
                    *a[1].pI4 = 3;
                } else if (name == "GetPosition") {
                    *a[1].pR8 = 45.0;
                    *a[2].pI4 = 3;
                } else if (name == "GetChamber") {
                    *a[0].pI4 = 4;
                } else if (name == "GetTemperatureSetpoints") {
                    *a[0].pR8 = 280.0;
                    *a[1].pR8 = 2.0;
                    *a[2].pI4 = 1;
                } else if (name == "GetMagnetLimits") {
                    *a[0].pR8 = 50000.0;
                    *a[1].pR8 = 2.0;
                    *a[2].pR8 = 80.0;
                }
                if (r) *r = plat::Variant::Int(status);
                return hr;
            });
        }
    }
};

struct stSTATUS_CASE {
    const char* name;
    int32_t status;
    plat::HRESULT hr;
    bool kept;  // the outputs take the host's values
};
void PrintTo(const stSTATUS_CASE& c, std::ostream* os) { *os << c.name; }

class HostStatusTest : public ::testing::TestWithParam<stSTATUS_CASE> {
protected:
    InstallTree m_tree;
};

// The option does not act on the host's status: a negative one still delivers the readings, and
// only a failed call leaves the caller's values alone.
TEST_P(HostStatusTest, ReadingsAreKeptUnlessTheCallFails) {
    const stSTATUS_CASE c = GetParam();
    auto host = StatusHost::Create(c.status, c.hr);
    CHostApp app;
    app.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);

    double t = -1, f = -1, deg = -1, p = -1, sp = -1, rate = -1;
    int ts = -1, fs = -1, ds = -1, ps = -1, chamber = -1, approach = -1;
    const int r = app.GetTemperature(&t, &ts);
    app.GetField(&f, &fs);
    app.GetPosition(&deg, &ds);
    app.GetPressure(&p, &ps);
    app.GetChamber(&chamber);
    app.GetTemperatureSetpoints(&sp, &rate, &approach);
    double maxField = -1, other = -1, fieldRate = -1;
    app.GetMagnetLimits(&maxField, &other, &fieldRate);

    if (c.kept) {
        EXPECT_EQ(r, c.status);
        EXPECT_DOUBLE_EQ(t, 12.5);
        EXPECT_EQ(ts, 3);
        EXPECT_DOUBLE_EQ(f, 12.5);
        EXPECT_EQ(fs, 3);
        EXPECT_DOUBLE_EQ(deg, 45.0);
        EXPECT_EQ(ds, 3);
        EXPECT_DOUBLE_EQ(p, 12.5);
        EXPECT_EQ(chamber, 4);
        EXPECT_DOUBLE_EQ(sp, 280.0);
        EXPECT_DOUBLE_EQ(rate, 2.0);
        EXPECT_EQ(approach, 1);
        EXPECT_DOUBLE_EQ(maxField, 50000.0);
        EXPECT_DOUBLE_EQ(fieldRate, 80.0);
    } else {
        EXPECT_LT(r, 0);
        for (double v : {t, f, deg, p, sp, rate, maxField, other, fieldRate}) EXPECT_DOUBLE_EQ(v, -1.0);
        for (int v : {ts, fs, ds, ps, chamber, approach}) EXPECT_EQ(v, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, HostStatusTest,
                         ::testing::Values(stSTATUS_CASE{"Success", 0, plat::S_OK, true},
                                           stSTATUS_CASE{"NegativeStatus", -1, plat::S_OK, true},
                                           stSTATUS_CASE{"LargeNegativeStatus", -100, plat::S_OK, true},
                                           stSTATUS_CASE{"DispatchFails", 0, plat::DISP_E_EXCEPTION, false}),
                         [](const ::testing::TestParamInfo<stSTATUS_CASE>& i) { return std::string(i.param.name); });

TEST_F(HostStatusTest, MagnetLimitsWithANegativeStatusStillReplaceTheDefaults) {
    auto host = StatusHost::Create(-1, plat::S_OK);
    PublishedHost fjord(host.get(), "HD.LABORA.FJORD.1");
    m_tree.SetExecutable(m_tree.LaboraDir() + "/Fjord", {"Fjord"});
    CHostApp app;
    EXPECT_EQ(app.Bind(), 2);
    EXPECT_DOUBLE_EQ(app.m_maxField_Oe, 50000.0);
    EXPECT_DOUBLE_EQ(app.m_fieldRate_OePerSec, 80.0);
}

TEST_F(HostStatusTest, AFailedMagnetLimitsCallKeepsTheTableDefaults) {
    auto host = StatusHost::Create(0, plat::E_FAIL);
    PublishedHost fjord(host.get(), "HD.LABORA.FJORD.1");
    m_tree.SetExecutable(m_tree.LaboraDir() + "/Fjord", {"Fjord"});
    CHostApp app;
    EXPECT_EQ(app.Bind(), 2);
    EXPECT_DOUBLE_EQ(app.m_maxField_Oe, 90000.0);
    EXPECT_DOUBLE_EQ(app.m_fieldRate_OePerSec, 250.0);
}

}  // namespace
