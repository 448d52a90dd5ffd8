/*
 * Talks to an emulated switch box process through the port library and checks the box from two
 * more sides: the state text it publishes and its log of received bytes. A test sends command
 * letters, then a relay query whose answer shows that the earlier bytes were taken, and only then
 * compares state or log. The port library object is shared by the tests, so the port has to be
 * closed after each one, while each test gets a box process of its own. The last tests start boxes
 * with fault options and therefore open and close the port themselves.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "emulators/rbx200/CSwitchBoxModel.h"
#include "port/port.h"
#include "switchbox/SwitchConfigurations.h"
#include "switchbox/SwitchProtocol.h"
#include "tests/e2e_switchbox/EmulatorProcess.h"

namespace {

using e2e::EmulatorProcess;
using e2e::PortLibrary;

// Matches text against a pattern where '9' stands for one or more digits, '#' for exactly one
// digit, 'X' for one upper-case hex digit, '?' for any one character; others stand for themselves.
// (std::regex trips a false warning of the compiler under AddressSanitizer.)
bool Matches(const std::string& text, const std::string& pattern) {
    std::size_t t = 0;
    for (char p : pattern) {
        if (p == '9') {
            // The digit run is taken greedily, so two '9' in a row could not match: the first
            // leaves no digit for the second.
            if (t >= text.size() || !std::isdigit(static_cast<unsigned char>(text[t]))) return false;
            while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
        } else if (p == '#') {
            if (t >= text.size() || !std::isdigit(static_cast<unsigned char>(text[t++]))) return false;
        } else if (p == 'X') {
            // isxdigit also accepts a to f, so lower case is turned away separately.
            if (t >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[t])) ||
                std::islower(static_cast<unsigned char>(text[t])))
                return false;
            ++t;
        } else if (p == '?') {
            if (t++ >= text.size()) return false;
        } else if (t >= text.size() || text[t++] != p) {
            return false;
        }
    }
    // Text left over is a mismatch: "/dev/pts/9" fits "/dev/pts/12" but not "/dev/pts/12x".
    return t == text.size();
}

// Gives a relay word the form of the box's state text, one hex digit per channel with channel 1
// rightmost: 0x010 for channel 2 becomes "0x010\n". The newline is part of the comparison.
std::string Word(int word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%03X\n", word);
    return text;
}

class SwitchBoxEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so the tests can rely on a started
        // box and an open port.
        ASSERT_TRUE(m_port.ok()) << dlerror();
        ASSERT_TRUE(m_box->started());
        ASSERT_EQ(m_port.OPENCOM((m_box->link().string() + ": " + switchbox::LineSettingsText()).c_str()), 0)
            << strerror(errno);
    }
    void TearDown() override { m_port.CLOSECOM(); }

    void Send(const std::string& bytes) {
        // A failed ASSERT leaves only Send, not the calling test. The cast keeps bytes above 0x7F
        // from reaching SENDBYTE as negative numbers.
        for (char c : bytes) ASSERT_EQ(m_port.SENDBYTE(static_cast<unsigned char>(c)), PORT_SENT) << c;
    }
    // A relay query doubles as a barrier: once it is answered, the box has taken every earlier byte.
    std::string Query(char query) {
        Send(std::string(1, query));
        return m_port.ReadChars(1);
    }

    PortLibrary& m_port = PortLibrary::Get();
    // Created with the fixture, so each test starts with all relays off and an empty byte log.
    std::unique_ptr<EmulatorProcess> m_box = std::make_unique<EmulatorProcess>();
};

TEST_F(SwitchBoxEndToEnd, PublishesItsTerminal) {
    EXPECT_TRUE(Matches(m_box->device(), "/dev/pts/9")) << m_box->device();
    EXPECT_EQ(std::filesystem::read_symlink(m_box->link()).string(), m_box->device());
    EXPECT_EQ(m_box->state(), "0x000\n");
}

TEST_F(SwitchBoxEndToEnd, EveryConfigurationSetsTheRelaysOfItsStateWord) {
    std::string sent;
    for (bool hall : {false, true}) {
        for (int channel = 1; channel <= 3; ++channel) {
            for (int configuration = 1; configuration <= 8; ++configuration) {
                SCOPED_TRACE(testing::Message()
                             << "channel " << channel << " configuration " << configuration << " hall " << hall);
                const std::string letters = switchbox::ConfigurationLetters(channel, configuration, hall);
                Send(letters);
                const char query = switchbox::RelaySetStateQuery(switchbox::kHall, channel);
                EXPECT_EQ(Query(query), hall ? "1" : "0");
                // The query is a byte on the line like the letters, so the log holds it too.
                sent += letters + query;
                EXPECT_EQ(m_box->state(), Word(switchbox::ConfigurationStateWord(channel, configuration, hall)));
            }
        }
    }
    EXPECT_EQ(m_box->loggedBytes(), sent);
}

TEST_F(SwitchBoxEndToEnd, RelayQueriesReadTheRelays) {
    Send("Z");
    EXPECT_NE(Query('a'), "1");
    Send("B");
    EXPECT_EQ(Query('a'), "1");
    EXPECT_EQ(Query('b'), "1");
    // Sets the 90°, 180° and Hall relays of channel 2 but not its polarity relay: 2 + 4 + 8 = 0xE
    // in the middle digit, hence 0x0E0 below.
    Send("ZVJPC");
    std::string answers;
    for (int kind = 0; kind < 4; ++kind) {
        for (int channel = 1; channel <= 3; ++channel) {
            answers += Query(switchbox::RelaySetStateQuery(kind, channel));
            answers += Query(switchbox::RelayMonitorStateQuery(kind, channel));
        }
    }
    // Kind-major: polarity, 90°, 180°, Hall; channels 1 to 3; set then monitor state.
    EXPECT_EQ(answers,
              "000000"
              "001100"
              "001100"
              "001100");
    EXPECT_EQ(m_box->state(), "0x0E0\n");
}

TEST_F(SwitchBoxEndToEnd, ReadingsAndListings) {
    Send("7");
    // The count is an upper limit: "24.5" is four characters out of 15. Each answer is read before
    // the next query goes out, so that answers do not run together.
    EXPECT_EQ(m_port.ReadChars(15, 5), "24.5");
    Send("%");
    EXPECT_EQ(m_port.ReadChars(15, 5), "RBX200 v1.07");
    Send("8");
    EXPECT_EQ(m_port.ReadChars(20, 5), "12.02");
    Send("6");
    const std::string uptime = m_port.ReadChars(20, 5);
    EXPECT_TRUE(Matches(uptime, "9d ##:##:##")) << uptime;
    Send("12-+4");
    Send("5");
    const std::string status = m_port.ReadChars(150, 5);
    EXPECT_NE(status.find("shorted=123"), std::string::npos) << status;
    EXPECT_LE(status.size(), 150u);
    // The expected listings come from the emulator's own model class, so this checks that long
    // answers arrive whole, not how they are worded.
    const std::string& lights = rbx200::CSwitchBoxModel::LightCodeListing();
    const std::string& commands = rbx200::CSwitchBoxModel::CommandSetListing();
    Send("?");
    EXPECT_EQ(m_port.ReadChars(2000, 5), lights);
    Send("!");
    EXPECT_EQ(m_port.ReadChars(6000, 5), commands);
}

TEST_F(SwitchBoxEndToEnd, LogHasOneStampedLinePerByte) {
    Send("Z");
    // "q" is a query too: its answer comes first, or the barrier below would read it.
    EXPECT_EQ(Query('q'), "0");
    Send(std::string("\r\x01", 2));
    EXPECT_EQ(Query('a'), "0");
    const std::string log = e2e::ReadText(m_box->log());
    const std::string expected[] = {"0x5A Z", "0x71 q", "0x0D .", "0x01 .", "0x61 a"};
    std::istringstream lines(log);
    std::string text;
    std::size_t i = 0;
    while (std::getline(lines, text)) {
        // The small x stands for itself and each capital X for a hex digit, so "12.345678 0x5A Z"
        // would match.
        ASSERT_TRUE(Matches(text, "9.###### 0xXX ?")) << text;
        // Keeps a log with too many lines from indexing past the array; the count after the loop
        // catches one with too few.
        ASSERT_LT(i, std::size(expected));
        // Drops the time stamp, which differs from run to run, and compares the rest: "0x5A Z".
        EXPECT_EQ(text.substr(text.find(' ') + 1), expected[i]);
        ++i;
    }
    EXPECT_EQ(i, std::size(expected));
}

TEST_F(SwitchBoxEndToEnd, LineMayBeClosedAndReopened) {
    // Closed without a query in between: the answer after reopening shows that the byte was not
    // lost and that the relay stayed set while the line was closed.
    Send("F");
    ASSERT_EQ(m_port.CLOSECOM(), 0);
    ASSERT_EQ(m_port.OPENCOM((m_box->device() + ": " + switchbox::LineSettingsText()).c_str()), 0);
    EXPECT_EQ(Query('e'), "1");
    EXPECT_EQ(m_box->state(), "0x100\n");
}

TEST_F(SwitchBoxEndToEnd, EndsCleanlyOnSigterm) {
    EXPECT_EQ(m_box->Stop(SIGTERM), 0);
    // symlink_status looks at the link itself; a plain exists would follow it and report a
    // dangling link as gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_box->link())));
    EXPECT_EQ(m_port.SENDBYTE('Z'), 'Z');
}

TEST_F(SwitchBoxEndToEnd, VanishesOnSigusr1) {
    Send("B");
    EXPECT_EQ(Query('a'), "1");
    EXPECT_EQ(m_box->Stop(SIGUSR1), 0);
    // The plug is pulled: the line is gone, and so is the device.
    for (int b : {int{'A'}, 0}) EXPECT_EQ(m_port.SENDBYTE(b), b);
    m_port.CLOSECOM();
    // Cleared so that the ENOENT below can only come from this open.
    errno = 0;
    EXPECT_NE(m_port.OPENCOM((m_box->link().string() + ":").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
}

TEST(SwitchBoxFaults, FailAfterClosesTheTerminal) {
    PortLibrary& port = PortLibrary::Get();
    ASSERT_TRUE(port.ok());
    EmulatorProcess box({"--fail-after", "3"});
    ASSERT_TRUE(box.started());
    ASSERT_EQ(port.OPENCOM((box.link().string() + ": " + switchbox::LineSettingsText()).c_str()), 0);
    for (char c : std::string("ZBD")) EXPECT_EQ(port.SENDBYTE(c), PORT_SENT);
    // Waiting for the exit makes sure that 'F' meets a closed terminal and not a box about to
    // leave.
    EXPECT_EQ(box.WaitForExit(), 0);
    EXPECT_EQ(port.SENDBYTE('F'), 'F');
    EXPECT_EQ(box.loggedBytes(), "ZBD");
    // Z clears the relays, B sets 0x001 and D sets 0x010; 'F' would have added 0x100.
    EXPECT_EQ(box.state(), "0x011\n");
    port.CLOSECOM();
}

TEST(SwitchBoxFaults, MuteAfterStopsTheAnswers) {
    PortLibrary& port = PortLibrary::Get();
    ASSERT_TRUE(port.ok());
    EmulatorProcess box({"--mute-after", "2"});
    ASSERT_TRUE(box.started());
    ASSERT_EQ(port.OPENCOM((box.link().string() + ":").c_str()), 0);
    ASSERT_EQ(port.SENDBYTE('B'), PORT_SENT);
    ASSERT_EQ(port.SENDBYTE('a'), PORT_SENT);
    EXPECT_EQ(port.ReadChars(1), "1");
    // Still on the line and still recorded, but deaf to commands and dumb to queries.
    for (char c : std::string("Za7")) ASSERT_EQ(port.SENDBYTE(c), PORT_SENT);
    EXPECT_EQ(port.ReadChars(1, 3), "");
    // An obeyed 'Z' would have cleared this to 0x000.
    EXPECT_EQ(box.state(), "0x001\n");
    EXPECT_EQ(box.loggedBytes(), "BaZa7");
    port.CLOSECOM();
}

}  // namespace
