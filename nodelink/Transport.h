#pragma once
// The wire under the CANopen master: a socketcand server over TCP or a kernel SocketCAN interface.
// One thread at a time receives while others send; which thread that is may change between calls.
#include <memory>
#include <string>

#include "nodelink/BusAddress.h"
#include "nodelink/CanFrame.h"

namespace nodelink {

enum class Io { Ok, Timeout, Lost };

class ITransport {
public:
    virtual ~ITransport() = default;
    // Connects (and for socketcand shakes hands) within timeout_ms; `why` in words on failure.
    virtual bool Open(int timeout_ms, std::string& why) = 0;
    virtual Io Send(const stCAN_FRAME& frame) = 0;
    // The next frame within timeout_ms. Lost: the connection is gone and `why` says how.
    virtual Io Receive(stCAN_FRAME& frame, int timeout_ms, std::string& why) = 0;
    // From any thread: a Receive waiting now, or else the next one, returns Timeout at once
    // (frames already received are still given first).
    virtual void Interrupt() = 0;
    virtual void Close() = 0;
};

std::unique_ptr<ITransport> MakeTransport(const stBUS_ADDRESS& address);
// SocketCAN on a socket that is open already (raw CAN frames, one a datagram); for tests.
std::unique_ptr<ITransport> MakeSocketcanTransportOnSocket(int fd, const std::string& name);

}  // namespace nodelink
