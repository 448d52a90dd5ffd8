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
    EXPECT_TRUE(Contains(out, "line 2 (1 of 3): Fake: first  two\n")) << out;
    EXPECT_TRUE(Contains(out, "line 5 (3 of 3): Fake: worker finished in 5.0 s\n")) << out;
    EXPECT_TRUE(Contains(out, "Sequence completed: 3 of 3 lines in 5.0 s\n")) << out;
    EXPECT_TRUE(Contains(out, "Host error log:\n  none\n")) << out;
    EXPECT_EQ(LiveLineObjects(), 0);  // every line object destroyed
}

TEST_F(SequenceRunnerTest, RejectedLinesAreReportedWithTheirLineNumbersAndNothingRuns) {
    int code = Run("FKRUN ok\n# comment\nFKRUN bad input\nNOPE 1\nFKHNG\nFKRUN bad why\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(m_report.outcome, RunOutcome::Rejected);
    std::string out = m_out.str();
    EXPECT_TRUE(Contains(out, "line 3: FKRUN bad input rejected\n")) << out;
    EXPECT_TRUE(Contains(out, "line 4: NOPE 1 rejected (no measurement is registered as NOPE)\n")) << out;
    // What the option logged while it refused the line is the line's reason.
    EXPECT_TRUE(Contains(out, "line 6: FKRUN bad why rejected (fake refusal; its second reason)\n")) << out;
    EXPECT_TRUE(Contains(out, "Sequence not started: 3 of 5 lines rejected\n")) << out;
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
    EXPECT_TRUE(Contains(out, "Sequence stopped at line 2 (2 of 3) after 1:01:00\n")) << out;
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

// A host line's wait is bounded like an option line: "host wait 1e30" would never end.
TEST_F(SequenceRunnerTest, HostLineWaitsEndAtTheLineBound) {
    stRUN_OPTIONS options;
    options.lineTimeout_ms = 5000;
    struct Row {
        const char* line;
        RunOutcome outcome;
        const char* said;
        uint64_t waited_ms;
    };
    const Row rows[] = {
        {"host wait 1e30", RunOutcome::TimedOut, "  waited 5.0 s, the longest a line may take (--line-timeout)\n",
         5000},
        {"host wait 4", RunOutcome::Completed, "  waited\n", 4000},
        {"host waitholdoff 1e9", RunOutcome::TimedOut, "  still held\n", 5000},
        {"host field 1000 1\nhost waitfield 1e30", RunOutcome::TimedOut, ", not yet stable at 1000.0 Oe after 5.0 s\n",
         5000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        m_out.str("");
        m_clock->ClearWaits();
        Host().HoldHoldoff();
        Run(std::string(r.line) + "\n", options);
        EXPECT_EQ(m_report.outcome, r.outcome);
        EXPECT_TRUE(Contains(m_out.str(), r.said)) << m_out.str();
        EXPECT_EQ(TimedOutMs(*m_clock), r.waited_ms);
        Host().ReleaseHoldoff();
    }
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

    // An entry whose text ends in a line end takes one line, not one and a blank one.
    m_out.str("");
    Run("FKRUN warnlf\n");
    EXPECT_TRUE(Contains(m_out.str(), "  host log: warning CFakeOption::Run: fake warning ending its line\n"))
        << m_out.str();
    EXPECT_TRUE(Contains(m_out.str(), "\n  warning CFakeOption::Run: fake warning ending its line\n")) << m_out.str();
    EXPECT_FALSE(Contains(m_out.str(), "ending its line\r")) << m_out.str();
    EXPECT_FALSE(Contains(m_out.str(), "ending its line\n\n")) << m_out.str();
}

// The option's log names the data files the run changed to; the run's files are those, their
// numbered versions and the raw and quality files beside them, wherever they are, that changed
// during the run.
TEST_F(SequenceRunnerTest, SummaryListsTheDataFilesTheRunWroteAndThePlottedOnes) {
    const std::string data = m_paths.dataDir;
    const std::string away = m_tmp.Path() + "/away";
    fs::create_directories(away);
    WriteFile(data + "/untouched.dat", "old");
    WriteFile(data + "/appended.dat", "old");
    WriteFile(data + "/run.dat", "old");
    WriteFile(m_paths.logFile, "an earlier session: Sequence Changing Datafile to: " + data + "/untouched.dat\r\n");
    std::string seq =
        // A file of another process in the data folder, and a plotted file.
        "FKRUN write " + data + "/other.dat graph " + m_tmp.Path() + "/plots//plot.dat\n" +
        // Changed to and appended to, in the data folder and elsewhere, with raw files beside.
        "FKRUN change " + data + "/appended.dat write " + data + "/appended.dat\n" + "FKRUN change " + away +
        "/far.dat write " + away + "/far.dat write " + away + "/far.raw write " + away + "/far.ivraw write " + away +
        "/far.quality.csv\n" +
        // A new-datafile change names the file given but writes its next numbered version.
        "FKRUN change " + data + "/run.dat write " + data + "/run_00001.dat\n" +
        // Changed to but not written.
        "FKRUN change " + data + "/untouched.dat\n" +
        // A name in Windows-1252, shown in UTF-8.
        "FKRUN change " + data + "/\xB5.dat write " + data + "/\xB5.dat\n";
    ASSERT_EQ(Run(seq), 0) << m_out.str();
    std::vector<std::string> expected = {m_tmp.Path() + "/plots/plot.dat",
                                         data + "/appended.dat",
                                         away + "/far.dat",
                                         away + "/far.raw",
                                         away + "/far.ivraw",
                                         away + "/far.quality.csv",
                                         data + "/run_00001.dat",
                                         data + "/\xB5.dat"};
    EXPECT_EQ(m_report.files, expected);
    expected.back() = data + "/\xC2\xB5.dat";
    std::string listing = "Files written:\n";
    for (const std::string& f : expected) listing += "  " + f + "\n";
    EXPECT_TRUE(Contains(m_out.str(), listing)) << m_out.str();

    // The next run counts only its own changes, not those the log holds from the first.
    ASSERT_EQ(Run("FKRUN write " + away + "/far.dat\n"), 0) << m_out.str();
    EXPECT_EQ(m_report.files, std::vector<std::string>{});
}

TEST_F(SequenceRunnerTest, DataFilesAreReadFromEachFormOfTheOptionsLogLines) {
    const std::string log =
        "01/02/2026 03:04:05 AM 1.000 Changing Datafile to: /a/picked.dat\r\n"
        "01/02/2026 03:04:05 AM 1.000   Sample[1]: x  thickness 1.000000\r\n"
        "01/02/2026 03:04:05 AM 1.000 Sequence Changing Datafile to: /a/run 7.dat\r\n"
        "01/02/2026 03:04:05 AM 1.000 CResistOption::CreateDefaultDatafile: Data file is missing!, using default: "
        "\"/d/VDPdefault2.dat\"\n\r\n"
        "01/02/2026 03:04:05 AM 1.000 CResistOption::GenerateNewFile: Folder \"/gone\" does not exist, creating file "
        "at default folder: /d/moved.dat\r\n"
        "01/02/2026 03:04:05 AM 1.000 Warning: No data filename given, appending to VDPdefault2.dat\r\n"
        "01/02/2026 03:04:05 AM 1.000 Sequence datafile comment: Changing nothing\r\n";
    EXPECT_EQ(DataFilesInLog(log, "/d"),
              (std::vector<std::string>{"/a/picked.dat", "/a/run 7.dat", "/d/VDPdefault2.dat", "/d/moved.dat",
                                        "/d/VDPdefault2.dat"}));
}

// Progress, rejections and the summary count the file's lines, comments and blank lines included.
TEST_F(SequenceRunnerTest, ProgressAndReportsUseTheFilesLineNumbers) {
    int code = Run("; header\n\nFKRUN one\n# note\nFKHNG stuck\n");
    EXPECT_EQ(code, 1);
    std::string out = m_out.str();
    EXPECT_TRUE(Contains(out, "line 3 (1 of 2): Fake: one finished in ")) << out;
    EXPECT_TRUE(Contains(out, "line 5 (2 of 2): Fake: stuck stopped after ")) << out;
    EXPECT_TRUE(Contains(out, "line 5: FKHNG stuck did not release the hold-off")) << out;
    EXPECT_TRUE(Contains(out, "Sequence stopped at line 5 (2 of 2) after ")) << out;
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
    EXPECT_TRUE(Contains(out, "line 2 (2 of 3): Fake: abortable interrupted after 0.0 s\n")) << out;
    EXPECT_TRUE(Contains(out, "Sequence aborted at line 2 (2 of 3) after 0.0 s\n")) << out;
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
    EXPECT_TRUE(Contains(out, "\rline 1 (1 of 1): Fake: worker\x1b[K")) << out;
    EXPECT_TRUE(Contains(out, "\rline 1 (1 of 1): Fake: worker finished in 5.0 s\x1b[K\n")) << out;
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
