// The console against the fake option: method calls by name, mnemonics for command ids, earlier
// results, the answers' one-line form and the host commands.
#include <gtest/gtest.h>

#include "host/Console.h"
#include "interfaces/TypeLibrary.h"
#include "tests/host/HostSessionFixture.h"
#include "tests/host/TextChecks.h"

namespace {

// Types lines into the console, or runs them as a sequence, against a live session with the fake
// option, and compares what is printed with the expected text. The console and the sequence runner
// write to the fixture's m_out and watch its m_interrupt, so a test can read one line's answer or
// interrupt a wait. Field and temperature depend on the time that has passed on the fixture's
// instant clock, which gives exact figures without real waiting. Lines within a test build on each
// other: results, set points and the hold-off carry over, so their order matters.
class ConsoleTest : public HostSessionTest {
protected:
    // Empties m_out first, so the returned text is this line's answer alone. That works only for a
    // console built on m_out. The console's own return value, which tells whether to go on, is
    // dropped here; tests that need it call console.Execute directly.
    std::string Execute(CConsole& console, const std::string& line) {
        m_out.str("");
        console.Execute(line);
        return m_out.str();
    }
};

TEST_F(ConsoleTest, CallsTheOptionAndAnswersOnOneLine) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    struct Row {
        const char* input;
        const char* output;
    };
    // The rows run in order on one console. The first call answers 100, which becomes $1 and, for
    // the next row, $last; the text parsed there under handle 100 is what the following rows read
    // back. Six calls have succeeded before $9 is asked for, and the rejected lines between them
    // and it store no result, so $9 does not exist.
    const Row rows[] = {
        {"GetClassItem FKRUN 0 0", "= 100\n"},
        {"ParseCommandString FKRUN $last \"FKRUN a  b\"", "= 0\n"},
        {"GetEditorString fkrun $1", "= \"Fake: a  b\"\n"},
        {"GetFileString FKRUN 100", "= \"FKRUN a  b\"\n"},
        {"GetToolbarString FKHNG 0", "= \"Fake Hang\"\n"},
        {"CommandMessage 32001 0 0", "= 0\n"},
        {"  ; a comment", ""},
        // A rejected line says what was expected.
        {"Frobnicate 1", "error 0x80020006 unknown name: the option has no method Frobnicate (help lists them)\n"},
        {"Install 1 0",
         "error 0x8002000E wrong number of arguments; expected Install(int optHandle, int mainWndHandle, int "
         "bSimulating) = bool\n"},
        {"GetEditorString FKRUN \"100\"",
         "error 0x80020005 type mismatch; expected GetEditorString(int hMeasure, int HSeqCmd) = text\n"},
        {"GetClassItem FKXXX 0 0", "error: no measurement is registered as FKXXX (registered: FKRUN, FKHNG)\n"},
        {"GetEditorString FKRUN $9", "error: no result $9\n"},
        {"GetEditorString FKRUN handle",
         "error: unquoted text handle (texts go in double quotes); expected GetEditorString(int hMeasure, int "
         "HSeqCmd) = text\n"},
        {"GetEditorString 1 \"open", "error: unterminated text\n"},
        // Texts typed in UTF-8 reach the option as single bytes and come back shown in UTF-8.
        {"ParseCommandString FKRUN 100 \"FKRUN 4 K \xC2\xB0\"", "= 0\n"},
        {"GetFileString FKRUN 100", "= \"FKRUN 4 K \xC2\xB0\"\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(Execute(console, r.input), r.output) << r.input;
    // Calling back() on an empty vector is undefined, so the test stops here if no result was
    // kept.
    ASSERT_FALSE(console.Results().empty());
    // Results keep the option's single byte B0; only the printed answer turns it into the two
    // bytes C2 B0. This reads the result of the last row, so a row added after it changes what is
    // checked.
    EXPECT_EQ(console.Results().back().str, "FKRUN 4 K \xB0");
    EXPECT_TRUE(console.Execute("help"));
    // False is the console's sign to end the session; an ordinary line such as help returns true.
    EXPECT_FALSE(console.Execute("quit"));
}

TEST_F(ConsoleTest, RunHoldsTheHoldoffAndAbortReleasesIt) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    // The call returns 0 at once although the measurement is not over: the hold-off it leaves at 1
    // is what tells the host to wait.
    EXPECT_EQ(Execute(console, "RunSequenceMeasurement FKHNG \"abortable\""), "= 0\n");
    EXPECT_EQ(Execute(console, "host holdoff"), "hold-off 1 (held), 0 releases\n");
    // The bound of 2 seconds passes on the instant clock. Without it nothing would end this wait,
    // because the abort comes only on the next line.
    EXPECT_EQ(Execute(console, "host waitholdoff 2"), "still held\n");
    EXPECT_EQ(Execute(console, "AbortMeasurement FKHNG 0"), "= 0\n");
    EXPECT_EQ(Execute(console, "host waitholdoff"), "released\n");
    // A release leaves the state at -1, not back at the 0 of a fresh session, and is counted once.
    EXPECT_EQ(Execute(console, "host holdoff"), "hold-off -1 (released), 1 releases\n");
    EXPECT_EQ(Execute(console, "host errors"), "1 level 1 CFakeOption::Run: abort requested (10)\n");
}

TEST_F(ConsoleTest, HostCommandsShowAndSetThePlatform) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    EXPECT_EQ(Execute(console, "host field 1000"), "field 0.0 Oe, status 6, set point 1000.0 Oe\n");
    // The magnet sweeps at 250 Oe/s when no rate is given, so 2000 ms bring it from 0 to 500 Oe.
    m_clock->Advance(2000);
    EXPECT_EQ(Execute(console, "host field"), "field 500.0 Oe, status 6, set point 1000.0 Oe\n");
    // The set point is cut to 90000 Oe and still taken, with a note. The field stays at 500 Oe
    // because commands that do not wait let no time pass.
    EXPECT_EQ(Execute(console, "host field 100000"),
              "set point clamped to the magnet limit\nfield 500.0 Oe, status 6, set point 90000.0 Oe\n");
    EXPECT_EQ(Execute(console, "host temperature 10 5"),
              "temperature 300.000 K, status 2, set point 10.000 K at 5 K/min, approach 0\n");
    // A rate of 0 keeps the rate before, and says so.
    EXPECT_EQ(Execute(console, "host temperature 10 0"),
              "rate 0 K/min is not positive: the present 5 K/min is kept\n"
              "temperature 300.000 K, status 2, set point 10.000 K at 5 K/min, approach 0\n");
    EXPECT_EQ(Execute(console, "host temperature 10 -2"),
              "rate -2 K/min is not positive: the present 5 K/min is kept\n"
              "temperature 300.000 K, status 2, set point 10.000 K at 5 K/min, approach 0\n");
    EXPECT_EQ(Execute(console, "host chamber 2"), "chamber 2 (vented and sealed)\n");
    // A refused code changes nothing: the second line of the answer still shows the 2 set before.
    EXPECT_EQ(Execute(console, "host chamber 9"), "error: chamber codes are 1 to 5\nchamber 2 (vented and sealed)\n");
    // A number beyond int's range is refused before any conversion (which would be undefined).
    EXPECT_EQ(Execute(console, "host chamber 1e300"),
              "error: chamber codes are 1 to 5\nchamber 2 (vented and sealed)\n");
    EXPECT_EQ(Execute(console, "host chamber -3e9"),
              "error: chamber codes are 1 to 5\nchamber 2 (vented and sealed)\n");
    EXPECT_EQ(Execute(console, "host temperature 1e308 1 1e300"),
              "error: approach 1e+300 is out of range; expected host temperature [K [RATE [APPROACH]]]\n");
    // 2147483648 is one more than the largest int, so it is refused, while -2147483648 below is
    // the smallest int and is accepted. Together the two lines pin both ends of the range.
    EXPECT_EQ(Execute(console, "host temperature 10 5 2147483648"),
              "error: approach 2.14748e+09 is out of range; expected host temperature [K [RATE [APPROACH]]]\n");
    EXPECT_EQ(Execute(console, "host temperature 10 5 -2147483648"),
              "temperature 300.000 K, status 2, set point 10.000 K at 5 K/min, approach -2147483648\n");
    EXPECT_EQ(Execute(console, "host pressure"), "pressure 760 torr, status 1\n");
    EXPECT_EQ(Execute(console, "host wait 30"), "waited\n");
    // The sweep towards 90000 Oe went on during the 30 seconds waited: 500 + 30 * 250 = 8000 Oe.
    // The figure would differ if one of the commands in between had let time pass.
    EXPECT_EQ(Execute(console, "host field"), "field 8000.0 Oe, status 6, set point 90000.0 Oe\n");
    EXPECT_EQ(Execute(console, "host field x"), "error: not a number: x; expected host field [OE [RATE]]\n");
    EXPECT_EQ(Execute(console, "host frobnicate"),
              "error: unknown host command frobnicate; expected one of status field temperature position chamber "
              "pressure errors holdoff waitholdoff wait waitfield waittemperature calls kinds menus graphs\n");

