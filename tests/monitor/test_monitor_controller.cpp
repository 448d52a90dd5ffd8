// The monitor's logic against a scripted box: the bytes, their order and their timing, what the
// window's fields end up holding, and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/CMonitorController.h"
#include "switchbox/SwitchProtocol.h"
#include "tests/monitor/ScriptedBox.h"

namespace {

using monitor::CMonitorController;
using monitor::Listing;
using monitor::MonitorCommand;
using monitor_test::ManualClock;
using monitor_test::ScriptedBoxPort;

// Drives CMonitorController against a scripted box on a manual clock and checks the bytes written,
// the times of the writes and the state they leave. A test starts a command, lets the clock run
// until nothing waits, then compares the port's record with State(). The fixture builds clock,
// port, events and controller anew, so each test begins at time 0 with an activated controller. In
// the expected strings an upper-case letter switches a relay and a lower-case one asks about it:
// for channel 1's polarity "a" asks for the set state and "b" reads the relay back.
constexpr int kPol = switchbox::kPolarityReverse;
constexpr int k90 = switchbox::kPattern90;
constexpr int k180 = switchbox::kPattern180;
constexpr int kHall = switchbox::kHall;

// The relay's index in the state's relay and monitor arrays. The stuck-relay mask further down
// shifts 1 by the same number, so the box's bits and the arrays have to share one numbering.
std::size_t Bit(int kind, int channel) { return static_cast<std::size_t>(switchbox::RelayStateBit(kind, channel)); }

// Keeps the controller's reports in the order they come, so a test can compare a whole sequence of
// listings or failures, or show that changes did not move.
class RecordingEvents : public monitor::IMonitorEvents {
public:
    void StateChanged() override { ++changes; }
    void ShowListing(Listing listing) override { shown.push_back(listing); }
    void PortFailed(const std::string& message) override { failures.push_back(message); }
    int changes = 0;
    std::vector<Listing> shown;
    std::vector<std::string> failures;
};

// Members are built in the order they are declared, so clock and port exist before the controller
// that takes them, and the controller is destroyed before they are. The listener is set before
// Activate(), so anything reported during activation would be recorded too.
class MonitorControllerTest : public ::testing::Test {
protected:
    MonitorControllerTest() {
        controller.SetEvents(&events);
        controller.Activate();
    }
    // Runs one command to its end.
    void RunToEnd(MonitorCommand command) {
        // A failed ASSERT returns from this helper only; the test that called it goes on with its
        // next line.
        ASSERT_TRUE(controller.Run(command));
        ASSERT_TRUE(clock.RunUntilIdle());
        ASSERT_FALSE(controller.State().busy);
    }
    const monitor::stMONITOR_STATE& state() const { return controller.State(); }

