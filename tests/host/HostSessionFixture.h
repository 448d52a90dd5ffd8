#pragma once
// A host session in the test process: an install tree in a temporary folder whose option library
// is the fake option, the host's object published, the option created and installed, and an
// instant clock, so that waits of any length cost no time.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "host/InstallLayout.h"
#include "host/LaboraSession.h"
#include "host/SequenceRunner.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/Sync.h"
#include "tests/support/TestSupport.h"

class HostSessionTest : public ::testing::Test {
protected:
    explicit HostSessionTest(const char* platformKey = "fjord") : platform_(*FindPlatform(platformKey)) {}

    void SetUp() override {
        paths_ = InstallPaths(tmp_.Path() + "/root", platform_);
        stLAYOUT_SOURCES sources;
        sources.optionLibrary = FAKE_OPTION_PATH;
        stLAYOUT_RESULT layout = EnsureInstallTree(paths_, sources);
        ASSERT_TRUE(layout.ok);
        stSESSION_CONFIG config;
        config.platform = &platform_;
        config.optionLibrary = paths_.optionLibrary;
        config.simulate = true;
        session_ = std::make_unique<CLaboraSession>(config);
        std::ostringstream err;
        ASSERT_TRUE(session_->Start(err)) << err.str();
        ASSERT_EQ(session_->InstallResult(), 0) << err.str();
    }

    void TearDown() override {
        if (session_) session_->Stop();
    }

    CLaboraHost& Host() { return session_->Host(); }

    // Runs the sequence text; the output lands in out_.
    int Run(const std::string& text, stRUN_OPTIONS options = {}) {
        testing_support::WriteFile(tmp_.Path() + "/test.seq", text);
        auto lines = ReadSequenceFile(tmp_.Path() + "/test.seq");
        EXPECT_TRUE(lines.has_value());
        if (options.dataDir.empty()) options.dataDir = paths_.dataDir;
        CSequenceRunner runner(session_->Option(), Host(), interrupt_, out_, options);
        int code = runner.Run(*lines);
        report_ = runner.Report();
        return code;
    }

    // The texts the fake option showed on the status line ("run <parameters>" for every run).
    std::vector<std::string> StatusTexts() {
        std::vector<std::string> texts;
        for (const stHOST_CALL& c : Host().Calls())
            if (c.method == "DisplayStatus") texts.push_back(c.args[1].str);
        return texts;
    }
    std::vector<std::string> Runs() {
        std::vector<std::string> runs;
        for (const std::string& t : StatusTexts())
            if (t.rfind("run ", 0) == 0) runs.push_back(t.substr(4));
        return runs;
    }

    int LiveLineObjects() {
        plat::LibraryHandle lib = plat::LoadLibrary(paths_.optionLibrary);
        auto fn = reinterpret_cast<int (*)()>(plat::GetProcAddress(lib, "FakeOptionLiveLineObjects"));
        int n = fn ? fn() : -1;
        plat::FreeLibrary(lib);
        return n;
    }

    const stLABORA_PLATFORM& platform_;
    testing_support::TempDir tmp_;
    testing_support::ScopedEnv config_{"XDG_CONFIG_HOME", tmp_.Path() + "/config"};
    testing_support::ScopedEnv root_{"RESISTRA_ROOT", tmp_.Path() + "/root"};
    std::shared_ptr<plat::InstantClock> clock_ = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock_{clock_};
    stINSTALL_PATHS paths_;
    std::unique_ptr<CLaboraSession> session_;
    plat::Event interrupt_{true, false};
    std::ostringstream out_;
    stRUN_REPORT report_;
};
