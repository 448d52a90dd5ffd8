// Every kind loads the file line it writes: through the installed option, for a new line object
// and for line objects that loaded sample lines, the file line parses into a new object that
// writes the same file line and shows the same editor line.
#include <string>
#include <vector>

#include "tests/datafile_mgmt/OptionFixture.h"

namespace {

using dm_test::OptionTest;
using dm_test::SampleSet;

class FileLineRoundTrip : public OptionTest {
protected:
    int Id(CmdKind kind) { return option->Commands().Prototype(kind)->CommandId(); }
    // The property for one line object; `what` names it in failures.
    void ExpectOwnLineLoads(CmdKind kind, int handle, const std::string& what) {
        SCOPED_TRACE(what);
        const int id = Id(kind);
        const std::string fileLine = option->GetFileString(id, handle);
        const std::string editorLine = option->GetEditorString(id, handle);
        const int again = option->GetClassItem(id, 0, 0);
        ASSERT_NE(again, 0);
        EXPECT_EQ(option->ParseCommandString(id, again, fileLine), 0) << fileLine;
        EXPECT_EQ(option->GetFileString(id, again), fileLine);
        EXPECT_EQ(option->GetEditorString(id, again), editorLine);
    }
};

TEST_F(FileLineRoundTrip, EveryKindLoadsTheFileLineItWrites) {
    WriteDatafile(Data("a.dat"), SampleSet("Film A", "a", 0.5, "", 1, "", 1));
    WriteDatafile(Data("run b c.dat"), SampleSet("B", "b", 1, "", 1, "", 1));
    struct Case {
        CmdKind kind;
        std::vector<std::string> lines;  // each one loaded (or, for a stand-in, kept) first
    };
    const std::vector<Case> cases = {
        {CmdKind::VDPCO,
         {"VDPCO Cooling to 10 K", "VDPCO a, b, c", "VDPCO  leading blank", "VDPCO ", "VDPCO", "vdpco x",
          "VDPCO \"quoted\"", "VDPCO first\nsecond", "VDPCO " + std::string(300, 'c')}},
        {CmdKind::VDPDF,
         {"VDPDF \"" + Data("a.dat") + "\" 1", "VDPDF \"" + Data("a.dat") + "\" 0",
          "VDPDF \"" + Data("run b c.dat") + "\" 0", "VDPDF " + Data("a.dat"), "vdpdf \"" + Data("a.dat") + "\" 5",
          "VDPDF \"" + Data("a.dat") + "\" -1", "VDPDF \"" + Data("missing.dat") + "\" 0",
          "VDPDF \"" + tree.DataDir() + "/\" 1", "VDPDF \"" + tree.DataDir() + "/\" 0"}},
        {CmdKind::VDPRE, {"VDPRE 25 1 100 0 0 100 0 0 100 0", "VDPRE 10 1 0.5 3 1 8000 2 0 100 7"}},
        {CmdKind::VDPHA, {"VDPHA 25 1 100 0 0 100 0 0 100 0", "vdpha 5 0 100 0 1 2.5 2 1 100 1"}},
        {CmdKind::VDPMO,
         {"VDPMO 1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 30000 90000 5 0 0 0 0 100 10 0 0 0 0",
          "VDPMO 7 3 2 10 1 20 2 30 0 1 3 5 1 6 2 7 0 2 1 -1500.5 2e+06 11 2.5 4 0.5 9 -8000 2 0.25 0 7 3",
          "vdpmo 2 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1e-05 -90000 0 0 3 0 0 0 0 0 0 0 0"}},
    };
    for (const Case& c : cases) {
        const int id = Id(c.kind);
        const int fresh = option->GetClassItem(id, 0, 0);
        ASSERT_NE(fresh, 0);
        ExpectOwnLineLoads(c.kind, fresh, "a new " + option->GetToolbarString(id, fresh) + " line");
        for (const std::string& line : c.lines) {
            const int loaded = option->GetClassItem(id, 0, 0);
            ASSERT_EQ(option->ParseCommandString(id, loaded, line), 0) << line;
            ExpectOwnLineLoads(c.kind, loaded, "after loading " + line);
        }
    }
    // A loaded line reports nothing beyond the stand-ins' refusals and the editor line's one
    // report of an unknown file action.
    for (const testing_support::HostLogEntry& e : host->Errors()) {
        const bool refusal = e.message.find("lines are not supported by this build") != std::string::npos;
        const bool unknownAction = e.message == "Unknown File Action";
        EXPECT_TRUE(refusal || unknownAction) << e.source << ": " << e.message;
    }
}

}  // namespace
