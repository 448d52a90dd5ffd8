/*
 * Runs SDO transfers, PDO reception and reconnection over one transport. m_sdoBusy is held for a
 * whole transfer and around opening and closing; m_lock guards the shared flags and queues and is
 * let go before the transport opens, sends or receives. Where both are held, m_sdoBusy comes
 * first. Received frames pass through Dispatch, which queues SDO answers for Run and PDO events
 * for ReadPdo, except answers that Run reads itself. Several different waits share m_wake, hence
 * notify_all and a predicate at each wait. Open must succeed before transfers and NMT commands are
 * accepted.
 */
#include "nodelink/Board.h"

#include <cstdio>
#include <cstring>

#include "nodelink/Sdo.h"

namespace nodelink {

CBoard::CBoard(stBUS_ADDRESS address, int sdoTimeout_ms, std::unique_ptr<ITransport> transport)
    : m_address(std::move(address)),
      m_sdoTimeout_ms(sdoTimeout_ms),
      m_transport(std::move(transport)),
      m_start(std::chrono::steady_clock::now()) {}

CBoard::~CBoard() { Release(); }

double CBoard::Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(); }

Status CBoard::Open() {
    // Keeps a second Open, a transfer and the Close in Release out while the connection is set up.
    // A later call finds m_open set and returns Ok without touching the transport.
    std::lock_guard<std::mutex> busy(m_sdoBusy);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop) return Status::BadBoard;
        if (m_open) return Status::Ok;
    }
    std::string why;
    if (!m_transport->Open(kConnectTimeout_ms, why)) {
        std::fprintf(stderr, "nodelink: %s (bus %s)\n", why.c_str(), DescribeBus(m_address).c_str());
        return Status::CannotConnect;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Stays true even while the bus is lost; m_connected is the flag that follows the connection.
    m_open = true;
    m_connected = true;
    m_receiver = std::thread([this] { ReceiveLoop(); });
    return Status::Ok;
}

// May run more than once, as the destructor calls it again. The thread handles are moved out under
// m_lock, so two callers cannot join the same thread.
void CBoard::Release() {
    std::thread callback, receiver;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_pdoStop = true;
        callback = std::move(m_callback);
        receiver = std::move(m_receiver);
    }
    // Ends the waits on m_wake, while Interrupt is for a thread blocked in the transport. Without
    // this wake-up a callback waiting in ReadPdo would not return and the join below would hang.
    m_wake.notify_all();
    m_transport->Interrupt();
    // A callback that releases its own board cannot wait for itself.
    if (callback.joinable()) {
        if (callback.get_id() == std::this_thread::get_id())
            callback.detach();
        else
            callback.join();
    }
    if (receiver.joinable()) receiver.join();
    // A transfer reading the bus ends at once too; the connection is closed after it.
    m_transport->Interrupt();
    std::lock_guard<std::mutex> busy(m_sdoBusy);
    m_transport->Close();
}

void CBoard::ReceiveLoop() {
    for (;;) {
        bool connected;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // While a transfer reads the bus itself this thread stays off it.
            m_wake.wait(lock, [this] { return m_stop || !m_sdoActive; });
            if (m_stop) return;
            connected = m_connected;
            // Set under the same lock that showed m_sdoActive to be false. A transfer that starts
            // later either finds the flag set and asks this thread to step aside, or finds it
            // clear and knows the thread will stay off the bus.
            m_receiverReading = true;
        }
        // Clears the flag on every way out of the round, `continue` included. Its destructor takes
        // m_lock, so it must outlive the inner blocks that hold that lock; otherwise the thread
        // would deadlock with itself.
        struct Aside {
            CBoard* board;
            ~Aside() {
                {
                    std::lock_guard<std::mutex> lock(board->m_lock);
                    board->m_receiverReading = false;
                }
                board->m_wake.notify_all();
            }
        } aside{this};
        if (!connected) {
            std::string why;
            if (m_transport->Open(kConnectTimeout_ms, why)) {
                std::fprintf(stderr, "nodelink: connected to the bus again (%s)\n", DescribeBus(m_address).c_str());
                std::lock_guard<std::mutex> lock(m_lock);
                m_connected = true;
                continue;
            }
            std::unique_lock<std::mutex> lock(m_lock);
            // The predicate looks at m_stop alone, so other uses of m_wake do not shorten the
            // pause between attempts, but Release ends it at once.
            m_wake.wait_for(lock, std::chrono::milliseconds(kReconnectPeriod_ms), [this] { return m_stop; });
            continue;
        }
        stCAN_FRAME frame;
        std::string why;
        // Handed on before the bus is left to a transfer, so that PDOs keep their order.
        switch (m_transport->Receive(frame, 50, why)) {
            case Io::Ok: Dispatch(frame); break;
            case Io::Timeout: break;
            case Io::Lost: LoseBus(why); break;
        }
    }
}