    std::string kinds = Execute(console, "host kinds");
    EXPECT_TRUE(Contains(kinds, "FKRUN \"/fake\" kind 1 prototype 1\n")) << kinds;
    std::string status = Execute(console, "host status");
    EXPECT_TRUE(Contains(status, "platform Fjord (HD.LABORA.FJORD.1)\n")) << status;
    // Only the start is compared, since the path after exe= depends on where the test runs. sim=1
    // comes from the fixture's simulate setting.
    EXPECT_TRUE(Contains(status, "status line \"installed wnd=0 sim=1 exe=")) << status;
    std::string calls = Execute(console, "host calls 1");
    EXPECT_TRUE(Contains(calls, " DisplayStatus(1, \"installed wnd=0 sim=1 exe=")) << calls;
    // The first line break must also be the last character, so the argument 1 limited the answer
    // to a single line.
    EXPECT_EQ(calls.find('\n'), calls.size() - 1) << calls;
}

// The help lists the host commands from the same table the console answers from.
TEST_F(ConsoleTest, EveryHostCommandInTheHelpIsAnswered) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    const std::string help = console.Help();
    size_t section = help.find("Host commands");
    ASSERT_NE(section, std::string::npos) << help;
    section = help.find('\n', section);
    std::vector<std::string> names;
    // Takes each occurrence of "host " after the heading rather than each line, so several
    // commands on one help line are all found. The 5 is the length of "host "; the name ends at
    // the next space or line break, so "host field [OE" yields "field".
    for (size_t at = help.find("host ", section); at != std::string::npos; at = help.find("host ", at + 1)) {
        size_t end = help.find_first_of(" \n", at + 5);
        names.push_back(help.substr(at + 5, end - at - 5));
    }
    // Without a lower bound, a change in the help's layout could leave the list empty and the loop
    // below would pass without checking a command.
    EXPECT_GE(names.size(), 14u) << help;
    for (const std::string& name : names) {
        // Each command runs without arguments, and some of them are waits; the instant clock keeps
        // those from costing time.
        std::string out = Execute(console, "host " + name);
        EXPECT_FALSE(Contains(out, "error: unknown host command")) << name << ": " << out;
        EXPECT_FALSE(out.empty()) << name;
    }
}

