// SDO transfers against frames written down from the CANopen application layer: each case is the
// exchange on the wire, client requests ("C") and server answers ("S"), and how it ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nodelink/Sdo.h"

namespace sdo = nodelink::sdo;
using nodelink::stCAN_FRAME;

namespace {

// Node 21 is 0x15, so requests travel on 0x615 and answers on 0x595. The later tests spell out
// those two ids as literals, so changing this number means changing them as well.
constexpr std::uint8_t kNode = 21;

// Bytes are read as hex pairs until the text runs out or a token isn't hex. f.length doubles as
// the write index, so it has to start at zero in a fresh frame, and the text must hold no more
// bytes than the frame's data array takes. An empty string yields a frame of length zero, which
// UploadEmptyFrame uses on purpose.
stCAN_FRAME Bytes(std::uint32_t id, const std::string& hex) {
    stCAN_FRAME f;
    f.id = id;
    std::istringstream in(hex);
    unsigned b;
    while (in >> std::hex >> b) f.data[f.length++] = static_cast<std::uint8_t>(b);
    return f;
}

// Frames are compared as text, so a mismatch in id, length or any byte shows up in the failure
// message in the same notation as the table. A shorter frame gives a shorter string, so padding
// counts too: "60 51 20 01" differs from the same bytes followed by four zeros.
std::string Hex(const stCAN_FRAME& f) {
    std::string s;
    // Eight characters hold the larger piece written here, a three-digit id with its colon and
    // terminator. An id of more than six hex digits would be cut short by snprintf.
    char b[8];
    std::snprintf(b, sizeof b, "%03X:", static_cast<unsigned>(f.id));
    s = b;
    for (int i = 0; i < f.length; ++i) {
        std::snprintf(b, sizeof b, " %02X", f.data[static_cast<std::size_t>(i)]);
        s += b;
    }
    return s;
}

// The length comes from strlen, so the terminating zero is not part of the value, and a zero
// inside the text would end it early.
std::vector<std::uint8_t> Text(const char* t) { return std::vector<std::uint8_t>(t, t + std::strlen(t)); }

// One frame of an exchange, data bytes only. The test adds the CAN id according to the sender.
struct stWIRE {
    char from;  // 'C' client request, 'S' server answer
    std::string bytes;
};

// One complete transfer. The wire list has to start with a client request, and the second entry
// must be a server answer, because a later 'C' line is checked against what the client made of the
// answer before it.
struct stCASE {
    const char* name;
    bool upload;
    std::uint16_t index;
    std::uint8_t subindex;
    std::vector<std::uint8_t> written;  // download only
    std::vector<stWIRE> wire;
    sdo::Step end;
    // Zero when the transfer ends Done. Otherwise it is the code sent in bytes 4 to 7 of the abort
    // frame, low byte first: "00 00 02 06" is 0x06020000.
    std::uint32_t abortCode;
    std::vector<std::uint8_t> read;  // upload, when it ends Done
};

// Command bytes pack the lengths. In an expedited answer bits 2 and 3 count the unused bytes: 0x4F
// leaves three, so one byte is data, while 0x42 gives no size and all four are taken. In a segment
// bits 1 to 3 count the unused bytes of seven, bit 4 is the toggle and bit 0 marks the last one:
// 0x15 has two unused, so five are data, and 7 + 5 matches the announced 0x0C.
const std::vector<stCASE>& Cases() {
    // Cases that end Failed or TooLong close with the client's own abort as a 'C' line, while
    // those that end RemoteAbort stop at the server's abort, since that one isn't answered.
    // UploadAnnouncedLongerThanTheDataArea announces 01 04, which is 0x0401 or 1025 bytes, one
    // above the limit, and is turned down before any segment is asked for.
    static const std::vector<stCASE> cases = {
        {"UploadExpeditedFourBytes",
         true,
         0x1000,
         0,
         {},
         {{'C', "40 00 10 00 00 00 00 00"}, {'S', "43 00 10 00 91 01 0F 00"}},
         sdo::Step::Done,
         0,
         {0x91, 0x01, 0x0F, 0x00}},
        {"UploadExpeditedOneByte",
         true,
         0x6001,
         0,
         {},
         {{'C', "40 01 60 00 00 00 00 00"}, {'S', "4F 01 60 00 10 00 00 00"}},
         sdo::Step::Done,
         0,
         {0x10}},
        {"UploadExpeditedTwoBytesShortFrame",
         true,
         0x2051,
         3,
         {},
         {{'C', "40 51 20 03 00 00 00 00"}, {'S', "4B 51 20 03 09 00"}},
         sdo::Step::Done,
         0,
         {0x09, 0x00}},
        {"UploadExpeditedThreeBytes",
         true,
         0x2000,
         1,
         {},
         {{'C', "40 00 20 01 00 00 00 00"}, {'S', "47 00 20 01 0A 0B 0C 00"}},
         sdo::Step::Done,
         0,
         {0x0A, 0x0B, 0x0C}},
        {"UploadExpeditedWithoutSize",
         true,
         0x6002,
         1,
         {},
         {{'C', "40 02 60 01 00 00 00 00"}, {'S', "42 02 60 01 00 00 80 3F"}},
         sdo::Step::Done,
         0,
         {0x00, 0x00, 0x80, 0x3F}},
        {"UploadSegmentedWithSize",
         true,
         0x1008,
         0,
         {},
         {{'C', "40 08 10 00 00 00 00 00"},
          {'S', "41 08 10 00 0C 00 00 00"},
          {'C', "60 00 00 00 00 00 00 00"},
          {'S', "00 52 42 4D 2D 33 20 42"},
          {'C', "70 00 00 00 00 00 00 00"},
          {'S', "15 72 69 64 67 65 00 00"}},
         sdo::Step::Done,
         0,
         Text("RBM-3 Bridge")},
        {"UploadSegmentedWithoutSizeLastSegmentFull",
         true,
         0x100A,
         0,
         {},
         {{'C', "40 0A 10 00 00 00 00 00"},
          {'S', "40 0A 10 00 00 00 00 00"},
          {'C', "60 00 00 00 00 00 00 00"},
          {'S', "01 52 42 4D 20 32 2E 31"}},
         sdo::Step::Done,
         0,
         Text("RBM 2.1")},
        {"UploadAbortedByNode",
         true,
         0x1234,
         5,
         {},
         {{'C', "40 34 12 05 00 00 00 00"}, {'S', "80 34 12 05 00 00 02 06"}},
         sdo::Step::RemoteAbort,
         0x06020000,
         {}},
        {"UploadNodeBusy",
         true,
         0x2050,
         1,
         {},
         {{'C', "40 50 20 01 00 00 00 00"}, {'S', "80 50 20 01 22 00 00 08"}},
         sdo::Step::RemoteAbort,
         0x08000022,
         {}},
        {"UploadAbortInSegmentPhase",
         true,
         0x1008,
         0,
         {},
         {{'C', "40 08 10 00 00 00 00 00"},
          {'S', "41 08 10 00 20 00 00 00"},
          {'C', "60 00 00 00 00 00 00 00"},
          {'S', "80 08 10 00 00 00 00 08"}},
         sdo::Step::RemoteAbort,
         0x08000000,
         {}},
        {"UploadToggleNotAlternated",
         true,
         0x1008,
         0,
         {},
         {{'C', "40 08 10 00 00 00 00 00"},
          {'S', "41 08 10 00 0E 00 00 00"},
          {'C', "60 00 00 00 00 00 00 00"},
          {'S', "00 41 42 43 44 45 46 47"},
          {'C', "70 00 00 00 00 00 00 00"},
          {'S', "01 41 42 43 44 45 46 47"},
          {'C', "80 08 10 00 00 00 03 05"}},
         sdo::Step::Failed,
         0x05030000,
         {}},
        {"UploadAnswerForAnotherIndex",
         true,
         0x1009,
         0,
         {},
         {{'C', "40 09 10 00 00 00 00 00"}, {'S', "4F 08 10 00 01 00 00 00"}, {'C', "80 09 10 00 00 00 00 08"}},
         sdo::Step::Failed,
         0x08000000,
         {}},
        {"UploadAnswerForAnotherSubindex",
         true,
         0x6001,
         1,
         {},
         {{'C', "40 01 60 01 00 00 00 00"}, {'S', "43 01 60 02 00 00 00 00"}, {'C', "80 01 60 01 00 00 00 08"}},
         sdo::Step::Failed,
         0x08000000,
         {}},
        {"UploadAbortForAnotherObject",
         true,
         0x6001,
         1,
         {},
         {{'C', "40 01 60 01 00 00 00 00"}, {'S', "80 01 60 02 00 00 02 06"}, {'C', "80 01 60 01 00 00 00 08"}},
         sdo::Step::Failed,
         0x08000000,
         {}},
        {"UploadExpeditedFrameTooShortForItsSize",
         true,
         0x6001,
         1,
         {},
         {{'C', "40 01 60 01 00 00 00 00"}, {'S', "43 01 60 01 00 00"}, {'C', "80 01 60 01 10 00 07 06"}},
         sdo::Step::Failed,
         0x06070010,
         {}},
        {"UploadFrameTooShortForAMultiplexer",
         true,
         0x6001,
         1,
         {},
         {{'C', "40 01 60 01 00 00 00 00"}, {'S', "43 01 60"}, {'C', "80 01 60 01 00 00 00 08"}},
         sdo::Step::Failed,
         0x08000000,
         {}},
        {"UploadEmptyFrame",
         true,
         0x6001,
         1,
         {},
         {{'C', "40 01 60 01 00 00 00 00"}, {'S', ""}, {'C', "80 01 60 01 01 00 04 05"}},
         sdo::Step::Failed,
         0x05040001,
         {}},
        {"UploadDownloadAnswerInstead",
         true,
         0x6001,
         1,
         {},
         {{'C', "40 01 60 01 00 00 00 00"}, {'S', "60 01 60 01 00 00 00 00"}, {'C', "80 01 60 01 01 00 04 05"}},
         sdo::Step::Failed,
         0x05040001,
         {}},
        {"UploadSegmentShorterThanItsLength",
         true,
         0x1008,
         0,
         {},
         {{'C', "40 08 10 00 00 00 00 00"},
          {'S', "41 08 10 00 07 00 00 00"},
          {'C', "60 00 00 00 00 00 00 00"},
          {'S', "01 41 42 43"},
          {'C', "80 08 10 00 10 00 07 06"}},
         sdo::Step::Failed,
         0x06070010,
         {}},
        {"UploadMoreDataThanAnnounced",
         true,
         0x1008,
         0,
         {},
         {{'C', "40 08 10 00 00 00 00 00"},
          {'S', "41 08 10 00 03 00 00 00"},
          {'C', "60 00 00 00 00 00 00 00"},
          {'S', "07 41 42 43 44 00 00 00"},
          {'C', "80 08 10 00 10 00 07 06"}},
         sdo::Step::Failed,
         0x06070010,
         {}},
        {"UploadLessDataThanAnnounced",
         true,
         0x1008,
         0,
         {},
         {{'C', "40 08 10 00 00 00 00 00"},
          {'S', "41 08 10 00 09 00 00 00"},
          {'C', "60 00 00 00 00 00 00 00"},
          {'S', "07 41 42 43 44 00 00 00"},
          {'C', "80 08 10 00 10 00 07 06"}},
         sdo::Step::Failed,
         0x06070010,
         {}},
        {"UploadAnnouncedLongerThanTheDataArea",
         true,
         0x2052,
         9,
         {},
         {{'C', "40 52 20 09 00 00 00 00"}, {'S', "41 52 20 09 01 04 00 00"}, {'C', "80 52 20 09 05 00 04 05"}},
         sdo::Step::TooLong,
         0x05040005,
         {}},
        {"DownloadExpeditedOneByte",
         false,
         0x2050,
         2,
         {0x01},
         {{'C', "2F 50 20 02 01 00 00 00"}, {'S', "60 50 20 02 00 00 00 00"}},
         sdo::Step::Done,
         0,
         {}},
        {"DownloadExpeditedTwoBytes",
         false,
         0x2051,
         1,
         {0x05, 0x00},
         {{'C', "2B 51 20 01 05 00 00 00"}, {'S', "60 51 20 01"}},
         sdo::Step::Done,
         0,
         {}},
        {"DownloadExpeditedThreeBytes",
         false,
         0x2000,
         3,
         {0x01, 0x02, 0x03},
         {{'C', "27 00 20 03 01 02 03 00"}, {'S', "60 00 20 03 00 00 00 00"}},
         sdo::Step::Done,
         0,
         {}},
        {"DownloadExpeditedFourBytes",
         false,
         0x1800,
         1,
         {0x81, 0x01, 0x00, 0x00},
         {{'C', "23 00 18 01 81 01 00 00"}, {'S', "60 00 18 01 00 00 00 00"}},
         sdo::Step::Done,
         0,
         {}},
        {"DownloadSegmented",
         false,
         0x2100,
         1,
         Text("0123456789"),
         {{'C', "21 00 21 01 0A 00 00 00"},
          {'S', "60 00 21 01 00 00 00 00"},
          {'C', "00 30 31 32 33 34 35 36"},
          {'S', "20 00 00 00 00 00 00 00"},
          {'C', "19 37 38 39 00 00 00 00"},
          {'S', "30 00 00 00 00 00 00 00"}},
         sdo::Step::Done,
         0,
         {}},
        {"DownloadSegmentedExactlySevenBytes",
         false,
         0x2100,
         2,
         Text("ABCDEFG"),
         {{'C', "21 00 21 02 07 00 00 00"},
          {'S', "60 00 21 02 00 00 00 00"},
          {'C', "01 41 42 43 44 45 46 47"},
          {'S', "20"}},
         sdo::Step::Done,
         0,
         {}},
        {"DownloadNothing",
         false,
         0x2100,
         3,
         {},
         {{'C', "21 00 21 03 00 00 00 00"},
          {'S', "60 00 21 03 00 00 00 00"},
          {'C', "0F 00 00 00 00 00 00 00"},
          {'S', "20 00 00 00 00 00 00 00"}},
         sdo::Step::Done,
         0,
         {}},
        {"DownloadRefusedOutOfRange",
         false,
         0x2051,
         1,
         {0x2A, 0x00},
         {{'C', "2B 51 20 01 2A 00 00 00"}, {'S', "80 51 20 01 30 00 09 06"}},
         sdo::Step::RemoteAbort,
         0x06090030,
         {}},
        {"DownloadReadOnlyObject",
         false,
         0x1008,
         0,
         {0x01},
         {{'C', "2F 08 10 00 01 00 00 00"}, {'S', "80 08 10 00 02 00 01 06"}},
         sdo::Step::RemoteAbort,
         0x06010002,
         {}},
        {"DownloadSegmentAckToggleWrong",
         false,
         0x2100,
         1,
         Text("0123456789"),
         {{'C', "21 00 21 01 0A 00 00 00"},
          {'S', "60 00 21 01 00 00 00 00"},
          {'C', "00 30 31 32 33 34 35 36"},
          {'S', "30 00 00 00 00 00 00 00"},
          {'C', "80 00 21 01 00 00 03 05"}},
         sdo::Step::Failed,
         0x05030000,
         {}},
        {"DownloadAnswerForAnotherSubindex",
         false,
         0x6001,
         3,
         {0x01},
         {{'C', "2F 01 60 03 01 00 00 00"}, {'S', "60 01 60 04 00 00 00 00"}, {'C', "80 01 60 03 00 00 00 08"}},
         sdo::Step::Failed,
         0x08000000,
         {}},
        {"DownloadUploadAnswerInstead",
         false,
         0x6001,
         3,
         {0x01},
         {{'C', "2F 01 60 03 01 00 00 00"}, {'S', "4F 01 60 03 01 00 00 00"}, {'C', "80 01 60 03 01 00 04 05"}},
         sdo::Step::Failed,
         0x05040001,
         {}},
    };
    return cases;
}

class SdoWire : public testing::TestWithParam<stCASE> {};

// Plays the table's server lines into the client and checks each further client line against the
// frame from the latest step. Both transfer objects are built for every case, but only the one
// chosen by c.upload is started and fed.
TEST_P(SdoWire, FollowsTheExchange) {
    const stCASE& c = GetParam();
    sdo::CUpload upload(kNode, c.index, c.subindex);
    sdo::CDownload download(kNode, c.index, c.subindex, c.written);
    const std::uint32_t request = 0x600 + kNode, response = 0x580 + kNode;

    // Fatal checks, because wire[0] is read right after and the loop below starts from the second
    // entry.
    ASSERT_FALSE(c.wire.empty());
    ASSERT_EQ(c.wire[0].from, 'C');
    stCAN_FRAME sent = c.upload ? upload.Start() : download.Start();
    EXPECT_EQ(Hex(sent), Hex(Bytes(request, c.wire[0].bytes))) << "first request";
    // Lives outside the loop because a 'C' line looks at the result of the 'S' line before it, and
    // the final checks look at the last one.
    sdo::stSTEP step;
    for (std::size_t i = 1; i < c.wire.size(); ++i) {
        const stWIRE& w = c.wire[i];
        if (w.from == 'S') {
            const stCAN_FRAME answer = Bytes(response, w.bytes);
            step = c.upload ? upload.OnResponse(answer) : download.OnResponse(answer);
        } else {
            // A finished transfer has nothing left to send, so a client line after Done
            // contradicts the exchange. Failed and TooLong pass here, since their step carries the
            // abort frame compared below.
            ASSERT_NE(step.kind, sdo::Step::Done) << "at wire line " << i;
            EXPECT_EQ(Hex(step.frame), Hex(Bytes(request, w.bytes))) << "wire line " << i;
        }
    }
    // Only the last step is judged. An exchange that stops while the client still wants to send
    // therefore fails here, as Send is not the end the case names.
    EXPECT_EQ(step.kind, c.end);
    EXPECT_EQ(step.abortCode, c.abortCode);
    // After any other end the received data is not looked at, and downloads have none to compare.
    if (c.upload && c.end == sdo::Step::Done) {
        EXPECT_EQ(upload.Data(), c.read);
    }
}

// The case name becomes the last part of the test name, so it must be unique in the table and made
// of letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Frames, SdoWire, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<stCASE>& info) { return std::string(info.param.name); });

// The 0x40 answer announces a segmented value without a size, so nothing can be rejected up front
// and the limit has to be noticed while segments accumulate.
TEST(SdoUpload, AnUnsizedValueThatGrowsPastTheDataAreaStopsAtItsLimit) {
    sdo::CUpload upload(kNode, 0x2052, 9);
    // The request itself is not checked here. The answers are written by hand instead of coming
    // from a server.
    upload.Start();
    sdo::stSTEP step = upload.OnResponse(Bytes(0x595, "40 52 20 09 00 00 00 00"));
    ASSERT_EQ(step.kind, sdo::Step::Send);
    // The first segment carries a clear toggle, and the next ones alternate between 0x00 and 0x10.
    // Without the flip the transfer would end on the toggle error 0x05030000 before reaching the
    // size limit. Neither command byte has the last-segment bit set, so the node never finishes by
    // itself.
    bool toggle = false;
    int segments = 0;
    // The cap of 1000 is well above the 147 segments expected, so a client that never stops makes
    // the test fail instead of hang.
    while (step.kind == sdo::Step::Send && segments < 1000) {
        step = upload.OnResponse(Bytes(0x595, toggle ? "10 41 41 41 41 41 41 41" : "00 41 41 41 41 41 41 41"));
        toggle = !toggle;
        ++segments;
    }
    EXPECT_EQ(step.kind, sdo::Step::TooLong);
    // 146 segments bring 1022 bytes, which still fit. The 147th would make 1029.
    EXPECT_EQ(segments, 1024 / 7 + 1);  // the segment that passes 1024 bytes ends it
    EXPECT_EQ(Hex(step.frame), "615: 80 52 20 09 05 00 04 05");
}

TEST(SdoUpload, AnswersAfterTheEndAreRefused) {
    sdo::CUpload upload(kNode, 0x1000, 0);
    upload.Start();
    // Fatal, because the second answer only tests the ended state if the first one really ended
    // the transfer. 0x4F delivers a single byte in one frame.
    ASSERT_EQ(upload.OnResponse(Bytes(0x595, "4F 00 10 00 01 00 00 00")).kind, sdo::Step::Done);
    // The same frame that was valid a moment ago is now refused, so the outcome depends on the
    // transfer's state and not on the bytes.
    EXPECT_EQ(upload.OnResponse(Bytes(0x595, "4F 00 10 00 01 00 00 00")).kind, sdo::Step::Failed);
}

// The server side against the client side, for values around every segment boundary.
class Dictionary : public sdo::IObjectAccess {
public:
    // Public so that tests can place values before a transfer and inspect them afterwards without
    // going through the server.
    std::map<std::uint32_t, std::vector<std::uint8_t>> objects;
    // Returns zero for success or the abort code that the server puts on the wire. When the object
    // is missing, value is left as it was.
    std::uint32_t Read(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& value) override {
        const auto it = objects.find(Key(index, sub));
        if (it == objects.end()) return sdo::kAbortNoObject;
        value = it->second;
        return 0;
    }
    // Index 0x1008 is refused at every subindex, before anything is stored. Any other object is
    // created by its first write, so a download needs no prepared entry.
    std::uint32_t Write(std::uint16_t index, std::uint8_t sub, std::span<const std::uint8_t> value) override {
        if (index == 0x1008) return sdo::kAbortReadOnly;
        // The bytes are copied, because the span only refers to storage owned by the caller.
        objects[Key(index, sub)].assign(value.begin(), value.end());
        return 0;
    }
    // The subindex fills the low eight bits and the index sits above it, so two objects can't
    // share a key: 0x2100 with subindex 1 becomes 0x210001.
    static std::uint32_t Key(std::uint16_t index, std::uint8_t sub) {
        return (static_cast<std::uint32_t>(index) << 8) | sub;
    }
};

// Passes frames directly between a client and the server until the client reports something other
// than Send. It works for uploads and downloads alike because both offer Start and OnResponse. A
// silent server or too many rounds gives a default step. An abort frame in the final step is
// returned to the caller and not delivered to the server.
template <class Transfer>
sdo::stSTEP RunAgainst(Transfer& transfer, sdo::CServer& server) {
    stCAN_FRAME request = transfer.Start();
    // The longest value used, 1024 bytes, takes one opening exchange and 147 segments, 148 rounds
    // in all, so 2000 only stops a transfer that makes no progress.
    for (int i = 0; i < 2000; ++i) {
        stCAN_FRAME answer;
        if (!server.OnRequest(request, answer)) return {};
        EXPECT_EQ(answer.id, 0x580u + kNode);
        const sdo::stSTEP step = transfer.OnResponse(answer);
        if (step.kind != sdo::Step::Send) return step;
        request = step.frame;
    }
    return {};
}

// One server handles all the transfers in turn, so each of them must leave it ready for the next.
TEST(SdoServer, EveryLengthGoesBothWays) {
    Dictionary dictionary;
    sdo::CServer server(kNode, dictionary);
    // Up to four bytes fit an expedited frame, while zero and five upwards go in segments. 7 and
    // 14 fill their last segment exactly, 8 and 15 spill one byte into another, and 1024 is the
    // largest size the client accepts.
    for (std::size_t length : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 13u, 14u, 15u, 100u, 1024u}) {
        std::vector<std::uint8_t> value(length);
        // The pattern depends on both position and length, so a value left over from the previous
        // round or segments in the wrong order would not compare equal. Length 3 gives 3, 10, 17
        // and length 4 gives 4, 11, 18, 25.
        for (std::size_t i = 0; i < length; ++i) value[i] = static_cast<std::uint8_t>(i * 7 + length);
        sdo::CDownload download(kNode, 0x2100, 1, value);
        EXPECT_EQ(RunAgainst(download, server).kind, sdo::Step::Done) << length;
        EXPECT_EQ(dictionary.objects[Dictionary::Key(0x2100, 1)], value) << length;
        // Reads back what the download has just stored, so it has to come second.
        sdo::CUpload upload(kNode, 0x2100, 1);
        EXPECT_EQ(RunAgainst(upload, server).kind, sdo::Step::Done) << length;
        EXPECT_EQ(upload.Data(), value) << length;
    }
}

