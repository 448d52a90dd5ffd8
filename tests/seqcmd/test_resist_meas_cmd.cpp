// VDPRE and VDPHA: the file line, the editor line, the property sheet through the editor port, and
// runs through the installed option on the simulated hardware.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "measure/CResMeas.h"
#include "seqcmd/CSeqCmdResistMeas.h"
#include "seqcmd/SeqCmdContext.h"
#include "tests/datafile_mgmt/OptionFixture.h"
#include "tests/support/ScriptedEditorPort.h"

namespace {

// The host's error log as the commands fill it, "source|message", and the retro bit the
// installation read.
class ErrorLog : public ISeqCmdHost {
public:
    void LogError(int level, const std::string& source, const std::string& message) override {
        EXPECT_EQ(level, 2);
        errors.push_back(source + "|" + message);
    }
    void SetHoldoffState(int) override {}
    std::string DataFolder() const override { return {}; }
    void GetField(double* oersted, int* status) override { *oersted = 0.0, *status = 1; }
    void SetField(double, double) override {}
    double MaxField() const override { return 0.0; }
    double FieldRate() const override { return 0.0; }
    int Retro() const override { return retro; }
    std::vector<std::string> errors;
    int retro = 0;
};

TEST(ResistMeasCommand, FileAndEditorLines) {
    CSeqCmdContext context;
    struct Case {
        int hall;
        const char* line;  // loaded, then written again
        const char* editor;
    };
    const Case cases[] = {
        {0, "VDPRE 25 1 100 0 0 100 0 0 100 0", "Single Resistivity Ch1 100uA quick Ch2 Off Ch3 Off"},
        {0, "VDPRE 7 1 0.5 3 1 8000 1 1 2.25 2",
         "Single Resistivity Ch1 0.5uA retro4V Ch2 8000uA average Ch3 2.25uA classic"},
        {1, "VDPHA 25 0 100 0 0 100 0 0 100 0", "Single Hall Effect OFF"},
        {1, "VDPHA 3 0 100 0 1 10 2 1 10 1", "Single Hall Effect Ch1 Off Ch2 10uA RMFRx2 Ch3 10uA RMFR"},
        {1, "VDPHA 3 1 10 5 0 100 0 0 100 0", "Single Hall Effect Ch1 10uA mode 5 Ch2 Off Ch3 Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CSeqCmdResistMeas cmd(context, c.hall);
        ASSERT_EQ(cmd.ParseCommandString(c.line), 0);
        EXPECT_EQ(cmd.GetFileString(), c.line);
        EXPECT_EQ(cmd.GetEditorString(), c.editor);
        EXPECT_EQ(cmd.GetToolbarString(), c.hall ? "Single Hall Effect" : "Single Resistivity");
    }
    // The mode 3 name does not depend on the retro setting (none without a host).
    CSeqCmdResistMeas retro(context, 0);
    ASSERT_EQ(retro.ParseCommandString("VDPRE 1 1 1 3 0 1 0 0 1 0"), 0);
    EXPECT_NE(retro.GetEditorString().find("retro4V"), std::string::npos);
}

TEST(ResistMeasCommand, ShortLinesAreRejectedAndLeaveTheParameters) {
    CSeqCmdContext context;
    CSeqCmdResistMeas cmd(context, 0);
    ASSERT_EQ(cmd.ParseCommandString("VDPRE 9 1 5 1 0 100 0 0 100 0"), 0);
    for (const char* line : {"VDPRE", "VDPRE 25 1 100", "VDPRE 25 1 100 0 0 100 0 0 100", "25 1 100 0 0 100 0 0 100 0",
                             "VDPRE 25 1 x 0 0 100 0 0 100 0", ""}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(cmd.ParseCommandString(line), 1);
        EXPECT_EQ(cmd.GetFileString(), "VDPRE 9 1 5 1 0 100 0 0 100 0");
    }
    cmd.InitParms();
    EXPECT_EQ(cmd.GetFileString(), "VDPRE 25 0 100 0 0 100 0 0 100 0");
}

TEST(ResistMeasCommand, RefusedLinesSayWhatWasExpectedAndWhatWasFound) {
    ErrorLog log;
    CSeqCmdContext context(&log);
    struct Case {
        int hall;
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {0, "VDPRE 10 1 100 1 0 100 0 0 100", "VDPRE needs 10 numbers after the mnemonic, found 9"},
        {1, "VDPHA 10 1 100 1 0 100 0 0 100", "VDPHA needs 10 numbers after the mnemonic, found 9"},
        {0, "VDPRE", "VDPRE needs 10 numbers after the mnemonic, found 0"},
        {0, "", "VDPRE needs 10 numbers after the mnemonic, found 0"},
        // The first word is the mnemonic whatever it says, so a line without one is a number short.
        {0, "25 1 100 0 0 100 0 0 100 0", "VDPRE needs 10 numbers after the mnemonic, found 9"},
        {0, "VDPRE 25 1 x 0 0 100 0 0 100 0", "VDPRE needs 10 numbers after the mnemonic, found 2 before \"x\""},
        {1, "VDPHA 25 1 100 0.5 0 100 0 0 100 0",
         "VDPHA needs 10 numbers after the mnemonic, found 3 before \"0.5\", which is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.errors.clear();
        CSeqCmdResistMeas cmd(context, c.hall);
        EXPECT_EQ(cmd.ParseCommandString(c.line), 1);
        EXPECT_EQ(log.errors,
                  std::vector<std::string>{std::string("CSeqCmdResistMeas::ParseCommandString|") + c.reason});
    }
    // An accepted line logs nothing.
    log.errors.clear();
    CSeqCmdResistMeas cmd(context, 0);
    EXPECT_EQ(cmd.ParseCommandString("VDPRE 25 1 nan 0 0 100 0 0 100 0 more"), 0);
    EXPECT_TRUE(log.errors.empty());
}

TEST(ResistMeasCommand, PropertySheetOffersTheModesOfItsKind) {
    ErrorLog host;
    CSeqCmdContext context(&host);
    auto editors = std::make_shared<testing_support::ScriptedEditorPort>();
    context.SetEditors(editors);
    struct Case {
        int hall, retro;
        const char* caption;
        std::vector<std::string> modes;
    };
    const Case cases[] = {
        {0, 0, "Resistivity", {"vdP(quick)", "vdP(average)", "vdP(classic)"}},
        {0, 1, "Resistivity", {"vdP(quick)", "vdP(average)", "vdP(classic)", "vdP(classic-4V)"}},
        {1, 1, "Hall Effect", {"Hall(quick)", "Hall(RMFR)", "Hall(average)"}},
    };
    for (const Case& c : cases) {
        host.retro = c.retro;
        CSeqCmdResistMeas cmd(context, c.hall);
        EXPECT_EQ(cmd.EditSeqCommand(), 1);  // the empty script cancels
        const stRESIST_MEAS_PARAMS shown = editors->ResistMeasShown().back();
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_EQ(shown.modeNames, c.modes);
        EXPECT_EQ(shown.rangeText, "0.01 to 8000");
        EXPECT_EQ(shown.readings, 25);
    }
    host.retro = 0;

    CSeqCmdResistMeas cmd(context, 1);
    const std::string before = cmd.GetFileString();
    editors->QueueResistMeas(kEditorCancelled, [](stRESIST_MEAS_PARAMS& p) { p.readings = 1; });
    EXPECT_EQ(cmd.EditSeqCommand(), 1);
    EXPECT_EQ(cmd.GetFileString(), before);
    editors->QueueResistMeas(kEditorOk, [](stRESIST_MEAS_PARAMS& p) {
        p.readings = 12;
        p.channels[1] = {1, 0.5f, 2};
    });
    EXPECT_EQ(cmd.EditSeqCommand(), 0);
    EXPECT_EQ(cmd.GetFileString(), "VDPHA 12 0 100 0 1 0.5 2 0 100 0");
}

class ResistMeasInOption : public dm_test::OptionTest {
protected:
    int Id(CmdKind kind) { return option->Commands().Prototype(kind)->CommandId(); }
    void Wait() { opt->ResistEngine()->WaitForRun(); }
    std::vector<std::string> Holdoffs() {
        std::vector<std::string> out;
        for (const testing_support::HostCall& c : host->Calls())
            if (c.method == "SetHoldoffState") out.push_back(std::to_string(c.args[0].i4));
        return out;
    }
};

TEST_F(ResistMeasInOption, BothKindsRunOnTheEngineAndAppendTheirRows) {
    WriteDatafile(Data("r.dat"), dm_test::SampleSet("R", "a", 0.5, "b", 1, "c", 1));
    ASSERT_EQ(opt->ChangeDatafile(Data("r.dat")), DatafileChangeResult::Changed);
    ASSERT_NE(opt->ResistEngine(), nullptr);
    EXPECT_EQ(option->SeqCmdContext().ResistEngine(), opt->ResistEngine());

    EXPECT_EQ(option->RunSequenceMeasurement(Id(CmdKind::VDPRE), "3 1 100 0 0 100 0 1 100 1"), 0);
    Wait();
    host->field_Oe = 2000.0;
    EXPECT_EQ(option->RunSequenceMeasurement(Id(CmdKind::VDPHA), "3 0 100 0 1 100 1 0 100 0"), 0);
    Wait();
    EXPECT_EQ(Holdoffs(), (std::vector<std::string>{"1", "-1", "1", "-1"}));
    const std::vector<std::string> rows = DataRows(Data("r.dat"));
    ASSERT_EQ(rows.size(), 2u);
    // Measure ids count on from the file's; the van der Pauw row fills channels 1 and 3, the Hall
    // row channel 2's Hall block and its carrier density.
    EXPECT_EQ(rows[0].substr(0, 1), ",");
    std::vector<std::string> vdp, hall;
    for (auto [text, out] : {std::pair{&rows[0], &vdp}, std::pair{&rows[1], &hall}}) {
        out->emplace_back();
        for (char ch : *text) {
            if (ch == ',')
                out->emplace_back();
            else
                out->back().push_back(ch);
        }
    }
    EXPECT_EQ(vdp[5], "1");
    EXPECT_EQ(hall[5], "2");
    EXPECT_NE(vdp[6], "");
    EXPECT_EQ(vdp[15], "");
    EXPECT_NE(vdp[24], "");
    EXPECT_EQ(hall[6], "");
    EXPECT_NE(hall[42], "");
    EXPECT_NE(hall[61], "");
    EXPECT_EQ(hall[3], "2000");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ResistMeasInOption, RefusedParametersStillReleaseTheHoldoff) {
    EXPECT_EQ(option->RunSequenceMeasurement(Id(CmdKind::VDPHA), "25 1 100"), 0);
    Wait();
    // No worker raised it, so the release stands alone.
    EXPECT_EQ(Holdoffs(), std::vector<std::string>{"-1"});
    EXPECT_EQ(opt->RunStatus(), 0);
}

TEST_F(ResistMeasInOption, UninstallDuringARunStopsItBeforeTheBridgeGoes) {
    ASSERT_EQ(option->RunSequenceMeasurement(Id(CmdKind::VDPRE), "10000 1 100 1 1 100 1 1 100 1"), 0);
    ASSERT_TRUE(opt->ResistEngine()->RunActive());
    const std::string fallback = opt->DefaultDatafile();
    option->UnInstall();
    option.Reset();
    // The run saw the abort: released its hold-off, wrote no data row.
    EXPECT_EQ(Holdoffs().back(), "-1");
    for (const std::string& row : DataRows(fallback))
        EXPECT_EQ(row.rfind("\"Measurement was Cancelled.\",", 0), 0u) << row;
}

}  // namespace
