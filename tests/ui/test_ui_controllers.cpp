// The dialogs' rules, driven without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "datafile/DataFileHeader.h"
#include "interfaces/SettingsOverlay.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"
#include "ui/Controllers.h"
#include "ui/SettingsController.h"

namespace fs = std::filesystem;
using ui::CCommentController;

namespace {

// Stands in for the data file environment: it keeps each logged error for the test to inspect and
// answers the other calls with empty or zero values. AskTitle never supplies a title.
class FakeEnv : public datafile::IDataFileEnv {
public:
    struct stENTRY {
        int level;
        std::string source, message;
    };
    std::vector<stENTRY> errors;
    void LogError(int level, const std::string& source, const std::string& message) override {
        errors.push_back({level, source, message});
    }
    std::string ModuleName() const override { return ""; }
    std::string HwVersion() const override { return ""; }
    std::string SwVersion() const override { return ""; }
    std::string SerialNumber() const override { return ""; }
    std::string VersionText() const override { return ""; }
    int UnitSystemIndex() const override { return 0; }
    std::string UnitSystemText() const override { return ""; }
    void SetUnitSystem(int) override {}
    datafile::MapTitles DataMapTitles() const override { return {}; }
    datafile::TitleDialogResult AskTitle(std::string&) override { return datafile::TitleDialogResult::NoTitle; }
    std::time_t Now() const override { return 0; }
};

// Reads in binary so that the line ends can be compared byte for byte. A file that cannot be
// opened gives an empty string, just like an empty file, so absence has to be tested with
// fs::exists.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The limit cuts and does not refuse: 81 characters go in and the first 80 come out.
TEST(TitleDialog, EmptyTitleBecomesTheDefaultAndTextStopsAtEightyCharacters) {
    EXPECT_EQ(ui::CTitleDlgController("").Text(), "Halden Labora Datafile");
    EXPECT_EQ(ui::CTitleDlgController("Run 7").Text(), "Run 7");
    ui::CTitleDlgController c("x");
    c.SetText(std::string(81, 'a'));
    EXPECT_EQ(c.Text(), std::string(80, 'a'));
}

// Gives each comment test an existing directory, a recording environment and a log. The directory
// is removed after every test, so no data file carries over to the next one.
class CommentDialog : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("ui_comment_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    // Must stay declared before header, which is built from it; members are initialised in the
    // order of their declaration.
    FakeEnv env;
    datafile::CDataFileHeader header{env};
    std::vector<std::string> log;
    // The log callback holds this fixture's pointer, so a controller must not outlive the test.
    // The test bodies keep theirs as locals, which are gone before the fixture is destroyed.
    CCommentController Make(const fs::path& p) {
        return CCommentController(header, env, p.string(), [this](const std::string& l) { log.push_back(l); });
    }
};

// The file is never created here, so the controller has to accept edits without it; only OnOk
// needs the file. The comment is cut to 79 characters, not refused.
TEST_F(CommentDialog, OkFollowsTheEditAndTheCommentStopsAtSeventyNine) {
    CCommentController c = Make(dir / "a.dat");
    EXPECT_FALSE(c.OkEnabled());
    c.SetComment("x");
    EXPECT_TRUE(c.OkEnabled());
    c.SetComment("");
    EXPECT_FALSE(c.OkEnabled());
    c.SetComment(std::string(100, 'c'));
    EXPECT_EQ(c.Comment().size(), 79u);
}

// Each file opens with a section line that the controller accepts. The comment goes behind the
// existing text with its own CR LF, and quotes keep a comment with a comma together as one field.
TEST_F(CommentDialog, AppendsQuotedOnlyWhenTheCommentHasAComma) {
    struct {
        const char* first;
        const char* comment;
        const char* appended;
    } cases[] = {
        {"[Header]\r\n", "cooling down", "cooling down\r\n"},
        {"[Data]\r\n", "a, b", "\"a, b\"\r\n"},
    };
    for (const auto& k : cases) {
        // Both cases use the same name; Write truncates, so the second case does not see the
        // comment that the first one appended.
        fs::path p = Write("f.dat", k.first);
        CCommentController c = Make(p);
        c.SetComment(k.comment);
        EXPECT_EQ(c.OnOk(), CCommentController::Outcome::Written) << k.comment;
        EXPECT_EQ(Slurp(p), std::string(k.first) + k.appended);
        ASSERT_FALSE(log.empty());
        // The log takes the comment as typed, without the quotes that the file gets. It grows over
        // the cases, hence the look at its last entry.
        EXPECT_EQ(log.back(), std::string("Datafile comment: ") + k.comment);
    }
    EXPECT_TRUE(env.errors.empty());
}

// Covers the two failures of OnOk: a file that is not there and a file whose first line is no
// known section. Neither may create or alter a file, each logs one error at level 2, and the
// success log stays empty.
TEST_F(CommentDialog, MissingOrForeignFileIsLoggedAndLeftAlone) {
    CCommentController missing = Make(dir / "none.dat");
    missing.SetComment("c");
    EXPECT_EQ(missing.OnOk(), CCommentController::Outcome::FileError);
    EXPECT_FALSE(fs::exists(dir / "none.dat"));
    fs::path foreign = Write("foreign.dat", "hello\r\n");
    CCommentController other = Make(foreign);
    other.SetComment("c");
    EXPECT_EQ(other.OnOk(), CCommentController::Outcome::NotDataFile);
    EXPECT_EQ(Slurp(foreign), "hello\r\n");
    ASSERT_EQ(env.errors.size(), 2u);
    for (const auto& e : env.errors) {
        EXPECT_EQ(e.level, 2);
        EXPECT_EQ(e.source, "CDatafileComment::OnOK");
    }
    // rfind with position 0 finds the text only at the very start, so this tests a prefix and
    // leaves open what follows the error number.
    EXPECT_EQ(env.errors[0].message.rfind(
                  "Unable to write comment to data file " + (dir / "none.dat").string() + ", error 2", 0),
              0u)
        << env.errors[0].message;
    EXPECT_EQ(env.errors[1].message, "Unrecognized data file format");
    EXPECT_TRUE(log.empty());
}

// Follows a description to edit texts and back. Commas go on loading as well as on storing, and
// thicknesses show three decimals, so 1.23456 becomes "1.235".
TEST(SampleTexts, LoadAndStoreDropCommasAndRoundThicknesses) {
    datafile::stDATAFILE_DESC d;
    d.title = "T";
    d.samples[0] = {"a,b", 1.0, 0.5};
    d.samples[1] = {"plain", 1.0, 1.23456};
    d.samples[2] = {"", 1.0, 10.0};
    ui::stSAMPLE_TEXTS t = ui::LoadSampleTexts(d);
    EXPECT_EQ(t.names[0], "ab");
    EXPECT_EQ(t.thicknesses[0], "0.500");
    EXPECT_EQ(t.thicknesses[1], "1.235");
    t.names[2] = "x,,y";
    t.thicknesses[2] = "0.1";
    datafile::stDATAFILE_DESC out = ui::StoreSampleTexts(t, d);
    EXPECT_EQ(out.title, "T");
    EXPECT_EQ(out.samples[2].name, "xy");
    // The text passes through a float on its way to the double field: 0.1f widened is about
    // 0.1000000015, which does not equal the double 0.1.
    EXPECT_EQ(out.samples[2].thickness_mm, static_cast<double>(0.1f));
    // StoreSampleTexts sets this value to 0 although d holds 1.0;
    // CSamplePropertiesController::Result, tested further down, keeps it.
    EXPECT_EQ(out.samples[2].second, 0.0);
}

// A trailing blank is accepted and trailing letters are not. The "nan" row matters because a
// comparison such as nan <= 0 is false, so a check written that way alone would let it pass.
TEST(SampleProperties, ThicknessMustBeAPositiveNumber) {
    struct {
        const char* text;
        bool ok;
    } cases[] = {{"1.0", true}, {"0.25 ", true}, {"0", false},  {"-1", false},
                 {"", false},   {"1mm", false},  {"nan", false}};
    for (const auto& k : cases) {
        ui::CSamplePropertiesController c(datafile::stDATAFILE_DESC{});
        // The other two channels get valid texts, so the result depends on the middle one alone.
        c.texts.thicknesses = {"1", "1", "1"};
        c.texts.thicknesses[1] = k.text;
        EXPECT_EQ(c.Validate().empty(), k.ok) << k.text;
        if (!k.ok) {
            // Index 1 is reported as channel 2, since the message counts from one.
            EXPECT_NE(c.Validate().find("channel 2"), std::string::npos);
        }
    }
}

// The title and the texts replace the old values, while second, which has no edit text, comes
// through from the original description.
TEST(SampleProperties, ResultKeepsTitleAndSecondValuesAndDropsCommas) {
    datafile::stDATAFILE_DESC d;
    d.samples[0] = {"s", 1.0, 1.0};
    ui::CSamplePropertiesController c(d);
    c.title = "new title";
    c.texts.names[0] = "one, two";
    c.texts.thicknesses = {"2", "1", "1"};
    datafile::stDATAFILE_DESC r = c.Result();
    EXPECT_EQ(r.title, "new title");
    EXPECT_EQ(r.samples[0].name, "one two");
    EXPECT_EQ(r.samples[0].thickness_mm, 2.0);
    EXPECT_EQ(r.samples[0].second, 1.0);
}

// Records the commanded codes and reports a status that the test controls. It starts at 1, the
// purged state, so a controller that took any status for the new one would move on too early.
class FakeChamber : public ui::IChamber {
public:
    std::vector<int> commands;
    int status = 1;
    // While this is set, each status read copies the last command, as if the chamber had just
    // arrived; otherwise status keeps its old value.
    bool settles = false;  // the next status read reaches the commanded code
    void SetChamber(int code) override { commands.push_back(code); }
    int ChamberStatus() override {
        if (settles && !commands.empty()) status = commands.back();
        return status;
    }
};

// Walks through the whole exchange. OnNext sends code 2 and waits, Poll moves on only when the
// status reads 2, the second OnNext sends code 1, and Poll finishes once the status reads 1.
// OnNext returns true only in the Done step, and that last call sends no further command.
TEST(SampleInstall, VentsWaitsForTheCodeThenPurgesAndFinishes) {
    FakeChamber chamber;
    ui::CSampleInstallController c(chamber);
    using S = ui::CSampleInstallController::Step;
    EXPECT_EQ(c.NextText(), "Vent");
    EXPECT_FALSE(c.OnNext());
    EXPECT_EQ(c.GetStep(), S::Venting);
    EXPECT_FALSE(c.NextEnabled());
    c.Poll();  // the chamber still reports purged
    EXPECT_EQ(c.GetStep(), S::Venting);
    chamber.settles = true;
    c.Poll();
    EXPECT_EQ(c.GetStep(), S::Exchange);
    EXPECT_EQ(c.NextText(), "Purge");
    // Without this the next poll would report the purge as reached by itself; the test sets the
    // status by hand instead.
    chamber.settles = false;
    EXPECT_FALSE(c.OnNext());
    EXPECT_EQ(c.GetStep(), S::Purging);
    chamber.status = 1;
    c.Poll();
    EXPECT_EQ(c.GetStep(), S::Done);
    EXPECT_TRUE(c.OnNext());
    EXPECT_EQ(chamber.commands, (std::vector<int>{2, 1}));
}

// The edit takes all 300 characters and OK stays enabled; the cut to 256 shows in the stored text.
TEST(SeqCommentEditor, OkNeedsTextAndStoresTheFirst256Characters) {
    ui::CSeqCommentController c("");
    EXPECT_FALSE(c.OkEnabled());
    c.SetText(std::string(300, 'k'));
    EXPECT_TRUE(c.OkEnabled());
    EXPECT_EQ(c.Stored().size(), 256u);
}

}  // namespace

