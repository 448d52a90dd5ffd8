// The dialogs' rules, driven without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "datafile/DataFileHeader.h"
#include "ui/Controllers.h"

namespace fs = std::filesystem;
using ui::CCommentController;

namespace {

class FakeEnv : public resistra::IDataFileEnv {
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
    resistra::MapTitles DataMapTitles() const override { return {}; }
    resistra::TitleDialogResult AskTitle(std::string&) override { return resistra::TitleDialogResult::NoTitle; }
    std::time_t Now() const override { return 0; }
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TitleDialog, EmptyTitleBecomesTheDefaultAndTextStopsAtEightyCharacters) {
    EXPECT_EQ(ui::CTitleDlgController("").Text(), "Halden Labora Datafile");
    EXPECT_EQ(ui::CTitleDlgController("Run 7").Text(), "Run 7");
    ui::CTitleDlgController c("x");
    c.SetText(std::string(81, 'a'));
    EXPECT_EQ(c.Text(), std::string(80, 'a'));
}

class CommentDialog : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("ui_comment_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    FakeEnv env;
    resistra::CDataFileHeader header{env};
    std::vector<std::string> log;
    CCommentController Make(const fs::path& p) {
        return CCommentController(header, env, p.string(), [this](const std::string& l) { log.push_back(l); });
    }
};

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
        fs::path p = Write("f.dat", k.first);
        CCommentController c = Make(p);
        c.SetComment(k.comment);
        EXPECT_EQ(c.OnOk(), CCommentController::Outcome::Written) << k.comment;
        EXPECT_EQ(Slurp(p), std::string(k.first) + k.appended);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), std::string("Datafile comment: ") + k.comment);
    }
    EXPECT_TRUE(env.errors.empty());
}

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
    EXPECT_EQ(env.errors[0].message.rfind(
                  "Unable to write comment to data file " + (dir / "none.dat").string() + ", error 2", 0),
              0u)
        << env.errors[0].message;
    EXPECT_EQ(env.errors[1].message, "Unrecognized data file format");
    EXPECT_TRUE(log.empty());
}

TEST(SampleTexts, LoadAndStoreDropCommasAndRoundThicknesses) {
    resistra::stDATAFILE_DESC d;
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
    resistra::stDATAFILE_DESC out = ui::StoreSampleTexts(t, d);
    EXPECT_EQ(out.title, "T");
    EXPECT_EQ(out.samples[2].name, "xy");
    EXPECT_EQ(out.samples[2].thickness_mm, static_cast<double>(0.1f));
    EXPECT_EQ(out.samples[2].second, 0.0);
}

TEST(SampleProperties, ThicknessMustBeAPositiveNumber) {
    struct {
        const char* text;
        bool ok;
    } cases[] = {{"1.0", true}, {"0.25 ", true}, {"0", false},  {"-1", false},
                 {"", false},   {"1mm", false},  {"nan", false}};
    for (const auto& k : cases) {
        ui::CSamplePropertiesController c(ui::CSamplePropertiesController::Mode::Edit, {});
        c.texts.thicknesses = {"1", "1", "1"};
        c.texts.thicknesses[1] = k.text;
        EXPECT_EQ(c.Validate().empty(), k.ok) << k.text;
        if (!k.ok) {
            EXPECT_NE(c.Validate().find("channel 2"), std::string::npos);
        }
    }
}

TEST(SampleProperties, ResultKeepsTitleAndSecondValuesAndDropsCommas) {
    resistra::stDATAFILE_DESC d;
    d.samples[0] = {"s", 1.0, 1.0};
    ui::CSamplePropertiesController c(ui::CSamplePropertiesController::Mode::NewFile, d);
    c.title = "new title";
    c.texts.names[0] = "one, two";
    c.texts.thicknesses = {"2", "1", "1"};
    resistra::stDATAFILE_DESC r = c.Result();
    EXPECT_EQ(r.title, "new title");
    EXPECT_EQ(r.samples[0].name, "one two");
    EXPECT_EQ(r.samples[0].thickness_mm, 2.0);
    EXPECT_EQ(r.samples[0].second, 1.0);
}

class FakeChamber : public ui::IChamber {
public:
    std::vector<int> commands;
    int status = 1;
    bool settles = false;  // the next status read reaches the commanded code
    void SetChamber(int code) override { commands.push_back(code); }
    int ChamberStatus() override {
        if (settles && !commands.empty()) status = commands.back();
        return status;
    }
};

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
    chamber.settles = false;
    EXPECT_FALSE(c.OnNext());
    EXPECT_EQ(c.GetStep(), S::Purging);
    chamber.status = 1;
    c.Poll();
    EXPECT_EQ(c.GetStep(), S::Done);
    EXPECT_TRUE(c.OnNext());
    EXPECT_EQ(chamber.commands, (std::vector<int>{2, 1}));
}

TEST(SeqCommentEditor, OkNeedsTextAndStoresTheFirst256Characters) {
    ui::CSeqCommentController c("");
    EXPECT_FALSE(c.OkEnabled());
    c.SetText(std::string(300, 'k'));
    EXPECT_TRUE(c.OkEnabled());
    EXPECT_EQ(c.Stored().size(), 256u);
}

}  // namespace

namespace {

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

TEST(ResistMeasEditor, ShowsTheStoredValuesAsTexts) {
    ui::CResistMeasController c(HallParams());
    EXPECT_EQ(c.ReadingsText(), "25");
    EXPECT_EQ(c.ExcitationText(0), "100");
    EXPECT_EQ(c.ExcitationText(1), "0.5");
    EXPECT_EQ(c.ModeIndex(0), 2);
    EXPECT_EQ(c.ModeIndex(2), -1) << "a mode outside the offered names selects nothing";
}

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
        c.SetExcitationText(1, k.excitation);
        EXPECT_EQ(c.Validate(), "") << k.readings << " " << k.excitation;
        stRESIST_MEAS_PARAMS r = c.Result();
        EXPECT_EQ(r.readings, k.wantReadings);
        EXPECT_FLOAT_EQ(r.channels[1].excitation_uA, k.wantExcitation);
    }
}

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
