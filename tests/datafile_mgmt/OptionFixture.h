#pragma once
// The installed option (simulated hardware) in a temporary Fjord install tree, with a recording
// host, the instant clock, the local time zone UTC and scripted message boxes, file dialogs,
// sample dialogs and title dialogs; plus helpers to write and read data files.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "datafile/DataFileRecords.h"
#include "interfaces/TypeLibrary.h"
#include "option/COption.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "option/OptionDataFileEnv.h"
#include "option/SampleDialogPort.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "platform/Strings.h"
#include "tests/option/LogLines.h"
#include "tests/support/Installed.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestSupport.h"

namespace dm_test {

namespace ts = testing_support;

inline datafile::stDATAFILE_DESC SampleSet(const std::string& title, const std::string& a, double ta,
                                           const std::string& b, double tb, const std::string& c, double tc) {
    datafile::stDATAFILE_DESC set;
    set.title = title;
    set.samples[0] = {a, 1.0, ta};
    set.samples[1] = {b, 1.0, tb};
    set.samples[2] = {c, 1.0, tc};
    return set;
}

class OptionTest : public ::testing::Test {
protected:
    OptionTest() {
        ::tzset();
        plat::SetMessageBoxPort(boxes);
        plat::SetFileDialogPort(files);
        stOPTION_PORTS ports;
        ports.samples = samples;
        ports.titles = titles;
        ts::UsePorts(*option.get(), ports);
        clock->SetNow(1767225600 + 3 * 86400 + 7 * 3600 + 8 * 60 + 9);  // 2026-01-04 07:08:09 UTC
    }
    ~OptionTest() override {
        if (option) option->UnInstall();
        option.Reset();
        plat::SetMessageBoxPort(nullptr);
        plat::SetFileDialogPort(nullptr);
        ::unsetenv("TZ");
        ::tzset();
    }

    void SetUp() override {
        ASSERT_EQ(option->Install(77, 5, 1), 0);
        ASSERT_NE(Panel(), nullptr);
        opt = Panel()->Option();
        ASSERT_NE(opt, nullptr);
        host->ClearCalls();
    }

    COptionInstallation* Installation() const { return ts::InstallationOf(option.get()); }
    CHostApp* HostLink() const { return ts::HostLinkOf(option.get()); }
    CDlgMain* Panel() const { return ts::PanelOf(option.get()); }

    std::string Data(const std::string& name) const { return tree.DataDir() + "/" + name; }
    std::vector<std::string> Log() const { return ts::LogTexts(tree.LogPath()); }
    // The log lines written since the call of MarkLog.
    void MarkLog() { logMark = Log().size(); }
    std::vector<std::string> NewLog() const {
        std::vector<std::string> all = Log();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(logMark, all.size())), all.end());
    }
    // The host's error log as "level|source|message".
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const ts::HostLogEntry& e : host->Errors())
            out.push_back(std::to_string(e.level) + "|" + e.source + "|" + e.message);
        return out;
    }
    // A data file of this option with the given samples, written the way the option writes one.
    void WriteDatafile(const std::string& path, const datafile::stDATAFILE_DESC& set,
                       const std::vector<std::string>& rows = {}) {
        ASSERT_EQ(opt->CreateDatafile(path, set), DatafileCreateResult::Created) << path;
        for (const std::string& row : rows) ts::WriteFile(path, ts::ReadFile(path) + row + "\r\n");
    }
    std::vector<std::string> DataRows(const std::string& path) const { return ts::DataRows(path); }

    ts::ScopedEnv tz{"TZ", "UTC0"};
    ts::InstallTree tree;
    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
    std::shared_ptr<plat::ScriptedFileDialog> files = std::make_shared<plat::ScriptedFileDialog>();
    std::shared_ptr<CScriptedSampleDialog> samples = std::make_shared<CScriptedSampleDialog>();
    std::shared_ptr<CScriptedTitleDialog> titles = std::make_shared<CScriptedTitleDialog>();
    plat::ComPtr<ts::RecordingHost> host = ts::RecordingHost::Create();
    std::unique_ptr<ts::PublishedHost> published = std::make_unique<ts::PublishedHost>(host.get(), "HD.LABORA.FJORD.1");
    plat::ComPtr<COption> option = COption::Create(*OptionTypeLibrary());
    CResistOption* opt = nullptr;
    size_t logMark = 0;
};

}  // namespace dm_test
