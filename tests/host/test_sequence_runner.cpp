// The sequence runner against the fake option: line objects, the hold-off handshake, the bound on
// a line that never finishes, errors, the summary and Ctrl-C.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "tests/host/HostSessionFixture.h"
#include "tests/host/TextChecks.h"

namespace fs = std::filesystem;
using testing_support::WriteFile;

namespace {

uint64_t TimedOutMs(const plat::InstantClock& clock) {
    uint64_t total = 0;
    for (const auto& w : clock.Waits())
        if (w.kind == plat::InstantClock::WaitKind::TimedOut) total += w.ms;
    return total;
}

class SequenceRunnerTest : public HostSessionTest {};

TEST_F(SequenceRunnerTest, RunsEachLineUnderTheHoldoffUntilTheOptionReleasesIt) {
    struct Seen {
        int holdoff, macro;
    };
    std::vector<Seen> seen;
    Host().SetCallObserver([&](const stHOST_CALL& c) {
        if (c.method == "DisplayStatus" && c.args[1].str.rfind("run ", 0) == 0)
            seen.push_back({Host().HoldoffState(), Host().MacroState()});
    });
    // An instant clock gives up a blocking wait after a short real wait; the worker thread's
    // release must win that race however slowly the thread starts.
    m_clock->SetRealWait(std::chrono::seconds(30));
    int code = Run("; three lines\r\nFKRUN first  two\r\n\r\nfkrun second\r\nFKRUN worker\r\n");
    Host().SetCallObserver(nullptr);

    EXPECT_EQ(code, 0) << m_out.str();
    EXPECT_EQ(m_report.outcome, RunOutcome::Completed);
    EXPECT_EQ(m_report.linesFinished, 3);
    // The parameters without the mnemonic and its blank; the kind found whatever the case.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"first  two", "second", "worker"}));
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.holdoff, 1);
        EXPECT_NE(s.macro, 0);
    }
    EXPECT_EQ(Host().MacroState(), 0);
    EXPECT_EQ(Host().HoldoffReleases(), 3u);
    // The worker line released from its own thread after a 5 s clock sleep, and was waited for.
    EXPECT_EQ(m_clock->Sleeps(), std::vector<uint32_t>{5000});
    std::string out = m_out.str();
    EXPECT_TRUE(Contains(out, "line 1 of 3: Fake: first  two\n")) << out;
    EXPECT_TRUE(Contains(out, "line 3 of 3: Fake: worker finished in 5.0 s\n")) << out;
    EXPECT_TRUE(Contains(out, "Sequence completed: 3 of 3 lines in 5.0 s\n")) << out;
    EXPECT_TRUE(Contains(out, "Host error log:\n  none\n")) << out;
    EXPECT_EQ(LiveLineObjects(), 0);  // every line object destroyed
}