namespace {

// Sample parameters for the three channels, each with its enabled flag, excitation and mode. Only
// channel index 0 is enabled, and index 2 holds mode 3 while the three names cover 0 to 2.
stRESIST_MEAS_PARAMS HallParams() {
    stRESIST_MEAS_PARAMS p;
    p.caption = "Hall Effect";
    p.modeNames = {"Hall(quick)", "Hall(RMFR)", "Hall(average)"};
    p.rangeText = "0.01 to 8000";
    p.readings = 25;
    p.channels[0] = {1, 100.0f, 2};
    p.channels[1] = {0, 0.5f, 0};
    p.channels[2] = {0, 100.0f, 3};  // a mode the page does not offer
    return p;
}

// Excitations appear without padding zeros, "100" and not "100.000". Channels are counted from 0
// in the calls.
TEST(ResistMeasEditor, ShowsTheStoredValuesAsTexts) {
    ui::CResistMeasController c(HallParams());
    EXPECT_EQ(c.ReadingsText(), "25");
    EXPECT_EQ(c.ExcitationText(0), "100");
    EXPECT_EQ(c.ExcitationText(1), "0.5");
    EXPECT_EQ(c.ModeIndex(0), 2);
    EXPECT_EQ(c.ModeIndex(2), -1) << "a mode outside the offered names selects nothing";
}

// The range text "0.01 to 8000" is not enforced: 0 and 9000 both pass, and so does a negative
// number of readings. Blanks around a number are accepted.
TEST(ResistMeasEditor, EditsTakeAnyNumberWithoutRangeChecks) {
    struct {
        const char* readings;
        const char* excitation;
        int wantReadings;
        float wantExcitation;
    } cases[] = {
        {"25", "100", 25, 100.0f},
        {"0", "0", 0, 0.0f},  // no range checks
        {"-3", "9000", -3, 9000.0f},
        {" 7 ", "1e-3", 7, 0.001f},
    };
    for (const auto& k : cases) {
        ui::CResistMeasController c(HallParams());
        c.SetReadingsText(k.readings);
        // Channel index 1 is not enabled in HallParams, yet its text is still checked and stored.
        c.SetExcitationText(1, k.excitation);
        EXPECT_EQ(c.Validate(), "") << k.readings << " " << k.excitation;
        stRESIST_MEAS_PARAMS r = c.Result();
        EXPECT_EQ(r.readings, k.wantReadings);
        EXPECT_FLOAT_EQ(r.channels[1].excitation_uA, k.wantExcitation);
    }
}

// An integer field refuses a fraction, an empty text and 99999999999, which is beyond a 32-bit
// int. A number field refuses a trailing unit such as "10uA". Only one message is returned, even
// when both texts are bad.
TEST(ResistMeasEditor, TextThatIsNoNumberKeepsTheSheetOpen) {
    struct {
        const char* readings;
        const char* excitation;
        const char* message;
    } cases[] = {
        {"", "100", ui::CResistMeasController::kNotAnInteger},
        {"2.5", "100", ui::CResistMeasController::kNotAnInteger},
        {"99999999999", "100", ui::CResistMeasController::kNotAnInteger},
        {"25", "", ui::CResistMeasController::kNotANumber},
        {"25", "10uA", ui::CResistMeasController::kNotANumber},
        {"x", "y", ui::CResistMeasController::kNotANumber},  // the excitations are checked first
    };
    for (const auto& k : cases) {
        ui::CResistMeasController c(HallParams());
        c.SetReadingsText(k.readings);
        c.SetExcitationText(2, k.excitation);
        EXPECT_EQ(c.Validate(), k.message) << k.readings << " / " << k.excitation;
    }
}

// A selection outside the offered names is ignored and does not clear the mode. Channel index 0
// keeps 2 after a pick of 5, and index 2 keeps its stored 3 after -1, so opening the sheet and
// pressing OK cannot lose a mode that the list does not show.
TEST(ResistMeasEditor, ResultTakesChecksAndModesAndKeepsAnUnofferedMode) {
    ui::CResistMeasController c(HallParams());
    c.SetEnabled(0, false);
    c.SetEnabled(2, true);
    c.SelectMode(1, 1);
    c.SelectMode(2, -1);  // nothing picked
    c.SelectMode(0, 5);  // not in the list
    stRESIST_MEAS_PARAMS r = c.Result();
    EXPECT_EQ(r.channels[0].enabled, 0);
    EXPECT_EQ(r.channels[2].enabled, 1);
    EXPECT_EQ(r.channels[0].mode, 2);
    EXPECT_EQ(r.channels[1].mode, 1);
    EXPECT_EQ(r.channels[2].mode, 3) << "a stored mode the page does not offer stays";
    EXPECT_EQ(r.caption, "Hall Effect");
}

}  // namespace

