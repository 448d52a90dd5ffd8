// VDPMO: its lines, its editor, and its runs: alone with a scripted magnet (the field waits, the
// refusal of a second run, lines that are rejected) and through the installed option on the
// simulated hardware (the field lists, mobility values, IV curves into the data and IV raw files).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "datafile/QualityFile.h"
#include "hardware/CBridge.h"
#include "hardware/CHW_Sim.h"
#include "measure/CResMeas.h"
#include "measure/CResMeasScan.h"
#include "measure/Computations.h"
#include "option/RawFileAccess.h"
#include "seqcmd/CSeqCmdMobiltyMeas.h"
#include "seqcmd/SeqCmdContext.h"
#include "switchbox/RelayState.h"
#include "tests/datafile_mgmt/OptionFixture.h"
#include "tests/measure/FakeMeasureOwner.h"
#include "tests/support/TempDir.h"

namespace {

namespace ts = testing_support;

// Checks the mobility study at three depths: as a holder of parameters, as a run between a
// scripted magnet and a simulated bridge, and through the installed option into real files.
// StartRun hands a study to another thread and returns, so results are read after WaitForRun, or
// under the magnet's lock while the study works. A line is 32 numbers after the mnemonic, told
// apart by position alone: channel mask and selection, the resistivity and Hall settings, the
// field list, then the IV settings. Data rows are read by column as well, with nine columns to a
// channel's block.
const char* const kDefaultLine = "VDPMO 1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0";

std::vector<std::string> Split(const std::string& s) { return testing_support::SplitFields(s); }

// ---- the lines ----

TEST(MobilityCommand, DefaultsFileLineAndEditorLines) {
    // A context with no host, engines or editors is enough to parse and print.
    CSeqCmdContext context;
    CSeqCmdMobiltyMeas cmd(context);
    EXPECT_EQ(cmd.GetToolbarString(), "Mobility");
    EXPECT_EQ(cmd.GetFileString(), kDefaultLine);
    EXPECT_EQ(cmd.GetEditorString(), "Mobility Ch1 30000 Oe to 90000 Oe");
    struct Case {
        int selection, mask, initialOnly;
        const char* editor;
    };
    // Bit 0 of the mask is channel 1, so 5 names Ch1 and Ch3. Initial field only drops the second
    // field, and resistivity alone shows none. The blanks at the start of two of the texts are
    // part of what is compared.
    const Case cases[] = {
        {0, 7, 0, "Mobility: no measurement selected"},     {1, 5, 0, "Resistivity Ch1 Ch3"},
        {2, 2, 0, " Hall Effect Ch2 30000 Oe to 90000 Oe"}, {3, 7, 1, " Resistivity/Hall Effect Ch1 Ch2 Ch3 30000 Oe"},
        {4, 1, 0, "Mobility Ch1 30000 Oe to 90000 Oe"},     {7, 0, 0, "Mobility no channel selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        // A fresh struct per case brings the default fields of 30000 and 90000 Oe that the
        // expected texts show.
        stMOBILITY_PARAMS p;
        p.selection = c.selection;
        p.channel_mask = c.mask;
        p.initial_only = c.initialOnly;
        cmd.SetParams(p);
        EXPECT_EQ(cmd.GetEditorString(), c.editor);
    }
}

TEST(MobilityCommand, ParsesAll33FieldsAndRejectsShortOrBadLines) {
    CSeqCmdContext context;
    CSeqCmdMobiltyMeas cmd(context);
    // Written just as GetFileString prints it, 2e+06 included, so one string compare covers all 32
    // numbers, among them the ones no assertion below reads by name.
    const std::string line =
        "VDPMO 5 3 2 10 1 20 2 30 0 1 3 5 1 6 2 7 0 2 1 -1500.5 2e+06 11 2.5 4 0.5 9 -8000 2 0.25 0 7 3";
    ASSERT_EQ(cmd.ParseCommandString(line), 0);
    EXPECT_EQ(cmd.GetFileString(), line);
    const stMOBILITY_PARAMS& p = cmd.Params();
    EXPECT_EQ(p.channel_mask, 5);
    EXPECT_EQ(p.hall_iv, 2);
    EXPECT_EQ(p.initial_field_Oe, -1500.5);
    EXPECT_EQ(p.final_field_Oe, 2e6);
    EXPECT_EQ(p.settling_s, 2.5f);
    EXPECT_EQ(p.iv_final_uA[0], -8000.0f);
    EXPECT_EQ(p.iv_steps[2], 3);
    // The first word is not compared.
    EXPECT_EQ(
        cmd.ParseCommandString("XX 1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0"), 0);
    // 32 fields: rejected; what was read keeps its new value.
    EXPECT_EQ(
        cmd.ParseCommandString("VDPMO 2 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0"),
        1);
    // A caller cannot fall back on the old settings after a return of 1: the mask went from 1 to 2
    // although the line was refused.
    EXPECT_EQ(cmd.Params().channel_mask, 2);
    // Besides the two lines without numbers, a letter stands in the third place and a lone minus
    // in the last, so a failed conversion is tried near the start and at the very end.
    for (const char* bad :
         {"VDPMO", "", "VDPMO 1 7 x 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0",
          "VDPMO 1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 -"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cmd.ParseCommandString(bad), 1);
    }
    // The refused lines have left values behind, so this also shows that InitParms resets a
    // command that was only partly loaded.
    cmd.InitParms();
    EXPECT_EQ(cmd.GetFileString(), kDefaultLine);
    // A copy takes every parameter, the reserved ones included.
    ASSERT_EQ(cmd.ParseCommandString(line), 0);
    CSeqCmdMobiltyMeas copy(context);
    copy.CopyParamsFrom(cmd);
    EXPECT_EQ(copy.GetFileString(), line);
}

TEST(MobilityCommand, SpacingTransformsAndFieldLists) {
    // The names hold single Latin-1 bytes, B2 for the superscript two and BD for the half sign. In
    // UTF-8 each would have a C2 in front and the compare would fail.
    EXPECT_STREQ(CSeqCmdMobiltyMeas::SpacingName(2), "H\xB2");
    EXPECT_STREQ(CSeqCmdMobiltyMeas::SpacingName(3), "H\xBD");
    struct Case {
        int points, spacing, initialOnly;
        double initial, final_;
        std::vector<double> fields;
    };
    // The points are even steps in the transformed field, turned back afterwards. For 1/H from
    // 10000 to 40000 the middle is (0.0001 + 0.000025) / 2 = 0.0000625, so 16000 Oe; for the
    // square it is the root of (0 + 4e8) / 2, 14142.1 Oe; for the root it is (0 + 200) / 2
    // squared, 10000 Oe. A count of 0 or below, or equal end fields, leaves the initial field
    // alone. In the last case the middle is exp((0 + ln 1000) / 2) = 31.6, while the ends stay as
    // given.
    const Case cases[] = {
        {5, 0, 0, 30000, 90000, {30000, 45000, 60000, 75000, 90000}},
        {3, 1, 0, 1000, 100000, {1000, 10000, 100000}},
        {3, 4, 0, 10000, 40000, {10000, 16000, 40000}},
        {3, 2, 0, 0, 20000, {0, 14142.135623730951, 20000}},
        {3, 3, 0, 0, 40000, {0, 10000, 40000}},
        {3, 9, 0, 0, 100, {0, 50, 100}},  // an unknown spacing is linear
        {5, 0, 1, 30000, 90000, {30000}},
        {0, 0, 0, 30000, 90000, {30000}},
        {-3, 0, 0, 30000, 90000, {30000}},
        {4, 0, 0, 500, 500, {500}},
        {3, 1, 0, -1000, 1000, {-1000, 31.622776601683793, 1000}},  // ln of a field below 0 is taken as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, spacing " << c.spacing);
        stMOBILITY_PARAMS p;
        p.field_points = c.points;
        p.spacing = c.spacing;
        p.initial_only = c.initialOnly;
        p.initial_field_Oe = c.initial;
        p.final_field_Oe = c.final_;
        const std::vector<double> fields = CSeqCmdMobiltyMeas::FieldList(p);
        ASSERT_EQ(fields.size(), c.fields.size());
        // The 1 in the tolerance keeps it above zero where the expected field is 0.
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_NEAR(fields[i], c.fields[i], 1e-9 * (1 + std::fabs(c.fields[i])));
    }
}

// The sheet's port as a test scripts it: shows the parameters, answers OK with an edit or Cancel.
class MobilityEditor : public CHeadlessEditorPort {
public:
    // The parameters arrive by reference and are recorded before the edit, so `shown` holds what
    // the command passed in and not the answer.
    int EditMobility(stMOBILITY_PARAMS& params) override {
        shown.push_back(params);
        if (!ok) return kEditorCancelled;
        params.selection = 3;
        params.channel_mask = 6;
        params.settling_s = 12.0f;
        return kEditorOk;
    }
    // Starts as Cancel, so the first opening in the test must leave the default line.
    bool ok = false;
    std::vector<stMOBILITY_PARAMS> shown;
};

TEST(MobilityCommand, EditorChangesTheCommandOnlyOnOk) {
    CSeqCmdContext context;
    // The test keeps its own share of the port, which lets it change the answer between two
    // openings and read what was shown.
    auto editor = std::make_shared<MobilityEditor>();
    context.SetEditors(editor);
    CSeqCmdMobiltyMeas cmd(context);
    EXPECT_EQ(cmd.EditSeqCommand(), 1);
    EXPECT_EQ(cmd.GetFileString(), kDefaultLine);
    ASSERT_EQ(editor->shown.size(), 1u);
    EXPECT_EQ(editor->shown[0].selection, 7);
    editor->ok = true;
    EXPECT_EQ(cmd.EditSeqCommand(), 0);
    // Differs from the default line in three places: mask 6, selection 3, and the settling time of
    // 12 as the 23rd number.
    EXPECT_EQ(cmd.GetFileString(),
              "VDPMO 6 3 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 12 0 0 0 100 10 0 0 0 0");
    // Without a window system the sheet cannot open: cancelled.
    context.SetEditors(nullptr);
    EXPECT_EQ(cmd.EditSeqCommand(), 1);
}

// ---- alone, with a scripted magnet ----

// After SetField the field stays where it was for `pollsToArrive` readings (status 2), then reads
// the target plus `arrivedOffset` with `arrivedStatus`.
class ScriptedMagnet : public ISeqCmdHost {
public:
    // Source and message are joined by a bar, to give one string to compare; the first argument is
    // dropped.
    void LogError(int, const std::string& source, const std::string& message) override {
        std::lock_guard<std::mutex> l(m);
        errors.push_back(source + "|" + message);
    }
    void SetHoldoffState(int state) override {
        std::lock_guard<std::mutex> l(m);
        holdoffs.push_back(state);
    }
    std::string DataFolder() const override { return std::string(); }
    void GetField(double* oersted, int* status) override {
        std::lock_guard<std::mutex> l(m);
        ++reads;
        // The count goes down only while the field moves. With pollsToArrive at 2 the first two
        // readings still show the old field with status 2, and the third takes the count to -1 and
        // arrives; with 0 the first reading arrives.
        if (moving && --pollsLeft < 0) {
            moving = false;
            field = target + arrivedOffset;
            state = arrivedStatus;
        }
        *oersted = field;
        *status = moving ? 2 : state;
    }
    void SetField(double oersted, double rate) override {
        std::lock_guard<std::mutex> l(m);
        setFields.push_back(oersted);
        rates.push_back(rate);
        target = oersted;
        moving = true;
        pollsLeft = pollsToArrive;
        set.notify_all();
    }
    double MaxField() const override { return 90000.0; }
    // The field wait test compares the rate of every SetField with this value, so the command has
    // to pass on the host's rate.
    double FieldRate() const override { return 187.5; }
    int Retro() const override { return 0; }

    void WaitForSetField() {
        std::unique_lock<std::mutex> l(m);
        // The predicate looks at the recorded setpoints, so a SetField that came before this call
        // is not missed and a spurious wake-up does not end the wait. It stays true until
        // setFields is cleared.
        set.wait(l, [this] { return !setFields.empty(); });
    }

    // Guards the recorded values below while a study runs; once the study has ended the tests read
    // them without it.
    std::mutex m;
    std::condition_variable set;
    double field = 0.0, target = 0.0, arrivedOffset = 0.0;
    int state = 1, arrivedStatus = 1, pollsToArrive = 0, pollsLeft = 0, reads = 0;
    bool moving = false;
    std::vector<double> setFields, rates;
    std::vector<int> holdoffs;
    std::vector<std::string> errors;
};

class MobilityAlone : public ::testing::Test {
protected:
    // The context gets plain pointers to the engines, which belong to this fixture, so a study can
    // run without an installed option.
    MobilityAlone() {
        app.BindTo(plat::ComPtr<plat::IDispatch>(host.get()), 2);
        app.m_simulation = 1;
        context.SetResistEngine(&engine);
        context.SetScanEngine(&scan);
    }
    // Hall only, one step at `field`, one reading on channel 1.
    std::string HallAt(double field, double settling_s = 0) {
        // Number 19, the 1 before the field, asks for the initial field only, so the final field
        // of 0 is not visited. Selection 2 is Hall alone, so no zero field step comes first.
        return plat::Format("1 2 1 100 0 0 0 0 0 0 1 100 0 0 0 0 0 0 1 %g 0 1 %g 0 0 0 100 10 0 0 0 0", field,
                            settling_s);
    }
    // The waits of the field setting (the engine's own waits are sleeps).
    std::vector<uint32_t> FieldWaits() const {
        std::vector<uint32_t> out;
        for (const plat::InstantClock::Wait& w : clock->Waits())
            if (w.kind == plat::InstantClock::WaitKind::TimedOut) out.push_back(w.ms);
        return out;
    }

    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    // Stands after `clock` and before the rest, so the instant clock is in place while the other
    // members are built and is taken away only after they are gone.
    plat::ScopedClock scopedClock{clock};
    plat::ComPtr<ts::RecordingHost> host = ts::RecordingHost::Create();
    CHostApp app;
    switchbox::CRelayShadow relays;
    CHW_Sim hw{&app, &relays};
    CBridge bridge{hw, &app};
    ts::TempDir dir;
    // The order of the members matters from here on: the owner takes the bridge, the folder and
    // the relays declared above, the engines take the owner, and the context takes the magnet.
    measure_test::FakeOwner owner{&bridge, dir.Path() + "/m.raw", relays};
    CResMeas engine{owner, hw, &app};
    CResMeasScan scan{owner, hw, &app};
    ScriptedMagnet magnet;
    CSeqCmdContext context{&magnet};
    // Last in the class and so destroyed first. The command stops a running study when it goes,
    // and that study still uses the context, the engines and the magnet above.
    std::unique_ptr<CSeqCmdMobiltyMeas> cmd = std::make_unique<CSeqCmdMobiltyMeas>(context);
};

TEST_F(MobilityAlone, FieldWaitsPollUntilTheFieldIsThereThenSettle) {
    struct Case {
        const char* what;
        double start, target;
        int polls, arrivedStatus;
        double arrivedOffset, settling_s;
        std::vector<double> setFields;
        std::vector<uint32_t> waits;
    };
    // A start 1 Oe off counts as there: no SetField, no wait, and the settling time is skipped
    // too. From 2 Oe off the field is set, looked at after 2 s and then every 5 s. Once set,
    // arrival goes by the status and not by the distance, since a reading that ends 2 Oe beside
    // the target is accepted. With two polls used up the looks come at 2, 7 and 12 s, then 1.5 s
    // of settling follow. A settling time of 0.0015 s is 1.5 ms and waits 1.
    const Case cases[] = {
        {"already there", 999.0, 1000.0, 0, 1, 0.0, 3.0, {}, {}},
        {"2 Oe away is not there", 998.0, 1000.0, 0, 1, 2.0, 0.0, {1000.0}, {2000}},
        {"two polls, then settling", 0.0, 1000.0, 2, 1, 0.0, 1.5, {1000.0}, {2000, 5000, 5000, 1500}},
        {"status 4 counts as stable", 0.0, -500.0, 1, 4, -1.0, 0.0, {-500.0}, {2000, 5000}},
        {"settling truncated to ms", 0.0, 10.0, 0, 1, 0.0, 0.0015, {10.0}, {2000, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> l(magnet.m);
            magnet.field = c.start;
            magnet.state = 1;
            magnet.pollsToArrive = c.polls;
            magnet.arrivedStatus = c.arrivedStatus;
            magnet.arrivedOffset = c.arrivedOffset;
            magnet.setFields.clear();
            magnet.rates.clear();
        }
        // The clock keeps its waits from case to case, so those of the former run must go before
        // the new start.
        clock->ClearWaits();
        ASSERT_EQ(cmd->StartRun(HallAt(c.target, c.settling_s)), MobilityStart::Started);
        cmd->WaitForRun();
        EXPECT_EQ(magnet.setFields, c.setFields);
        for (double rate : magnet.rates) EXPECT_EQ(rate, 187.5);
        EXPECT_EQ(FieldWaits(), c.waits);
        // The row is also due in the case that did not move the magnet.
        EXPECT_EQ(owner.Rows().size(), 1u);
        owner.rows.clear();
    }
}

TEST_F(MobilityAlone, RejectedLinesLowerTheHoldoffOnceAndMeasureNothing) {
    const std::string good = HallAt(1000);
    struct Case {
        std::string params;
        const char* reason;
        bool parsed = true;  // false: the parser's reason, not the run's bounds
    };
    // The parser counts the numbers and checks that whole ones fit: "1o0" is the fourth word, so
    // three were found. A nan field, 1e12 s of settling or -1 points do convert, and it takes the
    // run's limits to stop them. The whole numbers refused by position are the 22nd, the point
    // count, and the 3rd, the resistivity readings.
    const Case cases[] = {
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0",
         "VDPMO needs 32 numbers after the mnemonic, found 31", false},
        {"1 7 5 1o0 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0",
         "VDPMO needs 32 numbers after the mnemonic, found 3 before \"1o0\"", false},
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 1000000000 0 0 0 0 100 10 0 0 0 0",
         "field points 1000000000 above 1000"},
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 -1 0 0 0 100 10 0 0 0 0",
         "settling time -1 s outside 0 to 86400 s"},
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 1e12 0 0 0 100 10 0 0 0 0",
         "settling time 1e+12 s outside 0 to 86400 s"},
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 nan 90000 5 0 0 0 0 100 10 0 0 0 0",
         "initial field nan Oe is no field"},
        {"1 7 233017 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0",
         "resistivity readings 233017 outside 0 to 233016"},
        {"1 7 5 100 0 0 0 0 0 0 5 -100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0",
         "Hall excitation -100 uA of channel 1 is no drive"},
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 9000 10 0 0 0 0",
         "IV excitation 9000 uA of channel 1 outside -8000 to 8000 uA"},
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 20000 0 0 0 0",
         "IV steps 20000 of channel 1 above 10000"},
        // A whole number beyond 32 bits is refused, not wrapped (4294967297 would be 1 point).
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 4294967297 0 0 0 0 100 10 0 0 0 0",
         "VDPMO number 22 after the mnemonic is a whole number beyond -2147483648 to 2147483647", false},
        {"1 7 -99999999999999999999 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0",
         "VDPMO number 3 after the mnemonic is a whole number beyond -2147483648 to 2147483647", false},
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 -1 0 0 0 0 100 10 0 0 0 0", "field points -1 below 0"},
        {"1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 -1 0 0 0 0",
         "IV steps -1 of channel 1 below 0"},
        {"1 7 -1 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0",
         "resistivity readings -1 outside 0 to 233016"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        magnet.holdoffs.clear();
        magnet.errors.clear();
        EXPECT_EQ(cmd->RunSequenceMeasurement(c.params), 1);
        // A rejected line still has to lower the holdoff, and a second -1 would fail here as well.
        EXPECT_EQ(magnet.holdoffs, std::vector<int>{-1});
        const std::vector<std::string> expected = {
            c.parsed
                ? std::string("CSeqCmdMobiltyMeas::RunSequenceMeasurement|Mobility measurement rejected: ") + c.reason
                : std::string("CSeqCmdMobiltyMeas::ParseCommandString|") + c.reason};
        EXPECT_EQ(magnet.errors, expected);
    }
    // Looked at once after the loop, since nothing clears these two lists between the cases: not
    // one rejected line reached the magnet or wrote a row.
    EXPECT_TRUE(magnet.setFields.empty());
    EXPECT_TRUE(owner.Rows().empty());
    // The line's own mnemonic is not doubled; the same line runs.
    EXPECT_EQ(cmd->RunSequenceMeasurement("VDPMO " + good), 0);
    // The 0 above says that the study was started, not that it has finished, so the row count
    // needs this wait.
    cmd->WaitForRun();
    EXPECT_EQ(owner.Rows().size(), 1u);
}

