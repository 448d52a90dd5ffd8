// libNodelink.so on the local bus: a scripted node answers (or misbehaves) through canbusd.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "nodelink/Nodelink.h"
#include "nodelink/Sdo.h"
#include "tests/nodelink/CanTestSupport.h"

namespace sdo = nodelink::sdo;
using cantest::MakeFrame;
using nodelink::stCAN_FRAME;

namespace {

// Calls the library's HD_ functions against a canbusd child process or a hand-made server and
// checks statuses, SDO error codes, frames seen on the bus and messages on standard error. The
// NodelinkBus fixture starts a bus for each test and sets the environment before a board is made;
// a ScriptedNode joins the same bus as another client and answers on its own thread, with
// Dictionary and ServerFor making it a regular SDO node. FakeServer stands in for canbusd where
// the handshake or the text has to go wrong. Nodes have to be on the bus before the transfer that
// needs them, and a board is released before its bus goes.
constexpr std::uint8_t kNode = 21;
// Other times hang on this one: the late answer is sent 50 ms after it, and an answer case may
// take ten times as long, 1500 ms, before it counts as a hang.
constexpr int kTimeout_ms = 150;

// A node on the bus: every frame it receives goes to the handler, whose frames it sends back.
class ScriptedNode {
public:
    using Handler = std::function<std::vector<stCAN_FRAME>(const stCAN_FRAME&)>;
    // The handshake is done before the thread starts, so the node is on the bus when the
    // constructor returns and the two do not compete for the answers. After a failed handshake Run
    // ends at once and ok() is false.
    ScriptedNode(int port, Handler handler) : m_handler(std::move(handler)) {
        m_ok = m_peer.Open(port);
        m_thread = std::thread([this] { Run(); });
    }
    // Run looks at the flag between frames, so the join takes about 20 ms at most, plus whatever
    // time the handler is still busy.
    ~ScriptedNode() {
        m_stop = true;
        m_thread.join();
    }
    bool ok() const { return m_ok; }
    // Returns a copy, so the test can search it while the node's thread goes on adding frames.
    std::vector<stCAN_FRAME> Received() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }
    // Called on the test's thread while Run uses the same Peer; sending uses just the descriptor
    // and leaves the splitter, which Run works on, alone.
    void Send(const stCAN_FRAME& f) { m_peer.Send(f); }

private:
    void Run() {
        while (!m_stop && m_ok) {
            // The short bound is what lets the loop notice m_stop on a quiet bus.
            const auto f = m_peer.Frame(std::chrono::milliseconds(20));
            if (!f) continue;
            {
                // The lock covers the recording and is given back before the handler runs, since a
                // handler may sleep and Received() must not wait for it.
                std::lock_guard<std::mutex> lock(m_lock);
                m_received.push_back(*f);
            }
            for (const stCAN_FRAME& answer : m_handler(*f)) m_peer.Send(answer);
        }
    }
    cantest::Peer m_peer;
    Handler m_handler;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<stCAN_FRAME> m_received;
    std::thread m_thread;
};

// Object values by index and subindex, read and written by the node's thread through the SDO
// server. Reading a missing object is an abort; writing creates it. The tests fill `objects`
// before the node starts, so they do so without the lock.
class Dictionary : public sdo::IObjectAccess {
public:
    std::mutex lock;
    std::map<std::uint32_t, std::vector<std::uint8_t>> objects;
    std::uint32_t Read(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& value) override {
        std::lock_guard<std::mutex> l(lock);
        const auto it = objects.find(Key(index, sub));
        if (it == objects.end()) return sdo::kAbortNoObject;
        value = it->second;
        return 0;
    }
    std::uint32_t Write(std::uint16_t index, std::uint8_t sub, std::span<const std::uint8_t> value) override {
        std::lock_guard<std::mutex> l(lock);
        // The one refusal by value: a two-byte write to 0x2051 sub 1 whose low byte is above 3.
        // {3, 0} is stored, {4, 0} gives kAbortRange.
        if (index == 0x2051 && sub == 1 && value.size() == 2 && value[0] > 3) return sdo::kAbortRange;
        objects[Key(index, sub)].assign(value.begin(), value.end());
        return 0;
    }
    // The subindex takes the low byte and the index the bits above it, so no two pairs share a
    // key: 0x6001 sub 1 gives 0x600101.
    static std::uint32_t Key(std::uint16_t index, std::uint8_t sub) { return (std::uint32_t{index} << 8) | sub; }
};

// An SDO server for node 21 over a dictionary.
ScriptedNode::Handler ServerFor(Dictionary& dictionary) {
    // std::function copies its target, and a segmented transfer keeps state between requests, so
    // all copies share one server. The server uses the dictionary in place, so the dictionary must
    // be declared before the node and outlive it.
    auto server = std::make_shared<sdo::CServer>(kNode, dictionary);
    return [server](const stCAN_FRAME& f) -> std::vector<stCAN_FRAME> {
        stCAN_FRAME answer;
        // Frames for others, and requests that the server leaves without an answer, produce
        // nothing.
        if (f.id == sdo::kRequestBase + kNode && server->OnRequest(f, answer)) return {answer};
        return {};
    };
}

// The code comes low byte first: 00 00 02 06 is 0x06020000. The cast keeps the top byte from being
// shifted into the sign bit of an int.
std::uint32_t ErrorCode(const std::uint8_t* error) {
    return error[0] | (error[1] << 8) | (error[2] << 16) | (static_cast<std::uint32_t>(error[3]) << 24);
}