TEST_F(SequenceRunnerTest, RejectedLinesAreReportedWithTheirLineNumbersAndNothingRuns) {
    int code = Run("FKRUN ok\n# comment\nFKRUN bad input\nNOPE 1\nFKHNG\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(m_report.outcome, RunOutcome::Rejected);
    std::string out = m_out.str();
    EXPECT_TRUE(Contains(out, "line 3: FKRUN bad input rejected\n")) << out;
    EXPECT_TRUE(Contains(out, "line 4: NOPE 1 rejected (no measurement is registered as NOPE)\n")) << out;
    EXPECT_TRUE(Contains(out, "Sequence not started: 2 of 4 lines rejected\n")) << out;
    EXPECT_FALSE(Contains(out, "line 1: ")) << out;
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(Host().HoldoffReleases(), 0u);
    EXPECT_EQ(LiveLineObjects(), 0);
}

TEST_F(SequenceRunnerTest, ALineThatNeverReleasesIsReportedAfterTheBoundAndTheRunStops) {
    int code = Run("FKRUN one\nFKHNG stuck\nFKRUN never\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(m_report.outcome, RunOutcome::TimedOut);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"one", "stuck"}));
    std::string out = m_out.str();
    EXPECT_TRUE(Contains(out, "line 2: FKHNG stuck did not release the hold-off within 3600 s\n")) << out;
    EXPECT_TRUE(Contains(out, "the option did not release the hold-off within 60 s of the abort\n")) << out;
    EXPECT_TRUE(Contains(out, "Sequence stopped at line 2 of 3 after 1:01:00\n")) << out;
    // The host asked the option to stop the line.
    std::vector<stHOST_ERROR> errors = Host().Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "abort requested");
    // The bound and the grace after the abort were clock waits, not real ones.
    EXPECT_EQ(TimedOutMs(*m_clock), 3600000u + 60000u);
}

TEST_F(SequenceRunnerTest, TheBoundIsASetting) {
    stRUN_OPTIONS options;
    options.lineTimeout_ms = 5000;
    EXPECT_EQ(Run("FKHNG\n", options), 1);
    EXPECT_TRUE(Contains(m_out.str(), "line 1: FKHNG did not release the hold-off within 5 s\n")) << m_out.str();
    EXPECT_EQ(TimedOutMs(*m_clock), 5000u + 5000u);
}

TEST_F(SequenceRunnerTest, ErrorsInTheHostLogDecideTheExitStatus) {
    struct Row {
        const char* sequence;
        int code;
        const char* log;
    };
    const Row rows[] = {
        {"FKRUN warn\n", 0, "Host error log:\n  warning CFakeOption::Run: fake warning\n"},
        // The summary shows the host's whole log, the warning of the earlier run included.
        {"FKRUN error\nFKRUN more\n", 1,
         "Host error log:\n  warning CFakeOption::Run: fake warning\n  error CFakeOption::Run: fake failure\n"},
    };
    for (const Row& r : rows) {
        m_out.str("");
        EXPECT_EQ(Run(r.sequence), r.code) << r.sequence;
        // Errors are shown as they arrive and again in the summary; the run goes on.
        EXPECT_TRUE(Contains(m_out.str(), r.log)) << m_out.str();
        EXPECT_EQ(m_report.outcome, RunOutcome::Completed);
    }
    EXPECT_TRUE(Contains(m_out.str(), "  host log: error CFakeOption::Run: fake failure\n")) << m_out.str();
    EXPECT_EQ(Runs().back(), "more");
}

TEST_F(SequenceRunnerTest, SummaryListsTheFilesWrittenAndPlotted) {
    const std::string data = m_paths.dataDir;
    WriteFile(data + "/untouched.dat", "old");
    WriteFile(data + "/appended.dat", "old");
    fs::create_directories(data + "/sub");
    std::string seq = "FKRUN write " + data + "/new.dat graph " + data + "/new.dat\n" + "FKRUN graph " + m_tmp.Path() +
                      "/elsewhere//plot.dat\n" + "FKRUN write " + data + "/appended.dat write " + data +
                      "/sub/raw.raw\n";
    ASSERT_EQ(Run(seq), 0) << m_out.str();
    std::vector<std::string> expected = {data + "/new.dat", m_tmp.Path() + "/elsewhere/plot.dat",
                                         data + "/appended.dat", data + "/sub/raw.raw"};
    EXPECT_EQ(m_report.files, expected);
    std::string listing = "Files written:\n";
    for (const std::string& f : expected) listing += "  " + f + "\n";
    EXPECT_TRUE(Contains(m_out.str(), listing)) << m_out.str();
}

TEST_F(SequenceRunnerTest, InterruptAbortsTheRunningLineAndEnds) {
    Host().SetCallObserver([&](const stHOST_CALL& c) {
        if (c.method == "DisplayStatus" && c.args[1].str == "run abortable") m_interrupt.Set();
    });
    int code = Run("FKRUN one\nFKHNG abortable\nFKRUN never\n");
    Host().SetCallObserver(nullptr);
    EXPECT_EQ(code, 130);
    EXPECT_EQ(m_report.outcome, RunOutcome::Interrupted);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"one", "abortable"}));
    std::string out = m_out.str();
    EXPECT_TRUE(Contains(out, "line 2 of 3: Fake: abortable interrupted after 0.0 s\n")) << out;
    EXPECT_TRUE(Contains(out, "Sequence aborted at line 2 of 3 after 0.0 s\n")) << out;
    ASSERT_EQ(Host().Errors().size(), 1u);
    EXPECT_EQ(Host().Errors()[0].message, "abort requested");
    // The fake released after the abort, and nobody waited for the bound.
    EXPECT_EQ(Host().HoldoffReleases(), 2u);
    EXPECT_EQ(TimedOutMs(*m_clock), 0u);
    EXPECT_EQ(Host().MacroState(), 0);
}

TEST_F(SequenceRunnerTest, AnEmptySequenceCompletes) {
    EXPECT_EQ(Run("; nothing\n\n"), 0);
    EXPECT_TRUE(Contains(m_out.str(), "Sequence completed: 0 of 0 lines in 0.0 s\n")) << m_out.str();
}

TEST_F(SequenceRunnerTest, ProgressIsRedrawnInPlaceOnATerminal) {
    stRUN_OPTIONS options;
    options.terminal = true;
    m_clock->SetRealWait(std::chrono::seconds(30));
    ASSERT_EQ(Run("FKRUN worker\n", options), 0);
    std::string out = m_out.str();
    EXPECT_TRUE(Contains(out, "\rline 1 of 1: Fake: worker\x1b[K")) << out;
    EXPECT_TRUE(Contains(out, "\rline 1 of 1: Fake: worker finished in 5.0 s\x1b[K\n")) << out;
}

class TaigaRunnerTest : public HostSessionTest {
protected:
    TaigaRunnerTest() : HostSessionTest("taiga") {}
};

// On Taiga the option lowers the hold-off with a Taiga command instead of SetHoldoffState.
TEST_F(TaigaRunnerTest, TheTaigaHoldoffCommandEndsALine) {
    ASSERT_EQ(Run("FKRUN x\nFKRUN y\n"), 0) << m_out.str();
    int commands = 0;
    for (const stHOST_CALL& c : Host().Calls()) {
        EXPECT_NE(c.method, "SetHoldoffState");
        if (c.method == "SendTaigaCommand" && c.args[0].str == "HOLDOFF -1") ++commands;
    }
    EXPECT_EQ(commands, 2);
    EXPECT_EQ(TimedOutMs(*m_clock), 0u);
}

}  // namespace