// Runs on whichever thread was reading and takes m_lock itself, so the caller must not hold it.
// Reconnecting is left to ReceiveLoop; after a loss inside a transfer that begins once Run has
// cleared m_sdoActive.
void CBoard::LoseBus(const std::string& why) {
    m_transport->Close();
    std::fprintf(stderr, "nodelink: lost the bus (%s): %s; reconnecting\n", DescribeBus(m_address).c_str(),
                 why.c_str());
    std::lock_guard<std::mutex> lock(m_lock);
    m_connected = false;
    m_wake.notify_all();
}

// Relies on Run having set m_sdoActive first: that keeps the receiving thread from starting
// another read once it has stepped aside.
bool CBoard::TakeReader(std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_receiverReading) return !m_stop;
        m_transport->Interrupt();
    }
    // Once woken the receiving thread steps aside within microseconds: looking for that a little
    // while spares this thread a sleep and a wake-up on every transfer.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
    while (m_receiverReading.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil) {}
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait_until(lock, deadline, [this] { return m_stop || !m_receiverReading; });
    return !m_stop && !m_receiverReading;
}

void CBoard::Dispatch(const stCAN_FRAME& frame) {
    if (frame.extended) return;  // CANopen uses 11-bit identifiers only
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_sdoActive && frame.id == sdo::kResponseBase + m_sdoNode) {
        // Answers beyond 64 waiting ones are dropped, which bounds the queue if a node keeps
        // sending.
        if (m_sdoAnswers.size() < 64) m_sdoAnswers.push_back(frame);
        m_wake.notify_all();
        return;
    }
    const auto slot = m_pdos.find(frame.id);
    if (slot == m_pdos.end()) return;  // a frame for someone else
    if (frame.length < 4) {
        // Padding it would turn a cut frame into a reading of zero.
        ++m_shortPdos;
        return;
    }
    stPDO_EVENT e;
    e.node = slot->second.node;
    e.pdo = slot->second.pdo;
    // Keeps the frame's full length, up to 8, although the value below comes from the first four
    // bytes only.
    e.length = frame.length;
    e.time_s = Now();
    std::uint8_t bytes[4] = {};
    std::memcpy(bytes, frame.data.data(), 4);
    // Kind 6 is a signed 32-bit integer converted to float, so large values are rounded: 16777217
    // becomes 16777216. For other kinds the four bytes already are the float.
    if (slot->second.kind == 6) {
        std::int32_t v;
        std::memcpy(&v, bytes, 4);
        e.value = static_cast<float>(v);
    } else {
        std::memcpy(&e.value, bytes, 4);
    }
    // At the limit the oldest event makes room: event 4097 pushes out the first, so a slow reader
    // loses old values rather than new ones.
    if (m_pdoQueue.size() >= kPdoQueueLimit) m_pdoQueue.pop_front();
    m_pdoQueue.push_back(e);
    m_wake.notify_all();
}

