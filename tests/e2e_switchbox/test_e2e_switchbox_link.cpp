// The option's switch box link against the emulated box: settings file, libport.so from the
// option's system folder, instant clock, scripted message boxes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/WriteLog.h"
#include "option/SwitchBoxCreation.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "port/ModeString.h"
#include "port/port.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/SwitchConfigurations.h"
#include "switchbox/SwitchProtocol.h"
#include "tests/e2e_switchbox/EmulatorProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using e2e::EmulatorProcess;
using e2e::PortLibrary;
using e2e::RunEmulator;

std::string Word(int word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%03X\n", word);
    return text;
}

// Gives each test a temporary option folder with a settings file and the port library, a clock
// that records waits without spending them, and message boxes that are recorded instead of shown.
// Links are locals of the tests, so they are gone before the relay shadow they refer to.
class SwitchBoxLinkEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PortLibrary::Get().ok());
        std::filesystem::create_directories(System());
        // A symlink and not a copy: a copy would be a different file to dlopen, hence a second
        // library instance, and Query would use one whose port is not open.
        std::filesystem::create_symlink(PORT_LIBRARY_PATH, System() + "/libport.so");
        // Has to be in place before a link is created, because creation itself reports a missing
        // box in a message box.
        plat::SetMessageBoxPort(m_boxes);
        SetLogFilePath(m_option.Path() + "/ResistraLog.txt");
    }
    void TearDown() override {
        // Both settings outlast the fixture object, so they are reset before the log's folder is
        // removed with m_option.
        plat::SetMessageBoxPort(nullptr);
        SetLogFilePath("");
    }
    std::string System() const { return m_option.Path() + "/system"; }

    std::unique_ptr<CSwitchBoxLink> Create(const EmulatorProcess& box) {
        // Written before the creation call, which takes the port and the Live setting from this
        // file.
        testing_support::WriteFile(System() + "/Resistra.ini",
                                   "[Switch Box]\r\nPort=" + box.link().string() + "\r\nLive=1\r\n");
        stSWITCHBOX_CREATION creation{m_option.Path(), false, nullptr};
        return CreateSwitchBoxLink(creation, m_relays);
    }

    // The link never reads; the test asks the box through the same library instance (dlopen hands
    // out one instance per file), and the answer also tells that every earlier byte has been taken.
    std::string Query(char query) {
        EXPECT_EQ(PortLibrary::Get().SENDBYTE(static_cast<unsigned char>(query)), PORT_SENT);
        return PortLibrary::Get().ReadChars(1);
    }

    std::shared_ptr<plat::InstantClock> m_clock = std::make_shared<plat::InstantClock>();
    // Initialised from m_clock, so it must stay declared after it.
    plat::ScopedClock m_scopedClock{m_clock};
    std::shared_ptr<plat::ScriptedMessageBox> m_boxes = std::make_shared<plat::ScriptedMessageBox>();
    switchbox::CRelayShadow m_relays;
    testing_support::TempDir m_option;
};

TEST_F(SwitchBoxLinkEndToEnd, EveryConfigurationOfEveryChannelReachesTheRelays) {
    EmulatorProcess box;
    ASSERT_TRUE(box.started());
    auto link = Create(box);
    // The message reads the first box only when the check fails, that is, when there is one.
    ASSERT_TRUE(m_boxes->Boxes().empty()) << m_boxes->Boxes()[0].text;
    ASSERT_TRUE(link->IsOpen());
    // Opening costs a single wait of two seconds, recorded by the instant clock.
    EXPECT_EQ(m_clock->Sleeps(), (std::vector<uint32_t>{2000}));

    std::string expected;
    for (int channel = 1; channel <= 3; ++channel) {
        for (bool hall : {false, true}) {
            for (int configuration = 1; configuration <= 8; ++configuration) {
                SCOPED_TRACE(testing::Message()
                             << "channel " << channel << " configuration " << configuration << " hall " << hall);
                m_clock->ClearWaits();
                ASSERT_EQ(link->SetSwitchConfiguration(channel, configuration, hall), 0);
                const std::string letters = switchbox::ConfigurationLetters(channel, configuration, hall);
                // Two waits of 1000 ms per letter, so "ZA" gives four. The parentheses matter:
                // braces would make a vector of just two elements, the count and 1000.
                EXPECT_EQ(m_clock->Sleeps(), std::vector<uint32_t>(2 * letters.size(), 1000));
                const int word = switchbox::ConfigurationStateWord(channel, configuration, hall);
                // The shadow holds what the link believes it has set; the state text below is what
                // the box really did, read only after the query has been answered.
                EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), word);
                const char query = switchbox::RelaySetStateQuery(switchbox::kHall, channel);
                EXPECT_EQ(Query(query), hall ? "1" : "0");
                EXPECT_EQ(box.state(), Word(word));
                expected += letters + query;
            }
        }
    }
    EXPECT_EQ(box.loggedBytes(), expected);
    EXPECT_EQ(link->CloseSwitchBox(), 0);
    EXPECT_TRUE(testing_support::ReadFile(m_option.Path() + "/ResistraLog.txt").empty());
}