// A study the switch box ends closes with the text the user's cancel has too; the log says first
// what happened: the configuration, the port and the cause. A cancel by the user says nothing more.
TEST_F(MobilityAlone, AStudyTheSwitchBoxStopsSaysWhyBeforeItsClosingText) {
    SetLogFilePath(dir.Path() + "/ResistraLog.txt");
    // Taken from the measuring code's own list, so the expected text does not depend on a
    // configuration number written here.
    const int first = measure::ConfigurationList(true, 0).configurations[0];
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string before;  // the line before the closing text; "" none of ours
    };
    const Case cases[] = {
        {"a configuration the box did not take",
         [&] {
             owner.failChannel = 1;
             owner.failConfiguration = first;
             owner.switchProblem = "'Z' could not be sent to the switch box on /dev/ttyUSB0";
         },
         plat::Format("Mobility measurement stopped: Switch configuration %d of channel 1 could not be set ('Z' "
                      "could not be sent to the switch box on /dev/ttyUSB0)",
                      first)},
        {"a port another program holds",
         [&] {
             owner.openFails = true;
             owner.switchProblem = "The switch box port /dev/ttyUSB0 is in use by another program";
         },
         "Mobility measurement stopped: Error connecting with switch box: The switch box port /dev/ttyUSB0 is in "
         "use by another program"},
        {"the user's cancel", [&] { owner.onSwitch = [&](int, int) { engine.AbortMeasurement(); }; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the last two lines read below belong to this run.
        ts::WriteFile(dir.Path() + "/ResistraLog.txt", "");
        // What an earlier case arranged is undone first, and arrange() then sets only its own
        // failure. The other way round the reset would wipe it.
        owner.failChannel = owner.failConfiguration = 0;
        owner.openFails = false;
        owner.onSwitch = nullptr;
        owner.switchProblem.clear();
        c.arrange();
        ASSERT_EQ(cmd->StartRun(HallAt(1000)), MobilityStart::Started);
        cmd->WaitForRun();
        std::vector<std::string> log;
        // Cuts off what the log puts in front of the text, so that lines can be compared whole; a
        // line without the phrase is kept as it is.
        for (const std::string& line : ts::ReadLines(dir.Path() + "/ResistraLog.txt"))
            log.push_back(line.substr(
                line.find("Mobility measurement") == std::string::npos ? 0 : line.find("Mobility measurement")));
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back(), "Mobility measurement cancelled bu user");
        const std::string& before = log[log.size() - 2];
        // For the user's cancel only the absence of a reason is checked, as some other line may
        // stand before the closing text.
        if (c.before.empty()) {
            EXPECT_EQ(before.find("Mobility measurement stopped"), std::string::npos) << before;
        } else {
            EXPECT_EQ(before, c.before);
            EXPECT_TRUE(owner.Rows().empty());
        }
    }
    owner.onSwitch = nullptr;
    // The folder goes with the fixture, so the log path must not keep pointing into it.
    SetLogFilePath("");
}