TEST_F(ConsoleTest, HostCommandWordsAndNumbers) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    struct Row {
        const char* input;
        const char* output;  // the start of the answer
    };
    // Order matters for the calls: they are cleared first and then listed as empty, which also
    // shows that console commands are not logged as host calls. Numbers are checked before the
    // argument count and the command name, so "1 extra" and "frobnicate x" both complain about the
    // number, while "1 2" gets as far as the count.
    const Row rows[] = {
        {"host", "platform Fjord (HD.LABORA.FJORD.1)\n"},
        {"HOST Chamber", "chamber "},
        {"host calls clear", "calls cleared\n"},
        {"host calls", "no calls\n"},
        {"host wait", "waited\n"},
        {"host holdoff 1 extra", "error: not a number: extra; expected host holdoff [1|-1]\n"},
        {"host holdoff 1 2", "error: too many arguments for host holdoff; expected host holdoff [1|-1]\n"},
        {"host menus 1", "error: too many arguments for host menus; expected host kinds | host menus | host graphs\n"},
        {"host calls x", "error: not a number: x; expected host calls [N] | host calls clear\n"},
        {"host frobnicate x", "error: not a number: x\n"},
        // A set point that is no number would leave the model no state to show.
        {"host field nan", "error: not a number: nan; expected host field [OE [RATE]]\n"},
        {"host wait inf", "error: not a number: inf; expected host wait SECONDS\n"},
    };
    for (const Row& r : rows) {
        std::string out = Execute(console, r.input);
        // Compares only as many characters as the row gives, because answers such as the status go
        // on with text the row leaves out.
        EXPECT_EQ(out.substr(0, std::string(r.output).size()), r.output) << r.input << ": " << out;
    }
    // Both faulty hold-off lines began with a valid 1. The state is still 0, so a line is checked
    // whole before any part of it takes effect.
    EXPECT_EQ(Host().HoldoffState(), 0);
}