class NodelinkBus : public testing::Test {
protected:
    void SetUp() override {
        // Without a port canbusd did not start, and the test body is then not run.
        ASSERT_GT(m_bus.Port(), 0);
        // The environment belongs to the whole process, so these values stay until the next test
        // sets its own.
        setenv("NODELINK_BUS", m_bus.Address().c_str(), 1);
        setenv("NODELINK_SDO_TIMEOUT_MS", std::to_string(kTimeout_ms).c_str(), 1);
    }
    void TearDown() override {
        // Tests that release the board themselves set m_board to 0, so it is not released twice.
        if (m_board) HD_ReleaseBoard(m_board);
    }
    // Kept apart from SetUp so that a test can put its nodes on the bus first. A failed ASSERT
    // here leaves this function but not the test that called it.
    void OpenBoard() {
        ASSERT_EQ(HD_InitBoard(&m_board, 0, 0, 0, 1), NL_OK);
        ASSERT_NE(m_board, 0);
        ASSERT_EQ(HD_InitInterface(m_board, 0, 0), NL_OK);
    }
    int16_t Read(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& value,
                 std::uint32_t* code = nullptr) {
        // 1024 bytes is the most the library delivers; a longer value is NL_ERR_TOO_LONG.
        std::uint8_t data[1024];
        std::uint8_t error[8];
        std::uint16_t count = 0;
        const int16_t s = HD_ReadSDO(m_board, kNode, 1, index, sub, &count, data, error);
        // After a failed read the value is empty, so bytes of an earlier transfer cannot pass for
        // a result.
        value.assign(data, data + (s == NL_OK ? count : 0));
        // Decoded after success too, where the code is expected to be 0.
        if (code) *code = ErrorCode(error);
        return s;
    }
    int16_t Write(std::uint16_t index, std::uint8_t sub, const std::vector<std::uint8_t>& value,
                  std::uint32_t* code = nullptr) {
        std::uint8_t error[8];
        const int16_t s =
            HD_WriteSDO(m_board, kNode, 1, index, sub, static_cast<std::uint16_t>(value.size()), value.data(), error);
        if (code) *code = ErrorCode(error);
        return s;
    }

    cantest::CanBus m_bus;
    std::uint16_t m_board = 0;
};

TEST_F(NodelinkBus, ReadsAndWritesValuesOfEverySize) {
    Dictionary dictionary;
    ScriptedNode node(m_bus.Port(), ServerFor(dictionary));
    ASSERT_TRUE(node.ok());
    OpenBoard();
    // Up to four bytes travel inside a single answer frame; longer values go in segments of seven,
    // so 7 fills one, 8 needs a second for its last byte and 20 needs three. 1024 is the largest
    // size allowed.
    for (std::size_t length : {1u, 2u, 4u, 5u, 7u, 8u, 20u, 1024u}) {
        std::vector<std::uint8_t> value(length);
        // The pattern depends on the length, so a value left over from the round before would not
        // match.
        for (std::size_t i = 0; i < length; ++i) value[i] = static_cast<std::uint8_t>(i ^ length);
        ASSERT_EQ(Write(0x2100, 1, value), NL_OK) << length;
        std::vector<std::uint8_t> back;
        ASSERT_EQ(Read(0x2100, 1, back), NL_OK) << length;
        EXPECT_EQ(back, value) << length;
    }
}

TEST_F(NodelinkBus, AValueLongerThanTheDataAreaIsAStatusAndNoLongerWrite) {
    Dictionary dictionary;
    // One byte more than the library's limit of 1024.
    dictionary.objects[Dictionary::Key(0x2052, 9)] = std::vector<std::uint8_t>(1025, 0x41);
    ScriptedNode node(m_bus.Port(), ServerFor(dictionary));
    OpenBoard();
    // The area is larger than the limit and filled with a known byte, so a write past byte 1023
    // would show instead of damaging memory.
    std::vector<std::uint8_t> area(1100, 0xEE);
    std::uint16_t count = 0xBEEF;
    std::uint8_t error[8];
    EXPECT_EQ(HD_ReadSDO(m_board, kNode, 1, 0x2052, 9, &count, area.data(), error), NL_ERR_TOO_LONG);
    // The count keeps its old value when the read fails.
    EXPECT_EQ(count, 0xBEEF);
    for (std::size_t i = 1024; i < area.size(); ++i) ASSERT_EQ(area[i], 0xEE) << i;
    EXPECT_EQ(ErrorCode(error), sdo::kAbortOutOfMemory);
    const std::vector<std::uint8_t> tooLong(1025, 0);
    // The same limit holds for writing: 1025 bytes are refused.
    EXPECT_EQ(HD_WriteSDO(m_board, kNode, 1, 0x2100, 1, 1025, tooLong.data(), error), NL_ERR_TOO_LONG);
}

// Answers to the first request of a transfer, and what the library makes of them.
struct stANSWER_CASE {
    const char* name;
    std::vector<std::vector<std::uint8_t>> answers;  // sent at once, in order ({} = no answer)
    bool answerWithId596;  // the answers come from another node's COB-ID
    int16_t status;
    std::uint32_t errorCode;
    bool abortSent;  // the library aborted the transfer on the bus
};

// Joins the fixture's bus and board with one row of the answer table per test.
class NodelinkAnswers : public NodelinkBus, public testing::WithParamInterface<stANSWER_CASE> {};

TEST_P(NodelinkAnswers, BecomeStatuses) {
    const stANSWER_CASE& c = GetParam();
    ScriptedNode node(m_bus.Port(), [&](const stCAN_FRAME& f) {
        std::vector<stCAN_FRAME> out;
        // 0x40 is the request that starts a read. The library's later frames, such as its abort,
        // get no answer from this node.
        if (f.id == 0x600 + kNode && f.data[0] == 0x40)
            for (const auto& bytes : c.answers) out.push_back(MakeFrame(c.answerWithId596 ? 0x596 : 0x595, bytes));
        return out;
    });
    OpenBoard();
    std::vector<std::uint8_t> value;
    std::uint32_t code = 0;
    const auto start = cantest::SteadyClock::now();
    EXPECT_EQ(Read(0x6001, 1, value, &code), c.status);
    EXPECT_EQ(code, c.errorCode);
    // A wrong answer must end the transfer, not leave it waiting without a bound.
    EXPECT_LT(cantest::SteadyClock::now() - start, std::chrono::milliseconds(kTimeout_ms * 10)) << "no hang";
    // Our abort, when there is one, reaches the bus.
    bool aborted = false;
    // The abort passes through canbusd and the node's thread, so it may arrive after Read has
    // returned; up to 100 looks 5 ms apart wait for it. When none is expected, one look is enough.
    for (int i = 0; i < 100 && !aborted; ++i) {
        for (const stCAN_FRAME& f : node.Received())
            if (f.id == 0x615 && f.data[0] == 0x80) aborted = true;
        if (!aborted && c.abortSent) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!c.abortSent) break;
    }
    EXPECT_EQ(aborted, c.abortSent);
}