TEST_F(MobilityAlone, ASecondRunIsRefusedWhileTheFirstWorksAndTheCommandStopsItWhenItGoes) {
    magnet.pollsToArrive = 1 << 30;  // the field never arrives
    ASSERT_EQ(cmd->StartRun(HallAt(1000)), MobilityStart::Started);
    // Without this the checks below could come before the study's thread has set the field, and
    // setFields might still be empty.
    magnet.WaitForSetField();
    EXPECT_TRUE(cmd->Working());
    EXPECT_EQ(cmd->StartRun(HallAt(2000)), MobilityStart::Refused);
    EXPECT_EQ(cmd->Params().initial_field_Oe, 1000.0) << "the running study's parameters are untouched";
    {
        std::lock_guard<std::mutex> l(magnet.m);
        // The first start raised the holdoff to 1, and the refused line lowered it to -1 while the
        // study went on.
        EXPECT_EQ(magnet.holdoffs, (std::vector<int>{1, -1}));
        EXPECT_EQ(magnet.errors, std::vector<std::string>{"CSeqCmdMobiltyMeas::RunSequenceMeasurement|Mobility "
                                                          "measurement refused: the previous mobility measurement is "
                                                          "still running"});
        EXPECT_EQ(magnet.setFields, std::vector<double>{1000.0});
    }
    // The option going away ends the study at its next poll.
    cmd.reset();
    // Read without the lock, because the study's thread has ended by the time the reset returns.
    // Its stop adds one more -1.
    EXPECT_EQ(magnet.holdoffs, (std::vector<int>{1, -1, -1}));
    EXPECT_TRUE(owner.Rows().empty());
}