// ---- the mobility sheet ----

namespace mob {
using C = ui::CMobilityController;
using Edit = C::Edit;
using Choice = C::Choice;
using Measure = C::Measure;
using Page = C::Page;

// Sets the two fields that drive the enabling rules; the others keep their defaults. In selection,
// bit 0 is resistivity, bit 1 Hall and bit 2 mobility; in mask, bit 0 is the first channel.
stMOBILITY_PARAMS Params(int selection, int mask) {
    stMOBILITY_PARAMS p;
    p.selection = selection;
    p.channel_mask = mask;
    return p;
}

// The numbers of the sequence file line (all fields but the mnemonic), in its order.
std::vector<double> Fields(const stMOBILITY_PARAMS& p) {
    // Turns the parameters into a flat list, so that one vector comparison covers them all.
    // Widening int or float to double is exact, so equality here means equal values, not nearly
    // equal ones.
    std::vector<double> f{double(p.channel_mask), double(p.selection), double(p.res_readings)};
    for (int c = 0; c < 3; ++c) f.insert(f.end(), {p.res_excitation_uA[c], double(p.res_mode[c])});
    f.insert(f.end(), {double(p.res_iv), double(p.hall_readings)});
    for (int c = 0; c < 3; ++c) f.insert(f.end(), {p.hall_excitation_uA[c], double(p.hall_mode[c])});
    f.insert(f.end(),
             {double(p.hall_iv), double(p.initial_only), p.initial_field_Oe, p.final_field_Oe, double(p.field_points),
              p.settling_s, double(p.spacing), p.reserved_value, double(p.reserved_number)});
    for (int c = 0; c < 3; ++c) f.insert(f.end(), {p.iv_final_uA[c], double(p.iv_steps[c])});
    return f;
}

// Each case opens the sheet, plays its steps and then compares every box and control. Mobility
// forces the other two measurements on and locks their boxes. A page follows a measurement click
// only if it was shown before the click; a page not yet shown answers by the channel mask alone.
// The order of the steps is therefore part of each case.
TEST(MobilityEditor, EnablingRulesFollowTheSelectionChannelsAndShownPages) {
    using Step = std::function<void(C&)>;
    // The three helpers return steps that capture their arguments by value, so a step stays valid
    // after the helper has returned and can be stored in the table.
    auto show = [](Page p) { return Step([p](C& c) { c.ShowPage(p); }); };
    auto measure = [](Measure m, bool on) { return Step([m, on](C& c) { c.ClickMeasure(m, on); }); };
    auto chan = [](int ch, bool on) { return Step([ch, on](C& c) { c.ClickChannel(ch, on); }); };
    using B3 = std::array<bool, 3>;
    struct {
        const char* what;
        int selection, mask;
        std::vector<Step> steps;
        int wantSelection, wantMask;
        B3 measureEnabled;  // Resistivity, Hall Effect, Mobility
        // In the case "hall off, then a channel click" the Hall page ends as {0, 1, 0}: switching
        // the measurement off disabled its controls, and the later click on channel index 1
        // enabled that channel again without looking at the measurement.
        B3 iv, res, hall;  // per channel: IV edits, resistivity and Hall page controls
    } cases[] = {
        {"opened with the defaults", 7, 1, {}, 7, 1, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {"opened with a selection without mobility", 2, 6, {}, 2, 6, {1, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}},
        {"mobility off keeps bits 0 and 1",
         7,
         1,
         {show(Page::Resistivity), measure(Measure::Mobility, false)},
         3,
         1,
         {1, 1, 1},
         {1, 0, 0},
         {1, 0, 0},
         {1, 0, 0}},
        {"mobility on selects all",
         1,
         1,
         {show(Page::Hall), measure(Measure::Mobility, true)},
         7,
         1,
         {0, 0, 1},
         {1, 0, 0},
         {1, 0, 0},
         {1, 0, 0}},
        {"resistivity off disables its shown page only by measurement",
         3,
         3,
         {show(Page::Resistivity), show(Page::Hall), measure(Measure::Resistivity, false)},
         2,
         3,
         {1, 1, 1},
         {1, 1, 0},
         {0, 0, 0},
         {1, 1, 0}},
        {"hall off, then a channel click enables that channel by the channel alone",
         2,
         1,
         {show(Page::Hall), measure(Measure::Hall, false), chan(1, true)},
         0,
         3,
         {1, 1, 1},
         {1, 1, 0},
         {1, 1, 0},
         {0, 1, 0}},
        {"a page first shown after its measurement went off is set by the channels alone",
         1,
         1,
         {measure(Measure::Resistivity, false), show(Page::Resistivity)},
         0,
         1,
         {1, 1, 1},
         {1, 0, 0},
         {1, 0, 0},
         {1, 0, 0}},
        {"boxes disabled under mobility do not take clicks",
         7,
         1,
         {measure(Measure::Hall, false)},
         7,
         1,
         {0, 0, 1},
         {1, 0, 0},
         {1, 0, 0},
         {1, 0, 0}},
        {"selection 4 shows the two boxes unchecked and disabled; off gives 0",
         4,
         1,
         {show(Page::Hall), measure(Measure::Mobility, false)},
         0,
         1,
         {1, 1, 1},
         {1, 0, 0},
         {1, 0, 0},
         {0, 0, 0}},
        {"channel off disables its IV edits and its controls on shown pages",
         7,
         7,
         {show(Page::Resistivity), chan(0, false), chan(2, false), chan(2, true)},
         7,
         6,
         {0, 0, 1},
         {0, 1, 1},
         {0, 1, 1},
         {0, 1, 1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        C c(Params(k.selection, k.mask));
        for (const Step& s : k.steps) s(c);
        EXPECT_EQ(c.WorkingSelection(), k.wantSelection);
        EXPECT_EQ(c.WorkingMask(), k.wantMask);
        const Measure ms[] = {Measure::Resistivity, Measure::Hall, Measure::Mobility};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.Enabled(ms[i]), k.measureEnabled[i]) << "measurement box " << i;
            // Picks bit i of the selection, as the shift binds tighter than the &. Selection 4
            // thus shows only the mobility box checked.
            EXPECT_EQ(c.Checked(ms[i]), (k.wantSelection >> i & 1) != 0) << "measurement box " << i;
            EXPECT_EQ(c.ChannelChecked(i), (k.wantMask >> i & 1) != 0) << "channel " << i + 1;
            EXPECT_EQ(c.IvEditsEnabled(i), k.iv[i]) << "channel " << i + 1;
            EXPECT_EQ(c.ChannelControlsEnabled(Page::Resistivity, i), k.res[i]) << "channel " << i + 1;
            EXPECT_EQ(c.ChannelControlsEnabled(Page::Hall, i), k.hall[i]) << "channel " << i + 1;
        }
        stMOBILITY_PARAMS r = c.Result();
        // What OK stores must match what the boxes show, including a selection of 0 when nothing
        // is checked.
        EXPECT_EQ(r.selection, k.wantSelection);
        EXPECT_EQ(r.channel_mask, k.wantMask);
    }
}

// The flag works in reverse on the range controls: while it is set they are disabled. Both
// directions are clicked, so neither state can be left over from opening the sheet.
TEST(MobilityEditor, InitialFieldOnlyDisablesTheFieldRange) {
    stMOBILITY_PARAMS p;
    p.initial_only = 1;
    C c(p);
    EXPECT_TRUE(c.InitialOnly());
    EXPECT_FALSE(c.FieldRangeEnabled());
    c.ClickInitialOnly(false);
    EXPECT_TRUE(c.FieldRangeEnabled());
    EXPECT_EQ(c.Result().initial_only, 0);
    c.ClickInitialOnly(true);
    EXPECT_FALSE(c.FieldRangeEnabled());
    EXPECT_EQ(c.Result().initial_only, 1);
}

TEST(MobilityEditor, ComboBoxesOfferTheirNamesAndKeepAValueNotOffered) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(C::Names(Choice::ResMode), (Names{"vdP(quick)", "vdP(average)", "vdP(classic)"}));
    EXPECT_EQ(C::Names(Choice::ResIv), (Names{"None", "Before measurement"}));
    EXPECT_EQ(C::Names(Choice::HallMode), (Names{"Hall(quick)", "Hall(RMFR)", "Hall(average)"}));
    EXPECT_EQ(C::Names(Choice::HallIv), (Names{"None", "First measurement", "All measurements"}));
    // The superscript two and the one-half sign are single Latin-1 bytes here, not UTF-8 pairs.
    EXPECT_EQ(C::Names(Choice::Spacing), (Names{"Linear", "Log(H)", "H\xB2", "H\xBD", "1/H"}));
    EXPECT_EQ(C::kPageCaptions[0], std::string("Setttings"));
    EXPECT_EQ(C::kPageCaptions[1], std::string("Resisivity"));
    EXPECT_EQ(C::kPageCaptions[2], std::string("Hall Effect"));

    stMOBILITY_PARAMS p;
    // Three names are offered, so 2 is the last valid index, while 3 and -1 lie just outside on
    // either side and both show as nothing selected.
    p.res_mode = {2, 3, -1};
    p.hall_iv = 2;
    p.spacing = 5;
    C c(p);
    EXPECT_EQ(c.Index(Choice::ResMode, 0), 2);
    EXPECT_EQ(c.Index(Choice::ResMode, 1), -1);
    EXPECT_EQ(c.Index(Choice::ResMode, 2), -1);
    EXPECT_EQ(c.Index(Choice::HallIv), 2);
    EXPECT_EQ(c.Index(Choice::Spacing), -1);
    // Both ignored picks leave the stored values standing, 3 for this mode and 5 for the spacing,
    // though neither is in its list. The two picks after them are valid and must reach the result.
    c.Select(Choice::ResMode, 1, -1);  // nothing picked
    c.Select(Choice::Spacing, 0, 5);  // not in the list
    c.Select(Choice::HallMode, 2, 1);
    c.Select(Choice::ResIv, 0, 1);
    stMOBILITY_PARAMS r = c.Result();
    EXPECT_EQ(r.res_mode[1], 3);
    EXPECT_EQ(r.spacing, 5);
    EXPECT_EQ(r.hall_mode[2], 1);
    EXPECT_EQ(r.res_iv, 1);
}

// Feeds one text into an otherwise default sheet and checks the message and the page to open. The
// limits are those of the field types: 3.5e38 is too large for a float, 2147483648 for an int and
// 1e309 for a double.
TEST(MobilityEditor, TextThatIsNoNumberKeepsTheSheetOpenOnItsPage) {
    struct {
        Edit edit;
        int channel;
        // Edits that exist only once use channel 0 in this table.
        const char* text;
        const char* message;  // nullptr: taken
        Page page;
    } cases[] = {
        {Edit::IvExcitation, 2, "-9000", nullptr, Page::Settings},  // no range checks
        {Edit::IvExcitation, 1, "3.4e38", nullptr, Page::Settings},
        {Edit::IvExcitation, 1, "3.5e38", C::kNotANumber, Page::Settings},  // beyond a float
        {Edit::IvExcitation, 0, "10uA", C::kNotANumber, Page::Settings},
        {Edit::IvSteps, 2, "2147483647", nullptr, Page::Settings},
        {Edit::IvSteps, 2, "2147483648", C::kNotAnInteger, Page::Settings},
        {Edit::IvSteps, 0, "2.5", C::kNotAnInteger, Page::Settings},
        {Edit::ResExcitation, 2, "", C::kNotANumber, Page::Resistivity},
        {Edit::ResReadings, 0, "-2147483648", nullptr, Page::Resistivity},
        {Edit::ResReadings, 0, "-2147483649", C::kNotAnInteger, Page::Resistivity},
        {Edit::HallExcitation, 0, "x", C::kNotANumber, Page::Hall},
        {Edit::HallReadings, 0, "", C::kNotAnInteger, Page::Hall},
        {Edit::InitialField, 0, "1e300", nullptr, Page::Hall},  // a double, not a float
        {Edit::InitialField, 0, "1e309", C::kNotANumber, Page::Hall},
        {Edit::FinalField, 0, "9e4 Oe", C::kNotANumber, Page::Hall},
        {Edit::FieldPoints, 0, "0", nullptr, Page::Hall},
        {Edit::FieldPoints, 0, "five", C::kNotAnInteger, Page::Hall},
        {Edit::Settling, 0, " 2.5 ", nullptr, Page::Hall},
        {Edit::Settling, 0, "1e39", C::kNotANumber, Page::Hall},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string("edit ") + std::to_string(static_cast<int>(k.edit)) + " text '" + k.text + "'");
        C c(stMOBILITY_PARAMS{});
        c.SetText(k.edit, k.channel, k.text);
        const std::optional<C::stERROR> error = c.Validate();
        // A row without a message must pass the check, and its page entry is then not looked at.
        if (!k.message) {
            EXPECT_FALSE(error.has_value());
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message, k.message);
        EXPECT_EQ(error->page, k.page);
    }
    // The pages are checked in order: the settings page's error comes first.
    C c(stMOBILITY_PARAMS{});
    // The error on the Hall page is entered first on purpose of the check: the settings page must
    // still win, so the order of the pages decides and not the order of the edits.
    c.SetText(Edit::Settling, "x");
    c.SetText(Edit::IvSteps, 1, "y");
    ASSERT_TRUE(c.Validate().has_value());
    EXPECT_EQ(c.Validate()->page, Page::Settings);
    EXPECT_EQ(c.Validate()->message, C::kNotAnInteger);
}

