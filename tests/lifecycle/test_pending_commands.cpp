// The command kinds whose full commands are not part of the build yet (seqcmd/PendingCommands):
// remove this file together with them.
#include <string>

#include "core/CHostApp.h"
#include "seqcmd/PendingCommands.h"
#include "tests/lifecycle/LifecycleFixture.h"

namespace {

namespace ts = testing_support;
using Lifecycle = ts::LifecycleTest;

TEST_F(Lifecycle, PendingCommandKindsKeepTheirLineAndRefuseToRunIt) {
    ASSERT_EQ(Install(), 0);
    struct Case {
        eCMD_KIND kind;
        const char* displayName;
        const char* line;
        const char* parseSource;
        const char* runSource;
        const char* runMessage;
    };
    const Case cases[] = {
        {eCMD_KIND::VDPCO, "Datafile Comment", "VDPCO a comment, with commas",
         "CSeqCmdDatafileComment::ParseCommandString", "CSeqCmdDatafileComment::RunSequenceMeasurement",
         "VDPCO lines are not supported by this build"},
        {eCMD_KIND::VDPDF, "Change Datafile", "VDPDF 1 /d/a.dat", "CSeqCmdChangeDatafile::ParseCommandString",
         "CSeqCmdChangeDatafile::RunSequenceMeasurement", "VDPDF lines are not supported by this build"},
        {eCMD_KIND::VDPRE, "Single Resistivity", "VDPRE 25 1 100 0 0 100 0 0 100 0",
         "CSeqCmdResistMeas::ParseCommandString", "CSeqCmdResistMeas::RunResistMeas",
         "VDPRE lines are not supported by this build"},
        {eCMD_KIND::VDPHA, "Single Hall Effect", "VDPHA 25 1 100 0 0 100 0 0 100 0",
         "CSeqCmdResistMeas::ParseCommandString", "CSeqCmdResistMeas::RunResistMeas",
         "VDPHA lines are not supported by this build"},
        {eCMD_KIND::VDPMO, "Mobility", "VDPMO 1 7 5 100 0 0 0 0 0 0 5", "CSeqCmdMobiltyMeas::ParseCommandString",
         "CSeqCmdMobiltyMeas::RunSequenceMeasurement", "VDPMO lines are not supported by this build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A kind whose full command has arrived is tested with that command.
        if (!dynamic_cast<CPendingSeqCmd*>(option->Commands().Prototype(c.kind))) continue;
        const int id = option->Commands().Prototype(c.kind)->CommandId();
        const int line = option->GetClassItem(id, 0, 0);
        ASSERT_NE(line, 0);
        EXPECT_EQ(option->GetToolbarString(id, line), c.displayName);
        EXPECT_EQ(option->GetFileString(id, line), option->Commands().Find(line)->Mnemonic());

        host->ClearCalls();
        EXPECT_EQ(option->ParseCommandString(id, line, c.line), 1);
        // The refused line is kept as it was, so a host that saves its sequence loses nothing.
        EXPECT_EQ(option->GetFileString(id, line), c.line);
        ASSERT_EQ(host->Errors().size(), 1u);
        EXPECT_EQ(host->Errors()[0].level, 2);
        EXPECT_EQ(host->Errors()[0].source, c.parseSource);
        EXPECT_EQ(host->Errors()[0].message,
                  std::string(c.line).substr(0, 5) + " lines are not supported by this build");
        // A copy takes the kept text along.
        const int copy = option->GetClassItem(id, 0, line);
        EXPECT_EQ(option->GetFileString(id, copy), c.line);
        option->InitParms(id, copy);
        EXPECT_EQ(option->GetFileString(id, copy), std::string(c.line).substr(0, 5));

        // A run is refused, reported, and the host's hold-off released.
        host->ClearCalls();
        EXPECT_EQ(option->RunSequenceMeasurement(id, std::string(c.line).substr(6)), 0);
        ASSERT_EQ(host->Errors().size(), 1u);
        EXPECT_EQ(host->Errors()[0].source, c.runSource);
        EXPECT_EQ(host->Errors()[0].message, c.runMessage);
        EXPECT_EQ(host->Holdoff(), -1);
    }
}

}  // namespace