TEST_F(MobilityAlone, IvCurvesWaitForNoOtherMeasurement) {
    // Held by name up to the end of the test, so the flag stays with this other measurement during
    // the whole study.
    const CBusyToken other = owner.TryTakeBusy();
    // Resistivity only, IV curves first: both refused while the flag is someone else's.
    EXPECT_EQ(cmd->StartRun("1 1 1 100 0 0 0 0 0 1 1 100 0 0 0 0 0 0 0 0 0 1 0 0 0 0 100 3 0 0 0 0"),
              MobilityStart::Started);
    cmd->WaitForRun();
    // Only the command's own refusal of the IV curves lands here. The engine reports through the
    // host application instead, which is where the next test looks for its conflict.
    EXPECT_EQ(magnet.errors,
              std::vector<std::string>{"CSeqCmdMobiltyMeas::RunIvCurves|Measurement conflict, unable to start the IV "
                                       "curves"});
    EXPECT_FALSE(engine.Results()[0].iv_valid);
    EXPECT_EQ(owner.IsBusy(), 1) << "the other measurement keeps its flag";
    EXPECT_TRUE(owner.Rows().empty());
}

TEST_F(MobilityAlone, ALineForTheSameEngineDuringAStepLeavesTheStepAsItWas) {
    // While the resistivity step measures, a VDPRE line for channel 2 with one reading reaches the
    // same engine from another thread: it is refused, and the step keeps its own request, so the
    // study's rows show channel 1 with its readings and the Hall row its mobility.
    std::atomic<bool> sent{false};
    owner.onSwitch = [&](int, int) {
        // The hook runs at every switch, and the exchange lets only the first one send the foreign
        // line.
        if (sent.exchange(true)) return;
        // The join holds the step inside its first switch until the other thread is done, so the
        // clash falls within the step on every run and does not depend on timing.
        std::thread([&] {
            engine.SetHallFlag(0);
            // Returns 0 although the line is refused; the refusal shows only as the host error
            // counted below.
            EXPECT_EQ(engine.StartMeasurement("1 0 100 0 1 100 0 0 100 0"), 0);
            engine.WaitForRun();
        }).join();
    };
    ASSERT_EQ(cmd->StartRun("1 3 3 100 0 0 0 0 0 0 3 100 0 0 0 0 0 0 1 1000 0 1 0 0 0 0 100 10 0 0 0 0"),
              MobilityStart::Started);
    cmd->WaitForRun();
    int conflicts = 0;
    for (const ts::HostLogEntry& e : host->Errors())
        conflicts += e.message == "Measurement conflict, unable to start the Resistivity measurement";
    EXPECT_EQ(conflicts, 1);
    // Channel and configuration: the resistivity step takes 1 and 3, and the Hall step takes 1
    // again.
    EXPECT_EQ(owner.switches, (std::vector<std::string>{"1/1", "1/3", "1/1"})) << "channel 2 never measured";
    const std::vector<std::string> rows = owner.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Channel 1's resistivity block starts at column 6 and its Hall block at 33. With nine columns
    // to a block, 15 is where channel 2's resistivity would stand; the mobilities start at 63.
    const std::vector<std::string> vdp = ts::SplitFields(rows[0], ',');
    const std::vector<std::string> hall = ts::SplitFields(rows[1], ',');
    ASSERT_EQ(vdp.size(), 76u);
    ASSERT_EQ(hall.size(), 76u);
    EXPECT_EQ(vdp[11], "6") << "three readings in each of the two configurations";
    EXPECT_TRUE(vdp[15].empty()) << "no channel 2 block";
    ASSERT_FALSE(hall[63].empty()) << "the Hall row divides by the step's kept resistivity";
    // One ohm-cm/Oe is 1e8 cubic centimetres per coulomb, so the factor turns the quotient into a
    // mobility in cm2/Vs.
    const double expected = 1e8 * std::stod(hall[33]) / std::stod(vdp[6]);
    EXPECT_NEAR(std::stod(hall[63]), expected, 1e-5 * std::fabs(expected));
}

