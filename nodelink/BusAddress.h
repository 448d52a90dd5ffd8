#pragma once
// Which bus the library talks to, from the environment variable NODELINK_BUS:
//   socketcand:HOST:PORT:BUS   a socketcand server (TCP, raw mode); the default is
//                              socketcand:127.0.0.1:29536:can0
//   socketcan:IFACE            a kernel SocketCAN interface
// Unset or empty means the default. Also the library's time-outs, from NODELINK_SDO_TIMEOUT_MS.
#include <string>
#include <string_view>

namespace nodelink {

enum class BusKind { Socketcand, Socketcan };

struct stBUS_ADDRESS {
    BusKind kind = BusKind::Socketcand;
    std::string host = "127.0.0.1";
    int port = 29536;
    std::string bus = "can0";  // socketcand: the bus name; socketcan: the interface
};

inline constexpr const char* kDefaultBus = "socketcand:127.0.0.1:29536:can0";

enum class BusAddressResult { Ok, Malformed };
// Reads a NODELINK_BUS value; on Malformed, `why` says what is wrong in words.
BusAddressResult ParseBusAddress(std::string_view text, stBUS_ADDRESS& address, std::string& why);
std::string DescribeBus(const stBUS_ADDRESS& address);

// The SDO time-out: NODELINK_SDO_TIMEOUT_MS, 1 to 600000 ms, 1000 ms when unset. A value that is
// not such a number gives the default and a reason in `why`.
inline constexpr int kDefaultSdoTimeout_ms = 1000;
int ParseSdoTimeout(const char* text, std::string& why);

}  // namespace nodelink
