#pragma once
// The two commands alone: a recording host behind the option-wide host link, a fake data file
// owner in place of the option, scripted editors, file dialogs and message boxes, and an install
// tree so that the data folder is the tree's.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CHostApp.h"
#include "option/OptionGlobals.h"
#include "platform/Ports.h"
#include "seqcmd/EditorPort.h"
#include "seqcmd/IDatafileOwner.h"
#include "tests/support/TestSupport.h"

namespace seqcmd_test {

namespace ts = testing_support;

inline resistra::stDATAFILE_DESC Set(const std::string& title, const std::string& name1 = "", double thickness1 = 1.0) {
    resistra::stDATAFILE_DESC set;
    set.title = title;
    for (auto& s : set.samples) s = {"", 1.0, 1.0};
    set.samples[0] = {name1, 1.0, thickness1};
    return set;
}

// Answers with fixed results and records every call as "Operation(path)".
class FakeOwner : public IDatafileOwner {
public:
    int ChangeDatafile(const std::string& path) override { return Record("ChangeDatafile", path, changeResult); }
    int ChangeDatafileNew(const std::string& path) override { return Record("ChangeDatafileNew", path, changeNewResult); }
    int CheckDatafile(const std::string& path, resistra::stDATAFILE_DESC& samples) override {
        auto it = files.find(path);
        const int result = it == files.end() ? 0 : it->second.first;
        if (result == 3) samples = it->second.second;
        return Record("CheckDatafile", path, result);
    }
    int CreateDatafile(const std::string& path, const resistra::stDATAFILE_DESC& samples) override {
        created.push_back(samples);
        return Record("CreateDatafile", path, createResult);
    }
    int EditNewFileSamples(resistra::stDATAFILE_DESC& samples) override {
        calls.push_back("EditNewFileSamples");
        if (!newFileAnswer) return 2;
        samples = *newFileAnswer;
        return 1;
    }
    resistra::stDATAFILE_DESC Samples() const override { return table; }
    void SetSamples(const resistra::stDATAFILE_DESC& samples) override {
        calls.push_back("SetSamples(" + samples.title + ")");
        table = samples;
    }
    int WriteData(const std::string& row) override {
        rows.push_back(row);
        return Record("WriteData", row, 0);
    }

    // path -> CheckDatafile result (and the samples a valid file holds); other paths do not exist.
    std::map<std::string, std::pair<int, resistra::stDATAFILE_DESC>> files;
    int changeResult = 0, changeNewResult = 0, createResult = 1;
    std::optional<resistra::stDATAFILE_DESC> newFileAnswer;
    std::vector<std::string> calls, rows;
    std::vector<resistra::stDATAFILE_DESC> created;
    resistra::stDATAFILE_DESC table;

private:
    int Record(const char* op, const std::string& arg, int result) {
        calls.push_back(std::string(op) + "(" + arg + ")");
        return result;
    }
};

class SeqCmdTest : public ::testing::Test {
protected:
    SeqCmdTest() {
        hostApp.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
        g_pHostApp = &hostApp;
        SetDatafileOwner(&owner);
        SetSeqCmdEditorPort(editors);
        plat::SetFileDialogPort(files);
        plat::SetMessageBoxPort(boxes);
    }
    ~SeqCmdTest() override {
        ClearDatafileOwner(&owner);
        g_pHostApp = nullptr;
        SetSeqCmdEditorPort(nullptr);
        plat::SetFileDialogPort(nullptr);
        plat::SetMessageBoxPort(nullptr);
    }

    // The host's error log as "source|message" (every command error is level 2).
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const ts::HostLogEntry& e : host->Errors()) {
            EXPECT_EQ(e.level, 2) << e.message;
            out.push_back(e.source + "|" + e.message);
        }
        return out;
    }

    ts::InstallTree tree;
    plat::ComPtr<ts::RecordingHost> host = ts::RecordingHost::Create();
    CHostApp hostApp;
    FakeOwner owner;
    std::shared_ptr<CScriptedEditorPort> editors = std::make_shared<CScriptedEditorPort>();
    std::shared_ptr<plat::ScriptedFileDialog> files = std::make_shared<plat::ScriptedFileDialog>();
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
};

}  // namespace seqcmd_test