// An answer holds a command byte, the index low byte first, the subindex and four bytes of data or
// abort code: 43 01 60 01 is a four-byte value of 0x6001 sub 1. In SizeBeyondItsFrame the command
// promises four bytes but the frame carries one. The last case announces 14 bytes (0E) in
// segments, and its first segment has the toggle bit set (0x10) where it must be clear. An abort
// that comes from the node is not answered with another.
const std::vector<stANSWER_CASE> kAnswerCases = {
    {"Value", {{0x43, 0x01, 0x60, 0x01, 0x00, 0x00, 0x80, 0x3F}}, false, NL_OK, 0, false},
    {"NoSuchObject", {{0x80, 0x01, 0x60, 0x01, 0x00, 0x00, 0x02, 0x06}}, false, NL_ERR_SDO_ABORT, 0x06020000, false},
    {"NotFinishedIsTen", {{0x80, 0x01, 0x60, 0x01, 0x22, 0x00, 0x00, 0x08}}, false, NL_NOT_FINISHED, 0x08000022, false},
    {"NoAnswer", {}, false, NL_ERR_SDO_TIMEOUT, 0x05040000, true},
    {"OnlyAnotherNodeAnswers",
     {{0x43, 0x01, 0x60, 0x01, 0x00, 0x00, 0x80, 0x3F}},
     true,
     NL_ERR_SDO_TIMEOUT,
     0x05040000,
     true},
    {"AnotherIndex", {{0x43, 0x02, 0x60, 0x01, 0x00, 0x00, 0x80, 0x3F}}, false, NL_ERR_SDO_PROTOCOL, 0x08000000, true},
    {"TooShort", {{0x43, 0x01}}, false, NL_ERR_SDO_PROTOCOL, 0x08000000, true},
    {"Empty", {{}}, false, NL_ERR_SDO_PROTOCOL, 0x05040001, true},
    {"SizeBeyondItsFrame", {{0x43, 0x01, 0x60, 0x01, 0x00}}, false, NL_ERR_SDO_PROTOCOL, 0x06070010, true},
    {"WrongService", {{0x20, 0x01, 0x60, 0x01, 0, 0, 0, 0}}, false, NL_ERR_SDO_PROTOCOL, 0x05040001, true},
    {"FirstSegmentWithWrongToggle",
     {{0x41, 0x01, 0x60, 0x01, 0x0E, 0, 0, 0}, {0x10, 1, 2, 3, 4, 5, 6, 7}},
     false,
     NL_ERR_SDO_PROTOCOL,
     0x05030000,
     true},
};

INSTANTIATE_TEST_SUITE_P(Sdo, NodelinkAnswers, testing::ValuesIn(kAnswerCases),
                         [](const testing::TestParamInfo<stANSWER_CASE>& info) {
                             // GoogleTest uses this as the end of the test's name, so each must be
                             // unique and made of letters and digits.
                             return std::string(info.param.name);
                         });

TEST_F(NodelinkBus, FramesForOthersAndExtendedIdsDoNotDisturbATransfer) {
    Dictionary dictionary;
    // Twelve characters do not fit one answer frame, so the transfer takes several requests, and
    // the foreign frames come ahead of each answer.
    dictionary.objects[Dictionary::Key(0x1008, 0)] = {'R', 'B', 'M', '-', '3', ' ', 'B', 'r', 'i', 'd', 'g', 'e'};
    auto serve = ServerFor(dictionary);
    ScriptedNode node(m_bus.Port(), [&](const stCAN_FRAME& f) {
        // Each of these could be mistaken for the answer by a careless filter: the right number
        // but 29 bits long, a PDO of another node, an empty frame with the highest 11-bit id, and
        // node 20's answer for the very same object.
        std::vector<stCAN_FRAME> out = {MakeFrame(0x595, {0x43, 0, 0, 0, 0, 0, 0, 0}, true),  // 29-bit 0x595
                                        MakeFrame(0x181, {1, 2, 3, 4}), MakeFrame(0x7FF, {}),
                                        MakeFrame(0x594, {0x4F, 0x08, 0x10, 0x00, 1})};
        for (const stCAN_FRAME& a : serve(f)) out.push_back(a);
        return out;
    });
    OpenBoard();
    std::vector<std::uint8_t> value;
    ASSERT_EQ(Read(0x1008, 0, value), NL_OK);
    EXPECT_EQ(std::string(value.begin(), value.end()), "RBM-3 Bridge");
}

TEST_F(NodelinkBus, ALateAnswerTimesOutAndTheNextTransferStillWorks) {
    // The value has changed by the second request, so an answer kept from the first one shows.
    Dictionary before, after;
    before.objects[Dictionary::Key(0x6001, 0)] = {0x10};
    after.objects[Dictionary::Key(0x6001, 0)] = {0x20};
    auto serveBefore = ServerFor(before);
    auto serveAfter = ServerFor(after);
    std::atomic<int> requests{0};
    ScriptedNode node(m_bus.Port(), [&](const stCAN_FRAME& f) -> std::vector<stCAN_FRAME> {
        // The library's abort after the timeout comes on the same id; skipping it keeps `requests`
        // a count of real requests.
        if (f.id != 0x615 || f.data[0] == 0x80) return {};
        if (requests++ != 0) return serveAfter(f);
        // The first answer leaves about 200 ms after its request, 50 ms after the library has
        // given up.
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimeout_ms + 50));
        return serveBefore(f);
    });
    OpenBoard();
    std::vector<std::uint8_t> value;
    EXPECT_EQ(Read(0x6001, 0, value), NL_ERR_SDO_TIMEOUT);
    // The late answer arrives while no transfer waits: it is dropped, not taken for the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // By now the old answer, 0x10, has reached the library; getting 0x20 shows that it was not
    // handed to this transfer.
    EXPECT_EQ(Read(0x6001, 0, value), NL_OK);
    EXPECT_EQ(value, std::vector<std::uint8_t>{0x20});
}

