// Reading the port argument of OPENCOM: a device name and a Windows-style mode string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace port {

struct stLINE_SETTINGS {
    std::string device;  // path to open
    int baud = 9600;
    int dataBits = 8;
    char parity = 'N';  // 'N', 'E', 'O', 'M' (mark), 'S' (space)
    int stopBits = 1;
    bool xonXoff = false;
    bool ctsFlow = false;
    std::optional<bool> dtr;  // not given: left as the driver sets it on open
    std::optional<bool> rts;
};

// "COM3" -> "/dev/ttyS2", "\\.\COM3" likewise, "ttyUSB0" -> "/dev/ttyUSB0", a path stays as it is.
// Empty for an empty name or "COM0".
std::string DevicePathForPortName(std::string_view name);

// "NAME: baud=9600 data=8 parity=N stop=1". The name ends at the last colon after which only
// key=value words follow; without such a colon the whole text is the name. On failure *error says why.
std::optional<stLINE_SETTINGS> ParseModeString(std::string_view text, std::string* error = nullptr);

}  // namespace port
