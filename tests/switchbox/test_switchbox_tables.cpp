/*
 * Checks the switch box's relay letters, its eight configurations, its one-byte commands and its
 * line settings against tables written out by hand. The tables build on one another: a relay
 * letter sets or clears one state bit, a configuration is a string of such letters, and playing
 * that string through ApplySwitchCommand must leave the word that ConfigurationStateWord computes.
 * SwitchCodeText prints that word with a channel digit in front. The tests share nothing but
 * constant tables, so they can run in any order. Bad input has its own rows, down to integers that
 * do not fit a byte.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "port/ModeString.h"
#include "switchbox/SwitchConfigurations.h"
#include "switchbox/SwitchProtocol.h"
#include "switchbox/SwitchRelays.h"

using namespace switchbox;

namespace {

// The relay table as the box's documentation prints it.
struct RelayRow {
    // Kind runs from 0 to 3 and channel from 1 to 3. The rows follow bit = kind + 4 * (channel -
    // 1) and off letter = 'A' + 6 * kind + 2 * (channel - 1), with the on letter right after it.
    // Kind 2 on channel 3 gives bit 2 + 8 = 10 and letter 'A' + 12 + 4 = 'Q'.
    int kind;
    int channel;
    char off;
    char on;
    int bit;
};
const RelayRow kRelayRows[] = {
    {0, 1, 'A', 'B', 0},  {0, 2, 'C', 'D', 4}, {0, 3, 'E', 'F', 8}, {1, 1, 'G', 'H', 1},
    {1, 2, 'I', 'J', 5},  {1, 3, 'K', 'L', 9}, {2, 1, 'M', 'N', 2}, {2, 2, 'O', 'P', 6},
    {2, 3, 'Q', 'R', 10}, {3, 1, 'S', 'T', 3}, {3, 2, 'U', 'V', 7}, {3, 3, 'W', 'X', 11},
};

// Goes both ways over the twelve relays: from kind and channel to the letters and the bit, then
// from each letter back to the same relay. A change to one direction alone fails here.
TEST(SwitchRelays, LettersAndBitsFollowTheRelayTable) {
    for (const RelayRow& row : kRelayRows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " channel " << row.channel);
        EXPECT_EQ(RelayOffLetter(row.kind, row.channel), row.off);
        EXPECT_EQ(RelayOnLetter(row.kind, row.channel), row.on);
        EXPECT_EQ(RelayStateBit(row.kind, row.channel), row.bit);
        for (bool on : {false, true}) {
            const auto decoded = DecodeRelayLetter(on ? row.on : row.off);
            // ASSERT stops the test at an empty optional; the lines below dereference it.
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->kind, row.kind);
            EXPECT_EQ(decoded->channel, row.channel);
            EXPECT_EQ(decoded->on, on);
            EXPECT_EQ(decoded->stateBit, row.bit);
        }
    }
}

TEST(SwitchRelays, OnlyUpperCaseAToXAreRelayLetters) {
    // '@' and 'Y' are the neighbours just outside the range. 'A' + 256 is 321, whose low byte is
    // 'A', so a decoder that narrowed to char before its range check would take it for a relay
    // letter.
    for (int byte : std::initializer_list<int>{'Z', 'Y', '@', 'a', 'x', '1', 0, 255, -1, 'A' + 256}) {
        EXPECT_FALSE(DecodeRelayLetter(byte).has_value()) << byte;
    }
}

TEST(SwitchRelays, Names) {
    EXPECT_STREQ(RelayName(kPolarityReverse), "Polarity Reverse");
    // The degree sign is spelled as its two UTF-8 bytes, so the expected text does not depend on
    // the encoding of the source.
    EXPECT_STREQ(RelayName(kPattern90), "Van der Pauw Pattern, 90\xC2\xB0");
    EXPECT_STREQ(RelayName(kPattern180), "Van der Pauw Pattern, 180\xC2\xB0");
    EXPECT_STREQ(RelayName(kHall), "Hall");
    // Outside 0 to 3 the name is a null pointer and not an empty string, so a caller has to test
    // it before printing.
    EXPECT_EQ(RelayName(-1), nullptr);
    EXPECT_EQ(RelayName(4), nullptr);
}

// The configuration table letters per channel, as printed.
const char* const kTableLetters[8][3] = {
    {"A", "C", "E"},    {"B", "D", "F"},    {"HA", "JC", "LE"},    {"HB", "JD", "LF"},
    {"NA", "PC", "RE"}, {"NB", "PD", "RF"}, {"HNA", "JPC", "LRE"}, {"HNB", "JPD", "LRF"},
};
// These are the on letters of relay kind 3 for channels 1 to 3.
const char kHallLetters[3] = {'T', 'V', 'X'};

// Configuration 6 on channel 2 reads "PD" in the table, so the full sequence is "ZPD" without Hall
// and "ZVPD" with it.
TEST(SwitchConfigurations, LetterSequencesStartWithZThenHallThenTable) {
    for (int configuration = 1; configuration <= 8; ++configuration) {
        for (int channel = 1; channel <= 3; ++channel) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " configuration " << configuration);
            const std::string table = kTableLetters[configuration - 1][channel - 1];
            EXPECT_EQ(ConfigurationTableLetters(channel, configuration), table);
            EXPECT_EQ(ConfigurationLetters(channel, configuration, false), "Z" + table);
            EXPECT_EQ(ConfigurationLetters(channel, configuration, true),
                      std::string("Z") + kHallLetters[channel - 1] + table);
        }
    }
}

// Computes the state word twice: by playing the letters one after another on a simulated relay
// word, and by the arithmetic of the nibble. Both must agree with ConfigurationStateWord, which
// ties the letter table to the bit layout.
TEST(SwitchConfigurations, StateWordIsWhatTheLettersLeaveOnTheRelays) {
    // Start from every relay on: the "Z" must wipe the other channels too.
    for (bool hall : {false, true}) {
        for (int channel = 1; channel <= 3; ++channel) {
            for (int configuration = 1; configuration <= 8; ++configuration) {
                std::uint32_t relays = 0xFFF;
                for (char letter : ConfigurationLetters(channel, configuration, hall)) {
                    relays = ApplySwitchCommand(relays, letter);
                }
                // The low three bits are the configuration less one and bit 3 is the Hall relay.
                // Configuration 4 with Hall gives 3 + 8 = 11, or 0xB.
                const int nibble = configuration - 1 + (hall ? 8 : 0);
                EXPECT_EQ(ConfigurationNibble(configuration, hall), nibble);
                EXPECT_EQ(ConfigurationStateWord(channel, configuration, hall), static_cast<int>(relays))
                    << "channel " << channel << " configuration " << configuration << " hall " << hall;
                // Each channel owns four bits, channel 1 the lowest. Nibble 0xB on channel 3
                // becomes 0xB00, and the other two channels must read zero.
                EXPECT_EQ(relays, static_cast<std::uint32_t>(nibble) << (4 * (channel - 1)));
            }
        }
    }
}

// One combination with its letters, state word and printed code. For channel 2, configuration 7
// with Hall, the nibble is 6 + 8 = 0xE; it sits in the second group of four bits as 0x0E0, and the
// channel's 0x2000 in front makes 0x20E0.
struct EdgeCase {
    int channel;
    int configuration;
    bool hall;
    const char* letters;
    int word;
    const char* code;
};
const EdgeCase kEdgeCases[] = {
    {2, 7, true, "ZVJPC", 0x0E0, "0x20E0"}, {3, 2, false, "ZF", 0x100, "0x4100"},
    {2, 5, true, "ZVPC", 0x0C0, "0x20C0"},  {1, 1, false, "ZA", 0x000, "0x1000"},
    {1, 8, true, "ZTHNB", 0x00F, "0x100F"}, {3, 8, true, "ZXLRF", 0xF00, "0x4F00"},
};

TEST(SwitchConfigurations, EdgeCases) {
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " configuration " << c.configuration);
        EXPECT_EQ(ConfigurationLetters(c.channel, c.configuration, c.hall), c.letters);
        EXPECT_EQ(ConfigurationStateWord(c.channel, c.configuration, c.hall), c.word);
        EXPECT_EQ(SwitchCodeText(c.channel, c.configuration, c.hall), c.code);
    }
}

TEST(SwitchConfigurations, AllFortyEightSwitchCodes) {
    // The ranges as listed for the raw files.
    struct Range {
        int channel;
        bool hall;
        // The code for configuration 1; each further configuration adds step, which is 16 to the
        // power of channel - 1. The leading digits are 1, 2 and 4, one bit per channel, so channel
        // 3 starts at 0x4000 and not at 0x3000.
        int first;
        int step;
    };
    const Range ranges[] = {{1, false, 0x1000, 0x1}, {2, false, 0x2000, 0x10}, {3, false, 0x4000, 0x100},
                            {1, true, 0x1008, 0x1},  {2, true, 0x2080, 0x10},  {3, true, 0x4800, 0x100}};
    std::set<std::string> seen;
    for (const Range& r : ranges) {
        for (int configuration = 1; configuration <= 8; ++configuration) {
            // Six characters and the terminator fit into the eight bytes, as the highest code is
            // 0x4800 + 7 * 0x100 = 0x4F00.
            char expected[8];
            std::snprintf(expected, sizeof expected, "0x%04X", r.first + (configuration - 1) * r.step);
            EXPECT_EQ(SwitchCodeText(r.channel, configuration, r.hall), expected);
            EXPECT_EQ(SwitchCode(r.channel, configuration, r.hall), r.first + (configuration - 1) * r.step);
            seen.insert(SwitchCodeText(r.channel, configuration, r.hall));
        }
    }
    // Three channels, two Hall settings and eight configurations make 48. The set drops repeats,
    // so a smaller size means that two combinations share a code.
    EXPECT_EQ(seen.size(), 48u);
}

TEST(SwitchConfigurations, InvalidChannelOrConfigurationYieldsNothing) {
    // Each pair is wrong in the channel or in the configuration, never in both, so each of the two
    // checks has to work alone. With the shift used above, an unchecked channel 0 would shift by
    // -4.
    const int bad[][2] = {{0, 1}, {4, 1}, {-1, 3}, {1, 0}, {2, 9}, {3, -8}};
    for (const auto& b : bad) {
        for (bool hall : {false, true}) {
            SCOPED_TRACE(testing::Message() << b[0] << "/" << b[1] << " hall " << hall);
            EXPECT_EQ(ConfigurationLetters(b[0], b[1], hall), "");
            EXPECT_EQ(ConfigurationTableLetters(b[0], b[1]), "");
            EXPECT_EQ(ConfigurationStateWord(b[0], b[1], hall), -1);
            EXPECT_EQ(SwitchCode(b[0], b[1], hall), -1);
            EXPECT_EQ(SwitchCodeText(b[0], b[1], hall), "");
        }
    }
    // The nibble has no channel to check, so it must refuse the configuration by itself;
    // unchecked, 9 with Hall would give 16 and spill into the next channel.
    EXPECT_EQ(ConfigurationNibble(0, false), -1);
    EXPECT_EQ(ConfigurationNibble(9, true), -1);
}

// The configurations are compared as a sequence, so their order counts: Hall mode 2 must run 1, 8,
// 5, 4 and not the sorted list. The highest mode is 3 without Hall and 2 with it, which is why
// mode 3 is refused only for Hall.
TEST(SwitchConfigurations, RunConfigurationsPerRunAndMode) {
    struct Row {
        bool hall;
        int mode;
        std::vector<int> configurations;
        int drive;
    };
    const Row rows[] = {
        {false, 0, {1, 3}, 0}, {false, 1, {1, 3, 5, 7}, 0}, {false, 2, {1, 3}, 1},      {false, 3, {1, 2, 3, 4}, 1},
        {true, 0, {1}, 0},     {true, 1, {1, 8}, 0},        {true, 2, {1, 8, 5, 4}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "hall " << row.hall << " mode " << row.mode);
        const auto run = RunConfigurations(row.hall, row.mode);
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(std::vector<int>(run->configurations.begin(), run->configurations.end()), row.configurations);
        EXPECT_EQ(run->driveMode, row.drive);
    }
    EXPECT_FALSE(RunConfigurations(false, 4));
    EXPECT_FALSE(RunConfigurations(false, -1));
    EXPECT_FALSE(RunConfigurations(true, 3));
    EXPECT_FALSE(RunConfigurations(true, -1));
}

// Unlike RelayName, a mode outside the table yields a printable text and not a null pointer.
TEST(SwitchConfigurations, HallModeNames) {
    const std::pair<int, const char*> rows[] = {{0, "van der Pauw (2V)"},      {1, "Polarity Swap (4V)"},
                                                {2, "Reversed Leads (8V)"},    {3, "Unknown Configuration"},
                                                {99, "Unknown Configuration"}, {-1, "Unknown Configuration"}};
    for (const auto& [mode, name] : rows) EXPECT_STREQ(HallModeName(mode), name) << mode;
}

TEST(SwitchProtocol, CommandsWithTheirRepliesAndWaits) {
    struct Row {
        char byte;
        BoxCommandKind kind;
        // 0 marks a command that is not tied to a single channel.
        int channel;
        // Commands without a reply have 0 here and also a wait of 0.
        int replyChars;
        int wait_ms;
        bool drain;
        int settle_ms;
    };
    const Row rows[] = {
        {'A', BoxCommandKind::SetRelay, 1, 0, 0, false, 0},
        {'X', BoxCommandKind::SetRelay, 3, 0, 0, false, 0},
        {'Z', BoxCommandKind::AllRelaysOff, 0, 0, 0, false, 0},
        {'a', BoxCommandKind::QuerySetState, 1, 1, 300, false, 0},
        {'w', BoxCommandKind::QuerySetState, 3, 1, 300, false, 0},
        {'b', BoxCommandKind::QueryMonitorState, 1, 1, 300, true, 0},
        {'l', BoxCommandKind::QueryMonitorState, 3, 1, 300, true, 0},
        {'1', BoxCommandKind::ShortChannel, 1, 0, 0, false, 0},
        {'3', BoxCommandKind::ShortChannel, 3, 0, 0, false, 0},
        {'+', BoxCommandKind::ShortAll, 0, 0, 0, false, 0},
        {'-', BoxCommandKind::ActivateAll, 0, 0, 0, false, 0},
        {'4', BoxCommandKind::OptoTest, 0, 0, 0, false, 0},
        {'5', BoxCommandKind::StatusReport, 0, 150, 300, false, 0},
        {'6', BoxCommandKind::Uptime, 0, 20, 300, false, 300},
        {'7', BoxCommandKind::Temperature, 0, 15, 300, false, 300},
        {'8', BoxCommandKind::SupplyVoltage, 0, 20, 300, false, 300},
        {'%', BoxCommandKind::FirmwareRevision, 0, 15, 300, false, 300},
        {'?', BoxCommandKind::LightCodeListing, 0, 2000, 900, false, 0},
        {'!', BoxCommandKind::CommandSetListing, 0, 6000, 900, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "byte " << row.byte);
        const auto command = FindBoxCommand(row.byte);
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->byte, row.byte);
        EXPECT_EQ(command->kind, row.kind);
        EXPECT_EQ(command->channel, row.channel);
        EXPECT_EQ(command->replyChars, row.replyChars);
        EXPECT_EQ(command->replyWait_ms, row.wait_ms);
        EXPECT_EQ(command->drainFirst, row.drain);
        EXPECT_EQ(command->settle_ms, row.settle_ms);
    }
}

// The index i walks the query strings in the order of the loops, all three channels of a kind
// before the next kind. Kind 1 on channel 1 is i = 3, so 'g' asks for the set state and 'h' for
// the monitored one: the lower case of that relay's off and on letters.
TEST(SwitchProtocol, EveryRelayHasItsSetAndQueryCommands) {
    const std::string setStateQueries = "acegikmoqsuw";
    const std::string monitorQueries = "bdfhjlnprtvx";
    int i = 0;
    for (int kind = 0; kind < 4; ++kind) {
        for (int channel = 1; channel <= 3; ++channel, ++i) {
            EXPECT_EQ(RelaySetStateQuery(kind, channel), setStateQueries[i]);
            EXPECT_EQ(RelayMonitorStateQuery(kind, channel), monitorQueries[i]);
            for (char byte : {RelayOffLetter(kind, channel), RelayOnLetter(kind, channel),
                              RelaySetStateQuery(kind, channel), RelayMonitorStateQuery(kind, channel)}) {
                const auto command = FindBoxCommand(byte);
                ASSERT_TRUE(command.has_value()) << byte;
                EXPECT_EQ(command->channel, channel) << byte;
                EXPECT_EQ(command->relayKind, kind) << byte;
            }
        }
    }
    std::set<char> bytes;
    for (const stBOX_COMMAND& command : BoxCommands()) {
        // insert reports false for a byte already in the set; a byte must stand for one command
        // only, or a lookup by byte would be ambiguous.
        EXPECT_TRUE(bytes.insert(command.byte).second) << "duplicate " << command.byte;
    }
}

TEST(SwitchProtocol, UnknownBytesAreNoCommands) {
    // The last two values have the low bytes of 'Z' and 'a', so they would match if the lookup cut
    // the integer down to a char.
    for (int byte :
         std::initializer_list<int>{'Y', 'y', 'z', '0', '9', '\r', '\n', ' ', 0, 255, -1, 'Z' + 256, 'a' - 256}) {
        EXPECT_FALSE(FindBoxCommand(byte).has_value()) << byte;
    }
}

// The whole answer must equal "1": a trailing carriage return, a leading blank or a second digit
// makes it count as off.
TEST(SwitchProtocol, RelayAnswerIsOnOnlyForExactlyOne) {
    EXPECT_TRUE(RelayAnswerIsOn("1"));
    for (const char* answer : {"", "0", "11", "1\r", " 1", "I", "l"}) {
        EXPECT_FALSE(RelayAnswerIsOn(answer)) << '"' << answer << '"';
    }
}

// 'O' clears bit 6, so 0x0E0 becomes 0x0A0, and 'P' sets a bit that is already set and changes
// nothing. Relay letters leave the bits above the twelve relays alone, as 0x1000 becomes 0x1001,
// while 'Z' clears the whole word. Bytes that are no relay command return the word as it came.
TEST(SwitchProtocol, ApplySwitchCommandToTheShadow) {
    struct Row {
        std::uint32_t before;
        int byte;
        std::uint32_t after;
    };
    const Row rows[] = {
        {0x000, 'B', 0x001},       {0x001, 'A', 0x000}, {0x000, 'X', 0x800},   {0xFFF, 'W', 0x7FF},
        {0x000, 'J', 0x020},       {0x0E0, 'O', 0x0A0}, {0x0E0, 'P', 0x0E0},   {0xFFF, 'Z', 0x000},
        {0xFFFFF000u, 'Z', 0x000}, {0x123, 'a', 0x123}, {0x123, 'Y', 0x123},   {0x123, '1', 0x123},
        {0x123, 'B' + 256, 0x123}, {0x123, -1, 0x123},  {0x1000, 'B', 0x1001},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ApplySwitchCommand(row.before, row.byte), row.after) << std::hex << row.before << " + " << row.byte;
    }
}

// The one text of the box's line settings, and the serial library reads it back as the table's values.
TEST(SwitchProtocol, LineSettingsTextIsWhatTheSerialLibraryReadsAsTheTable) {
    EXPECT_EQ(LineSettingsText(), "baud=9600 data=8 parity=N stop=1");
    std::string error;
    // The port name in front completes the mode string; the parsed values are then compared with
    // the constants, so the text and the constants cannot drift apart.
    const auto settings = port::ParseModeString("COM3: " + LineSettingsText(), &error);
    ASSERT_TRUE(settings.has_value()) << error;
    EXPECT_EQ(settings->baud, kBaudRate);
    EXPECT_EQ(settings->dataBits, kDataBits);
    EXPECT_EQ(settings->parity, kParity);
    EXPECT_EQ(settings->stopBits, kStopBits);
}

}  // namespace
