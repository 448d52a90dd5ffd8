#pragma once
// One CANopen master on one bus: NMT, SDO client transfers one at a time, PDO reception. One
// thread at a time reads the bus: the thread of an SDO transfer while it waits for its answers
// (no hand-off between threads on the way to the caller), otherwise the receiving thread. Whichever
// reads queues the PDOs of created COB-IDs in the order they came; the receiving thread also
// reconnects when the bus connection drops.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "nodelink/BusAddress.h"
#include "nodelink/Transport.h"

namespace nodelink {

// The library's statuses (Nodelink.h gives their numbers to callers).
enum class Status : std::int16_t {
    Ok = 0,
    BadBoard = 1,
    BadArgument = 2,
    BadBusAddress = 3,
    CannotConnect = 4,
    BusLost = 5,
    SdoTimeout = 6,
    SdoAbort = 7,
    SdoProtocol = 8,
    TooLong = 9,
    NotFinished = 10,
    Stopped = 11,
    NotOpen = 12,
    Internal = 13,
};

struct stPDO_EVENT {
    std::uint8_t node = 0;
    std::uint8_t pdo = 0;
    std::uint8_t length = 0;
    float value = 0.0f;
    double time_s = 0.0;  // seconds since the board was opened, steady clock
};

class CBoard {
public:
    static constexpr int kConnectTimeout_ms = 2000;
    static constexpr int kReconnectPeriod_ms = 250;
    static constexpr std::size_t kPdoQueueLimit = 4096;

    CBoard(stBUS_ADDRESS address, int sdoTimeout_ms, std::unique_ptr<ITransport> transport);
    ~CBoard();
    CBoard(const CBoard&) = delete;
    CBoard& operator=(const CBoard&) = delete;

    Status Open();
    Status ReadSdo(std::uint8_t node, std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& value,
                   std::uint32_t& abortCode);
    Status WriteSdo(std::uint8_t node, std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value,
                    std::uint32_t& abortCode);
    Status Nmt(std::uint8_t command, std::uint8_t node);
    void CreatePdo(std::uint8_t node, std::uint8_t pdo, std::uint16_t cobId, int kind);
    // Waits for the next PDO of a created COB-ID; Stopped once released or the callback is removed.
    Status ReadPdo(stPDO_EVENT& event);
    // Frames on a created COB-ID with fewer than the PDO's four data bytes: dropped, and counted.
    std::uint32_t ShortPdos() const;
    // Starts `callback(handle, 0)` on a thread of its own after ending the previous one.
    Status DefineCallback(void (*callback)(std::uint32_t, std::uint32_t), std::uint16_t handle);
    // Ends the callback (waits for it), the receiving thread and the connection.
    void Release();

private:
    template <class Transfer>
    Status Run(Transfer& transfer, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
               std::uint32_t& abortCode);
    void ReceiveLoop();
    // Takes the bus over from the receiving thread for the transfer under way; false when the
    // board stops or `deadline` passes first.
    bool TakeReader(std::chrono::steady_clock::time_point deadline);
    void Dispatch(const stCAN_FRAME& frame);
    void LoseBus(const std::string& why);
    double Now() const;

    const stBUS_ADDRESS m_address;
    const int m_sdoTimeout_ms;
    std::unique_ptr<ITransport> m_transport;
    const std::chrono::steady_clock::time_point m_start;

    std::mutex m_sdoBusy;  // one SDO transfer at a time
    mutable std::mutex m_lock;  // everything below
    std::condition_variable m_wake;
    bool m_open = false;
    bool m_connected = false;
    bool m_stop = false;
    bool m_sdoActive = false;  // a transfer is under way: the receiving thread leaves the bus to it
    std::atomic<bool> m_receiverReading{false};  // the receiving thread is reading the bus (set under m_lock)
    std::uint8_t m_sdoNode = 0;
    std::deque<stCAN_FRAME> m_sdoAnswers;  // read by the receiving thread before it stepped aside
    struct stPDO_SLOT {
        std::uint8_t node;
        std::uint8_t pdo;
        int kind;
    };
    std::map<std::uint32_t, stPDO_SLOT> m_pdos;
    std::deque<stPDO_EVENT> m_pdoQueue;
    std::uint32_t m_shortPdos = 0;
    bool m_pdoStop = false;
    std::thread m_receiver;
    std::thread m_callback;
};

}  // namespace nodelink
