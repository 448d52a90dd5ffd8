// The socketcand text, both directions, and the NODELINK_BUS setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodelink/BusAddress.h"
#include "nodelink/CanText.h"

using namespace nodelink;

namespace {

// Feeds socketcand text to the splitter and the two parsers, formats frames back into text, and
// reads the bus address and the SDO timeout from strings, with no socket or child process
// involved. The splitter cuts a byte stream into messages, which the parsers turn into a kind and,
// where there is one, a frame. The parser and address tests run over tables, where a refused row
// has its kind or reason compared and its other columns are fillers. Split drains the finished
// messages and leaves an unfinished one inside the splitter.
std::vector<std::string> Split(CMessageSplitter& s) {
    std::vector<std::string> out;
    while (auto m = s.Next()) out.push_back(*m);
    return out;
}

TEST(MessageSplitter, FindsMessagesHoweverTheBytesArrive) {
    const std::string stream = "< hi >< ok >< frame 123 1.000000 0102 >  < frame 7E5 2.5  >";
    const std::vector<std::string> expected = {"< hi >", "< ok >", "< frame 123 1.000000 0102 >", "< frame 7E5 2.5  >"};
    // Pieces of 1 cut inside each message, 1000 delivers the whole stream at once, and the sizes
    // between put the cuts at shifting places.
    for (std::size_t piece : {1u, 2u, 5u, 13u, 1000u}) {
        CMessageSplitter s;
        std::vector<std::string> got;
        for (std::size_t i = 0; i < stream.size(); i += piece) {
            s.Feed(std::string_view(stream).substr(i, piece));
            // Draining after each piece shows that an incomplete message survives between calls of
            // Feed and is not returned early.
            for (auto& m : Split(s)) got.push_back(m);
        }
        EXPECT_EQ(got, expected) << "pieces of " << piece;
        // The two blanks between the last messages do not count as garbage.
        EXPECT_EQ(s.Garbage(), 0u);
    }
}

TEST(MessageSplitter, SkipsGarbageAndBoundsAnEndlessMessage) {
    CMessageSplitter s;
    s.Feed("junk\x01\xff< ok >more< hi");
    s.Feed("< echo >");  // the unfinished "< hi" is dropped when a new message starts
    EXPECT_EQ(Split(s), (std::vector<std::string>{"< ok >", "< echo >"}));
    // Six bytes before the first message ("junk" and two odd bytes), four of "more" and four of
    // the abandoned "< hi".
    EXPECT_EQ(s.Garbage(), 6u + 4u + 4u);
    // A message that does not end must not be collected without limit.
    s.Feed("<" + std::string(10000, 'x'));
    EXPECT_TRUE(Split(s).empty());
    // The closing sign comes too late: the 10000 characters were given up before, so just the
    // message after them appears.
    s.Feed(">< ok >");
    EXPECT_EQ(Split(s), (std::vector<std::string>{"< ok >"}));
}

// One line from the server and what it must parse to; id, extended and data count for rows of kind
// Frame.
struct stSERVER_CASE {
    const char* text;
    ServerMessage kind;
    std::uint32_t id;
    bool extended;
    std::vector<std::uint8_t> data;
};

TEST(ServerMessages, Parse) {
    // The number of id digits tells the frame format: three for 11 bits, eight for 29 bits, so
    // 1ABCDEF0 is extended and 800, above 7FF, is refused. Data may be run together or spaced, in
    // either case of letters, but must make whole bytes, eight at most.
    const std::vector<stSERVER_CASE> cases = {
        {"< hi >", ServerMessage::Hi, 0, false, {}},
        {"< ok >", ServerMessage::Ok, 0, false, {}},
        {"< echo >", ServerMessage::Echo, 0, false, {}},
        {"< error could not open bus >", ServerMessage::Error, 0, false, {}},
        {"< frame 595 1700000000.123456 4F01600010000000 >",
         ServerMessage::Frame,
         0x595,
         false,
         {0x4F, 0x01, 0x60, 0x00, 0x10, 0x00, 0x00, 0x00}},
        {"< frame 123 23.424242  >", ServerMessage::Frame, 0x123, false, {}},
        {"< frame 1ABCDEF0 0.000001 aa >", ServerMessage::Frame, 0x1ABCDEF0, true, {0xAA}},
        {"< frame 195 5.0 00 00 80 3F >", ServerMessage::Frame, 0x195, false, {0x00, 0x00, 0x80, 0x3F}},
        {"< frame 800 1.0 00 >", ServerMessage::Unknown, 0, false, {}},  // past 11 bits
        {"< frame 123 1.0 010203040506070809 >", ServerMessage::Unknown, 0, false, {}},  // nine bytes
        {"< frame 123 1.0 012 >", ServerMessage::Unknown, 0, false, {}},  // odd digits
        {"< frame 12G 1.0 01 >", ServerMessage::Unknown, 0, false, {}},
        {"< frame 123 x 01 >", ServerMessage::Unknown, 0, false, {}},
        // A time without digits is none (it once ended the program with an uncaught exception).
        {"< frame 092 . >", ServerMessage::Unknown, 0, false, {}},
        {"< frame 092 . 01 >", ServerMessage::Unknown, 0, false, {}},
        {"< frame 092 122. 01 >", ServerMessage::Frame, 0x92, false, {0x01}},
        {"< frame 123 >", ServerMessage::Unknown, 0, false, {}},
        {"< hi there >", ServerMessage::Unknown, 0, false, {}},
        {"hi", ServerMessage::Unknown, 0, false, {}},
    };
    for (const auto& c : cases) {
        const stSERVER_MESSAGE m = ParseServerMessage(c.text);
        EXPECT_EQ(m.kind, c.kind) << c.text;
        if (c.kind != ServerMessage::Frame) continue;
        EXPECT_EQ(m.frame.id, c.id) << c.text;
        EXPECT_EQ(m.frame.extended, c.extended) << c.text;
        // Compares the first `length` bytes, which also checks the length; the rest of the data
        // array is not looked at.
        EXPECT_EQ(std::vector<std::uint8_t>(m.frame.data.begin(), m.frame.data.begin() + m.frame.length), c.data)
            << c.text;
    }
    // The text of an error is what stands between the word "error" and the closing sign.
    EXPECT_EQ(ParseServerMessage("< error could not open bus >").text, "could not open bus");
    EXPECT_DOUBLE_EQ(ParseServerMessage("< frame 123 23.424242  >").time_s, 23.424242);
}

TEST(ClientCommands, ParseWhatClientsSend) {
    struct stCASE {
        const char* text;
        ClientCommand kind;
        std::uint32_t id;
        bool extended;
        std::vector<std::uint8_t> data;
    };
    // The number after the id is the byte count and must match the bytes that follow. A byte may
    // have one digit, so "5" is 0x05, and eight id digits mean an extended frame even for a small
    // number: 0000007F is 0x7F with the flag set. A faulty send is BadSend; an unknown command, or
    // an open without a bus name, is Unknown.
    const std::vector<stCASE> cases = {
        {"< open can0 >", ClientCommand::Open, 0, false, {}},
        {"< rawmode >", ClientCommand::RawMode, 0, false, {}},
        {"< echo >", ClientCommand::Echo, 0, false, {}},
        {"< send 0 2 1 5 >", ClientCommand::Send, 0x000, false, {0x01, 0x05}},
        {"< send 605 8 40 18 10 1 0 0 0 0 >", ClientCommand::Send, 0x605, false, {0x40, 0x18, 0x10, 0x01, 0, 0, 0, 0}},
        {"< send 123 0  >", ClientCommand::Send, 0x123, false, {}},
        {"< send 0000007F 1 ff >", ClientCommand::Send, 0x7F, true, {0xFF}},
        {"< send 605 2 40 >", ClientCommand::BadSend, 0, false, {}},  // fewer bytes than said
        {"< send 605 1 40 41 >", ClientCommand::BadSend, 0, false, {}},  // more
        {"< send 605 9 0 0 0 0 0 0 0 0 0 >", ClientCommand::BadSend, 0, false, {}},
        {"< send 805 1 00 >", ClientCommand::BadSend, 0, false, {}},
        {"< send 605 1 100 >", ClientCommand::BadSend, 0, false, {}},
        {"< send >", ClientCommand::BadSend, 0, false, {}},
        {"< open >", ClientCommand::Unknown, 0, false, {}},
        {"< bcmmode >", ClientCommand::Unknown, 0, false, {}},
    };
    for (const auto& c : cases) {
        const stCLIENT_COMMAND m = ParseClientCommand(c.text);
        EXPECT_EQ(m.kind, c.kind) << c.text;
        // The frame is compared for accepted sends alone; the other rows stop at the kind.
        if (c.kind != ClientCommand::Send) continue;
        EXPECT_EQ(m.frame.id, c.id) << c.text;
        EXPECT_EQ(m.frame.extended, c.extended) << c.text;
        EXPECT_EQ(std::vector<std::uint8_t>(m.frame.data.begin(), m.frame.data.begin() + m.frame.length), c.data)
            << c.text;
    }
    EXPECT_EQ(ParseClientCommand("< open vcan7 >").bus, "vcan7");
}

TEST(CanTextFormat, SendAndFrameRoundTrip) {
    stCAN_FRAME f;
    f.id = 0x615;
    f.length = 8;
    f.data = {0x40, 0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    // A client's send states the length and puts blanks between the bytes.
    EXPECT_EQ(FormatSend(f), "< send 615 8 40 08 10 00 00 00 00 00 >");
    // A server's frame has no length and no blanks in the data. Its time is seconds and
    // microseconds, the latter padded to six digits: 12 and 34 give 12.000034.
    EXPECT_EQ(FormatFrame(f, 12, 34), "< frame 615 12.000034 4008100000000000 >");
    stCAN_FRAME empty;
    empty.id = 0x80;
    EXPECT_EQ(FormatSend(empty), "< send 080 0 >");
    // With no data there is nothing between the two blanks, and they both stay.
    EXPECT_EQ(FormatFrame(empty, 1, 0), "< frame 080 1.000000  >");
    stCAN_FRAME ext;
    ext.id = 0x1234;
    ext.extended = true;
    ext.length = 1;
    ext.data[0] = 0xAB;
    // An extended id is padded to eight digits, 0x1234 to 00001234, because the digit count is
    // what tells a reader that it is extended.
    EXPECT_EQ(FormatFrame(ext, 0, 1), "< frame 00001234 0.000001 AB >");
    // What one side formats the other must parse back to an equal frame, for a full, an empty and
    // an extended one.
    for (const stCAN_FRAME& frame : {f, empty, ext}) {
        EXPECT_EQ(ParseClientCommand(FormatSend(frame)).frame, frame);
        EXPECT_EQ(ParseServerMessage(FormatFrame(frame, 5, 6)).frame, frame);
    }
}

TEST(BusSetting, FormsAndMistakes) {
    struct stCASE {
        const char* text;
        bool ok;
        BusKind kind;
        const char* host;
        int port;
        const char* bus;
        const char* why;  // a word the reason must hold
    };
    // An empty setting gives the default address. The host may itself contain colons, as "::1"
    // does, yet "h:1:2:can0" is refused as a field too many. Ports run from 1 to 65535, and the
    // long interface name is past the 15 characters Linux allows.
    const std::vector<stCASE> cases = {
        {"", true, BusKind::Socketcand, "127.0.0.1", 29536, "can0", ""},
        {"socketcand:127.0.0.1:29536:can0", true, BusKind::Socketcand, "127.0.0.1", 29536, "can0", ""},
        {"socketcand:localhost:1:vcan3", true, BusKind::Socketcand, "localhost", 1, "vcan3", ""},
        {"socketcand:::1:29536:can0", true, BusKind::Socketcand, "::1", 29536, "can0", ""},
        {"socketcan:vcan0", true, BusKind::Socketcan, "", 0, "vcan0", ""},
        {"socketcand:127.0.0.1:29536", false, BusKind::Socketcand, "", 0, "", "HOST:PORT:BUS"},
        {"socketcand:127.0.0.1:0:can0", false, BusKind::Socketcand, "", 0, "", "port"},
        {"socketcand:127.0.0.1:65536:can0", false, BusKind::Socketcand, "", 0, "", "port"},
        {"socketcand:127.0.0.1:29x36:can0", false, BusKind::Socketcand, "", 0, "", "port"},
        {"socketcand::29536:can0", false, BusKind::Socketcand, "", 0, "", "host"},
        // A field too many is named as such, not as a bad port.
        {"socketcand:127.0.0.1:29536:can0:x", false, BusKind::Socketcand, "", 0, "", "5 fields, expected"},
        {"socketcand:h:1:2:can0", false, BusKind::Socketcand, "", 0, "", "5 fields, expected"},
        {"socketcand:h:29536:", false, BusKind::Socketcand, "", 0, "", "bus name"},
        {"socketcand:h:29536:can 0", false, BusKind::Socketcand, "", 0, "", "bus name"},
        {"socketcan:", false, BusKind::Socketcan, "", 0, "", "interface"},
        {"socketcan:a_very_long_interface_name", false, BusKind::Socketcan, "", 0, "", "interface"},
        {"tcp:127.0.0.1:29536", false, BusKind::Socketcand, "", 0, "", "unknown transport"},
        {"can0", false, BusKind::Socketcand, "", 0, "", "no transport"},
    };
    for (const auto& c : cases) {
        stBUS_ADDRESS address;
        std::string why;
        const bool ok = ParseBusAddress(c.text, address, why) == BusAddressResult::Ok;
        EXPECT_EQ(ok, c.ok) << c.text << ": " << why;
        // The address is compared for accepted settings only; a refused one is judged by its
        // reason.
        if (ok) {
            EXPECT_EQ(address.kind, c.kind) << c.text;
            EXPECT_EQ(address.host, c.host) << c.text;
            EXPECT_EQ(address.port, c.port) << c.text;
            EXPECT_EQ(address.bus, c.bus) << c.text;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
            // The reason also quotes the whole setting, so a user can see which text was refused.
            EXPECT_NE(why.find(std::string("\"") + c.text + "\""), std::string::npos) << why;
        }
    }
}

TEST(BusSetting, SdoTimeout) {
    std::string why;
    // An unset variable (null) and an empty one both mean the default of 1000 ms and are no
    // mistake, which the empty `why` below confirms.
    EXPECT_EQ(ParseSdoTimeout(nullptr, why), 1000);
    EXPECT_EQ(ParseSdoTimeout("", why), 1000);
    EXPECT_EQ(ParseSdoTimeout("25", why), 25);
    EXPECT_TRUE(why.empty());
    // Zero, a negative number, letters, a trailing unit and a value above the upper limit are
    // refused: the default applies, and the reason names the variable.
    for (const char* bad : {"0", "-5", "abc", "10ms", "600001"}) {
        EXPECT_EQ(ParseSdoTimeout(bad, why), 1000) << bad;
        EXPECT_NE(why.find("NODELINK_SDO_TIMEOUT_MS"), std::string::npos) << bad;
    }
}

}  // namespace
