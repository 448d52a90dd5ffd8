// Who reads the bus: the board over an in-memory bus that notes every reader, and the SocketCAN
// transport's reader on a socket pair in place of a kernel CAN interface.
#include <gtest/gtest.h>
#include <linux/can.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "nodelink/Board.h"
#include "nodelink/Sdo.h"

namespace {

using nodelink::CBoard;
using nodelink::Io;
using nodelink::Status;
using nodelink::stCAN_FRAME;
namespace sdo = nodelink::sdo;

// Checks that one thread at a time reads the bus, that the thread waiting for an SDO answer takes
// it from the bus itself, and that PDOs met on the way reach the thread in ReadPdo in order. The
// first test gives the board a RecordingBus, which queues PDOs and an answer on Send and notes the
// threads in Receive; the second uses the SocketCAN transport with a thread as the node. In both,
// PdoTaker drains PDOs on its own thread, and the board has to be released before the taker is
// destroyed, or its join would not return.
constexpr std::uint8_t kNode = 21;
// 0x180 + 21, the usual CANopen COB-ID of the first transmit PDO of node 21.
constexpr std::uint16_t kPdoId = 0x195;

// A dictionary with the single object 0x6001, one byte 0x10 at any subindex; other indexes and all
// writes are answered with an abort code.
class OneValue : public sdo::IObjectAccess {
public:
    std::uint32_t Read(std::uint16_t index, std::uint8_t, std::vector<std::uint8_t>& value) override {
        if (index != 0x6001) return sdo::kAbortNoObject;
        value = {0x10};
        return 0;
    }
    std::uint32_t Write(std::uint16_t, std::uint8_t, std::span<const std::uint8_t>) override {
        return sdo::kAbortReadOnly;
    }
};

// The count fills the four data bytes as the machine stores an int, so the decoded value tells the
// PDO's place in the stream.
stCAN_FRAME CountPdo(int n) {
    stCAN_FRAME f;
    f.id = kPdoId;
    f.length = 4;
    std::memcpy(f.data.data(), &n, 4);
    return f;
}

// A bus in memory with node 21 on it, which puts `m_pdosAhead` PDOs (counting up) before each
// answer. It notes how many threads were inside Receive at once and which threads took the answers.
class RecordingBus : public nodelink::ITransport {
public:
    explicit RecordingBus(int pdosAhead) : m_pdosAhead(pdosAhead) {}
    bool Open(int, std::string&) override { return true; }
    // Plays the node within the call: PDOs and answer are queued under one lock, so a reader finds
    // them as an unbroken run with the answer last.
    Io Send(const stCAN_FRAME& frame) override {
        std::lock_guard<std::mutex> lock(m_lock);
        stCAN_FRAME answer;
        if (frame.id == sdo::kRequestBase + kNode && m_server.OnRequest(frame, answer)) {
            for (int i = 0; i < m_pdosAhead; ++i) m_frames.push_back(CountPdo(m_nextPdo++));
            m_frames.push_back(answer);
        }
        m_ready.notify_all();
        return Io::Ok;
    }
    Io Receive(stCAN_FRAME& frame, int timeout_ms, std::string&) override {
        // Counted before the lock is taken, so a second reader shows even if it would have to wait
        // for the lock.
        const int inside = ++m_inside;
        int most = m_mostInside;
        // Raises the maximum without a lock: a failed exchange loads the current maximum into
        // `most`, and the loop ends once that is no smaller than `inside`.
        while (inside > most && !m_mostInside.compare_exchange_weak(most, inside)) {}
        std::unique_lock<std::mutex> lock(m_lock);
        m_ready.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                         [this] { return !m_frames.empty() || m_interrupted; });
        --m_inside;
        // A timeout and an interrupt both end here as Timeout, and one interrupt ends one wait. If
        // frames are queued, they are delivered first and the interrupt stays pending.
        if (m_frames.empty()) {
            m_interrupted = false;
            return Io::Timeout;
        }
        frame = m_frames.front();
        m_frames.pop_front();
        // Notes who took an SDO answer; PDOs are left out, as either thread may read those.
        if (frame.id == sdo::kResponseBase + kNode) m_answerReaders.push_back(std::this_thread::get_id());
        return Io::Ok;
    }
    void Interrupt() override {
        // Setting the flag under the lock keeps it from slipping in between the waiter's check and
        // its sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_lock);
        m_interrupted = true;
        m_ready.notify_all();
    }
    void Close() override {}

