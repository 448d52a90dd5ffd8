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

eStatus CBoard::Open() {
    std::lock_guard<std::mutex> busy(m_sdoBusy);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop) return eStatus::BadBoard;
        if (m_open) return eStatus::Ok;
    }
    std::string why;
    if (!m_transport->Open(kConnectTimeout_ms, why)) {
        std::fprintf(stderr, "nodelink: %s (bus %s)\n", why.c_str(), DescribeBus(m_address).c_str());
        return eStatus::CannotConnect;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_connected = true;
    m_receiver = std::thread([this] { ReceiveLoop(); });
    return eStatus::Ok;
}

void CBoard::Release() {
    std::thread callback, receiver;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_pdoStop = true;
        callback = std::move(m_callback);
        receiver = std::move(m_receiver);
    }
    m_wake.notify_all();
    // A callback that releases its own board cannot wait for itself.
    if (callback.joinable()) {
        if (callback.get_id() == std::this_thread::get_id())
            callback.detach();
        else
            callback.join();
    }
    if (receiver.joinable()) receiver.join();
    m_transport->Close();
}

void CBoard::ReceiveLoop() {
    for (;;) {
        bool connected;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_stop) return;
            connected = m_connected;
        }
        if (!connected) {
            std::string why;
            if (m_transport->Open(kConnectTimeout_ms, why)) {
                std::fprintf(stderr, "nodelink: connected to the bus again (%s)\n", DescribeBus(m_address).c_str());
                std::lock_guard<std::mutex> lock(m_lock);
                m_connected = true;
                continue;
            }
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait_for(lock, std::chrono::milliseconds(kReconnectPeriod_ms), [this] { return m_stop; });
            continue;
        }
        stCAN_FRAME frame;
        std::string why;
        switch (m_transport->Receive(frame, 50, why)) {
            case eIo::Ok: Dispatch(frame); break;
            case eIo::Timeout: break;
            case eIo::Lost: {
                m_transport->Close();
                std::fprintf(stderr, "nodelink: lost the bus (%s): %s; reconnecting\n", DescribeBus(m_address).c_str(),
                             why.c_str());
                std::lock_guard<std::mutex> lock(m_lock);
                m_connected = false;
                m_wake.notify_all();
                break;
            }
        }
    }
}

void CBoard::Dispatch(const stCAN_FRAME& frame) {
    if (frame.extended) return;  // CANopen uses 11-bit identifiers only
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_sdoActive && frame.id == sdo::kResponseBase + m_sdoNode) {
        if (m_sdoAnswers.size() < 64) m_sdoAnswers.push_back(frame);
        m_wake.notify_all();
        return;
    }
    const auto slot = m_pdos.find(frame.id);
    if (slot == m_pdos.end()) return;  // a frame for someone else
    stPDO_EVENT e;
    e.node = slot->second.node;
    e.pdo = slot->second.pdo;
    e.length = frame.length;
    e.time_s = Now();
    std::uint8_t bytes[4] = {};
    std::memcpy(bytes, frame.data.data(), frame.length < 4 ? frame.length : 4);
    if (slot->second.kind == 6) {
        std::int32_t v;
        std::memcpy(&v, bytes, 4);
        e.value = static_cast<float>(v);
    } else {
        std::memcpy(&e.value, bytes, 4);
    }
    if (m_pdoQueue.size() >= kPdoQueueLimit) m_pdoQueue.pop_front();
    m_pdoQueue.push_back(e);
    m_wake.notify_all();
}

