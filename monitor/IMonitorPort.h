// What the monitor's logic needs of a serial port: write bytes, take what has arrived, hear about
// arrivals and failures. The program backs it with QSerialPort; tests give it a scripted box.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace monitor {

class IMonitorPortListener {
public:
    virtual ~IMonitorPortListener() = default;
    // New bytes wait to be read.
    virtual void OnBytesArrived() = 0;
    // The port is no longer usable (the device vanished, a read failed); `message` says why.
    virtual void OnPortFailure(const std::string& message) = 0;
};

class IMonitorPort {
public:
    virtual ~IMonitorPort() = default;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // False when the bytes could not be written; LastError() then says why.
    virtual bool Write(std::string_view bytes) = 0;
    // Up to `most` of the bytes that have arrived; never waits.
    virtual std::string Read(std::size_t most) = 0;
    virtual std::string LastError() const = 0;
    virtual void SetListener(IMonitorPortListener* listener) = 0;
};

// Waits without blocking: `done` runs once `ms` milliseconds have passed, on the caller's thread.
class IMonitorClock {
public:
    virtual ~IMonitorClock() = default;
    virtual void After(int ms, std::function<void()> done) = 0;
};

}  // namespace monitor
