// The option object's menu commands: which pick opens what, and the boxes that refuse a pick.
#include <string>
#include <vector>

#include "datafile/UnitLabels.h"
#include "option/CResistOption.h"
#include "option/CTaigaSample.h"
#include "option/CVdpLog.h"
#include "option/ControlPanel.h"
#include "tests/lifecycle/LifecycleFixture.h"

namespace {

namespace ts = testing_support;
using Lifecycle = ts::LifecycleTest;

// Stands in for the real dialogs by writing each request into calls as one line of text. A test
// can compare the whole list at once, so an extra, missing or misordered dialog fails as surely as
// a wrong one.
class RecordingLauncher : public IDialogLauncher {
public:
    void OpenDatafileComment(CResistOption&, const std::string& datafile) override {
        calls.push_back("comment " + datafile);
    }
    void OpenQuickMeasure(CResistOption&, bool hall, const std::string& title, const std::string& caption) override {
        // Kind, title and caption are joined with bars so that one comparison covers all three:
        // hall false with title T and caption C gives "vdp|T|C".
        calls.push_back(std::string(hall ? "hall" : "vdp") + "|" + title + "|" + caption);
    }
    void OpenSampleProperties(CResistOption&) override { calls.push_back("sample properties"); }
    bool RunSampleInstall(CResistOption&) override {
        calls.push_back("sample install");
        // The answer plays the way the user leaves the dialog: true for OK, false for a dismissed
        // one. The call is recorded in both cases.
        return installAnswer;
    }
    void OpenIvCurve(CResistOption&) override { calls.push_back("iv curve"); }
    void OpenSwitchTest(CResistOption&) override { calls.push_back("switch test"); }
    void OpenSettings(CResistOption&) override { calls.push_back("settings"); }
    void CloseAll(CResistOption&) override { calls.push_back("close all"); }

