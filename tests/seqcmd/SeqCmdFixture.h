#pragma once
// The two commands alone: a context whose host calls go to a recording host through a host link,
// a fake data file owner in place of the option, scripted editors, file dialogs and message boxes,
// and an install tree so that the data folder is the tree's.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CHostApp.h"
#include "core/Paths.h"
#include "platform/Ports.h"
#include "seqcmd/SeqCmdContext.h"
#include "tests/support/ScriptedEditorPort.h"
#include "tests/support/TestSupport.h"

namespace seqcmd_test {

namespace ts = testing_support;

inline datafile::stDATAFILE_DESC Set(const std::string& title, const std::string& name1 = "", double thickness1 = 1.0) {
    datafile::stDATAFILE_DESC set;
    set.title = title;
    // Every sample slot is given a value, unnamed with both numbers 1.0, before the first one
    // takes the caller's name and thickness.
    for (auto& s : set.samples) s = {"", 1.0, 1.0};
    set.samples[0] = {name1, 1.0, thickness1};
    return set;
}

// Answers with fixed results and records every call as "Operation(path)".
class FakeOwner : public IDatafileOwner {
public:
    // Returns the preset result and touches neither files nor table, so a test that expects a
    // different state after the change must set it up.
    DatafileChangeResult ChangeDatafile(const std::string& path) override {
        return Record("ChangeDatafile", path, changeResult);
    }
    DatafileChangeResult ChangeDatafileNew(const std::string& path) override {
        return Record("ChangeDatafileNew", path, changeNewResult);
    }
    using IDatafileOwner::CheckDatafile;
    // The using declaration above keeps the base's other CheckDatafile overloads callable, which
    // this override would hide. samples is written only for a Valid file and whyForeign only for a
    // Foreign one; otherwise the caller's values stay as they were.
    DatafileCheckResult CheckDatafile(const std::string& path, datafile::stDATAFILE_DESC& samples,
                                      std::string& whyForeign) override {
        auto it = files.find(path);
        const DatafileCheckResult result = it == files.end() ? DatafileCheckResult::Missing : it->second.first;
        if (result == DatafileCheckResult::Valid) samples = it->second.second;
        if (result == DatafileCheckResult::Foreign) whyForeign = "why " + path;
        return Record("CheckDatafile", path, result);
    }
    // The samples are kept even when createResult is a failure, and files gets no entry: a later
    // CheckDatafile on the same path still answers Missing unless the test adds it.
    DatafileCreateResult CreateDatafile(const std::string& path, const datafile::stDATAFILE_DESC& samples) override {
        created.push_back(samples);
        return Record("CreateDatafile", path, createResult);
    }
    SampleDialogResult EditNewFileSamples(datafile::stDATAFILE_DESC& samples) override {
        calls.push_back("EditNewFileSamples");
        // Without an answer the dialog counts as cancelled and samples keeps what the caller
        // passed in.
        if (!newFileAnswer) return SampleDialogResult::Cancelled;
        samples = *newFileAnswer;
        return SampleDialogResult::Ok;
    }
    // Not logged, so reading the table leaves no trace in calls, unlike SetSamples.
    datafile::stDATAFILE_DESC Samples() const override { return table; }
    void SetSamples(const datafile::stDATAFILE_DESC& samples) override {
        calls.push_back("SetSamples(" + samples.title + ")");
        table = samples;
    }
    // The row appears twice, alone in rows and as WriteData(row) in calls, where its place among
    // the other operations can be checked.
    RowWriteResult WriteData(const std::string& row) override {
        rows.push_back(row);
        return Record("WriteData", row, RowWriteResult::Written);
    }

    // path -> CheckDatafile result (and the samples a valid file holds); other paths do not exist.
    std::map<std::string, std::pair<DatafileCheckResult, datafile::stDATAFILE_DESC>> files;
    DatafileChangeResult changeResult = DatafileChangeResult::Changed;
    DatafileChangeResult changeNewResult = DatafileChangeResult::Changed;
    DatafileCreateResult createResult = DatafileCreateResult::Created;
    std::optional<datafile::stDATAFILE_DESC> newFileAnswer;
    // calls holds the operations in the order they came, across all the logging methods; rows
    // holds only the data rows.
    std::vector<std::string> calls, rows;
    std::vector<datafile::stDATAFILE_DESC> created;
    datafile::stDATAFILE_DESC table;

private:
    template <typename Result>
    Result Record(const char* op, const std::string& arg, Result result) {
        calls.push_back(std::string(op) + "(" + arg + ")");
        return result;
    }
};

// The commands' host calls through a host link bound to the recording host, as the option makes them.
class HostLink : public ISeqCmdHost {
public:
    // Keeps a reference, so the CHostApp must outlive the link.
    explicit HostLink(CHostApp& app) : m_app(app) {}
    void LogError(int level, const std::string& source, const std::string& message) override {
        m_app.LogError(level, source, message);
    }
    void SetHoldoffState(int state) override { m_app.SetHoldoffState(state); }
    std::string DataFolder() const override { return GetDataDirectory(&m_app); }
    void GetField(double* oersted, int* status) override { m_app.GetField(oersted, status); }
    void SetField(double oersted, double rate) override { m_app.SetField(oersted, rate); }
    // The two limits are read from CHostApp's members at each call, so a test can change them
    // between commands.
    double MaxField() const override { return m_app.m_maxField_Oe; }
    double FieldRate() const override { return m_app.m_fieldRate_OePerSec; }
    // A fixed 0; a test that needs another value has to supply its own ISeqCmdHost.
    int Retro() const override { return 0; }

private:
    CHostApp& m_app;
};

class SeqCmdTest : public ::testing::Test {
protected:
    SeqCmdTest() {
        hostApp.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
        context.SetOwner(&owner);
        context.SetEditors(editors);
        plat::SetFileDialogPort(files);
        plat::SetMessageBoxPort(boxes);
    }
    ~SeqCmdTest() override {
        // Without this reset a later test in the same process would still find this test's
        // scripted ports.
        plat::SetFileDialogPort(nullptr);
        plat::SetMessageBoxPort(nullptr);
    }

    // The host's error log as "source|message" (every command error is level 2).
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const ts::HostLogEntry& e : host->Errors()) {
            // An entry of another level fails the test but is still returned, so the comparison in
            // the test shows it too.
            EXPECT_EQ(e.level, 2) << e.message;
            out.push_back(e.source + "|" + e.message);
        }
        return out;
    }

    // Members are built in this order and destroyed in reverse. The tree therefore exists before
    // the host objects, and hostApp before the link that refers to it and the context that points
    // to the link.
    ts::InstallTree tree;
    plat::ComPtr<ts::RecordingHost> host = ts::RecordingHost::Create();
    CHostApp hostApp;
    HostLink hostLink{hostApp};
    CSeqCmdContext context{&hostLink};
    FakeOwner owner;
    std::shared_ptr<ts::ScriptedEditorPort> editors = std::make_shared<ts::ScriptedEditorPort>();
    // These are the file dialog's scripted answers. The data files that CheckDatafile knows are in
    // owner.files.
    std::shared_ptr<plat::ScriptedFileDialog> files = std::make_shared<plat::ScriptedFileDialog>();
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
};

}  // namespace seqcmd_test