template <class Transfer>
eStatus CBoard::Run(Transfer& transfer, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                    std::uint32_t& abortCode) {
    abortCode = 0;
    std::lock_guard<std::mutex> busy(m_sdoBusy);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop) return eStatus::BadBoard;
        if (!m_open) return eStatus::NotOpen;
        if (!m_connected) return eStatus::BusLost;
        m_sdoActive = true;
        m_sdoNode = node;
        m_sdoAnswers.clear();
    }
    struct Done {
        CBoard* board;
        ~Done() {
            std::lock_guard<std::mutex> lock(board->m_lock);
            board->m_sdoActive = false;
        }
    } done{this};

    if (m_transport->Send(transfer.Start()) != eIo::Ok) return eStatus::BusLost;
    for (;;) {
        stCAN_FRAME answer;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(m_sdoTimeout_ms),
                                               [this] { return !m_sdoAnswers.empty() || !m_connected || m_stop; });
            if (m_stop) return eStatus::BadBoard;
            if (!m_connected) return eStatus::BusLost;
            if (!woken) {
                lock.unlock();
                abortCode = sdo::kAbortTimeout;
                m_transport->Send(sdo::AbortFrame(sdo::kRequestBase + node, index, subindex, sdo::kAbortTimeout));
                return eStatus::SdoTimeout;
            }
            answer = m_sdoAnswers.front();
            m_sdoAnswers.pop_front();
        }
        const sdo::stSTEP step = transfer.OnResponse(answer);
        switch (step.kind) {
            case sdo::eStep::Send:
                if (m_transport->Send(step.frame) != eIo::Ok) return eStatus::BusLost;
                break;
            case sdo::eStep::Done: return eStatus::Ok;
            case sdo::eStep::RemoteAbort:
                abortCode = step.abortCode;
                return step.abortCode == sdo::kAbortDeviceState ? eStatus::NotFinished : eStatus::SdoAbort;
            case sdo::eStep::Failed:
            case sdo::eStep::TooLong:
                abortCode = step.abortCode;
                m_transport->Send(step.frame);
                return step.kind == sdo::eStep::TooLong ? eStatus::TooLong : eStatus::SdoProtocol;
        }
    }
}

eStatus CBoard::ReadSdo(std::uint8_t node, std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& value,
                        std::uint32_t& abortCode) {
    sdo::CUpload upload(node, index, subindex);
    const eStatus status = Run(upload, node, index, subindex, abortCode);
    if (status == eStatus::Ok) value = upload.Data();
    return status;
}

eStatus CBoard::WriteSdo(std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                         std::span<const std::uint8_t> value, std::uint32_t& abortCode) {
    sdo::CDownload download(node, index, subindex, value);
    return Run(download, node, index, subindex, abortCode);
}

eStatus CBoard::Nmt(std::uint8_t command, std::uint8_t node) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop) return eStatus::BadBoard;
        if (!m_open) return eStatus::NotOpen;
        if (!m_connected) return eStatus::BusLost;
    }
    stCAN_FRAME f;
    f.id = 0;
    f.length = 2;
    f.data[0] = command;
    f.data[1] = node;
    return m_transport->Send(f) == eIo::Ok ? eStatus::Ok : eStatus::BusLost;
}

void CBoard::CreatePdo(std::uint8_t node, std::uint8_t pdo, std::uint16_t cobId, int kind) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pdos[cobId & kMaxStandardId] = stPDO_SLOT{node, pdo, kind};
}

eStatus CBoard::ReadPdo(stPDO_EVENT& event) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return m_pdoStop || m_stop || !m_pdoQueue.empty(); });
    if (m_pdoStop || m_stop) return eStatus::Stopped;
    event = m_pdoQueue.front();
    m_pdoQueue.pop_front();
    return eStatus::Ok;
}

eStatus CBoard::DefineCallback(void (*callback)(std::uint32_t, std::uint32_t), std::uint16_t handle) {
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pdoStop = true;
        previous = std::move(m_callback);
    }
    m_wake.notify_all();
    if (previous.joinable()) {
        if (previous.get_id() == std::this_thread::get_id())
            previous.detach();
        else
            previous.join();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop) return eStatus::BadBoard;
    if (!callback) return eStatus::Ok;
    m_pdoStop = false;
    m_callback = std::thread([callback, handle] { callback(handle, 0); });
    return eStatus::Ok;
}

}  // namespace nodelink