// The help names every method of the option's type library with its arguments, and the
// measurements registered now by their mnemonics.
TEST_F(ConsoleTest, HelpListsTheOptionsMethodsAndTheRegisteredMnemonics) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    std::string help = Execute(console, "help");
    const char* const lines[] = {
        "  SubmitDatafile(text szDatafilePath, int mode) = int\n",
        "  UnInstall() = bool\n",
        "  RunSequenceMeasurement(int hMeasure, text szParams) = int\n",
        "  DestroySeqCmd(int hMeasure, int HSeqCmd) = int, also called DestroySeqCommand\n",
        "  GetEditorString(int hMeasure, int HSeqCmd) = text\n",
        "  GetClassItem(int hMeasure, int lMode, int HSeqCmd) = int\n",
        "Measurements registered now (the mnemonic stands for hMeasure): FKRUN, FKHNG\n",
    };
    for (const char* line : lines) EXPECT_TRUE(Contains(help, line)) << line << help;
    // The expected names come from the type library itself, so a method added there but missing
    // from the help fails the loop below.
    const plat::TypeLibDesc* lib = OptionTypeLibrary();
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->iface.methods.size(), 16u);
    // The line break and two spaces tie the name to the start of its line. Otherwise "Install("
    // would also be found inside "UnInstall(".
    for (const plat::MethodDesc& m : lib->iface.methods) EXPECT_TRUE(Contains(help, "\n  " + m.name + "(")) << m.name;
    EXPECT_TRUE(Contains(help, "Host commands")) << help;
}

// The magnet sweeps at most at its own rate; a rate it cannot take is said, not silently replaced.
TEST_F(ConsoleTest, FieldSaysWhenItsRateIsLimited) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    // The rows are written for a limit of 250 Oe/s. Should the platform's figure change, the test
    // stops here instead of failing row by row.
    ASSERT_EQ(m_platform.fieldRate_OePerSec, 250.0);
    struct Row {
        const char* input;
        const char* note;  // before the field line; "" for none
        double rate_OePerSec;
    };
    // The rate does not carry over: after the row with 100, a line without a rate is back at 250.
    // This differs from the temperature command, which keeps the present rate. A rate of exactly
    // 250 brings no note, and when both limits apply the set point's note comes first.
    const Row rows[] = {
        {"host field 10000 500", "rate limited to the magnet's 250 Oe/s\n", 250.0},
        {"host field 10000 100", "", 100.0},
        {"host field 10000 250", "", 250.0},
        {"host field 10000", "", 250.0},
        {"host field 10000 0", "rate 0 Oe/s is not positive: the magnet's 250 Oe/s is used\n", 250.0},
        {"host field 100000 1000", "set point clamped to the magnet limit\nrate limited to the magnet's 250 Oe/s\n",
         250.0},
    };
    for (const Row& r : rows) {
        std::string out = Execute(console, r.input);
        // Cuts the answer where the field line begins. This relies on no note containing the word
        // "field" followed by a space.
        EXPECT_EQ(out.substr(0, out.find("field ")), r.note) << r.input << ": " << out;
        // Asks the model as well, so that the rate in use is checked and not just the wording.
        EXPECT_EQ(Host().Model().FieldRate(), r.rate_OePerSec) << r.input;
    }
}