// ---- through the installed option ----

class MobilityInOption : public dm_test::OptionTest {
protected:
    void SetUp() override {
        // Has to come first, as it makes the host, the option and the folder that the next lines
        // use.
        dm_test::OptionTest::SetUp();
        host->fieldFollowsSetField = true;
        WriteDatafile(Data("m.dat"), dm_test::SampleSet("M", "a", 0.5, "b", 1, "c", 2));
        // The study's rows go to the data file the option has in use, so m.dat must be that file
        // before a run.
        ASSERT_EQ(opt->ChangeDatafile(Data("m.dat")), DatafileChangeResult::Changed);
    }
    CSeqCmdMobiltyMeas& Proto() {
        // The option runs a line on the prototype of its kind, so this is the object whose run has
        // to be waited for. A cast to a reference throws if the prototype is of another class; it
        // cannot yield null.
        return dynamic_cast<CSeqCmdMobiltyMeas&>(*option->Commands().Prototype(CmdKind::VDPMO));
    }
    void Run(const std::string& params) {
        const int id = option->Commands().Prototype(CmdKind::VDPMO)->CommandId();
        // Returns 0 once the study is started, so without the wait below a test would read files
        // that are still being written.
        EXPECT_EQ(option->RunSequenceMeasurement(id, params), 0);
        Proto().WaitForRun();
    }
    std::vector<std::string> FieldLog() {
        std::vector<std::string> out;
        for (const std::string& l : NewLog())
            if (l.rfind("Setting field to", 0) == 0) out.push_back(l);
        return out;
    }
    std::vector<double> SetFields() {
        std::vector<double> out;
        // The field is SetField's first argument; the rate is not looked at here.
        for (const ts::HostCall& c : host->Calls())
            if (c.method == "SetField") out.push_back(c.args[0].r8);
        return out;
    }
};