// Guards against a field that the sheet forgets or swaps. The first half changes nothing and
// expects the same values back; the second changes every control and expects each new value in its
// own place.
TEST(MobilityEditor, AllFieldsGoThroughTheSheetAndBack) {
    stMOBILITY_PARAMS p;
    p.channel_mask = 5;
    p.selection = 3;
    p.res_readings = 7;
    p.res_excitation_uA = {0.1f, 12.5f, 8000.0f};
    p.res_mode = {1, 2, 0};
    p.res_iv = 1;
    p.hall_readings = 9;
    p.hall_excitation_uA = {0.3f, 1e-4f, 123.456f};
    p.hall_mode = {2, 0, 1};
    p.hall_iv = 2;
    p.initial_only = 1;
    p.initial_field_Oe = 1234.5678901;
    p.final_field_Oe = -90000.25;
    p.field_points = 11;
    p.settling_s = 2.7f;
    p.spacing = 3;
    p.reserved_value = 4.25f;
    p.reserved_number = -6;
    p.iv_final_uA = {-50.5f, 0.7f, 3.3f};
    p.iv_steps = {21, 3, 2};

    // OK without edits stores every field as it was, the floats and doubles to the last bit.
    C unchanged(p);
    // The edits hold text, yet the result must be exact: 0.1f is shown as "0.1", and reading that
    // back as a float gives the same bits again.
    EXPECT_EQ(Fields(unchanged.Result()), Fields(p));
    EXPECT_EQ(unchanged.Text(Edit::ResExcitation, 0), "0.1");
    EXPECT_EQ(unchanged.Text(Edit::InitialField), "1234.5678901");
    EXPECT_EQ(unchanged.Text(Edit::FieldPoints), "11");

    // Every control changed: each field takes its control's value, the reserved ones stay.
    C c(p);
    // The two clicks turn mask 5 into 6, and switching mobility on turns selection 3 into 7.
    c.ClickChannel(0, false);
    c.ClickChannel(1, true);
    c.ClickMeasure(Measure::Mobility, true);
    c.ClickInitialOnly(false);
    for (int ch = 0; ch < 3; ++ch) {
        // Every edit gets a number of its own, so a value that lands in the wrong channel or field
        // shows up in the comparison.
        c.SetText(Edit::IvExcitation, ch, std::to_string(10 + ch));
        c.SetText(Edit::IvSteps, ch, std::to_string(20 + ch));
        c.SetText(Edit::ResExcitation, ch, std::to_string(30 + ch));
        c.SetText(Edit::HallExcitation, ch, std::to_string(40 + ch));
        c.Select(Choice::ResMode, ch, 2 - ch);
        c.Select(Choice::HallMode, ch, ch);
    }
    c.SetText(Edit::ResReadings, "51");
    c.SetText(Edit::HallReadings, "52");
    c.SetText(Edit::InitialField, "-100");
    c.SetText(Edit::FinalField, "120000");
    c.SetText(Edit::FieldPoints, "4");
    c.SetText(Edit::Settling, "0.5");
    c.Select(Choice::ResIv, 0, 0);
    c.Select(Choice::HallIv, 0, 1);
    c.Select(Choice::Spacing, 0, 4);
    ASSERT_FALSE(c.Validate().has_value());
    // The order is that of Fields: mask 6, selection 7, 51 readings, then the excitation and mode
    // pairs. The values 4.25 and -6 belong to the reserved fields, which no control touches. The
    // fractions 0.5 and 4.25 are exact in a float, so they compare equal as doubles.
    const std::vector<double> want{6, 7, 51, 30,   2,      31, 1,   32, 0,    0,  52, 40, 0,  41, 1,  42,
                                   2, 1, 0,  -100, 120000, 4,  0.5, 4,  4.25, -6, 10, 20, 11, 21, 12, 22};
    EXPECT_EQ(Fields(c.Result()), want);
}