    int MostInside() const { return m_mostInside; }
    std::vector<std::thread::id> AnswerReaders() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_answerReaders;
    }

private:
    const int m_pdosAhead;
    OneValue m_values;
    // The server works on m_values, so it is declared after it and destroyed before it.
    sdo::CServer m_server{kNode, m_values};
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<stCAN_FRAME> m_frames;
    bool m_interrupted = false;
    int m_nextPdo = 0;
    std::atomic<int> m_inside{0}, m_mostInside{0};
    std::vector<std::thread::id> m_answerReaders;
};

// Takes PDOs from the board until it is released; the counts in the order they came.
class PdoTaker {
public:
    explicit PdoTaker(CBoard& board)
        : m_thread([this, &board] {
              nodelink::stPDO_EVENT e;
              // Any status other than Ok ends the thread; releasing the board brings that about.
              while (board.ReadPdo(e) == Status::Ok) {
                  std::lock_guard<std::mutex> lock(m_lock);
                  m_counts.push_back(static_cast<int>(e.value));
              }
          }) {}
    ~PdoTaker() { m_thread.join(); }
    // Looks every 2 ms for about 2 s, then returns what has come, so missing PDOs show as a failed
    // comparison instead of a hang. The result may also hold more than n.
    std::vector<int> WaitFor(std::size_t n) {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_counts.size() >= n) return m_counts;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::lock_guard<std::mutex> lock(m_lock);
        return m_counts;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_counts;
    // Declared last: the thread starts in the constructor and uses m_lock and m_counts, which must
    // exist by then.
    std::thread m_thread;
};

std::vector<int> Counting(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}