// Drives an upload or a download alike: Start gives the first request, and OnResponse turns each
// answer into the next step until one ends the transfer. abortCode stays 0 unless the transfer
// times out or a step supplies a code.
template <class Transfer>
Status CBoard::Run(Transfer& transfer, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                   std::uint32_t& abortCode) {
    using std::chrono::steady_clock;
    abortCode = 0;
    std::lock_guard<std::mutex> busy(m_sdoBusy);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop) return Status::BadBoard;
        if (!m_open) return Status::NotOpen;
        if (!m_connected) return Status::BusLost;
        m_sdoActive = true;
        m_sdoNode = node;
        // An answer left over from an earlier transfer must not be taken for the first answer of
        // this one.
        m_sdoAnswers.clear();
    }
    // Declared after `busy`, so destroyed before it: m_sdoActive is cleared before the next
    // transfer can enter. The other way round this could clear the flag of that next transfer.
    struct Done {
        CBoard* board;
        ~Done() {
            {
                std::lock_guard<std::mutex> lock(board->m_lock);
                board->m_sdoActive = false;
            }
            board->m_wake.notify_all();
        }
    } done{this};

    // The request goes out first: the receiving thread steps aside while it travels.
    if (m_transport->Send(transfer.Start()) != Io::Ok) return Status::BusLost;
    // The time-out covers one answer, not the transfer, and restarts after each frame sent. With
    // 1000 ms, ten exchanges may take almost ten seconds.
    auto deadline = steady_clock::now() + std::chrono::milliseconds(m_sdoTimeout_ms);
    auto timedOut = [&] {
        abortCode = sdo::kAbortTimeout;
        m_transport->Send(sdo::AbortFrame(sdo::kRequestBase + node, index, subindex, sdo::kAbortTimeout));
        return Status::SdoTimeout;
    };
    const std::uint32_t answerId = sdo::kResponseBase + node;
    bool reading = false;
    for (;;) {
        stCAN_FRAME answer;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop) return Status::BadBoard;
            if (!m_connected) return Status::BusLost;
            if (!m_sdoAnswers.empty()) {
                answer = m_sdoAnswers.front();
                m_sdoAnswers.pop_front();
                have = true;
            }
        }
        if (!have) {
            // With 400 µs left the receive below waits (400 + 999) / 1000 = 1 ms, not 0. It may
            // thus end just past the deadline, which this check catches in the next round.
            const auto left_us =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - steady_clock::now()).count();
            if (left_us <= 0) return timedOut();
            if (!reading) {
                // On false the next round finds the cause: m_stop gives BadBoard, a passed
                // deadline the time-out.
                reading = TakeReader(deadline);
                continue;  // what the receiving thread read before it stepped aside comes first
            }
            std::string why;
            // Whole milliseconds, rounded up, so that a short remainder is still waited for.
            switch (m_transport->Receive(answer, static_cast<int>((left_us + 999) / 1000), why)) {
                case Io::Ok:
                    if (!answer.extended && answer.id == answerId) {
                        have = true;
                    } else {
                        // While this thread reads the bus, PDOs arrive here too and would be lost
                        // if they were not passed on.
                        Dispatch(answer);
                    }
                    break;
                case Io::Timeout: break;
                case Io::Lost: LoseBus(why); return Status::BusLost;
            }
            if (!have) continue;
        }
        const sdo::stSTEP step = transfer.OnResponse(answer);
        switch (step.kind) {
            case sdo::Step::Send:
                if (m_transport->Send(step.frame) != Io::Ok) return Status::BusLost;
                deadline = steady_clock::now() + std::chrono::milliseconds(m_sdoTimeout_ms);
                break;
            case sdo::Step::Done: return Status::Ok;
            case sdo::Step::RemoteAbort:
                abortCode = step.abortCode;
                // One abort code has a status of its own; the caller gets the code itself in
                // either case.
                return step.abortCode == sdo::kAbortDeviceState ? Status::NotFinished : Status::SdoAbort;
            case sdo::Step::Failed:
            case sdo::Step::TooLong:
                abortCode = step.abortCode;
                m_transport->Send(step.frame);
                return step.kind == sdo::Step::TooLong ? Status::TooLong : Status::SdoProtocol;
        }
    }
}

Status CBoard::ReadSdo(std::uint8_t node, std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& value,
                       std::uint32_t& abortCode) {
    sdo::CUpload upload(node, index, subindex);
    const Status status = Run(upload, node, index, subindex, abortCode);
    // On failure the caller's vector keeps its former contents.
    if (status == Status::Ok) value = upload.Data();
    return status;
}

Status CBoard::WriteSdo(std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                        std::span<const std::uint8_t> value, std::uint32_t& abortCode) {
    sdo::CDownload download(node, index, subindex, value);
    return Run(download, node, index, subindex, abortCode);
}

// Does not take m_sdoBusy, so a command can go out in the middle of a transfer. Ok means the
// transport took the frame; no reply is awaited.
Status CBoard::Nmt(std::uint8_t command, std::uint8_t node) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop) return Status::BadBoard;
        if (!m_open) return Status::NotOpen;
        if (!m_connected) return Status::BusLost;
    }
    stCAN_FRAME f;
    f.id = 0;
    f.length = 2;
    f.data[0] = command;
    f.data[1] = node;
    return m_transport->Send(f) == Io::Ok ? Status::Ok : Status::BusLost;
}

void CBoard::CreatePdo(std::uint8_t node, std::uint8_t pdo, std::uint16_t cobId, int kind) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Only the 11 identifier bits form the key, to match what Dispatch looks up: 0x4181 is stored
    // as 0x181. Creating the same COB-ID again replaces its slot.
    m_pdos[cobId & kMaxStandardId] = stPDO_SLOT{node, pdo, kind};
}

std::uint32_t CBoard::ShortPdos() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shortPdos;
}

Status CBoard::ReadPdo(stPDO_EVENT& event) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return m_pdoStop || m_stop || !m_pdoQueue.empty(); });
    // Stopping takes precedence over queued events. They stay in the queue, where a callback
    // defined later finds them.
    if (m_pdoStop || m_stop) return Status::Stopped;
    event = m_pdoQueue.front();
    m_pdoQueue.pop_front();
    return Status::Ok;
}

Status CBoard::DefineCallback(void (*callback)(std::uint32_t, std::uint32_t), std::uint16_t handle) {
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pdoStop = true;
        previous = std::move(m_callback);
    }
    // The old callback needs m_lock to leave ReadPdo, so the lock is released before the join
    // below.
    m_wake.notify_all();
    if (previous.joinable()) {
        if (previous.get_id() == std::this_thread::get_id())
            previous.detach();
        else
            previous.join();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop) return Status::BadBoard;
    // m_pdoStop stays set here, so without a callback ReadPdo returns Stopped.
    if (!callback) return Status::Ok;
    m_pdoStop = false;
    m_callback = std::thread([callback, handle] { callback(handle, 0); });
    return Status::Ok;
}

}  // namespace nodelink
