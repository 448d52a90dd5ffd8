#include <gtest/gtest.h>

#include <cstdlib>

#include "core/CHostApp.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "interfaces/SettingsOverlay.h"
#include "tests/support/TestSupport.h"

using testing_support::InstallTree;
using testing_support::RecordingHost;

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host = RecordingHost::Create();
        m_link.BindTo(plat::ComPtr<plat::IDispatch>(m_host.get()), 2);
    }
    InstallTree m_tree;
    plat::ComPtr<RecordingHost> m_host;
    CHostApp m_link;
};

TEST_F(PathsTest, FoldersDeriveFromTheHostFolder) {
    m_tree.SetExecutable(m_tree.Root() + "/D/Apps/Labora/Fjord");
    EXPECT_EQ(GetLbDirectory(&m_link), m_tree.Root() + "/D/Apps/Labora");
    EXPECT_EQ(GetOptionDirectory(&m_link), m_tree.Root() + "/D/Apps/Resistra");
    EXPECT_EQ(GetDataDirectory(&m_link), m_tree.Root() + "/D/Apps/Data");
    m_tree.SetExecutable(m_tree.Root() + "/x/LABORA/Fjord");  // the name matches in any case
    EXPECT_EQ(GetLbDirectory(&m_link), m_tree.Root() + "/x/LABORA");
    EXPECT_TRUE(m_host->Errors().empty());
}

TEST_F(PathsTest, BuildFolderUsesThePlatformsFixedFolderSilently) {
    const std::pair<int, const char*> cases[] = {
        {1, "/HdTaiga/Labora"}, {2, "/HdFjord/Labora"}, {3, "/HdSteppe/Labora"}, {4, "/HdTundra/Labora"}};
    m_tree.SetExecutable(m_tree.Root() + "/src/RELEASE/Fjord");
    for (auto [platform, folder] : cases) {
        m_link.m_platform = platform;
        EXPECT_EQ(GetLbDirectory(&m_link), m_tree.Root() + folder);
    }
    m_tree.SetExecutable(m_tree.Root() + "/src/debug/Fjord");
    EXPECT_EQ(GetLbDirectory(&m_link), m_tree.Root() + "/HdTundra/Labora");
    EXPECT_TRUE(m_host->Errors().empty());
}

TEST_F(PathsTest, UnknownFoldersAreReportedAndReplaced) {
    m_tree.SetExecutable(m_tree.Root() + "/D/Tools/Other/Fjord");
    EXPECT_EQ(SettingsFilePath(&m_link), m_tree.Root() + "/HdFjord/Resistra/system/Resistra.ini");
    m_tree.SetExecutable(m_tree.Root() + "/src/Debug/Fjord");
    m_link.m_platform = 0;
    EXPECT_EQ(GetLbDirectory(&m_link), m_tree.Root() + "/Labora");
    auto errors = m_host->Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].level, 1);
    EXPECT_EQ(errors[0].source, "GetLbDirectory");
    EXPECT_EQ(errors[0].message, "Unknown File path: setting default to " + m_tree.Root() + "/HdFjord/Labora");
    EXPECT_EQ(errors[1].message, "Unknown platform: setting LB path to " + m_tree.Root() + "/Labora");
}

TEST_F(PathsTest, DataLocationRoundTripsThroughTheRegistry) {
    CDataLocation location;
    EXPECT_EQ(location.Load(), "");  // not open yet
    ASSERT_TRUE(location.Open());
    EXPECT_EQ(location.Load(), "");
    location.Save("/D/Runs/a.dat");
    auto key = plat::RegistryKey::Open(CDataLocation::kKey);
    EXPECT_EQ(key.GetString("DataDir").value_or("?"), "/D/Runs");
    EXPECT_EQ(key.GetString("DataFile").value_or("?"), "a.dat");
    CDataLocation again;
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.Load(), "/D/Runs/a.dat");
    again.Save("b.dat");  // no folder: only the name changes
    EXPECT_EQ(again.Load(), "/D/Runs/b.dat");
}

TEST(ColumnMask, ParsesNamesAndCIntegers) {
    const std::pair<const char*, int> cases[] = {
        {" All ", 0xFFFF}, {"ALL", 0xFFFF}, {"0x0005", 5},       {"none", 0}, {" N o n e", 0},
        {"010", 8},        {"12", 12},      {"0x1ffff", 0xFFFF}, {"junk", 0}, {"", 0},
    };
    for (auto [text, mask] : cases) EXPECT_EQ(ParseColumnMask(text), mask) << '"' << text << '"';
}

}  // namespace

// A key of the overlay wins, in any case of its name; every other key comes from the settings file;
// without the variable the overlay is not read.
TEST(SettingsOverlay, KeysOfTheOverlayWinOverTheSettingsFile) {
    testing_support::TempDir tmp;
    const std::string ini = tmp.Path() + "/Resistra.ini", overlay = tmp.Path() + "/overlay.ini";
    testing_support::WriteFile(ini, "[Switch Box]\r\nPort=COM3\r\nLive=0\r\n[Measure]\r\nRawDataMode=1\r\n");
    testing_support::WriteFile(overlay, "[switch box]\nPORT=/dev/pts/7\nlive=1\n");
    ::unsetenv(kSettingsOverlayVariable);
    EXPECT_EQ(ReadSettingsFileString(ini, "Switch Box", "Port", "x", 100), "COM3");
    EXPECT_EQ(ReadSettingsFileInt(ini, "Switch Box", "Live", 5), 0);
    ::setenv(kSettingsOverlayVariable, overlay.c_str(), 1);
    EXPECT_EQ(ReadSettingsFileString(ini, "Switch Box", "Port", "x", 100), "/dev/pts/7");
    EXPECT_EQ(ReadSettingsFileInt(ini, "Switch Box", "Live", 5), 1);
    EXPECT_EQ(ReadSettingsFileInt(ini, "Measure", "RawDataMode", 5), 1);
    EXPECT_EQ(ReadSettingsFileInt(ini, "Measure", "Missing", 5), 5);
    ::setenv(kSettingsOverlayVariable, (tmp.Path() + "/none.ini").c_str(), 1);
    EXPECT_EQ(ReadSettingsFileString(ini, "Switch Box", "Port", "x", 100), "COM3");
    ::unsetenv(kSettingsOverlayVariable);
}