// waitfield and waittemperature wait, on the clock service, until the platform reports the set
// point stable; a bound ends them otherwise.
TEST_F(ConsoleTest, WaitsUntilTheSetPointIsStable) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    EXPECT_EQ(Execute(console, "host waitfield"), "field 0.0 Oe, stable after 0.0 s\n");
    // The 500 asked for is limited to 250 Oe/s, so 10000 Oe take 40 seconds and not 20.
    Execute(console, "host field 10000 500");
    uint32_t start = plat::GetTickCount();
    EXPECT_EQ(Execute(console, "host waitfield"), "field 10000.0 Oe, stable after 40.0 s\n");
    // The time in the answer must also have passed on the clock: 40 seconds are 40000 ticks of a
    // millisecond.
    EXPECT_EQ(plat::GetTickCount() - start, 40000u);

    Execute(console, "host field -1000 100");
    // Five seconds at 100 Oe/s take the field from 10000 to 9500 Oe. Reaching the bound ends the
    // wait but not the sweep, so the next wait covers the remaining 10500 Oe in 105 seconds.
    EXPECT_EQ(Execute(console, "host waitfield 5"), "field 9500.0 Oe, not yet stable at -1000.0 Oe after 5.0 s\n");
    EXPECT_EQ(Execute(console, "host waitfield"), "field -1000.0 Oe, stable after 105.0 s\n");

    Execute(console, "host temperature 290 10");
    // Temperature rates are per minute, unlike the field's: 10 K at 10 K/min take 60 seconds. The
    // bounded wait below sees 1 K of change in its 60 seconds, from 290 to 289 K.
    EXPECT_EQ(Execute(console, "HOST WaitTemperature"), "temperature 290.000 K, stable after 60.0 s\n");
    Execute(console, "host temperature 10 1");
    EXPECT_EQ(Execute(console, "host waittemperature 60"),
              "temperature 289.000 K, not yet stable at 10.000 K after 60.0 s\n");
    EXPECT_EQ(Execute(console, "host waittemperature x"),
              "error: not a number: x; expected host waittemperature [SECONDS]\n");
}

// Ctrl-C during one of the console's waits ends that wait and nothing else: the interrupt is taken
// back and the next line runs. A sequence's host line leaves it set for the runner.
TEST_F(ConsoleTest, AnInterruptEndsOnlyTheWait) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    // These three lines give each wait below something unfinished to wait for. Otherwise it could
    // end by itself and the interrupt would go unnoticed.
    Execute(console, "host field 10000");
    Execute(console, "host temperature 100");
    Execute(console, "host holdoff 1");
    struct Row {
        const char* input;
        const char* output;
    };
    const Row rows[] = {
        {"host wait 30", "interrupted\n"},
        {"host waitholdoff", "interrupted\n"},
        {"host waitfield", "interrupted: field 0.0 Oe, set point 10000.0 Oe\n"},
        {"host waittemperature", "interrupted: temperature 300.000 K, set point 100.000 K\n"},
    };
    for (const Row& r : rows) {
        // Set before the line runs, so the wait ends at once and no time passes: the field is
        // still 0 and the temperature 300 K in the rows' answers.
        m_interrupt.Set();
        EXPECT_EQ(Execute(console, r.input), r.output);
        EXPECT_FALSE(m_interrupt.IsSet()) << r.input;
    }
    // With the interrupt taken back, a full wait succeeds again.
    EXPECT_EQ(Execute(console, "host wait 30"), "waited\n");
    // An interrupt that ends no wait is left for the session to end on.
    m_interrupt.Set();
    Execute(console, "host status");
    EXPECT_TRUE(m_interrupt.IsSet());
    // This is the entry for a sequence's host lines: it reports the interruption as its result and
    // leaves the event set, where Execute would have cleared it.
    EXPECT_EQ(console.RunHostLine("host wait 30"), HostEnd::Interrupted);
    EXPECT_TRUE(m_interrupt.IsSet());
    m_interrupt.Reset();
}

