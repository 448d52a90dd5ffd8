/*
 * Turns the text of a bus setting into a checked stBUS_ADDRESS and back, and reads the SDO
 * time-out. ParseBusAddress splits off the transport at the first colon, then applies the rules of
 * that transport to the rest. Both parsers clear `why` first and fill it only when they refuse a
 * value. They differ in what follows: a bad address is an error, a bad time-out falls back to the
 * default.
 */
#include "nodelink/BusAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>

#include "nodelink/CanText.h"

namespace nodelink {

namespace {
constexpr std::size_t kMaxInterfaceName = 15;  // IFNAMSIZ less its terminating zero
const char* const kForms = "expected socketcand:HOST:PORT:BUS or socketcan:IFACE";

// The whole text must be the number: "80x" fails because parsing ends before the last character,
// and " 80" or "+80" because from_chars takes neither blanks nor a plus sign. Overflow shows up in
// `ec`. `value` may be changed even when the result is false.
bool ParseInt(std::string_view text, long min, long max, long& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}
}  // namespace

BusAddressResult ParseBusAddress(std::string_view text, stBUS_ADDRESS& address, std::string& why) {
    why.clear();
    if (text.empty()) text = kDefaultBus;
    const std::string quoted = "\"" + std::string(text) + "\"";
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        why = quoted + " names no transport: " + kForms;
        return BusAddressResult::Malformed;
    }
    const std::string_view kind = text.substr(0, colon);
    const std::string_view rest = text.substr(colon + 1);
    // Filled in here and copied out only at the end, so a refused text leaves the caller's address
    // untouched. It starts with the socketcand defaults, which is why the socketcan branch clears
    // host and port.
    stBUS_ADDRESS s;
    if (kind == "socketcan") {
        if (rest.empty() || rest.size() > kMaxInterfaceName || rest.find_first_of(" :/") != std::string_view::npos) {
            why = quoted + ": the interface name must be 1 to 15 characters without blank, ':' or '/'";
            return BusAddressResult::Malformed;
        }
        s.kind = BusKind::Socketcan;
        s.bus = std::string(rest);
        s.host.clear();
        s.port = 0;
    } else if (kind == "socketcand") {
        // HOST may itself hold colons (an IPv6 address), so PORT and BUS are taken from the right.
        const std::size_t busColon = rest.rfind(':');
        const std::size_t portColon = busColon == std::string_view::npos || busColon == 0
                                          ? std::string_view::npos
                                          : rest.rfind(':', busColon - 1);
        if (portColon == std::string_view::npos) {
            why = quoted + ": expected socketcand:HOST:PORT:BUS";
            return BusAddressResult::Malformed;
        }
        const std::string_view host = rest.substr(0, portColon);
        const std::string_view port = rest.substr(portColon + 1, busColon - portColon - 1);
        const std::string_view bus = rest.substr(busColon + 1);
        long number = 0;
        if (host.empty()) {
            why = quoted + ": the host is empty";
            return BusAddressResult::Malformed;
        }
        // A host with colons is an IPv6 address; any other is a field too many ("h:1:can0:x"
        // would otherwise blame the port for the bus name in its place).
        in6_addr v6{};
        // "socketcand:h:1:can0:x" gives the host "h:1", which is no IPv6 address, and is reported
        // as 5 fields. "::1" passes; "[::1]" does not, as inet_pton takes no brackets.
        if (host.find(':') != std::string_view::npos && ::inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1) {
            const std::size_t fields = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
            why = quoted + ": " + std::to_string(fields) +
                  " fields, expected socketcand:HOST:PORT:BUS (a HOST with ':' must be an IPv6 address)";
            return BusAddressResult::Malformed;
        }
        if (!ParseInt(port, 1, 65535, number)) {
            why = quoted + ": the port must be a number from 1 to 65535";
            return BusAddressResult::Malformed;
        }
        if (!IsValidBusName(bus)) {
            why = quoted + ": the bus name must be 1 to 32 printable characters without blank, '<' or '>'";
            return BusAddressResult::Malformed;
        }
        s.kind = BusKind::Socketcand;
        s.host = std::string(host);
        s.port = static_cast<int>(number);
        s.bus = std::string(bus);
    } else {
        why = quoted + ": unknown transport \"" + std::string(kind) + "\", " + kForms;
        return BusAddressResult::Malformed;
    }
    address = s;
    return BusAddressResult::Ok;
}

// Gives the same form ParseBusAddress reads, so an address parsed there can be parsed again from
// this text.
std::string DescribeBus(const stBUS_ADDRESS& address) {
    if (address.kind == BusKind::Socketcan) return "socketcan:" + address.bus;
    return "socketcand:" + address.host + ":" + std::to_string(address.port) + ":" + address.bus;
}

int ParseSdoTimeout(const char* text, std::string& why) {
    why.clear();
    // Unset or empty is no mistake: the default is returned and `why` stays empty. That is how a
    // caller tells it from a refused value, which returns the same number.
    if (!text || !*text) return kDefaultSdoTimeout_ms;
    long value = 0;
    if (!ParseInt(text, 1, 600000, value)) {
        why = std::string("NODELINK_SDO_TIMEOUT_MS=\"") + text +
              "\" is not a number of milliseconds from 1 to 600000; using " + std::to_string(kDefaultSdoTimeout_ms);
        return kDefaultSdoTimeout_ms;
    }
    return static_cast<int>(value);
}

}  // namespace nodelink
