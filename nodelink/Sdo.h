#pragma once
// CANopen SDO transfers, client and server side, as pure state machines: frames in, frames out, no
// I/O and no clock. The caller sends what a step asks for and applies its own time-out.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nodelink/CanFrame.h"

namespace nodelink::sdo {

inline constexpr std::uint32_t kRequestBase = 0x600;  // + node: client to server
inline constexpr std::uint32_t kResponseBase = 0x580;  // + node: server to client
inline constexpr std::size_t kMaxValue = 1024;  // the library's data area

// Abort codes used here.
inline constexpr std::uint32_t kAbortToggle = 0x05030000;
inline constexpr std::uint32_t kAbortTimeout = 0x05040000;
inline constexpr std::uint32_t kAbortCommand = 0x05040001;
inline constexpr std::uint32_t kAbortOutOfMemory = 0x05040005;
inline constexpr std::uint32_t kAbortReadOnly = 0x06010002;
inline constexpr std::uint32_t kAbortWriteOnly = 0x06010001;
inline constexpr std::uint32_t kAbortNoObject = 0x06020000;
inline constexpr std::uint32_t kAbortLength = 0x06070010;
inline constexpr std::uint32_t kAbortNoSubindex = 0x06090011;
inline constexpr std::uint32_t kAbortRange = 0x06090030;
inline constexpr std::uint32_t kAbortGeneral = 0x08000000;
inline constexpr std::uint32_t kAbortDeviceState = 0x08000022;

stCAN_FRAME AbortFrame(std::uint32_t cobId, std::uint16_t index, std::uint8_t subindex, std::uint32_t code);

// What the client does after a response.
enum class Step {
    Send,  // send `frame` and wait for the next response
    Done,  // finished; an upload's value is in Data()
    RemoteAbort,  // the server aborted with `abortCode`
    Failed,  // the response was malformed or did not match: send `frame` (our abort) and stop
    TooLong,  // the value does not fit kMaxValue: send `frame` (our abort) and stop
};
struct stSTEP {
    Step kind = Step::Failed;
    stCAN_FRAME frame;
    std::uint32_t abortCode = 0;
};

// What an upload and a download share: the object, the phase and the toggle, and the checks every
// response passes before the transfer's own handling.
class CClientTransfer {
protected:
    CClientTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subindex)
        : m_node(node), m_index(index), m_subindex(subindex) {}
    // The step a response ends the transfer with, if it does: a late or empty response, the
    // server's abort, or another command (`initiateScs` or `segmentScs` by phase), object or toggle.
    std::optional<stSTEP> Screen(const stCAN_FRAME& response, int initiateScs, int segmentScs);
    stSTEP Fail(Step kind, std::uint32_t code);
    stSTEP Finish();
    std::uint8_t m_node;
    std::uint16_t m_index;
    std::uint8_t m_subindex;
    enum class Phase { Initiate, Segments, Over } m_phase = Phase::Initiate;
    bool m_toggle = false;
};

// Upload (read) of one object: Start() gives the first request, each response gives the next step.
class CUpload : private CClientTransfer {
public:
    CUpload(std::uint8_t node, std::uint16_t index, std::uint8_t subindex);
    stCAN_FRAME Start();
    stSTEP OnResponse(const stCAN_FRAME& response);
    const std::vector<std::uint8_t>& Data() const { return m_data; }

private:
    stCAN_FRAME Request(std::uint8_t command) const;
    bool m_sizeKnown = false;
    std::uint32_t m_size = 0;
    std::vector<std::uint8_t> m_data;
};

// Download (write) of one object: expedited up to 4 bytes, segmented beyond (and for 0 bytes).
class CDownload : private CClientTransfer {
public:
    CDownload(std::uint8_t node, std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> data);
    stCAN_FRAME Start();
    stSTEP OnResponse(const stCAN_FRAME& response);

private:
    stCAN_FRAME NextSegment();
    std::vector<std::uint8_t> m_data;
    std::size_t m_sent = 0;
    bool m_lastSent = false;
};

// The server side: a node's object dictionary behind an interface, one transfer at a time.
class IObjectAccess {
public:
    virtual ~IObjectAccess() = default;
    // 0 and the value, or an abort code.
    virtual std::uint32_t Read(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& value) = 0;
    virtual std::uint32_t Write(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value) = 0;
};

class CServer {
public:
    CServer(std::uint8_t node, IObjectAccess& objects) : m_node(node), m_objects(objects) {}
    // The answer to one request frame (a frame sent to 0x600 + node); false when there is none
    // (an abort from the client, or a frame that is no request).
    bool OnRequest(const stCAN_FRAME& request, stCAN_FRAME& response);

private:
    stCAN_FRAME Abort(std::uint32_t code);
    std::uint8_t m_node;
    IObjectAccess& m_objects;
    enum class Phase { Idle, Uploading, Downloading } m_phase = Phase::Idle;
    std::uint16_t m_index = 0;
    std::uint8_t m_subindex = 0;
    bool m_toggle = false;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_offset = 0;
    bool m_sizeKnown = false;
    std::uint32_t m_size = 0;
};

}  // namespace nodelink::sdo
