// The console against the fake option: method calls by name, mnemonics for command ids, earlier
// results, the answers' one-line form and the host commands.
#include <gtest/gtest.h>

#include "host/Console.h"
#include "tests/host/HostSessionFixture.h"
#include "tests/host/TextChecks.h"

namespace {

class ConsoleTest : public HostSessionTest {
protected:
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
    const Row rows[] = {
        {"GetClassItem FKRUN 0 0", "= 100\n"},
        {"ParseCommandString FKRUN $last \"FKRUN a  b\"", "= 0\n"},
        {"GetEditorString fkrun $1", "= \"Fake: a  b\"\n"},
        {"GetFileString FKRUN 100", "= \"FKRUN a  b\"\n"},
        {"GetToolbarString FKHNG 0", "= \"Fake Hang\"\n"},
        {"CommandMessage 32001 0 0", "= 0\n"},
        {"  ; a comment", ""},
        {"Frobnicate 1", "error 0x80020006 unknown name\n"},
        {"Install 1 0", "error 0x8002000E wrong number of arguments\n"},
        {"GetEditorString FKRUN \"100\"", "error 0x80020005 type mismatch\n"},
        {"GetClassItem FKXXX 0 0", "error: no measurement is registered as FKXXX\n"},
        {"GetEditorString FKRUN $9", "error: no result $9\n"},
        {"GetEditorString FKRUN handle", "error: unquoted text handle (texts go in double quotes)\n"},
        {"GetEditorString 1 \"open", "error: unterminated text\n"},
        // Texts typed in UTF-8 reach the option as single bytes and come back shown in UTF-8.
        {"ParseCommandString FKRUN 100 \"FKRUN 4 K \xC2\xB0\"", "= 0\n"},
        {"GetFileString FKRUN 100", "= \"FKRUN 4 K \xC2\xB0\"\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(Execute(console, r.input), r.output) << r.input;
    ASSERT_FALSE(console.Results().empty());
    EXPECT_EQ(console.Results().back().str, "FKRUN 4 K \xB0");
    EXPECT_TRUE(console.Execute("help"));
    EXPECT_FALSE(console.Execute("quit"));
}

TEST_F(ConsoleTest, RunHoldsTheHoldoffAndAbortReleasesIt) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    EXPECT_EQ(Execute(console, "RunSequenceMeasurement FKHNG \"abortable\""), "= 0\n");
    EXPECT_EQ(Execute(console, "host holdoff"), "hold-off 1 (held), 0 releases\n");
    EXPECT_EQ(Execute(console, "host waitholdoff 2"), "still held\n");
    EXPECT_EQ(Execute(console, "AbortMeasurement FKHNG 0"), "= 0\n");
    EXPECT_EQ(Execute(console, "host waitholdoff"), "released\n");
    EXPECT_EQ(Execute(console, "host holdoff"), "hold-off -1 (released), 1 releases\n");
    EXPECT_EQ(Execute(console, "host errors"), "1 level 1 CFakeOption::Run: abort requested (10)\n");
}

TEST_F(ConsoleTest, HostCommandsShowAndSetThePlatform) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    EXPECT_EQ(Execute(console, "host field 1000"), "field 0.0 Oe, status 6, set point 1000.0 Oe\n");
    m_clock->Advance(2000);
    EXPECT_EQ(Execute(console, "host field"), "field 500.0 Oe, status 6, set point 1000.0 Oe\n");
    EXPECT_EQ(Execute(console, "host field 100000"),
              "set point clamped to the magnet limit\nfield 500.0 Oe, status 6, set point 90000.0 Oe\n");
    EXPECT_EQ(Execute(console, "host temperature 10 5"),
              "temperature 300.000 K, status 2, set point 10.000 K at 5 K/min, approach 0\n");
    EXPECT_EQ(Execute(console, "host chamber 2"), "chamber 2 (vented and sealed)\n");
    EXPECT_EQ(Execute(console, "host chamber 9"), "error: chamber codes are 1 to 5\nchamber 2 (vented and sealed)\n");
    EXPECT_EQ(Execute(console, "host pressure"), "pressure 760 torr, status 1\n");
    EXPECT_EQ(Execute(console, "host wait 30"), "waited\n");
    EXPECT_EQ(Execute(console, "host field"), "field 8000.0 Oe, status 6, set point 90000.0 Oe\n");
    EXPECT_EQ(Execute(console, "host field x"), "error: not a number: x\n");
    EXPECT_EQ(Execute(console, "host frobnicate"), "error: unknown host command frobnicate (see help)\n");

    std::string kinds = Execute(console, "host kinds");
    EXPECT_TRUE(Contains(kinds, "FKRUN \"/fake\" kind 1 prototype 1\n")) << kinds;
    std::string status = Execute(console, "host status");
    EXPECT_TRUE(Contains(status, "platform Fjord (HD.LABORA.FJORD.1)\n")) << status;
    EXPECT_TRUE(Contains(status, "status line \"installed wnd=0 sim=1 exe=")) << status;
    std::string calls = Execute(console, "host calls 1");
    EXPECT_TRUE(Contains(calls, " DisplayStatus(1, \"installed wnd=0 sim=1 exe=")) << calls;
    EXPECT_EQ(calls.find('\n'), calls.size() - 1) << calls;
}

// The help lists the host commands from the same table the console answers from.
TEST_F(ConsoleTest, EveryHostCommandInTheHelpIsAnswered) {
    CConsole console(m_session->Option(), Host(), m_interrupt, m_out);
    const std::string& help = CConsole::HelpText();
    size_t section = help.find("Host commands:\n");
    ASSERT_NE(section, std::string::npos) << help;
    std::vector<std::string> names;
    for (size_t at = help.find("host ", section); at != std::string::npos; at = help.find("host ", at + 1)) {
        size_t end = help.find_first_of(" \n", at + 5);
        names.push_back(help.substr(at + 5, end - at - 5));
    }
    EXPECT_GE(names.size(), 14u) << help;
    for (const std::string& name : names) {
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
    const Row rows[] = {
        {"host", "platform Fjord (HD.LABORA.FJORD.1)\n"},
        {"HOST Chamber", "chamber "},
        {"host calls clear", "calls cleared\n"},
        {"host calls", "no calls\n"},
        {"host wait", "waited\n"},
        {"host holdoff 1 extra", "error: not a number: extra\n"},
        {"host frobnicate x", "error: not a number: x\n"},
        // A set point that is no number would leave the model no state to show.
        {"host field nan", "error: not a number: nan\n"},
        {"host wait inf", "error: not a number: inf\n"},
    };
    for (const Row& r : rows) {
        std::string out = Execute(console, r.input);
        EXPECT_EQ(out.substr(0, std::string(r.output).size()), r.output) << r.input << ": " << out;
    }
    EXPECT_EQ(Host().HoldoffState(), 0);
}

}  // namespace