// A sequence file's "host" lines take the console's host commands: set the field, wait until it
// is stable, then measure.
TEST_F(ConsoleTest, SequenceHostLinesRunInOrderWithTheMeasurements) {
    int code = Run("host field 5000 100\nHost waitfield\nFKRUN at field\nhost wait 10\n");
    EXPECT_EQ(code, 0) << m_out.str();
    EXPECT_EQ(m_report.linesFinished, 4) << m_out.str();
    // The field line finishes in 0.0 s because it only starts the sweep; the waitfield line then
    // takes 5000 / 100 = 50 seconds. The measurement's own duration is left open. Host lines are
    // echoed as typed, with their capital, and count among the four lines.
    const char* const parts[] = {
        "host field 5000 100 finished in 0.0 s\n  field 0.0 Oe, status 6, set point 5000.0 Oe\n",
        "Host waitfield finished in 50.0 s\n  field 5000.0 Oe, stable after 50.0 s\n",
        "Fake: at field finished in ",
        "host wait 10 finished in 10.0 s\n  waited\n",
        "Sequence completed: 4 of 4 lines in ",
    };
    for (const char* part : parts) EXPECT_TRUE(Contains(m_out.str(), part)) << part << "\n" << m_out.str();
    EXPECT_EQ(Runs(), std::vector<std::string>{"at field"});
    // LiveLineObjects answers -1 if the library lacks the counting function, so 0 shows both that
    // the count was made and that no line object is left.
    EXPECT_EQ(LiveLineObjects(), 0);
}

TEST_F(ConsoleTest, SequenceHostLinesAreCheckedBeforeTheRunAndStopItWhenTheyFail) {
    // The faulty lines come after a valid measurement, yet that does not run: the whole file is
    // checked first, and both faults are reported rather than just the first.
    EXPECT_EQ(Run("FKRUN first\nhost field x\nhost frobnicate\n"), 1);
    EXPECT_EQ(m_report.outcome, RunOutcome::Rejected);
    EXPECT_TRUE(Contains(m_out.str(),
                         "host field x rejected (not a number: x; expected host field [OE "
                         "[RATE]])\n"))
        << m_out.str();
    EXPECT_TRUE(Contains(m_out.str(), "host frobnicate rejected (unknown host command frobnicate;")) << m_out.str();
    EXPECT_TRUE(Runs().empty());

    // Run adds to m_out without emptying it, so text from the previous run could satisfy the
    // checks that follow.
    m_out.str("");
    // 1000 Oe need 4 seconds at 250 Oe/s. The bound of 1 second ends the wait at 250 Oe, and a
    // wait that runs out stops the sequence before the measurement.
    EXPECT_EQ(Run("host field 1000\nhost waitfield 1\nFKRUN never\n"), 1);
    EXPECT_EQ(m_report.outcome, RunOutcome::TimedOut);
    EXPECT_TRUE(Contains(m_out.str(),
                         "host waitfield 1 stopped after 1.0 s\n  field 250.0 Oe, not yet "
                         "stable at 1000.0 Oe after 1.0 s\n"))
        << m_out.str();
    EXPECT_TRUE(Runs().empty());

    m_out.str("");
    // 7 is a proper number, so the line passes the check before the run and fails only when
    // carried out. That makes the outcome Failed and not Rejected.
    EXPECT_EQ(Run("host chamber 7\nFKRUN never\n"), 1);
    EXPECT_EQ(m_report.outcome, RunOutcome::Failed);
    EXPECT_TRUE(Contains(m_out.str(), "  error: chamber codes are 1 to 5\n")) << m_out.str();
    // Runs() reads the session's whole call log, so an empty list here covers all three sequences
    // of this test.
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(LiveLineObjects(), 0);
}

}  // namespace