TEST_F(MobilityInOption, FieldListsSelectionsAndMobilityValues) {
    struct Case {
        const char* what;
        int selection, points, spacing, initialOnly;
        double initial, final_, limit;
        std::vector<std::string> log;
        std::vector<double> setFields;
        int resistivityRows, hallRows;
    };
    // Fields of -120000 and 120000 are set as -90000 and 90000, and the log then says limit. The
    // Log(H) case needs its limit of 200000, or its last point of 100000 would be held back too.
    // Resistivity alone logs no field step, not even the one to zero.
    const Case cases[] = {
        {"linear",
         7,
         5,
         0,
         0,
         30000,
         90000,
         90000,
         {"Setting field to zero for resistivity", "Setting field to 30000.00", "Setting field to 45000.00",
          "Setting field to 60000.00", "Setting field to 75000.00", "Setting field to 90000.00"},
         {30000, 45000, 60000, 75000, 90000},
         1,
         5},
        {"Log(H)",
         7,
         3,
         1,
         0,
         1000,
         100000,
         200000,
         {"Setting field to zero for resistivity", "Setting field to 1000.00", "Setting field to 10000.00",
          "Setting field to 100000.00"},
         {1000, 10000, 100000},
         1,
         3},
        {"1/H",
         3,
         3,
         4,
         0,
         10000,
         40000,
         90000,
         {"Setting field to zero for resistivity", "Setting field to 10000.00", "Setting field to 16000.00",
          "Setting field to 40000.00"},
         {10000, 16000, 40000},
         1,
         3},
        {"clamped at the limit",
         7,
         2,
         0,
         0,
         -120000,
         120000,
         90000,
         {"Setting field to zero for resistivity", "Setting field to limit -90000.00",
          "Setting field to limit 90000.00"},
         {-90000, 90000},
         1,
         2},
        {"initial field only",
         7,
         5,
         0,
         1,
         2000,
         90000,
         90000,
         {"Setting field to zero for resistivity", "Setting field to 2000.00"},
         {2000},
         1,
         1},
        {"resistivity only", 1, 5, 0, 0, 30000, 90000, 90000, {}, {}, 1, 0},
        {"Hall only",
         2,
         2,
         0,
         0,
         1000,
         3000,
         90000,
         {"Setting field to 1000.00", "Setting field to 3000.00"},
         {1000, 3000},
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before leaves the magnet at its last field. Back at zero, the zero field step
        // needs no SetField, and the list compared below holds the Hall fields alone.
        host->field_Oe = 0.0;
        HostLink()->m_maxField_Oe = c.limit;
        // The cases append to one data file, so the row count before the run marks where this
        // case's rows begin.
        const size_t before = DataRows(Data("m.dat")).size();
        host->ClearCalls();
        MarkLog();
        Run(plat::Format("1 %d 1 100 0 0 0 0 0 0 1 100 0 0 0 0 0 0 %d %g %g %d 0 %d 0 0 100 10 0 0 0 0", c.selection,
                         c.initialOnly, c.initial, c.final_, c.points, c.spacing));
        EXPECT_EQ(FieldLog(), c.log) << testing::PrintToString(NewLog()) << testing::PrintToString(Errors());
        const std::vector<double> set = SetFields();  // none for the zero field, which is there already
        ASSERT_EQ(set.size(), c.setFields.size());
        for (size_t i = 0; i < set.size(); ++i) EXPECT_NEAR(set[i], c.setFields[i], 1e-9 * std::fabs(c.setFields[i]));
        std::vector<std::string> rows = DataRows(Data("m.dat"));
        rows.erase(rows.begin(), rows.begin() + static_cast<long>(before));
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.resistivityRows + c.hallRows));
        std::vector<std::vector<std::string>> f;
        for (const std::string& r : rows) f.push_back(Split(r));
        // Selections 3 and 7 take both steps, while 1 and 2 each lack one half of the quotient.
        const bool mobility = c.selection >= 3;
        for (size_t i = 0; i < f.size(); ++i) {
            SCOPED_TRACE(i);
            // Resistivity rows come before the Hall rows, so the index alone tells the kind of
            // row.
            const bool hall = static_cast<int>(i) >= c.resistivityRows;
            EXPECT_EQ(f[i][6].empty(), hall);
            EXPECT_EQ(f[i][33].empty(), !hall);
            EXPECT_TRUE(f[i][15].empty() && f[i][24].empty() && f[i][42].empty()) << "only channel 1 is measured";
            if (i > 0) {
                EXPECT_EQ(std::stoi(f[i][5]), std::stoi(f[i - 1][5]) + 1);
            }
            // Mobility in the study's Hall rows: 1e8 x Hall coefficient / the study's resistivity (CGS).
            ASSERT_EQ(!f[i][63].empty(), hall && mobility);
            if (hall && mobility) {
                // Row 0 is the resistivity row here, because the cases with a mobility take one
                // resistivity step first.
                const double expected = 1e8 * std::stod(f[i][33]) / std::stod(f[0][6]);
                EXPECT_NEAR(std::stod(f[i][63]), expected, 1e-5 * std::fabs(expected));
            }
        }
        EXPECT_EQ(NewLog().back(), "Mobility measurement completed");
        EXPECT_EQ(host->Holdoff(), -1);
    }
}