// With Verify=1 each configuration's relays are read back with the box's monitor-state queries.
TEST_F(SwitchBoxLinkEndToEnd, TheReadBackFindsRelaysTheBoxDidNotSet) {
    struct Row {
        const char* what;
        std::vector<std::string> options;
        // Whether a configuration's relays read back as set, from its nibble.
        std::function<bool(int)> verified;
    };
    const std::vector<Row> rows = {
        {"a box that obeys", {}, [](int) { return true; }},
        {"a box that obeys nothing", {"--disobey-after", "0"}, [](int nibble) { return nibble == 0; }},
        {"stuck Hall relays", {"--stuck-relays", "0x888"}, [](int nibble) { return (nibble & 8) == 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EmulatorProcess box(row.options);
        ASSERT_TRUE(box.started());
        // Rewritten for each row because it names that row's box.
        testing_support::WriteFile(System() + "/Resistra.ini",
                                   "[Switch Box]\r\nPort=" + box.link().string() + "\r\nLive=1\r\nVerify=1\r\n");
        stSWITCHBOX_CREATION creation{m_option.Path(), false, nullptr};
        auto link = CreateSwitchBoxLink(creation, m_relays);
        ASSERT_TRUE(link->IsOpen());
        std::string expected;
        for (int channel = 1; channel <= 3; ++channel) {
            for (bool hall : {false, true}) {
                for (int configuration = 1; configuration <= 8; ++configuration) {
                    SCOPED_TRACE(testing::Message() << channel << "/" << configuration << " hall " << hall);
                    m_clock->ClearWaits();
                    const bool verified = row.verified(switchbox::ConfigurationNibble(configuration, hall));
                    EXPECT_EQ(link->SetSwitchConfiguration(channel, configuration, hall),
                              verified ? 0 : CSwitchBoxLink::kNotVerified)
                        << link->LastProblem();
                    // The box answers every query: the read-back adds no wait.
                    const std::string letters = switchbox::ConfigurationLetters(channel, configuration, hall);
                    // Waits counts timed-out waits as well as sleeps, so an equal count means that
                    // none of the four queries ran into its timeout.
                    EXPECT_EQ(m_clock->Waits().size(), 2 * letters.size());
                    expected += letters;
                    // All four kinds are expected even where verification fails: a wrong answer
                    // does not end the read-back early, unlike a missing one.
                    for (int kind = 0; kind < switchbox::kRelayKindCount; ++kind)
                        expected += switchbox::RelayMonitorStateQuery(kind, channel);
                }
            }
        }
        EXPECT_EQ(box.loggedBytes(), expected);
    }
}

// A box that answers nothing fails the read-back at its first query, after the query's wait.
TEST_F(SwitchBoxLinkEndToEnd, TheReadBackOfASilentBoxEndsAtItsWait) {
    EmulatorProcess box({"--mute-after", "0"});
    ASSERT_TRUE(box.started());
    testing_support::WriteFile(System() + "/Resistra.ini",
                               "[Switch Box]\r\nPort=" + box.link().string() + "\r\nLive=1\r\nVerify=1\r\n");
    stSWITCHBOX_CREATION creation{m_option.Path(), false, nullptr};
    auto link = CreateSwitchBoxLink(creation, m_relays);
    ASSERT_TRUE(link->IsOpen());
    m_clock->ClearWaits();
    EXPECT_EQ(link->SetSwitchConfiguration(1, 1, false), CSwitchBoxLink::kNotVerified);
    // The polarity relay is kind 0 and so the first one asked about; the text names its query
    // letter.
    EXPECT_EQ(link->LastProblem(), "Channel 1, switch configuration 1: the switch box on " + box.link().string() +
                                       " did not answer the read-back of its polarity reverse relay ('b')");
    const std::vector<plat::InstantClock::Wait> waits = m_clock->Waits();
    // The letters "ZA" cost 2 x 2 = 4 waits and the unanswered query 'b' adds the fifth. The log
    // below ends at 'b', so no further relay was asked about.
    ASSERT_EQ(waits.size(), 5u);
    EXPECT_EQ(waits.back().kind, plat::InstantClock::WaitKind::TimedOut);
    EXPECT_EQ(waits.back().ms, switchbox::kQueryWait_ms);
    EXPECT_EQ(box.loggedBytes(), "ZAb");
}

TEST_F(SwitchBoxLinkEndToEnd, BoxThatVanishesFailsTheSendAfterOneRetry) {
    EmulatorProcess box({"--fail-after", "2"});
    ASSERT_TRUE(box.started());
    auto link = Create(box);
    ASSERT_TRUE(link->IsOpen());
    EXPECT_EQ(link->SendSwitchCommand('Z'), 0);
    EXPECT_EQ(link->SendSwitchCommand('D'), 0);
    // Without this the next send could still reach a terminal that is about to close, and the
    // retry would not be exercised.
    ASSERT_EQ(box.WaitForExit(), 0);
    m_clock->ClearWaits();
    // The reopen finds no device any more, so the resend fails too.
    EXPECT_EQ(link->SendSwitchCommand('F'), -1);
    EXPECT_FALSE(link->IsOpen());
    // The one pause lies between the failed write and the second attempt.
    EXPECT_EQ(m_clock->Sleeps(), (std::vector<uint32_t>{1000}));
    EXPECT_EQ(link->LastOpenError(), ENOENT);
    EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), 0x010);  // "F" never reached the box
    const auto lines = testing_support::ReadLines(m_option.Path() + "/ResistraLog.txt");
    ASSERT_EQ(lines.size(), 2u);
    // The log gives the byte as a decimal number: 70 is 'F'.
    EXPECT_TRUE(lines[0].ends_with(" Error writing '70' to com port, retrying.")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" Failed writing '70' to com port.")) << lines[1];
    EXPECT_EQ(box.loggedBytes(), "ZD");
}

