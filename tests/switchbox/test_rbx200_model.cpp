// The emulated switch box, driven byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "emulators/rbx200/CSwitchBoxModel.h"
#include "switchbox/SwitchProtocol.h"

using rbx200::CSwitchBoxModel;

namespace {

// Joins the replies of all bytes into one string, so a silent byte leaves no trace in it. Each
// byte gets the same uptime. The cast keeps bytes above 0x7F from turning negative where char is
// signed.
std::string Feed(CSwitchBoxModel& box, const std::string& bytes, std::uint64_t uptime_ms = 0) {
    std::string reply;
    for (char c : bytes) reply += box.Receive(static_cast<unsigned char>(c), uptime_ms);
    return reply;
}

TEST(Rbx200Model, RelayCommandsAndQueries) {
    struct Row {
        const char* bytes;
        const char* reply;
        std::uint32_t relays;
    };
    // In each pair of capitals the first switches a relay off and the second on; the matching
    // small letters ask for its state, and "Z" switches all off. In the fifth row V, J and P set
    // 0x080, 0x020 and 0x040, which makes 0x0E0; C switches off a relay that was already off. The
    // queries u, i and o then give 1 and the other four give 0.
    const Row rows[] = {
        {"Za", "0", 0x000},
        {"Ba", "1", 0x001},
        {"Bb", "1", 0x001},
        {"BAab", "00", 0x000},
        {"ZVJPCuiocgms", "1110000", 0x0E0},
        {"ZFea", "10", 0x100},
        {"XNZxnwm", "0000", 0x000},
        {"XNxnwm", "1111", 0x804},
    };
    for (const Row& row : rows) {
        // A new box for each row, because rows without "Z" count on all relays being off at the
        // start.
        CSwitchBoxModel box;
        EXPECT_EQ(Feed(box, row.bytes), row.reply) << row.bytes;
        EXPECT_EQ(box.Relays(), row.relays) << row.bytes;
    }
}

// Switches on one of the twelve relays at a time and asks for all twelve with both kinds of query,
// so two relays sharing a letter or a state bit would be noticed.
TEST(Rbx200Model, EachRelayAnswersOnlyItsOwnQueries) {
    for (int kind = 0; kind < 4; ++kind) {
        for (int channel = 1; channel <= 3; ++channel) {
            CSwitchBoxModel box;
            Feed(box, std::string(1, switchbox::RelayOnLetter(kind, channel)));
            for (int k = 0; k < 4; ++k) {
                for (int c = 1; c <= 3; ++c) {
                    const std::string expected = (k == kind && c == channel) ? "1" : "0";
                    EXPECT_EQ(Feed(box, std::string(1, switchbox::RelaySetStateQuery(k, c))), expected);
                    EXPECT_EQ(Feed(box, std::string(1, switchbox::RelayMonitorStateQuery(k, c))), expected);
                }
            }
            EXPECT_EQ(box.Relays(), 1u << switchbox::RelayStateBit(kind, channel));
        }
    }
}

TEST(Rbx200Model, UnknownBytesAreIgnored) {
    CSwitchBoxModel box;
    Feed(box, "BJ");
    // The length is given because the text contains a zero byte; without it the string would end
    // there and the last three bytes would not be sent.
    EXPECT_EQ(Feed(box, std::string("Yyz0 9\r\n\0\xff\x80", 11)), "");
    // B gives 0x001 and J gives 0x020; the ignored bytes changed neither.
    EXPECT_EQ(box.Relays(), 0x021u);
}

TEST(Rbx200Model, ShortsAndOptoTestKeepFlagsAndAnswerNothing) {
    CSwitchBoxModel box;
    // One relay is on from the start, so the check near the end can tell untouched relays from
    // cleared ones.
    Feed(box, "B");
    EXPECT_EQ(Feed(box, "13"), "");
    EXPECT_TRUE(box.Shorted(1));
    EXPECT_FALSE(box.Shorted(2));
    EXPECT_TRUE(box.Shorted(3));
    // The dash stands for channel 2, which is not shorted; it does not mean a range from 1 to 3.
    EXPECT_NE(box.StatusReport(0).find("shorted=1-3"), std::string::npos) << box.StatusReport(0);
    EXPECT_EQ(Feed(box, "-"), "");
    EXPECT_FALSE(box.Shorted(1) || box.Shorted(2) || box.Shorted(3));
    EXPECT_EQ(Feed(box, "+"), "");
    EXPECT_TRUE(box.Shorted(1) && box.Shorted(2) && box.Shorted(3));
    EXPECT_FALSE(box.OptoTestDone());
    EXPECT_EQ(Feed(box, "4"), "");
    EXPECT_TRUE(box.OptoTestDone());
    // None of these touch the relays.
    EXPECT_EQ(box.Relays(), 0x001u);
    // All three channels are shorted here, so false for 0 and 4 shows that numbers outside 1 to 3
    // are refused.
    EXPECT_FALSE(box.Shorted(0));
    EXPECT_FALSE(box.Shorted(4));
}

TEST(Rbx200Model, ReadingsAnswerPlainText) {
    rbx200::stBOX_SETTINGS settings;
    settings.temperature_C = 31.76;
    settings.supply_V = 11.984;
    settings.firmware = "FW 2.03";
    CSwitchBoxModel box(settings);
    EXPECT_EQ(Feed(box, "7"), "31.8");
    EXPECT_EQ(Feed(box, "8"), "11.98");
    EXPECT_EQ(Feed(box, "%"), "FW 2.03");
    // 3,723,000 ms is 3723 s, that is 1 h, 2 min and 3 s.
    EXPECT_EQ(Feed(box, "6", 3'723'000), "0d 01:02:03");
    EXPECT_EQ(CSwitchBoxModel::UptimeText(0), "0d 00:00:00");
    // 90,061 s is one day plus 3661 s; the remaining 999 ms are cut off, not rounded up.
    EXPECT_EQ(CSwitchBoxModel::UptimeText(90'061'999), "1d 01:01:01");
    const std::string status = Feed(box, "ZJ5");
    EXPECT_NE(status.find("relays=0x020"), std::string::npos) << status;
}

TEST(Rbx200Model, EveryReplyFitsWhatTheReaderTakes) {
    // Extreme settings and a very long uptime must still stay within the reply lengths.
    rbx200::stBOX_SETTINGS settings;
    settings.temperature_C = -1.0e300;
    settings.supply_V = 1.0e300;
    settings.firmware = std::string(40, 'F');
    for (const rbx200::stBOX_SETTINGS& s : {rbx200::stBOX_SETTINGS{}, settings}) {
        CSwitchBoxModel box(s);
        // Shorts all channels, runs the opto test and switches on four relays, so the replies are
        // also measured with these states set.
        Feed(box, "+4XRLF");
        for (const switchbox::stBOX_COMMAND& command : switchbox::BoxCommands()) {
            // Commands listed with no reply length have no limit to check.
            if (command.replyChars == 0) continue;
            // This uptime is over 11,000 days, so the day count takes five digits.
            const std::string reply = box.Receive(static_cast<unsigned char>(command.byte), 1'000'000'000'000ULL);
            EXPECT_FALSE(reply.empty()) << command.byte;
            EXPECT_LE(reply.size(), static_cast<std::size_t>(command.replyChars)) << command.byte;
        }
    }
}

TEST(Rbx200Model, ListingsAreLinesOfText) {
    CSwitchBoxModel box;
    const std::string lights = Feed(box, "?");
    const std::string commands = Feed(box, "!");
    EXPECT_NE(lights.find("\r\n"), std::string::npos);
    // Steps through the pairs "A / B" to "W / X", one for each of the twelve relays.
    for (char c = 'A'; c < 'X'; c += 2) {
        EXPECT_NE(commands.find(std::string(1, c) + " / " + static_cast<char>(c + 1)), std::string::npos) << c;
    }
    for (const std::string& text : {lights, commands}) {
        for (char c : text) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
    }
}

TEST(Rbx200Model, MutedBoxNeitherActsNorAnswers) {
    CSwitchBoxModel box;
    Feed(box, "B");
    box.SetMuted(true);
    // If obeyed, "Z" would clear 0x001 and "D" would set 0x010. The single "1" after unmuting also
    // shows that muted bytes are dropped, not answered later.
    EXPECT_EQ(Feed(box, "ZDa5678%?!"), "");
    EXPECT_EQ(box.Relays(), 0x001u);
    box.SetMuted(false);
    EXPECT_EQ(Feed(box, "a"), "1");
}

TEST(Rbx200Model, DisobeyingBoxKeepsItsRelaysAndAnswersTheTruth) {
    CSwitchBoxModel box;
    Feed(box, "B");
    box.SetDisobeying(true);
    // "Z" and "D" do nothing; both kinds of query and the readings still answer.
    EXPECT_EQ(Feed(box, "ZDabcd7"), "110024.5");
    EXPECT_EQ(box.Relays(), 0x001u);
    box.SetDisobeying(false);
    EXPECT_EQ(Feed(box, "Zb"), "0");
}

TEST(Rbx200Model, StuckRelayReadsBackOff) {
    rbx200::stBOX_SETTINGS settings;
    settings.stuckRelays = 1u << switchbox::RelayStateBit(switchbox::kHall, 2);
    CSwitchBoxModel box(settings);
    // Set state follows the command; the contact read-back does not.
    EXPECT_EQ(Feed(box, "VDuvcd"), "1011");
    // V sets 0x080 and D sets 0x010. The stuck relay is the 0x080 one, so only 0x010 remains in
    // the contact read-back.
    EXPECT_EQ(box.Relays(), 0x090u);
    EXPECT_EQ(box.MonitorRelays(), 0x010u);
}

}  // namespace