// The requests share one server and build on each other, so their order matters.
TEST(SdoServer, RefusalsAndBrokenClients) {
    Dictionary dictionary;
    // 23 bytes, too many for an expedited answer, so reading it opens a segmented transfer that
    // the later steps can disturb.
    dictionary.objects[Dictionary::Key(0x1008, 0)] = Text("a name longer than four");
    sdo::CServer server(kNode, dictionary);
    stCAN_FRAME answer;
    // An object that is not there, a read-only one, a segment nobody asked for, a bad toggle.
    ASSERT_TRUE(server.OnRequest(Bytes(0x615, "40 99 99 00 00 00 00 00"), answer));
    EXPECT_EQ(Hex(answer), "595: 80 99 99 00 00 00 02 06");
    ASSERT_TRUE(server.OnRequest(Bytes(0x615, "2F 08 10 00 01 00 00 00"), answer));
    EXPECT_EQ(Hex(answer), "595: 80 08 10 00 02 00 01 06");
    ASSERT_TRUE(server.OnRequest(Bytes(0x615, "60 00 00 00 00 00 00 00"), answer));
    // A segment request has no index of its own. The abort names 0x1008, the object of the refused
    // write just before it.
    EXPECT_EQ(Hex(answer), "595: 80 08 10 00 01 00 04 05");
    ASSERT_TRUE(server.OnRequest(Bytes(0x615, "40 08 10 00 00 00 00 00"), answer));
    // 0x41 opens a segmented upload with its size given, and 0x17 is the 23 bytes of the stored
    // text.
    EXPECT_EQ(Hex(answer), "595: 41 08 10 00 17 00 00 00");
    // The first segment must be asked for with a clear toggle, 0x60. Sending 0x70 here draws abort
    // code 0x05030000.
    ASSERT_TRUE(server.OnRequest(Bytes(0x615, "70 00 00 00 00 00 00 00"), answer));
    EXPECT_EQ(Hex(answer), "595: 80 08 10 00 00 00 03 05");
    // A client abort gets no answer and ends the transfer.
    ASSERT_TRUE(server.OnRequest(Bytes(0x615, "40 08 10 00 00 00 00 00"), answer));
    EXPECT_FALSE(server.OnRequest(Bytes(0x615, "80 08 10 00 00 00 04 05"), answer));
    // Right after the opening answer this request would have fetched the first segment. An abort
    // in reply shows that the transfer is gone.
    ASSERT_TRUE(server.OnRequest(Bytes(0x615, "60 00 00 00 00 00 00 00"), answer));
    EXPECT_EQ(answer.data[0], 0x80);
    // Block transfers are not offered.
    ASSERT_TRUE(server.OnRequest(Bytes(0x615, "A0 08 10 00 00 00 00 00"), answer));
    EXPECT_EQ(Hex(answer), "595: 80 08 10 00 01 00 04 05");
}

}  // namespace