    std::vector<std::string> calls;
    bool installAnswer = true;
};

constexpr const char* kLocked = "Unable to change Datafile while a sequence is Locked or Running.";

TEST_F(Lifecycle, MenuPicksOpenTheirDialogsOrRefuse) {
    // Held by shared_ptr because the calls are still read after UnInstall has destroyed the
    // option.
    auto launcher = std::make_shared<RecordingLauncher>();
    stOPTION_PORTS ports;
    ports.dialogs = launcher;
    UsePorts(ports);
    ASSERT_EQ(Install(), 0);
    CResistOption* opt = Panel()->Option();
    // The expected captions take their units from label set 0 instead of spelling them out, so
    // they follow a change in the label table. The two spaces before the parenthesis are part of
    // the text.
    const std::string rho = std::string("Resistivity  (") + datafile::UnitLabels(0).resistivity + ")";
    const std::string hallCaption = std::string("Hall Coefficient  (") + datafile::UnitLabels(0).hall_coefficient + ")";

    // One menu pick with the state it starts from. An empty opened together with a null box means
    // that the pick must have no visible effect at all.
    struct Case {
        const char* what;
        // An index for MenuId, which turns it into the command id that HandleMenuCommand takes.
        int item;
        int macroState;
        bool busy;
        const char* datafile;
        std::vector<std::string> opened;
        const char* box;  // error box text, or nullptr
    };
    // A running sequence (macroState 1) refuses items 7 and 11 but still lets item 10 open. A held
    // busy flag refuses items 8, 9 and 2. Item 7 without a data file is dropped silently, with
    // neither a dialog nor a box.
    const std::vector<Case> cases = {
        {"comment while a sequence runs", 7, 1, false, "/d/a.dat", {}, kLocked},
        {"comment without a data file", 7, 0, false, "", {}, nullptr},
        {"comment", 7, 0, false, "/d/a.dat", {"comment /d/a.dat"}, nullptr},
        {"resistivity", 8, 0, false, "", {"vdp|van der Pauw Quick Measure|" + rho}, nullptr},
        {"resistivity while busy", 8, 0, true, "", {}, "A Resistivity Measurement already in progress"},
        {"hall", 9, 0, false, "", {"hall|Hall Effect Quick Measure|" + hallCaption}, nullptr},
        {"hall while busy", 9, 0, true, "", {}, "A Resistivity Measurement already in progress"},
        {"sample description", 10, 1, false, "", {"sample properties"}, nullptr},
        {"sample install while a sequence runs", 11, 1, false, "", {}, kLocked},
        {"iv curve", 2, 0, false, "", {"iv curve"}, nullptr},
        {"iv curve while busy", 2, 0, true, "", {}, "Resistivity Measurement already in progress"},
        {"switch utility", 3, 0, false, "", {"switch test"}, nullptr},
        {"utilities parent item", 1, 0, false, "", {}, nullptr},
        {"view parent item", 4, 0, false, "", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The launcher and the box recorder serve all cases, so what an earlier case left would be
        // counted against this one.
        launcher->calls.clear();
        boxes->Clear();
        host->macroState = c.macroState;
        // A measurement elsewhere holds the flag for the case.
        const CBusyToken elsewhere = c.busy ? opt->TryTakeBusy() : CBusyToken();
        // Set on each pass, even to an empty path, because the option lives through the whole
        // table: "resistivity" would otherwise still see the /d/a.dat of the "comment" case.
        opt->SetDatafile(c.datafile);
        // The result is 0 for an opened and for a refused pick alike, so the outcome has to be
        // read from the recorded calls and boxes.
        EXPECT_EQ(opt->HandleMenuCommand(opt->MenuId(c.item), 1, 2), 0);
        EXPECT_EQ(launcher->calls, c.opened);
        if (c.box) {
            // An ASSERT, since the lines below index the first box and must not run on an empty
            // list.
            ASSERT_EQ(boxes->Boxes().size(), 1u);
            EXPECT_EQ(boxes->Boxes()[0].text, c.box);
            // The mask keeps the icon bits of the message box flags, so the choice of buttons does
            // not matter here.
            EXPECT_EQ(boxes->Boxes()[0].flags & 0xF0u, static_cast<unsigned>(plat::MB_ICONERROR));
        } else {
            EXPECT_TRUE(boxes->Boxes().empty());
        }
    }
    // The last row already leaves 0; the reset keeps the checks below independent of the order of
    // the table.
    host->macroState = 0;

    // An id that no item has does nothing.
    launcher->calls.clear();
    EXPECT_EQ(opt->HandleMenuCommand(4242, 0, 0), 0);
    EXPECT_TRUE(launcher->calls.empty());

    // The destructor closes what is still open.
    launcher->calls.clear();
    // This ends the life of the object behind opt, so nothing below may use that pointer.
    ASSERT_EQ(option->UnInstall(), 1);
    EXPECT_EQ(launcher->calls, std::vector<std::string>{"close all"});
}

TEST_F(Lifecycle, SampleInstallTogglesTheInstalledFlagOnOk) {
    auto launcher = std::make_shared<RecordingLauncher>();
    stOPTION_PORTS ports;
    ports.dialogs = launcher;
    UsePorts(ports);
    ASSERT_EQ(Install(), 0);
    CResistOption* opt = Panel()->Option();
    CTaigaSample* sample = Panel()->Sample();
    // One dialog answer and the flag value expected after it.
    struct Step {
        bool ok;
        int installed;
    };
    // The steps build on each other: OK sets the flag to 1, a dismissed dialog leaves it at 1, and
    // a second OK takes it back to 0. Reordering them changes the expected values.
    for (const Step& s : {Step{true, 1}, Step{false, 1}, Step{true, 0}}) {
        launcher->installAnswer = s.ok;
        opt->HandleMenuCommand(opt->MenuId(11), 0, 0);
        EXPECT_EQ(sample->installed, s.installed);
        // The panel's check mark has to follow the flag, also after the dismissed dialog.
        EXPECT_EQ(Panel()->InstalledChecked(), s.installed != 0);
    }
}

TEST_F(Lifecycle, ViewLogRestoresTheLogWindowWithEveryLine) {
    ASSERT_EQ(Install(), 0);
    CResistOption* opt = Panel()->Option();
    // Hidden first, so that the visible window below can be credited to the menu pick.
    LogWindow()->Hide();
    option->AbortMeasurement(0, 0);  // a line while hidden
    opt->HandleMenuCommand(opt->MenuId(5), 0, 0);
    EXPECT_TRUE(LogWindow()->IsVisible());
    EXPECT_FALSE(LogWindow()->IsMinimized());
    const std::string text = LogWindow()->Text();
    EXPECT_NE(text.find("Resistra Option Ready\r\n"), std::string::npos);
    // Compares the last 18 characters, so the line added while hidden must be the newest one and
    // must end without a line break.
    EXPECT_EQ(text.substr(text.size() - std::string("Sequence completed").size()), "Sequence completed");
}

TEST_F(Lifecycle, AboutShowsTheVersionTextAndHelpTheNotice) {
    ASSERT_EQ(Install(), 0);
    CResistOption* opt = Panel()->Option();
    opt->HandleMenuCommand(opt->MenuId(6), 0, 0);
    opt->ShowHelpNotice();
    // Boxes are kept in the order they were shown, the version text first and the help notice
    // second. Both indexes below rely on this count.
    ASSERT_EQ(boxes->Boxes().size(), 2u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Fjord Resistra Option Release 0.0.0 Build 0");
    EXPECT_EQ(boxes->Boxes()[0].flags & 0xF0u, static_cast<unsigned>(plat::MB_ICONINFORMATION));
    EXPECT_EQ(boxes->Boxes()[1].text, "Help file is forthcoming.  Please contact Halden for assistance.");
}

}  // namespace