// 9 is binary 1001. Only the three low bits have boxes, so bit 3 is dropped and the result is 1,
// even though nothing was clicked.
TEST(MobilityEditor, OkRebuildsTheMaskFromTheThreeChannelBoxes) {
    C c(Params(7, 9));  // bit 3 has no box
    EXPECT_EQ(c.Result().channel_mask, 1);
}
}  // namespace mob

namespace {

// ---- the settings window's rules ----

class SettingsControllerTest : public ::testing::Test {
protected:
    // The file is not created here, so a test that does not call Write starts without a settings
    // file.
    std::string Path() const { return dir.Path() + "/Resistra.ini"; }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    testing_support::TempDir dir;
    // Counts how often the controller ran its callback; the tests use it to tell changes that take
    // effect at once from those that wait for the next Install.
    int applied = 0;
};

// Saving is all or nothing: three bad edits are refused, and the allowed geometry edit beside them
// is not written either. The message lists every refusal, while refused carries the first. The
// edits stay in place, so the user can correct them.
TEST_F(SettingsControllerTest, EveryRefusalIsListedAndNothingIsWritten) {
    const std::string original = "[Switch Box]\r\nLive=5\r\n";
    Write(Path(), original);
    ui::CSettingsController c(Path(), [this] { ++applied; });
    ASSERT_TRUE(c.Load()) << c.Message();
    // A value the reader takes but the window would not write stays listed, and unchanged it saves.
    const std::vector<std::pair<std::string, std::string>> live = {
        {"0", "off"}, {"1", "on"}, {"5", "5 (as the file has it)"}};
    // The file's own value 5 is added to the two regular choices, and because it was not edited it
    // does not appear among the refusals.
    EXPECT_EQ(c.Choices(kKeySwitchBoxLive), live);
    EXPECT_EQ(c.Field(kKeySwitchBoxLive), "5");
    EXPECT_EQ(c.Note(kKeyCanNode), "1 to 63; takes effect at the next Install");
    EXPECT_EQ(c.Note(kKeyQualityNoise), "a number of 0 or more; takes effect at once");

    c.Edit(kKeyCanNode, "99");
    c.Edit(kKeySwitchBoxPort, "");
    c.Edit(kKeyQualityGeometry, "2.0");  // allowed
    c.Edit(kKeyUncertaintyField, "0.5%");
    const ui::CSettingsController::stSAVE r = c.Save();
    EXPECT_FALSE(r.written);
    ASSERT_TRUE(r.refused);
    EXPECT_EQ(r.refused->key, "Node");
    EXPECT_EQ(c.Message(),
              "Nothing was saved.\n[CAN] Node=99 is not allowed: 1 to 63\n"
              "[Switch Box] Port= is not allowed: 1 to 99 characters\n"
              "[Uncertainty] Field=0.5% is not allowed: a number from 0 to 1");
    // Compared byte for byte, so not even a rewrite with other line ends would pass.
    EXPECT_EQ(Read(Path()), original);
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(c.HasEdits());
}

// Runs three saves on one controller. The first has nothing to write, the second changes a key
// that waits for the next Install, and the third changes one that acts at once and so runs the
// callback. The last save succeeds without a new Load, so the controller must not mistake its own
// earlier write for a foreign change.
TEST_F(SettingsControllerTest, OnlyAChangeOfAnAtOnceKeyReachesTheOption) {
    ui::CSettingsController c(Path(), [this] { ++applied; });
    ASSERT_TRUE(c.Load()) << c.Message();  // no file yet: every key at its default
    EXPECT_FALSE(c.Save().written);
    EXPECT_EQ(c.Message(), "Nothing to save: every field holds the file's value.");
    // The blanks around the value are trimmed before it is saved, as the message, the field and
    // the file show.
    c.Edit(kKeySwitchBoxPort, " /dev/ttyUSB0 ");
    ASSERT_TRUE(c.Save().written) << c.Message();
    EXPECT_EQ(c.Message(), "Saved to " + Path() + ".\nAt the next Install: [Switch Box] Port=/dev/ttyUSB0.");
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(c.Field(kKeySwitchBoxPort), "/dev/ttyUSB0");
    c.Edit(kKeyUncertaintyThickness, "0.01");
    ASSERT_TRUE(c.Save().written) << c.Message();
    EXPECT_EQ(applied, 1);
    // Only the two edited keys are in the new file; the keys at their defaults are not written
    // out.
    EXPECT_EQ(Read(Path()), "[Switch Box]\r\nPort=/dev/ttyUSB0\r\n\r\n[Uncertainty]\r\nThickness=0.01\r\n");
}

// A second writer gets in between Load and Save. The save must then refuse, even though the edit
// itself is valid, because writing would overwrite the other program's Node=6.
TEST_F(SettingsControllerTest, AFileChangedMeanwhileIsKeptAndReloadShowsIt) {
    Write(Path(), "[CAN]\r\nNode=5\r\n");
    ui::CSettingsController c(Path(), [this] { ++applied; });
    ASSERT_TRUE(c.Load()) << c.Message();
    Write(Path(), "[CAN]\r\nNode=6\r\n");
    c.Edit(kKeyCanNode, "7");
    EXPECT_FALSE(c.Save().written);
    EXPECT_EQ(c.Message(),
              "The file was changed by another program since it was opened; \"" + Path() + "\" is unchanged.");
    EXPECT_EQ(Read(Path()), "[CAN]\r\nNode=6\r\n");
    // Loading again takes the file's present value and drops the edit, so the field shows 6 and
    // not 7.
    ASSERT_TRUE(c.Load());
    EXPECT_EQ(c.Field(kKeyCanNode), "6");
}

// The overlay sets only the port, so only the port's note gets the extra clause and the CAN node's
// note stays plain.
TEST_F(SettingsControllerTest, AKeyTheRunsOverlayHoldsSaysSo) {
    const std::string overlay = dir.Path() + "/overlay.ini";
    Write(overlay, "[Switch Box]\r\nPort=/tmp/emu\r\n");
    // Set before the controller is created and loaded, and declared first so that it also outlives
    // the controller.
    testing_support::ScopedEnv env(kSettingsOverlayVariable, overlay);
    ui::CSettingsController c(Path(), {});
    ASSERT_TRUE(c.Load());
    EXPECT_EQ(c.Note(kKeySwitchBoxPort),
              "1 to 99 characters; takes effect at the next Install; this run reads it from the settings overlay");
    EXPECT_EQ(c.Note(kKeyCanNode), "1 to 63; takes effect at the next Install");
}

}  // namespace