// The settings block and the port names the help shows are what the option really reads.
TEST_F(SwitchBoxLinkEndToEnd, HelpTellsHowToPointTheOptionAtTheBox) {
    const e2e::stRUN help = RunEmulator({"--help"});
    ASSERT_EQ(help.status, 0);
    std::string block;  // the lines from "[Switch Box]" to the next empty line, unindented
    std::vector<std::pair<std::string, std::string>> names;  // "    NAME -> DEVICE"
    std::istringstream lines(help.out);
    bool inBlock = false;
    for (std::string line; std::getline(lines, line);) {
        // Set anew on each line: true at the heading, kept up to the first empty line, so the
        // block ends there without a separate step.
        inBlock = line == "    [Switch Box]" || (inBlock && !line.empty());
        if (inBlock) block += line.substr(4) + "\n";
        const std::size_t arrow = line.find(" -> ");
        // rfind with position 0 is a prefix test. In "    COM1 -> X" the arrow is at 8, so the
        // name is the 8 - 4 = 4 characters from position 4, and the device starts after the four
        // characters of the arrow.
        if (line.rfind("    ", 0) == 0 && arrow != std::string::npos)
            names.emplace_back(line.substr(4, arrow - 4), line.substr(arrow + 4));
    }
    EXPECT_NE(help.out.find("settings file Resistra.ini"), std::string::npos) << help.out;
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(names.empty()) << help.out;
    for (const auto& [name, device] : names) EXPECT_EQ(port::DevicePathForPortName(name), device) << name;

    EmulatorProcess box;
    ASSERT_TRUE(box.started());
    const std::size_t port = block.find("Port=");
    ASSERT_NE(port, std::string::npos) << help.out;
    EXPECT_NE(block.find("\nLive=1\n"), std::string::npos) << block;
    // Replaces just the value, from behind "Port=" to the line's end. For "[Switch
    // Box]\nPort=COM1\n" the key is at 13 and the newline at 22, so 22 - 13 - 5 = 4 characters go.
    block.replace(port + 5, block.find('\n', port) - port - 5, box.device());
    // This block has plain newlines where the other tests write CRLF, so the settings reader has
    // to accept both.
    testing_support::WriteFile(System() + "/Resistra.ini", block);
    // An option in simulation still drives the box.
    stSWITCHBOX_CREATION creation{m_option.Path(), true, nullptr};
    auto link = CreateSwitchBoxLink(creation, m_relays);
    EXPECT_TRUE(m_boxes->Boxes().empty());
    EXPECT_FALSE(link->IsSimulated());
    ASSERT_EQ(link->OpenSwitchBox(), 0);
    EXPECT_EQ(link->SendSwitchCommand('B'), 0);
    EXPECT_EQ(Query('a'), "1");
}

TEST_F(SwitchBoxLinkEndToEnd, CreationWithTheBoxUnplugged) {
    EmulatorProcess box;
    ASSERT_TRUE(box.started());
    const std::string port = box.link().string();
    // The box is gone before the link is created, while the settings file still names its port.
    ASSERT_EQ(box.Stop(SIGUSR1), 0);
    auto link = Create(box);
    ASSERT_EQ(m_boxes->Boxes().size(), 1u);
    EXPECT_EQ(m_boxes->Boxes()[0].text, "Switch Box not connected to USB.");
    EXPECT_EQ(m_boxes->Boxes()[0].caption, port);
    // Creation still hands back a link object when the port cannot be opened, so callers have to
    // ask IsOpen and not just test the pointer.
    EXPECT_FALSE(link->IsOpen());
}

}  // namespace
