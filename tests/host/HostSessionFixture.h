#pragma once
// A host session in the test process: an install tree in a temporary folder whose option library
// is the fake option, the host's object published, the option created and installed, and an
// instant clock, so that waits of any length cost no time.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
    explicit HostSessionTest(const char* platformKey = "fjord") : m_platform(*FindPlatform(platformKey)) {}

    void SetUp() override {
        m_paths = InstallPaths(m_tmp.Path() + "/root", m_platform);
        m_fakeLog.emplace("RESISTRA_FAKE_OPTION_LOG", m_paths.logFile);
        stLAYOUT_SOURCES sources;
        sources.optionLibrary = FAKE_OPTION_PATH;
        stLAYOUT_RESULT layout = EnsureInstallTree(m_paths, sources);
        ASSERT_TRUE(layout.ok);
        stSESSION_CONFIG config;
        config.platform = &m_platform;
        config.optionLibrary = m_paths.optionLibrary;
        config.simulate = true;
        m_session = std::make_unique<CLaboraSession>(config);
        std::ostringstream err;
        ASSERT_TRUE(m_session->Start(err)) << err.str();
        ASSERT_EQ(m_session->InstallResult(), 0) << err.str();
    }

    void TearDown() override {
        if (m_session) m_session->Stop();
    }

    CLaboraHost& Host() { return m_session->Host(); }

    // Runs the sequence text; the output lands in m_out.
    int Run(const std::string& text, stRUN_OPTIONS options = {}) {
        testing_support::WriteFile(m_tmp.Path() + "/test.seq", text);
        stSEQ_FILE file = ReadSequenceFile(m_tmp.Path() + "/test.seq");
        EXPECT_EQ(file.result, SeqFileResult::Read);
        if (options.dataDir.empty()) options.dataDir = m_paths.dataDir;
        if (options.logFile.empty()) options.logFile = m_paths.logFile;
        CSequenceRunner runner(m_session->Option(), Host(), m_interrupt, m_out, options);
        int code = runner.Run(file.lines);
        m_report = runner.Report();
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
        plat::LibraryHandle lib = plat::LoadLibrary(m_paths.optionLibrary);
        auto fn = reinterpret_cast<int (*)()>(plat::GetProcAddress(lib, "FakeOptionLiveLineObjects"));
        int n = fn ? fn() : -1;
        plat::FreeLibrary(lib);
        return n;
    }

    const stLABORA_PLATFORM& m_platform;
    testing_support::TempDir m_tmp;
    testing_support::ScopedEnv m_config{"XDG_CONFIG_HOME", m_tmp.Path() + "/config"};
    testing_support::ScopedEnv m_root{"RESISTRA_ROOT", m_tmp.Path() + "/root"};
    // Where the fake option writes its log in this test's tree (its own path names the first tree).
    std::optional<testing_support::ScopedEnv> m_fakeLog;
    std::shared_ptr<plat::InstantClock> m_clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock m_scopedClock{m_clock};
    stINSTALL_PATHS m_paths;
    std::unique_ptr<CLaboraSession> m_session;
    plat::Event m_interrupt{true, false};
    std::ostringstream m_out;
    stRUN_REPORT m_report;
};
