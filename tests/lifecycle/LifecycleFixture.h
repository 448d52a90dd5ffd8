/*
 * Gives each test a complete private surrounding for one option object: the members are built in
 * declaration order, then the constructor body applies the time zone, the box port and the fixed
 * time. Tests drive the option through Install and look at the results through the accessors, the
 * host's recorded calls, the log file and the boxes. The destructor takes the option down before
 * the members it relies on go.
 */
#pragma once
// An option object in a temporary Fjord install tree, with a recording host published under the
// platform's identifier, the instant clock, scripted message boxes and the local time zone UTC.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/TypeLibrary.h"
#include "option/COption.h"
#include "option/DialogLauncher.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "tests/option/LogLines.h"
#include "tests/support/Installed.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

class LifecycleTest : public ::testing::Test {
protected:
    LifecycleTest() {
        ::tzset();
        plat::SetMessageBoxPort(boxes);
        clock->SetNow(1767225600 + 3 * 86400 + 7 * 3600 + 8 * 60 + 9);  // 2026-01-04 07:08:09 UTC
    }
    ~LifecycleTest() override {
        // A test may have uninstalled or released the option already, so UnInstall has to bear a
        // second call and the pointer may be null.
        if (option) option->UnInstall();
        option.Reset();
        plat::SetMessageBoxPort(nullptr);
        ::unsetenv("TZ");
        ::tzset();
    }

    static plat::ComPtr<COption> NewOption() { return COption::Create(*OptionTypeLibrary()); }
    // The handle 77 and parent window 5 are what the tests expect back in host calls and
    // ParentWindow().
    int Install(int simulate = 1) { return option->Install(77, 5, simulate); }
    void UsePorts(const stOPTION_PORTS& ports) { testing_support::UsePorts(*option.get(), ports); }
    // What the option's Install made; null where it made nothing.
    COptionInstallation* Installation() const { return InstallationOf(option.get()); }
    CHostApp* HostLink() const { return HostLinkOf(option.get()); }
    CHW_Base* Hardware() const { return HardwareOf(option.get()); }
    CDlgMain* Panel() const { return PanelOf(option.get()); }
    CVdpLog* LogWindow() const { return LogWindowOf(option.get()); }
    std::vector<std::string> Log() const { return LogTexts(tree.LogPath()); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& b : boxes->Boxes()) texts.push_back(b.text);
        return texts;
    }

    ScopedEnv tz{"TZ", "UTC0"};
    InstallTree tree;
    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
    plat::ComPtr<RecordingHost> host = RecordingHost::Create();
    // It is given the raw host pointer, so host is declared above it and outlives it.
    std::unique_ptr<PublishedHost> published = std::make_unique<PublishedHost>(host.get(), "HD.LABORA.FJORD.1");
    plat::ComPtr<COption> option = NewOption();
};

}  // namespace testing_support
