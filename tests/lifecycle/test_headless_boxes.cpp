// Message boxes of a headless run go to the option log as well as to standard error, from Install
// to UnInstall, and only while the platform's headless port is the one showing them.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hardware/CanLibrary.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "tests/lifecycle/LifecycleFixture.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The fixture's scripted port gives way to the platform's headless one; standard error is caught.
class HeadlessBoxes : public ts::LifecycleTest {
protected:
    HeadlessBoxes() {
        plat::SetMessageBoxPort(nullptr);
        testing::internal::CaptureStderr();
    }
    ~HeadlessBoxes() override {
        if (!m_stderrTaken) testing::internal::GetCapturedStderr();
    }
    std::string Stderr() {
        m_stderrTaken = true;
        return testing::internal::GetCapturedStderr();
    }
    void ShowAbout() {
        CResistOption* opt = Panel()->Option();
        opt->HandleMenuCommand(opt->MenuId(6), 0, 0);
    }

    bool m_stderrTaken = false;
};

constexpr const char* kAboutLine = "Resistra Option: Fjord Resistra Option Release 0.0.0 Build 0";

TEST_F(HeadlessBoxes, TheCanLibraryBoxOfAFailedInstallIsLogged) {
    // The build's own CAN library is always found by file name, so the driver is pointed at none.
    ts::ScopedEnv missing(CCanLibrary::kPathVariable, tree.Root() + "/no/libNodelink.so");
    EXPECT_EQ(Install(0), 1);
    const std::string line = "Resistra Option: Nodelink.dll could not be loaded.";
    EXPECT_TRUE(Contains(Log(), line));
    EXPECT_NE(Stderr().find(line + "\n"), std::string::npos);
}

TEST_F(HeadlessBoxes, TheSwitchBoxAndDataMapBoxesAreLoggedAsOneLineEach) {
    // Steppe without simulation: first without a serial library, then with one and a port that is
    // not there, and a data map that cannot be read.
    ts::InstallTree steppe("HdSteppe", "Steppe.exe");
    ts::PublishedHost steppeHost(host.get(), "HD.LABORA.STEPPE.1");
    ASSERT_EQ(Install(0), 0);
    EXPECT_TRUE(Contains(ts::LogTexts(steppe.LogPath()), "Resistra Option: Switch box communications DLL is missing."));
    ASSERT_EQ(option->UnInstall(), 1);

    fs::copy_file(PORT_LIBRARY_PATH, steppe.OptionDir() + "/system/libport.so");
    const std::string port = steppe.Root() + "/no-tty", map = steppe.Root() + "/missing.map";
    steppe.WriteSettings("[Switch Box]\r\nPort=" + port + "\r\n[Data Map]\r\nFile=" + map + "\r\n");
    ASSERT_EQ(Install(0), 0);
    const std::vector<std::string> log = ts::LogTexts(steppe.LogPath());
    EXPECT_TRUE(Contains(log, port + ": Switch Box not connected to USB."));
    EXPECT_TRUE(Contains(log, "Resistra Option: Unable to read OdMap file " + map));
    EXPECT_TRUE(Contains(log, "Unable to read OdMap file: " + map)) << "the option's own line stays";
    // Standard error keeps the box's text as it stands.
    EXPECT_NE(Stderr().find("Resistra Option: Unable to read OdMap file \n" + map + "\n"), std::string::npos);
}

TEST_F(HeadlessBoxes, TheAboutBoxIsLoggedWhileInstalledOnly) {
    ASSERT_EQ(Install(), 0);
    ShowAbout();
    EXPECT_EQ(Log().back(), kAboutLine);
    EXPECT_EQ(option->UnInstall(), 1);
    plat::MessageBox("After the option", "Labora", plat::MB_OK);
    EXPECT_EQ(Log().back(), "Resistra Deactivating");
    EXPECT_NE(Stderr().find("Labora: After the option\n"), std::string::npos);
}

TEST_F(HeadlessBoxes, APortTheHostInstallsLaterKeepsItsBoxesAndTheHeadlessOneLogsAgainAfterIt) {
    ASSERT_EQ(Install(), 0);
    // A window system's port, installed after Install, shows the box itself: nothing is logged.
    auto windowPort = std::make_shared<plat::ScriptedMessageBox>();
    plat::SetMessageBoxPort(windowPort);
    ShowAbout();
    ASSERT_EQ(windowPort->Boxes().size(), 1u);
    EXPECT_FALSE(Contains(Log(), kAboutLine));
    // Back to headless (another instance than the default one): logged again, once.
    plat::SetMessageBoxPort(std::make_shared<plat::HeadlessMessageBox>());
    ShowAbout();
    const std::vector<std::string> log = Log();
    EXPECT_EQ(log.back(), kAboutLine);
    EXPECT_EQ(std::count(log.begin(), log.end(), kAboutLine), 1);
}

TEST_F(HeadlessBoxes, AScriptedPortBeforeInstallIsLeftInPlace) {
    plat::SetMessageBoxPort(boxes);
    ASSERT_EQ(Install(), 0);
    ShowAbout();
    EXPECT_EQ(&plat::GetMessageBoxPort(), boxes.get());
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_FALSE(Contains(Log(), kAboutLine));
}

}  // namespace