TEST(BoardReader, ATransferReadsItsOwnAnswerAndPassesThePdosItMeetsOnInOrder) {
    auto owned = std::make_unique<RecordingBus>(3);
    // The board takes over the bus, so this reference is good for as long as `board` lives.
    RecordingBus& bus = *owned;
    CBoard board(nodelink::stBUS_ADDRESS{}, 500, std::move(owned));
    ASSERT_EQ(board.Open(), Status::Ok);
    board.CreatePdo(kNode, 1, kPdoId, 6);
    constexpr int kTransfers = 50;
    {
        PdoTaker taker(board);
        std::vector<std::uint8_t> value;
        std::uint32_t abort = 0;
        for (int i = 0; i < kTransfers; ++i) {
            ASSERT_EQ(board.ReadSdo(kNode, 0x6001, 0, value, abort), Status::Ok) << i;
            ASSERT_EQ(value, std::vector<std::uint8_t>{0x10});
            // Now and then the receiving thread has the bus again before the next transfer.
            if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Three PDOs before each of 50 answers make 150, so the list must be exactly 0 to 149:
        // none lost, doubled or out of order.
        EXPECT_EQ(taker.WaitFor(3 * kTransfers), Counting(3 * kTransfers));
        // Must come before the closing brace, where the taker's destructor joins its thread.
        board.Release();
    }
    // The receiving thread and the transfers took turns: at no time were two threads inside
    // Receive.
    EXPECT_EQ(bus.MostInside(), 1);
    const auto readers = bus.AnswerReaders();
    EXPECT_EQ(readers.size(), static_cast<std::size_t>(kTransfers));
    // ReadSdo ran on the test's own thread, so that thread must have taken all 50 answers.
    EXPECT_EQ(std::count(readers.begin(), readers.end(), std::this_thread::get_id()), kTransfers);
}

// `bytes` may hold at most eight values, the size of can_frame's data. Flags such as CAN_RTR_FLAG
// travel in the upper bits of `id`.
can_frame Raw(std::uint32_t id, std::initializer_list<std::uint8_t> bytes) {
    can_frame f{};
    f.can_id = id;
    f.can_dlc = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    return f;
}

// The SocketCAN transport on one end of a socket pair; node 21 on the other end answers each
// request after a remote frame, an error frame, a 29-bit frame with the answer's number and a PDO,
// which are skipped or passed on. Closing its end loses the bus.
TEST(BoardReader, TheSocketcanReaderSkipsWhatIsNoDataFrameOfItsOwn) {
    int fds[2];
    // SOCK_SEQPACKET keeps record borders, so one read gives one whole can_frame, as on a raw CAN
    // socket.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    std::atomic<bool> stop{false};
    std::thread node([&] {
        OneValue values;
        sdo::CServer server(kNode, values);
        int pdo = 0;
        can_frame in{};
        // A read of 0 bytes, which follows the shutdown further down, ends the loop as well as
        // `stop` does.
        while (!stop && ::read(fds[1], &in, sizeof in) == static_cast<ssize_t>(sizeof in)) {
            if (in.can_id != sdo::kRequestBase + kNode) continue;
            stCAN_FRAME request, answer;
            request.id = in.can_id;
            request.length = in.can_dlc;
            std::memcpy(request.data.data(), in.data, 8);
            if (!server.OnRequest(request, answer)) continue;
            const stCAN_FRAME p = CountPdo(pdo++);
            // The real answer goes last, so the reader must get past the other four. The 29-bit
            // frame carries 0x99 for the same object: taking it for the answer would fail the
            // comparison with 0x10.
            const can_frame out[] = {
                Raw((sdo::kResponseBase + kNode) | CAN_RTR_FLAG, {}),
                Raw(CAN_ERR_FLAG | 0x4, {0, 0, 0, 0, 0, 0, 0, 0}),
                Raw((sdo::kResponseBase + kNode) | CAN_EFF_FLAG, {0x4F, 0x01, 0x60, 0x00, 0x99}),
                Raw(kPdoId, {p.data[0], p.data[1], p.data[2], p.data[3]}),
                Raw(answer.id, {answer.data[0], answer.data[1], answer.data[2], answer.data[3], answer.data[4],
                                answer.data[5], answer.data[6], answer.data[7]}),
            };
            for (const can_frame& f : out)
                if (::write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) return;
        }
    });
    nodelink::stBUS_ADDRESS address;
    address.kind = nodelink::BusKind::Socketcan;
    address.bus = "pair0";
    // The transport gets fds[0]; the test goes on to close just its own end, fds[1].
    CBoard board(address, 500, nodelink::MakeSocketcanTransportOnSocket(fds[0], "pair0"));
    ASSERT_EQ(board.Open(), Status::Ok);
    board.CreatePdo(kNode, 1, kPdoId, 6);
    {
        PdoTaker taker(board);
        std::vector<std::uint8_t> value;
        std::uint32_t abort = 0;
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(board.ReadSdo(kNode, 0x6001, 0, value, abort), Status::Ok) << i;
            EXPECT_EQ(value, std::vector<std::uint8_t>{0x10}) << i;
        }
        EXPECT_EQ(taker.WaitFor(20), Counting(20));

        // Capturing starts before the bus is cut, so the message about the loss cannot come too
        // early for it.
        testing::internal::CaptureStderr();
        // The flag alone would not wake a node thread blocked in read; the shutdown does, and it
        // also makes the board's end see the loss.
        stop = true;
        ::shutdown(fds[1], SHUT_RDWR);
        node.join();
        Status lost = Status::Ok;
        // The loss may take a moment to be noticed and earlier attempts may end with another
        // status, so the transfer is repeated for up to 200 rounds.
        for (int i = 0; i < 200 && lost != Status::BusLost; ++i) {
            lost = board.ReadSdo(kNode, 0x6001, 0, value, abort);
            if (lost != Status::BusLost) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(lost, Status::BusLost);
        board.Release();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("nodelink: lost the bus"), std::string::npos) << err;
    }
    ::close(fds[1]);
}

}  // namespace