TEST_F(MobilityInOption, IvCurvesGoIntoTheIvRawFileAndTheirRSquaredIntoTheFollowingRows) {
    // Channels 1 and 3; IV before the resistivity step and before every one of two Hall steps.
    Run("5 7 1 100 0 0 0 100 0 1 1 100 0 0 0 100 0 2 0 1000 2000 2 0 0 0 0 50 4 0 0 20 3");
    const std::vector<std::string> rows = DataRows(Data("m.dat"));
    ASSERT_EQ(rows.size(), 3u);
    const std::string ivPath = IvRawFilePathFor(*opt);
    EXPECT_EQ(ivPath, tree.DataDir() + "/m.ivraw");
    const std::vector<std::string> ivRows = DataRows(ivPath);
    // Three steps, each with 4 IV rows for channel 1 and then 3 for channel 3. A step's rows
    // therefore start at 7 times its number, with index 3 as channel 1's last row and index 6 as
    // channel 3's.
    ASSERT_EQ(ivRows.size(), 3u * (4 + 3));
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const std::vector<std::string> row = Split(rows[static_cast<size_t>(step)]);
        // A resistivity row holds the R-squared in the block at 6 and a Hall row in the block at
        // 33, both four columns in: 10 and 37 for channel 1, and 9 more for each further channel.
        const int block = step == 0 ? 6 : 33;
        // The IV rows carry the id of the measurement that follows them.
        for (int k = 0; k < 7; ++k) EXPECT_EQ(Split(ivRows[static_cast<size_t>(step * 7 + k)])[1], row[5]);
        const std::vector<std::string> last1 = Split(ivRows[static_cast<size_t>(step * 7 + 3)]);
        const std::vector<std::string> last3 = Split(ivRows[static_cast<size_t>(step * 7 + 6)]);
        ASSERT_EQ(last1.size(), 10u);
        EXPECT_EQ(last1[2], "1");
        EXPECT_EQ(last3[2], "3");
        EXPECT_EQ(last3[4], "");
        EXPECT_EQ(last3[5], "");
        EXPECT_NEAR(std::stod(last1[7]), 1.0, 1e-3) << "the simulator's channels are near ohmic";
        // The IV file shows six digits, the data row fifteen.
        EXPECT_NEAR(std::stod(row[block + 4]), std::stod(last1[7]), 1e-6);
        EXPECT_EQ(row[block + 9 + 4], "") << "channel 2 has no IV curve";
        EXPECT_NEAR(std::stod(row[block + 18 + 4]), std::stod(last3[7]), 1e-6);
    }
    // The IV curves and the measurements share one busy flag, and it must be free again after the
    // study or the next line would be refused.
    EXPECT_EQ(opt->IsBusy(), 0);
}