TEST_F(NodelinkBus, NodeStartSearchAndRefusedWrites) {
    Dictionary dictionary;
    // The only object of this node at the start, and enough for HD_SearchNode to find it.
    dictionary.objects[Dictionary::Key(0x1000, 0)] = {0x91, 0x01, 0x0F, 0x00};
    ScriptedNode node(m_bus.Port(), ServerFor(dictionary));
    OpenBoard();
    EXPECT_EQ(HD_AddNode(m_board, kNode, 401, 0, 500, 3), NL_OK);
    EXPECT_EQ(HD_SearchNode(m_board, kNode), NL_OK);
    EXPECT_EQ(HD_SearchNode(m_board, 22), NL_ERR_SDO_TIMEOUT);  // nobody is node 22
    EXPECT_EQ(HD_SetOperational(m_board, kNode), NL_OK);
    // A start command has no answer, so the node's received frames are searched for up to about a
    // second: id 0, command 1, then the node number.
    bool started = false;
    for (int i = 0; i < 200 && !started; ++i) {
        for (const stCAN_FRAME& f : node.Received())
            if (f.id == 0 && f.length == 2 && f.data[0] == 0x01 && f.data[1] == kNode) started = true;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(started) << "NMT start of node 21";
    // The information-file entry number past the last entry is refused with an abort.
    std::uint32_t code = 0;
    // 3 is the highest low byte the dictionary accepts here; 4 must come back as the node's own
    // abort code, not as a protocol error.
    EXPECT_EQ(Write(0x2051, 1, {3, 0}, &code), NL_OK);
    EXPECT_EQ(Write(0x2051, 1, {4, 0}, &code), NL_ERR_SDO_ABORT);
    EXPECT_EQ(code, sdo::kAbortRange);
    EXPECT_EQ(HD_DeleteNode(m_board, kNode), NL_OK);
}

float FloatOf(const stCAN_FRAME& f) {
    float v;
    std::memcpy(&v, f.data.data(), 4);
    return v;
}

stCAN_FRAME FloatPdo(std::uint32_t id, float v) {
    stCAN_FRAME f = MakeFrame(id, {0, 0, 0, 0});
    std::memcpy(f.data.data(), &v, 4);
    return f;
}

TEST_F(NodelinkBus, PdosOfCreatedCobIdsOnlyAndOfFourBytesAtLeast) {
    // The handler answers nothing; the node is here to send PDOs from the test's thread.
    ScriptedNode node(m_bus.Port(), [](const stCAN_FRAME&) { return std::vector<stCAN_FRAME>{}; });
    OpenBoard();
    ASSERT_EQ(HD_CreatePDO(m_board, kNode, 1, 1, 1, 4, 7, 0x195, 0), NL_OK);
    ASSERT_EQ(HD_CreatePDO(m_board, kNode, 3, 1, 1, 4, 7, 0x395, 0), NL_OK);
    // The sixth argument selects the decoding: with 4 the bytes are read as a float, with 6 as a
    // signed integer, so FE FF FF FF comes out as -2.
    ASSERT_EQ(HD_CreatePDO(m_board, kNode, 2, 1, 1, 6, 7, 0x295, 0), NL_OK);
    // Sent first, so if it were delivered, it would appear in place of the 12.5 expected below.
    node.Send(FloatPdo(0x196, 9.0f));  // not created
    // Frames shorter than the PDO's four bytes are no readings (padded, they would read as 0).
    for (std::size_t length = 0; length < 4; ++length) {
        stCAN_FRAME cut = FloatPdo(0x195, 7.0f);
        cut.length = static_cast<std::uint8_t>(length);
        node.Send(cut);
    }
    node.Send(FloatPdo(0x195, 12.5f));
    node.Send(MakeFrame(0x295, {0xFE, 0xFF, 0xFF, 0xFF}));  // -2 as a signed integer
    node.Send(FloatPdo(0x395, -3.25f));
    // PDO number and value in the order of sending, which must also be the order of reading.
    const std::vector<std::pair<std::uint8_t, float>> expected = {{1, 12.5f}, {2, -2.0f}, {3, -3.25f}};
    double last = -1.0;
    for (const auto& [pdo, value] : expected) {
        std::uint8_t n = 0, p = 0, b = 0;
        float v = 0;
        double t = 0;
        ASSERT_EQ(HD_ReadPDOEx(m_board, &n, &p, &b, &v, &t), NL_OK);
        EXPECT_EQ(n, kNode);
        EXPECT_EQ(p, pdo);
        EXPECT_EQ(b, 4);
        EXPECT_EQ(v, value);
        // The times must rise strictly from one PDO to the next; -1 lets the first one be 0.
        EXPECT_GT(t, last);
        last = t;
    }
    std::uint32_t shortPdos = 0;
    // The short frames were sent ahead of the PDOs just read, so they have been counted by now.
    ASSERT_EQ(HD_ReadStatistics(m_board, &shortPdos), NL_OK);
    EXPECT_EQ(shortPdos, 4u);
    EXPECT_EQ(HD_ReadStatistics(m_board, nullptr), NL_ERR_ARGUMENT);
    EXPECT_EQ(HD_ReadStatistics(static_cast<std::uint16_t>(m_board + 100), &shortPdos), NL_ERR_BOARD);
    (void)FloatOf;
}

// Shared by the library's callback thread, which writes them, and the test, which reads them,
// hence atomic. g_testThread is a plain value because it is set before the callback is defined. An
// end of -1 means that the loop has not returned.
std::atomic<int> g_callbackCalls{0};
std::atomic<int> g_callbackPdos{0};
std::atomic<int> g_callbackEnd{-1};
std::atomic<bool> g_callbackOnOwnThread{false};
std::thread::id g_testThread;

// Runs as one long call: it reads PDOs until the status is no longer NL_OK and leaves that last
// status in g_callbackEnd.
void ReceiveLoop(std::uint32_t board, std::uint32_t) {
    ++g_callbackCalls;
    g_callbackOnOwnThread = std::this_thread::get_id() != g_testThread;
    int16_t s;
    std::uint8_t n, p, b;
    float v;
    double t;
    while ((s = HD_ReadPDOEx(static_cast<std::uint16_t>(board), &n, &p, &b, &v, &t)) == NL_OK) ++g_callbackPdos;
    g_callbackEnd = s;
}

TEST_F(NodelinkBus, TheCallbackRunsOnTheLibrarysThreadUntilRemovedOrReleased) {
    // The callback can only report through globals: a fresh start for each run of the test.
    g_callbackCalls = 0;
    g_callbackPdos = 0;
    g_callbackEnd = -1;
    g_callbackOnOwnThread = false;
    g_testThread = std::this_thread::get_id();
    ScriptedNode node(m_bus.Port(), [](const stCAN_FRAME&) { return std::vector<stCAN_FRAME>{}; });
    OpenBoard();
    ASSERT_EQ(HD_CreatePDO(m_board, kNode, 1, 1, 1, 4, 7, 0x195, 0), NL_OK);
    ASSERT_EQ(HD_DefineCallbacks(m_board, ReceiveLoop, 0, 0, 0), NL_OK);
    for (int i = 0; i < 5; ++i) node.Send(FloatPdo(0x195, static_cast<float>(i)));
    // Waits up to about 2 s for the callback thread to catch up, and stops early once the five
    // have come.
    for (int i = 0; i < 400 && g_callbackPdos < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_callbackPdos, 5);
    EXPECT_TRUE(g_callbackOnOwnThread);
    // A quiet bus is no failure: the loop still waits.
    EXPECT_EQ(g_callbackEnd, -1);
    // Removing the callback ends the loop before the call returns.
    ASSERT_EQ(HD_DefineCallbacks(m_board, nullptr, 0, 0, 0), NL_OK);
    // Checked with no wait before it: the loop must already have ended when HD_DefineCallbacks
    // returned.
    EXPECT_EQ(g_callbackEnd, NL_ERR_STOPPED);

    // Defined again, then the board released with the loop waiting.
    g_callbackEnd = -1;
    ASSERT_EQ(HD_DefineCallbacks(m_board, ReceiveLoop, 0, 0, 0), NL_OK);
    // The second loop must have been entered before the release, or the release might come first
    // and the call count would stay at 1.
    for (int i = 0; i < 400 && g_callbackCalls < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(HD_ReleaseBoard(m_board), NL_OK);
    // Tells TearDown that there is no board left to release.
    m_board = 0;
    EXPECT_EQ(g_callbackCalls, 2);
    EXPECT_EQ(g_callbackEnd, NL_ERR_STOPPED);
}

TEST_F(NodelinkBus, SeveralThreadsShareTheSdoChannelWhilePdosFlow) {
    Dictionary dictionary;
    // Each object begins with its own number, so an answer that reached the wrong thread would
    // show in data[0].
    for (std::uint8_t c = 1; c <= 3; ++c) dictionary.objects[Dictionary::Key(0x6000 + c, 1)] = {c, 0, 0x80, 0x3F};
    auto serve = ServerFor(dictionary);
    ScriptedNode node(m_bus.Port(), [&](const stCAN_FRAME& f) {
        std::vector<stCAN_FRAME> out = serve(f);
        // Each frame the node receives also draws a PDO, so PDOs arrive among the answers without
        // being read by anyone.
        out.push_back(FloatPdo(0x195, 1.0f));
        return out;
    });
    OpenBoard();
    ASSERT_EQ(HD_CreatePDO(m_board, kNode, 1, 1, 1, 4, 7, 0x195, 0), NL_OK);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (std::uint8_t c = 1; c <= 3; ++c)
        threads.emplace_back([&, c] {
            for (int i = 0; i < 30; ++i) {
                // Buffers of its own for each transfer, so the threads share nothing but the board
                // and the failure count.
                std::uint8_t data[1024], error[8];
                std::uint16_t count = 0;
                if (HD_ReadSDO(m_board, kNode, 1, static_cast<std::uint16_t>(0x6000 + c), 1, &count, data, error) !=
                        NL_OK ||
                    count != 4 || data[0] != c)
                    ++failures;
            }
        });
    // The count is final once all three threads, with 30 transfers each, have ended.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}

// A consumer of a stream of PDOs whose values count up from 0: it notes whether each came after
// the one before, and stops taking them while told to block.
std::atomic<int> g_streamSeen{0};
// The callback clears this at the first value that does not rise; a gap is not noticed here but in
// the number of PDOs seen.
std::atomic<bool> g_streamInOrder{true};
std::atomic<bool> g_streamBlock{false};
std::atomic<bool> g_streamBlocked{false};

// `last` starts at -1, so the first value, 0, counts as rising. A float holds whole numbers this
// small exactly, so the conversion to int loses nothing.
void StreamConsumer(std::uint32_t board, std::uint32_t) {
    std::uint8_t n, p, b;
    float v;
    double t;
    int last = -1;
    while (HD_ReadPDOEx(static_cast<std::uint16_t>(board), &n, &p, &b, &v, &t) == NL_OK) {
        // Holds a PDO already taken and stops reading. g_streamBlocked tells the test that the
        // callback was really stuck, not merely idle.
        while (g_streamBlock) {
            g_streamBlocked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (static_cast<int>(v) <= last) g_streamInOrder = false;
        last = static_cast<int>(v);
        ++g_streamSeen;
    }
}

// Transfers while another node streams PDOs: the thread of a transfer reads the bus itself and
// passes on the PDOs it meets, the callback thread delivers them. Every transfer is answered, every
// PDO arrives once and in order, and a callback that stops taking PDOs holds up no answer.
TEST_F(NodelinkBus, TransfersWhilePdosStreamAndTheCallbackBlocks) {
    for (const bool block : {false, true}) {
        SCOPED_TRACE(block ? "the callback blocks" : "the callback takes every PDO");
        Dictionary dictionary;
        dictionary.objects[Dictionary::Key(0x6001, 0)] = {0x10};
        ScriptedNode node(m_bus.Port(), ServerFor(dictionary));
        // A separate client, so the stream does not depend on the thread that answers the
        // transfers.
        cantest::Peer streamer(m_bus.Port());
        OpenBoard();
        ASSERT_EQ(HD_CreatePDO(m_board, kNode, 1, 1, 1, 6, 7, 0x195, 0), NL_OK);
        // Reset before the callback is defined, since its thread may use them from then on.
        g_streamSeen = 0;
        g_streamInOrder = true;
        g_streamBlock = block;
        g_streamBlocked = false;
        ASSERT_EQ(HD_DefineCallbacks(m_board, StreamConsumer, 0, 0, 0), NL_OK);
        std::vector<std::uint8_t> value;
        ASSERT_EQ(Read(0x6001, 0, value), NL_OK);  // the board has spoken: the bus holds nothing back for it
        constexpr int kPdos = 2000;
        std::thread stream([&] {
            for (int i = 0; i < kPdos; ++i) {
                // The count goes low byte first: 1999 is CF 07 00 00. The PDO was created with
                // decoding 6, a signed integer.
                streamer.Send(
                    MakeFrame(0x195, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0}));
                // A short pause after each 50 frames spreads the stream out, so that transfers and
                // PDOs overlap.
                if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        int answered = 0;
        for (int i = 0; i < 100; ++i) {
            if (Read(0x6001, 0, value) == NL_OK && value == std::vector<std::uint8_t>{0x10}) ++answered;
        }
        stream.join();
        EXPECT_EQ(answered, 100);
        if (block) {
            // Proves that the 100 answers came while the callback was held up; without it the
            // round could pass untested.
            EXPECT_TRUE(g_streamBlocked);
            // Has to come before the wait, which needs the callback to read on, and before the
            // release, which waits for the callback to end.
            g_streamBlock = false;
        }
        for (int i = 0; i < 1000 && g_streamSeen < kPdos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // 2000 strictly rising values out of 2000 sent mean that each arrived exactly once.
        EXPECT_EQ(g_streamSeen, kPdos);
        EXPECT_TRUE(g_streamInOrder);
        // Released here and not in TearDown, because the next round opens a board of its own.
        ASSERT_EQ(HD_ReleaseBoard(m_board), NL_OK);
        m_board = 0;
    }
}

TEST_F(NodelinkBus, ArgumentsAndHandles) {
    OpenBoard();
    std::uint8_t data[1024], error[8];
    std::uint16_t count = 0;
    EXPECT_EQ(HD_InitBoard(nullptr, 0, 0, 0, 1), NL_ERR_ARGUMENT);
    // A number that no HD_InitBoard call here has given out.
    EXPECT_EQ(HD_ReadSDO(m_board + 100, kNode, 1, 0x1000, 0, &count, data, error), NL_ERR_BOARD);
    // Node numbers run from 1 to 127, so 0 and 128 are the nearest wrong ones on either side. They
    // are refused as arguments, without waiting for a timeout.
    EXPECT_EQ(HD_ReadSDO(m_board, 0, 1, 0x1000, 0, &count, data, error), NL_ERR_ARGUMENT);
    EXPECT_EQ(HD_ReadSDO(m_board, 128, 1, 0x1000, 0, &count, data, error), NL_ERR_ARGUMENT);
    EXPECT_EQ(HD_ReadSDO(m_board, kNode, 1, 0x1000, 0, nullptr, data, error), NL_ERR_ARGUMENT);
    EXPECT_EQ(HD_ReadSDO(m_board, kNode, 1, 0x1000, 0, &count, nullptr, error), NL_ERR_ARGUMENT);
    EXPECT_EQ(HD_WriteSDO(m_board, kNode, 1, 0x1000, 0, 4, nullptr, error), NL_ERR_ARGUMENT);
    EXPECT_EQ(HD_CreatePDO(m_board, kNode, 5, 1, 1, 4, 7, 0x195, 0), NL_ERR_ARGUMENT);
    // 0x800 is one past the largest 11-bit identifier.
    EXPECT_EQ(HD_CreatePDO(m_board, kNode, 1, 1, 1, 4, 7, 0x800, 0), NL_ERR_ARGUMENT);
    EXPECT_EQ(HD_ReleaseBoard(m_board + 100), NL_ERR_BOARD);
    // A board whose interface was never opened.
    std::uint16_t idle = 0;
    ASSERT_EQ(HD_InitBoard(&idle, 0, 0, 0, 1), NL_OK);
    EXPECT_NE(idle, m_board);
    // HD_InitBoard alone gives a usable handle but no connection, so a transfer has its own status
    // for that.
    EXPECT_EQ(HD_ReadSDO(idle, kNode, 1, 0x1000, 0, &count, data, error), NL_ERR_NOT_OPEN);
    EXPECT_EQ(HD_ReleaseBoard(idle), NL_OK);
    // The first release ended the handle, so the second finds no board.
    EXPECT_EQ(HD_ReleaseBoard(idle), NL_ERR_BOARD);
}

TEST(NodelinkSetting, AMalformedBusIsAStatusAndAMessage) {
    for (const char* bad :
         {"can0", "socketcand:127.0.0.1:can0", "socketcand:127.0.0.1:99999:can0", "socketcan:", "serial:/dev/ttyS0"}) {
        setenv("NODELINK_BUS", bad, 1);
        // Starts at a value other than 0, so the check below shows that a failed call sets the
        // handle to 0.
        std::uint16_t board = 77;
        testing::internal::CaptureStderr();
        EXPECT_EQ(HD_InitBoard(&board, 0, 0, 0, 1), NL_ERR_BUS_ADDRESS) << bad;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(board, 0) << bad;
        EXPECT_NE(err.find("nodelink: NODELINK_BUS="), std::string::npos) << err;
        // The message repeats the refused setting, so the user sees what was read.
        EXPECT_NE(err.find(bad), std::string::npos) << err;
    }
}

TEST(NodelinkSetting, NoServerAndARefusedBusName) {
    int port;
    {
        // The inner block ends this canbusd, which leaves a port number that nothing is listening
        // on.
        cantest::CanBus bus;  // a port that was free a moment ago
        port = bus.Port();
    }
    setenv("NODELINK_BUS", ("socketcand:127.0.0.1:" + std::to_string(port) + ":can0").c_str(), 1);
    std::uint16_t board = 0;
    // Making a board reads the setting but does not connect; a missing server shows in
    // HD_InitInterface.
    ASSERT_EQ(HD_InitBoard(&board, 0, 0, 0, 1), NL_OK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HD_InitInterface(board, 0, 0), NL_ERR_CONNECT);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot connect to the bus server at 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << err;
    // The board outlives a failed connection and still has to be released.
    HD_ReleaseBoard(board);

    cantest::CanBus bus;
    // The server can be reached but refuses the bus "can1", so the failure now comes from the
    // handshake and the message carries the server's own words.
    setenv("NODELINK_BUS", bus.Address("can1").c_str(), 1);
    ASSERT_EQ(HD_InitBoard(&board, 0, 0, 0, 1), NL_OK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HD_InitInterface(board, 0, 0), NL_ERR_CONNECT);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not open bus"), std::string::npos) << err;
    HD_ReleaseBoard(board);
}

TEST_F(NodelinkBus, ABusThatGoesAwayIsAStatusUntilItComesBack) {
    Dictionary dictionary;
    dictionary.objects[Dictionary::Key(0x6001, 0)] = {0x10};
    OpenBoard();
    const int port = m_bus.Port();
    // One capture covers both the loss and the return, whose messages are checked together at the
    // end.
    testing::internal::CaptureStderr();
    m_bus.Stop();
    std::vector<std::uint8_t> value;
    int16_t s = NL_OK;
    // There is no node yet, so reads may time out before the loss is noticed; those statuses are
    // passed over until NL_ERR_BUS_LOST comes.
    for (int i = 0; i < 100 && (s = Read(0x6001, 0, value)) != NL_ERR_BUS_LOST; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(s, NL_ERR_BUS_LOST);

    // The same port is needed, since the board keeps the address it was made with.
    cantest::CanBus again(port);
    ASSERT_EQ(again.Port(), port);
    ScriptedNode node(port, ServerFor(dictionary));
    // The board is not opened again: it reconnects by itself, and reads are repeated until one
    // gets through.
    for (int i = 0; i < 300 && (s = Read(0x6001, 0, value)) != NL_OK; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, NL_OK);
    EXPECT_NE(err.find("nodelink: lost the bus"), std::string::npos) << err;
    EXPECT_NE(err.find("nodelink: connected to the bus again"), std::string::npos) << err;
}

// A server of our own making that speaks just enough socketcand, then misbehaves.
class FakeServer {
public:
    // Port 0 lets the system choose a free port, which getsockname then tells. The socket is
    // listening before the constructor returns, so a client can connect even if the thread has not
    // reached accept. One connection is served, and `session` runs on that thread.
    explicit FakeServer(std::function<void(int fd)> session) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 4);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this, session] {
            pollfd p{m_listen, POLLIN, 0};
            // Without a bound, a test whose client does not connect would hang in the destructor's
            // join.
            if (poll(&p, 1, 5000) != 1) return;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            session(fd);
            close(fd);
        });
    }
    ~FakeServer() {
        // Waits for the session to end, so the board has to be released first: sessions that
        // finish with Hear return when the client leaves.
        m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Ignores a client that has already gone, and MSG_NOSIGNAL keeps that from raising SIGPIPE.
void Say(int fd, const std::string& text) { (void)send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Reads until `count` messages came (or the peer left); returns them.
std::vector<std::string> Hear(int fd, std::size_t count) {
    // Lives for one call, so an unfinished message at the end is dropped. That suits the
    // handshake, where the client waits for an answer before it sends more.
    nodelink::CMessageSplitter splitter;
    std::vector<std::string> heard;
    while (heard.size() < count) {
        pollfd p{fd, POLLIN, 0};
        // Each wait is bounded by 3 s, so a silent client ends the session with fewer messages
        // than asked for.
        if (poll(&p, 1, 3000) != 1) break;
        char buffer[1024];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        while (auto m = splitter.Next()) heard.push_back(*m);
    }
    return heard;
}

TEST(NodelinkServer, GarbageAroundAShortAnswerGivesAProtocolStatus) {
    FakeServer server([](int fd) {
        // The usual handshake: a greeting, then "< ok >" to the open command and "< ok >" to raw
        // mode.
        Say(fd, "< hi >");
        Hear(fd, 1);
        Say(fd, "< ok >");
        Hear(fd, 1);
        Say(fd, "< ok >");
        Hear(fd, 1);  // the SDO request
        // The frame with id "zz" and the one with time "x" are no valid messages. "4F0160" is a
        // valid frame of three bytes on the answer's id, so it ends the transfer before the full
        // answer behind the long run of letters is reached.
        Say(fd, std::string("\xff\x01 garbage <<< frame zz > < frame 595 1.0 4F0160 > < frame 595 x 00 >") + "<" +
                    std::string(3000, 'A') + " < frame 595 1.000000 4F01600010000000 >");
        Hear(fd, 1);  // until the client leaves
    });
    setenv("NODELINK_BUS", ("socketcand:127.0.0.1:" + std::to_string(server.Port()) + ":can0").c_str(), 1);
    // Long enough that a slow run does not turn the expected protocol status into a timeout.
    setenv("NODELINK_SDO_TIMEOUT_MS", "2000", 1);
    std::uint16_t board = 0;
    ASSERT_EQ(HD_InitBoard(&board, 0, 0, 0, 1), NL_OK);
    testing::internal::CaptureStderr();
    ASSERT_EQ(HD_InitInterface(board, 0, 0), NL_OK);
    std::uint8_t data[1024], error[8];
    std::uint16_t count = 0;
    const int16_t s = HD_ReadSDO(board, kNode, 1, 0x6001, 0, &count, data, error);
    // Releasing closes the connection, which ends the session's last Hear.
    HD_ReleaseBoard(board);
    const std::string err = testing::internal::GetCapturedStderr();
    // The junk is skipped; the first real frame, three bytes long, is too short for its answer.
    EXPECT_EQ(s, NL_ERR_SDO_PROTOCOL);
    EXPECT_NE(err.find("no socketcand message"), std::string::npos) << err;
}

TEST(NodelinkServer, AServerThatSendsOnlyGarbageIsSkippedToTheGoodFrame) {
    FakeServer server([](int fd) {
        Say(fd, "< hi >");
        Hear(fd, 1);
        Say(fd, "< ok >");
        Hear(fd, 1);
        Say(fd, "< ok >");
        Hear(fd, 1);
        Say(fd, std::string("\x00\xfe junk < frame zz > < bogus > <") + std::string(3000, 'A') +
                    " < frame 595 1.000000 4F01600010000000 >");
        Hear(fd, 1);
    });
    setenv("NODELINK_BUS", ("socketcand:127.0.0.1:" + std::to_string(server.Port()) + ":can0").c_str(), 1);
    std::uint16_t board = 0;
    ASSERT_EQ(HD_InitBoard(&board, 0, 0, 0, 1), NL_OK);
    testing::internal::CaptureStderr();
    ASSERT_EQ(HD_InitInterface(board, 0, 0), NL_OK);
    std::uint8_t data[1024], error[8];
    std::uint16_t count = 0;
    // The good frame, 4F 01 60 00 10, carries one byte, 0x10, for 0x6001 sub 0, hence a count of
    // 1.
    EXPECT_EQ(HD_ReadSDO(board, kNode, 1, 0x6001, 0, &count, data, error), NL_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(data[0], 0x10);
    HD_ReleaseBoard(board);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no socketcand message"), std::string::npos) << err;
}

TEST(NodelinkServer, HandshakesThatGoWrong) {
    // One server session that breaks the handshake and a part of the message the library must
    // print for it.
    struct stCASE {
        const char* name;
        std::function<void(int)> session;
        const char* message;
    };
    // The sessions fail one step later each time: no greeting, a wrong one, a close after the
    // greeting, and a refusal of raw mode. In the second, the HTTP line is no message, so the
    // bracketed text after it is what gets quoted. A closing Hear keeps the connection open while
    // the library reacts; "closes after hi" has none, so its connection ends at once.
    const std::vector<stCASE> cases = {
        {"silent", [](int fd) { Hear(fd, 1); }, "did not answer the connection"},
        {"garbage greeting",
         [](int fd) {
             Say(fd, "HTTP/1.0 400 Bad Request\r\n< nonsense >");
             Hear(fd, 1);
         },
         "answered the connection with \"< nonsense >\""},
        {"closes after hi", [](int fd) { Say(fd, "< hi >"); }, "closed the connection"},
        {"refuses raw mode",
         [](int fd) {
             Say(fd, "< hi >");
             Hear(fd, 1);
             Say(fd, "< ok >");
             Hear(fd, 1);
             Say(fd, "< error unknown command >");
             Hear(fd, 1);
         },
         "answered raw mode with \"< error unknown command >\""},
    };
    for (const stCASE& c : cases) {
        FakeServer server(c.session);
        setenv("NODELINK_BUS", ("socketcand:127.0.0.1:" + std::to_string(server.Port()) + ":can0").c_str(), 1);
        std::uint16_t board = 0;
        ASSERT_EQ(HD_InitBoard(&board, 0, 0, 0, 1), NL_OK);
        testing::internal::CaptureStderr();
        EXPECT_EQ(HD_InitInterface(board, 0, 0), NL_ERR_CONNECT) << c.name;
        // Comes before the end of the round, where the server's destructor waits for the session.
        HD_ReleaseBoard(board);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

// SocketCAN needs a kernel CAN interface; NODELINK_TEST_SOCKETCAN names one (default vcan0).
TEST(NodelinkSocketcan, ExchangesFramesOnAKernelInterface) {
    const char* named = std::getenv("NODELINK_TEST_SOCKETCAN");
    // An unset variable and an empty one both mean vcan0.
    const std::string iface = named && *named ? named : "vcan0";
    setenv("NODELINK_BUS", ("socketcan:" + iface).c_str(), 1);
    setenv("NODELINK_SDO_TIMEOUT_MS", "200", 1);
    std::uint16_t board = 0;
    ASSERT_EQ(HD_InitBoard(&board, 0, 0, 0, 1), NL_OK);
    testing::internal::CaptureStderr();
    const int16_t open = HD_InitInterface(board, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // A machine without the interface is no failure of the library, so the test is skipped with
    // the first line of the library's message as the reason.
    if (open != NL_OK) {
        // GTEST_SKIP returns from the test, so the board has to be released before it.
        HD_ReleaseBoard(board);
        GTEST_SKIP() << "no SocketCAN interface " << iface << " here (" << err.substr(0, err.find('\n'))
                     << "); set NODELINK_TEST_SOCKETCAN to one";
    }
    // No node answers on a bare interface: the transfer times out, the NMT frame goes out.
    EXPECT_EQ(HD_SetOperational(board, kNode), NL_OK);
    std::uint8_t data[1024], error[8];
    std::uint16_t count = 0;
    // Nothing answers for node 99, so the status must be the timeout after 200 ms; a bus error
    // here would mean that the frame could not be sent.
    EXPECT_EQ(HD_ReadSDO(board, 99, 1, 0x1000, 0, &count, data, error), NL_ERR_SDO_TIMEOUT);
    HD_ReleaseBoard(board);
}

}  // namespace