    ManualClock clock;
    ScriptedBoxPort port{clock};
    RecordingEvents events;
    CMonitorController controller{port, clock};
};

// Read Config on a box with every relay off and every check box clear: twelve set-state queries,
// the four readings, the status report, then the twelve read-backs.
constexpr const char* kQuietReadConfig = "acegiksuwmoq%7685bdfhjlnprtvx";

TEST_F(MonitorControllerTest, EveryRelayBoxWritesItsOnAndOffLetter) {
    struct Case {
        int kind;
        int channel;
        const char* on;
        const char* off;
    };
    // The table runs in alphabetical order of the letters, with 180° before Hall. Read Config asks
    // in another order, Hall (s, u, w) before 180° (m, o, q), so the one cannot be derived from
    // the other.
    const Case cases[] = {
        {kPol, 1, "B", "A"}, {kPol, 2, "D", "C"},  {kPol, 3, "F", "E"},  {k90, 1, "H", "G"},
        {k90, 2, "J", "I"},  {k90, 3, "L", "K"},   {k180, 1, "N", "M"},  {k180, 2, "P", "O"},
        {k180, 3, "R", "Q"}, {kHall, 1, "T", "S"}, {kHall, 2, "V", "U"}, {kHall, 3, "X", "W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " channel " << c.channel);
        for (bool checked : {true, false}) {
            // Emptied before each click, so the comparison below sees one click's bytes: checking
            // channel 1's polarity gives "Bb", clearing it "Ab", while checking channel 2's gives
            // just "D".
            port.ClearWritten();
            ASSERT_TRUE(controller.ClickRelay(c.kind, c.channel, checked));
            ASSERT_TRUE(clock.RunUntilIdle());
            EXPECT_EQ(state().relay[Bit(c.kind, c.channel)], checked);
            // Only channel 1's polarity box reads its relay back.
            const std::string letter = checked ? c.on : c.off;
            EXPECT_EQ(port.bytes(), c.kind == kPol && c.channel == 1 ? letter + "b" : letter);
        }
    }
}

TEST_F(MonitorControllerTest, ChannelTwoPolarityLeavesItsMonitorBoxAlone) {
    port.box().Receive('D', 0);  // the relay is already on: a read-back would show it
    ASSERT_TRUE(controller.ClickRelay(kPol, 2, true));
    ASSERT_TRUE(clock.RunUntilIdle());
    EXPECT_EQ(port.bytes(), "D");
    EXPECT_FALSE(state().monitor[Bit(kPol, 2)]);
    ASSERT_TRUE(controller.ClickRelay(kPol, 2, false));
    ASSERT_TRUE(clock.RunUntilIdle());
    // The record was not cleared between the clicks, so "DC" is both together, again with no "d"
    // after either letter.
    EXPECT_EQ(port.bytes(), "DC");
}

TEST_F(MonitorControllerTest, ChannelOnePolarityReadsBackAfterItsWaits) {
    ASSERT_TRUE(controller.ClickRelay(kPol, 1, true));
    ASSERT_TRUE(clock.RunUntilIdle());
    // Two writes: the letter "B" at time 0 and the read-back query "b".
    ASSERT_EQ(port.written().size(), 2u);
    // 300 ms, a one-character read that finds nothing (its time-out), then the query.
    EXPECT_EQ(port.written()[1].at, 300u + 50u);
    // The click alone does not set this box; it follows the box's answer to "b".
    EXPECT_TRUE(state().monitor[Bit(kPol, 1)]);
}

TEST_F(MonitorControllerTest, ReadConfigOnAQuietBox) {
    // The time expected at the end adds up to 3600 + 2600 + 350 + 300 + 7800 = 14650 ms. The
    // replies here are shorter than the reads allow, so each of those reads lasts its whole 50 ms
    // time-out.
    RunToEnd(MonitorCommand::ReadConfig);
    EXPECT_EQ(port.bytes(), kQuietReadConfig);
    EXPECT_EQ(state().firmware, "RBX200 v1.07");
    EXPECT_EQ(state().temperature, "24.5");
    EXPECT_EQ(state().voltage, "12.02");
    EXPECT_EQ(state().uptime, "0d 00:00:00");
    // rfind with position 0 tests for a prefix: the rest of the status line may vary, but the line
    // has to start with this text.
    EXPECT_EQ(state().status.rfind("RBX200 OK relays=0x000", 0), 0u) << state().status;
    EXPECT_EQ(state().terminal, "");
    // 12 queries of 300 ms; four readings of 300 + read time-out + 300; the status 300 + time-out,
    // then 300; twelve read-backs of 300 + time-out + 300.
    EXPECT_EQ(clock.Now(), 12u * 300 + 4u * 650 + 350 + 300 + 12u * 650);
}

TEST_F(MonitorControllerTest, ReadConfigWritesTheReportedStateBeforeTheNextQuery) {
    // Switches the relay at the box behind the controller's back, so its check box is still clear
    // when "a" is answered with on.
    port.box().Receive('B', 0);
    RunToEnd(MonitorCommand::ReadConfig);
    const std::string all = port.bytes();
    // The answer to "a" checks the box, and that change acts like a click: "B" goes out, then
    // channel 1's own read-back "b", and only then the next query "c". The later "b" belongs to
    // the regular read-backs.
    EXPECT_EQ(all, "aBbcegiksuwmoq%7685bdfhjlnprtvx");
    ASSERT_GE(port.written().size(), 4u);
    EXPECT_EQ(port.written()[0].at, 0u);  // "a"
    EXPECT_EQ(port.written()[1].at, 300u);  // "B" as soon as "a" answered
    EXPECT_EQ(port.written()[2].at, 650u);  // "b" after the read-back's wait and drain
    EXPECT_EQ(port.written()[3].at, 950u);  // "c"
    EXPECT_TRUE(state().relay[Bit(kPol, 1)]);
    EXPECT_TRUE(state().monitor[Bit(kPol, 1)]);
}

TEST_F(MonitorControllerTest, ReadConfigSendsNothingForABoxThatDidNotChange) {
    // Check boxes and box agree on channel 3's 180° relay and channel 2's Hall relay.
    for (auto [kind, channel] : {std::pair{k180, 3}, std::pair{kHall, 2}}) {
        ASSERT_TRUE(controller.ClickRelay(kind, channel, true));
        ASSERT_TRUE(clock.RunUntilIdle());
    }
    // Drops the "R" and "V" of the two clicks, so what follows is Read Config's own output. It has
    // no upper-case letter, because no answer changed a check box.
    port.ClearWritten();
    RunToEnd(MonitorCommand::ReadConfig);
    EXPECT_EQ(port.bytes(), kQuietReadConfig);
    EXPECT_TRUE(state().relay[Bit(k180, 3)]);
    // Neither click read its relay back, so these two monitor boxes were set by the read-backs "r"
    // and "v" of Read Config.
    EXPECT_TRUE(state().monitor[Bit(k180, 3)]);
    EXPECT_TRUE(state().monitor[Bit(kHall, 2)]);
}

TEST_F(MonitorControllerTest, ReadConfigShowsAStuckRelay) {
    // A second box and controller on the fixture's clock, with one bit set in the mask: the 90°
    // relay of channel 2 does not follow its commands.
    ScriptedBoxPort stuckPort{clock, rbx200::stBOX_SETTINGS{.stuckRelays = 1u << Bit(k90, 2)}};
    CMonitorController stuck{stuckPort, clock};
    stuckPort.box().Receive('J', 0);
    ASSERT_TRUE(stuck.Run(MonitorCommand::ReadConfig));
    ASSERT_TRUE(clock.RunUntilIdle());
    // The relay box shows the answer to "i", the state the box was told to take; the monitor box
    // shows the answer to "j", what the relay really does. A relay that is stuck shows as a
    // difference between the two.
    EXPECT_TRUE(stuck.State().relay[Bit(k90, 2)]);
    EXPECT_FALSE(stuck.State().monitor[Bit(k90, 2)]);
}

TEST_F(MonitorControllerTest, ReadConfigWithNoBoxClearsEverything) {
    // Everything on first, as a box had reported it.
    port.box().Receive('Z', 0);
    // B, D, F and so on to X: the twelve letters that switch a relay on.
    for (char letter = 'B'; letter <= 'X'; letter += 2) port.box().Receive(static_cast<unsigned char>(letter), 0);
    RunToEnd(MonitorCommand::ReadConfig);
    // Preconditions: without them the checks for cleared fields further down would also pass on
    // fields that had never been filled.
    for (bool on : state().relay) ASSERT_TRUE(on);
    for (bool on : state().monitor) ASSERT_TRUE(on);
    ASSERT_FALSE(state().firmware.empty());

    // From here the port still takes and records the writes, but no reply comes. A query without
    // an answer counts as off, and a reading without one leaves its field empty.
    port.attached = false;
    port.ClearWritten();
    // Going from on to off is a change too, so "A" follows "a" and brings channel 1's read-back
    // "b"; the other relays write just their off letter, as in "cC".
    RunToEnd(MonitorCommand::ReadConfig);
    for (bool on : state().relay) EXPECT_FALSE(on);
    for (bool on : state().monitor) EXPECT_FALSE(on);
    for (const std::string* field :
         {&state().firmware, &state().temperature, &state().voltage, &state().uptime, &state().status}) {
        EXPECT_EQ(*field, "");
    }
    // Each cleared box wrote its off letter right after its query.
    EXPECT_EQ(port.bytes(), "aAbcCeEgGiIkKsSuUwWmMoOqQ%7685bdfhjlnprtvx");
    // Silence is no port failure; the listener hears of failed writes and of a device that is
    // gone.
    EXPECT_TRUE(events.failures.empty());
}

TEST_F(MonitorControllerTest, SetDefaultsWritesZFirst) {
    // Puts channel 1's 180° relay on. Had "Z" gone out after the queries, "m" would have answered
    // on and an "N" would show up among the bytes.
    port.box().Receive('N', 0);
    RunToEnd(MonitorCommand::SetDefaultsAndRead);
    EXPECT_EQ(port.bytes(), std::string("Z") + kQuietReadConfig);
    EXPECT_EQ(port.box().Relays(), 0u);
}

TEST_F(MonitorControllerTest, WriteOnlyButtonsSendTheirByte) {
    const std::pair<MonitorCommand, const char*> cases[] = {
        {MonitorCommand::ShortChannel1, "1"}, {MonitorCommand::ShortChannel2, "2"},
        {MonitorCommand::ShortChannel3, "3"}, {MonitorCommand::OptoTest, "4"},
        {MonitorCommand::ShortAll, "+"},      {MonitorCommand::ActivateAll, "-"},
    };
    for (auto [command, byte] : cases) {
        port.ClearWritten();
        RunToEnd(command);
        EXPECT_EQ(port.bytes(), byte);
        // This is the absolute time, not a difference: it stays 0 through the whole table because
        // none of the commands waits, and one that did would fail the later rows as well.
        EXPECT_EQ(clock.Now(), 0u) << byte;  // nothing waits
    }
}

TEST_F(MonitorControllerTest, ReadingsTakeAtMostTheirLengthAndSettle) {
    struct Case {
        MonitorCommand command;
        char byte;
        std::size_t most;
        std::string monitor::stMONITOR_STATE::*field;
    };
    // Each row has the query byte, the longest reply the field takes and the field itself as a
    // member pointer, so one loop can check four different fields.
    const Case cases[] = {
        {MonitorCommand::UpdateUptime, '6', 20, &monitor::stMONITOR_STATE::uptime},
        {MonitorCommand::UpdateTemperature, '7', 15, &monitor::stMONITOR_STATE::temperature},
        {MonitorCommand::UpdateVoltage, '8', 20, &monitor::stMONITOR_STATE::voltage},
        {MonitorCommand::QueryFirmware, '%', 15, &monitor::stMONITOR_STATE::firmware},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        // Four characters more than the read takes: for '7', 15 of the 19 go to the temperature
        // and "rest" stays behind. The 600 ms are 300 before the read and 300 after; a short reply
        // would add the 50 ms time-out.
        port.replies[c.byte] = std::string(c.most, 'x') + "rest";
        const std::uint64_t start = clock.Now();
        RunToEnd(c.command);
        EXPECT_EQ(state().*c.field, std::string(c.most, 'x'));
        // A full reply ends the read at once; the settle wait follows.
        EXPECT_EQ(clock.Now() - start, 600u);
        // What the read left is the terminal's.
        EXPECT_EQ(state().terminal.substr(state().terminal.size() - 4), "rest");
    }
}

TEST_F(MonitorControllerTest, ListingsTakeAtMostTheirLengthAndShowTheirWindow) {
    port.replies['?'] = std::string(2500, 'L');
    port.replies['!'] = std::string(6100, 'C');
    RunToEnd(MonitorCommand::LightIndicator);
    EXPECT_EQ(state().lightListing, std::string(2000, 'L'));
    EXPECT_EQ(clock.Now(), 900u);
    RunToEnd(MonitorCommand::CommandSet);
    EXPECT_EQ(state().commandSetListing, std::string(6000, 'C'));
    EXPECT_EQ(events.shown, (std::vector<Listing>{Listing::LightCodes, Listing::CommandSet}));
    // The surplus of both replies in order: 2500 - 2000 = 500 from the first and 6100 - 6000 = 100
    // from the second.
    EXPECT_EQ(state().terminal, std::string(500, 'L') + std::string(100, 'C'));
}

TEST_F(MonitorControllerTest, TheBoxsOwnListingsFit) {
    // With no scripted replies the box model answers by itself. The comparisons then hold only
    // while its listings stay within 2000 and 6000 characters, so a longer listing needs a longer
    // read.
    port.replies.clear();
    RunToEnd(MonitorCommand::LightIndicator);
    RunToEnd(MonitorCommand::CommandSet);
    EXPECT_EQ(state().lightListing, rbx200::CSwitchBoxModel::LightCodeListing());
    EXPECT_EQ(state().commandSetListing, rbx200::CSwitchBoxModel::CommandSetListing());
}

// The port discards NUL characters: they reach no field, no listing and no terminal, and they do
// not count towards a read's length.
TEST_F(MonitorControllerTest, NulCharactersInRepliesAreDiscarded) {
    using namespace std::string_literals;
    // The s suffix keeps the NULs, where a plain literal would end at the first. The pieces are
    // joined with + because "\02" or "\04" in one literal would be read as a single octal
    // character.
    port.replies['7'] = "\0"s + "2\0"s + "4.5";
    // If the ten NULs counted, only "RBX20" would fit into the fifteen characters. The tail "d
    // more" goes to the terminal, which is why its text is saved below before more arrives.
    port.replies['%'] = std::string(10, '\0') + "RBX200 v1.07 and more";
    port.replies['?'] = "A\0B"s;
    RunToEnd(MonitorCommand::UpdateTemperature);
    EXPECT_EQ(state().temperature, "24.5");
    RunToEnd(MonitorCommand::QueryFirmware);
    EXPECT_EQ(state().firmware, "RBX200 v1.07 an") << "fifteen characters besides the NULs";
    RunToEnd(MonitorCommand::LightIndicator);
    EXPECT_EQ(state().lightListing, "AB");
    // A relay's one-character answer behind a NUL.
    port.replies['a'] = "\0"s + "1";
    RunToEnd(MonitorCommand::ReadConfig);
    EXPECT_TRUE(state().relay[Bit(kPol, 1)]);
    const std::string terminal = state().terminal;
    EXPECT_EQ(terminal.find('\0'), std::string::npos);
    port.Arrive("hi\0\r\n"s);
    EXPECT_EQ(state().terminal, terminal + "hi\r\n");
    const int changes = events.changes;
    port.Arrive("\0\0"s);
    EXPECT_EQ(state().terminal, terminal + "hi\r\n");
    EXPECT_EQ(events.changes, changes) << "nothing to show";
}

TEST_F(MonitorControllerTest, TheThirdNinetyDegreeReadBackQueriesChannelThree) {
    ASSERT_TRUE(controller.ClickReadBack(k90, 3));
    ASSERT_TRUE(clock.RunUntilIdle());
    // "l" is the lower case of channel 3's on letter "L"; channel 2 would give "j".
    EXPECT_EQ(port.bytes(), "l");
}

TEST_F(MonitorControllerTest, BytesDuringAWaitAreTheStepsReply) {
    // Keeps the box from answering "7" itself, so the bytes put in by hand at 100 ms are the only
    // reply when the read begins at 300 ms.
    port.attached = false;
    ASSERT_TRUE(controller.Run(MonitorCommand::UpdateTemperature));
    ASSERT_TRUE(clock.RunUntilIdle(100));
    port.Arrive("31.0");  // late, but before the read
    ASSERT_TRUE(clock.RunUntilIdle());
    EXPECT_EQ(state().temperature, "31.0");
    EXPECT_EQ(state().terminal, "");
    // With no command running, arrivals go to the terminal.
    port.Arrive("hello\r\n");
    EXPECT_EQ(state().terminal, "hello\r\n");
}

TEST_F(MonitorControllerTest, ArrivalsDuringTheSettleWaitReachTheTerminalAtTheEnd) {
    ASSERT_TRUE(controller.Run(MonitorCommand::UpdateVoltage));
    // The read runs from 300 to 350 ms and the command ends at 650 ms, so at 400 ms the "x" is too
    // late for the voltage and is held back until the end.
    ASSERT_TRUE(clock.RunUntilIdle(400));  // past the read, inside the 300 ms after it
    port.Arrive("x");
    EXPECT_EQ(state().terminal, "");
    ASSERT_TRUE(clock.RunUntilIdle());
    EXPECT_EQ(state().terminal, "x");
}

TEST_F(MonitorControllerTest, OneSequenceAtATime) {
    ASSERT_TRUE(controller.Run(MonitorCommand::ReadConfig));
    EXPECT_TRUE(state().busy);
    // A request during a running command is refused, not queued: the bytes at the end are those of
    // Read Config alone.
    EXPECT_FALSE(controller.Run(MonitorCommand::ShortChannel1));
    EXPECT_FALSE(controller.ClickRelay(kHall, 1, true));
    EXPECT_FALSE(controller.Send("x", false));
    ASSERT_TRUE(clock.RunUntilIdle());
    EXPECT_EQ(port.bytes(), kQuietReadConfig);
}

TEST_F(MonitorControllerTest, SendAddsTheLineEndWhenAsked) {
    ASSERT_TRUE(controller.Send("5", true));
    // Accepted at once, without running the clock: Send() does not leave the controller busy.
    ASSERT_TRUE(controller.Send("%", false));
    EXPECT_EQ(port.bytes(), "5\r\n%");
}

TEST_F(MonitorControllerTest, AWriteFailureStopsTheSequenceAndDeactivates) {
    // Counted from zero: writes 0 to 2 ("a", "c", "e") succeed and the fourth, "g", fails.
    port.failWriteAt = 3;
    ASSERT_TRUE(controller.Run(MonitorCommand::ReadConfig));
    ASSERT_TRUE(clock.RunUntilIdle());
    EXPECT_EQ(port.bytes(), "ace");
    ASSERT_EQ(events.failures.size(), 1u);
    EXPECT_NE(events.failures[0].find("Input/output error"), std::string::npos);
    EXPECT_FALSE(state().active);
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(state().com, "");
}

TEST_F(MonitorControllerTest, TheDeviceVanishingMidCommandDropsIt) {
    ASSERT_TRUE(controller.Run(MonitorCommand::ReadConfig));
    // The queries go out at 0, 300, 600 and 900 ms, so four of them are written when the device
    // goes.
    ASSERT_TRUE(clock.RunUntilIdle(1000));
    port.Vanish();
    // Checked before the clock moves again: the command is dropped within Vanish() itself, not
    // when its next wait ends.
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(state().active);
    ASSERT_TRUE(clock.RunUntilIdle());  // the dropped sequence's waits end quietly
    EXPECT_EQ(port.bytes(), "aceg");
    EXPECT_EQ(events.failures, (std::vector<std::string>{"The device is gone"}));
    // A new command on the closed port fails cleanly instead of writing.
    EXPECT_TRUE(controller.Run(MonitorCommand::ShortChannel1));
    // Run() returned true although the port is closed: true means that the command was accepted,
    // and its failure comes through PortFailed().
    EXPECT_EQ(events.failures.size(), 2u);
}

TEST_F(MonitorControllerTest, ActivateAndClose) {
    EXPECT_TRUE(state().active);
    EXPECT_EQ(state().com, "hallo");
    controller.ClosePort();
    EXPECT_EQ(state().com, "");
    EXPECT_FALSE(port.IsOpen());
    // Deactivating after the port is already closed still clears the active flag.
    controller.Deactivate();
    EXPECT_FALSE(state().active);
}

}  // namespace
