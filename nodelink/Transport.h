#pragma once
// The wire under the CANopen master: a socketcand server over TCP or a kernel SocketCAN interface.
// One thread receives while others send.
#include <memory>
#include <string>

#include "nodelink/BusAddress.h"
#include "nodelink/CanFrame.h"

namespace nodelink {

enum class eIo { Ok, Timeout, Lost };

class ITransport {
public:
    virtual ~ITransport() = default;
    // Connects (and for socketcand shakes hands) within timeout_ms; `why` in words on failure.
    virtual bool Open(int timeout_ms, std::string& why) = 0;
    virtual eIo Send(const stCAN_FRAME& frame) = 0;
    // The next frame within timeout_ms. Lost: the connection is gone and `why` says how.
    virtual eIo Receive(stCAN_FRAME& frame, int timeout_ms, std::string& why) = 0;
    virtual void Close() = 0;
};

std::unique_ptr<ITransport> MakeTransport(const stBUS_ADDRESS& address);

}  // namespace nodelink