// Beside the data file every step's rows get their companion rows; after the Hall steps each
// channel's Hall resistance against the field is fitted into one more row, with the last Hall row's
// measure id. The simulator's Hall voltage follows the field: a straight line, no second carrier.
TEST_F(MobilityInOption, TheHallStepsOfAStudyAreFittedAgainstTheFieldInTheCompanionFile) {
    // Channels 1 and 3 (thicknesses 0.5 and 2 mm); resistivity, then RMFR Hall at 1000, 2000, 3000 Oe.
    Run("5 7 4 100 0 0 0 100 0 0 4 100 1 0 0 100 1 0 0 1000 3000 3 0 0 0 0 100 10 0 0 0 0");
    const std::vector<std::string> rows = DataRows(Data("m.dat"));
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> lines = ts::ReadLines(Data("m.quality.csv"));
    // One heading, four steps with two channels each, and one fit row per channel: 11 lines.
    ASSERT_EQ(lines.size(), 1u + 4 * 2 + 2);
    EXPECT_EQ(lines[0] + "\n", datafile::QualityHeaderLine());
    const std::string lastId = Split(rows[3])[5];
    // Index 0 collects channel 1 and index 1 channel 3, picked by `channel == 3`.
    std::vector<double> hallCoefficients[2];
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Split(lines[i]);
        ASSERT_EQ(f.size(), 24u) << lines[i];
        const int channel = std::stoi(f[1]);
        EXPECT_TRUE(channel == 1 || channel == 3);
        EXPECT_EQ(f[10], "") << "no flag: " << lines[i];
        // Gathered as the rows go by. The fit rows come last, so all three steps are in when a fit
        // is checked.
        if (f[2] == "hall") hallCoefficients[channel == 3].push_back(std::stod(f[3]));
        if (f[2] != "field_fit") continue;
        EXPECT_GT(i, 8u) << "after the study's last row";
        EXPECT_EQ(f[0], lastId);
        EXPECT_NE(f[19], "") << "the quadratic term of three fields";
        EXPECT_NE(f[21], "");  // intercept
        EXPECT_NE(f[22], "");  // residual
        // The slope of the steps' Hall resistances (R_H B / t): the simulator's grows with the field
        // from a resistance of its own at zero field, which the intercept takes.
        const std::vector<double>& steps = hallCoefficients[channel == 3];
        ASSERT_EQ(steps.size(), 3u);
        // With R_H B = a + s B the difference of two steps drops a: ((a + 3000 s) - (a + 1000 s))
        // / 2000 = s. The coefficients themselves would not do, as each of them still carries a
        // share of a / B.
        const double slope = (steps[2] * 3000.0 - steps[0] * 1000.0) / 2000.0;
        EXPECT_NEAR(std::stod(f[3]), slope, 0.01 * std::fabs(slope));
        // The resistance at zero field must show up in the intercept; a line forced through zero
        // would leave none.
        EXPECT_GT(std::stod(f[21]), 1.0);
        EXPECT_NE(f[5], "");
    }
    // The Hall rows' mobility carries its uncertainty, the resistivity's included.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Split(lines[i]);
        if (f[2] == "hall") {
            EXPECT_NE(f[9], "") << lines[i];
        }
    }
}

}  // namespace
