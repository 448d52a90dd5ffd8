/*
 * Turns the text of a port argument into a device path and line settings, without opening the
 * device. ParseModeString finds the colon that ends the name, maps the name through
 * DevicePathForPortName and feeds the words after it one by one to ApplyKey. Settings start from
 * the struct's defaults, so each word overrides a single field and a repeated key keeps its last
 * value. The first refused word ends the parse, and the half-filled settings are dropped.
 */
#include "port/ModeString.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace port {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The words are views into the text, so the characters behind it must outlive the result.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

// True for blank text too, so "COM3:" is the name COM3 with default settings. A word such as "=7"
// is refused, while "baud=" passes here and fails later in ApplyKey.
bool AllKeyValueWords(std::string_view text) {
    for (std::string_view word : Words(text)) {
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos || eq == 0) return false;
    }
    return true;
}

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters such as "8x"; empty text and values too large for
    // an int come back in ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> OnOff(std::string_view value) {
    const std::string v = Lower(value);
    if (v == "on") return true;
    if (v == "off") return false;
    return std::nullopt;
}

// The two-digit abbreviations the Windows mode command takes for the classic rates.
int ExpandBaud(int baud) {
    switch (baud) {
        case 11: return 110;
        case 15: return 150;
        case 30: return 300;
        case 60: return 600;
        case 12: return 1200;
        case 24: return 2400;
        case 48: return 4800;
        case 96: return 9600;
        case 19: return 19200;
        // Other rates pass unchanged, even ones the line cannot run at; those fail later in
        // SpeedCode.
        default: return baud;
    }
}

// The constant false lets a caller set the message and leave in one return statement; error may be
// null.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// Expects the key already in lower case. A field is written after its value has passed the check.
bool ApplyKey(stLINE_SETTINGS& s, const std::string& key, std::string_view value, std::string* error) {
    const std::string v = Lower(value);
    if (key == "baud") {
        const auto n = Number(v);
        if (!n || *n <= 0) return Fail(error, "bad baud rate: " + v);
        s.baud = ExpandBaud(*n);
    } else if (key == "data") {
        const auto n = Number(v);
        if (!n || *n < 5 || *n > 8) return Fail(error, "bad data bits: " + v);
        s.dataBits = *n;
    } else if (key == "parity") {
        if (v.size() != 1 || std::string_view("neoms").find(v[0]) == std::string_view::npos) {
            return Fail(error, "bad parity: " + v);
        }
        // Stored as a capital because ConfigureLine compares with 'E', 'O', 'M' and 'S'.
        s.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    } else if (key == "stop") {
        if (v != "1" && v != "2") return Fail(error, "unsupported stop bits: " + v);
        s.stopBits = v[0] - '0';
    } else if (key == "xon") {
        const auto on = OnOff(v);
        if (!on) return Fail(error, "bad xon: " + v);
        s.xonXoff = *on;
    } else if (key == "octs") {
        const auto on = OnOff(v);
        if (!on) return Fail(error, "bad octs: " + v);
        s.ctsFlow = *on;
    } else if (key == "dtr" || key == "rts") {
        const auto on = OnOff(v);
        if (!on) return Fail(error, "unsupported " + key + ": " + v);
        (key == "dtr" ? s.dtr : s.rts) = *on;
    } else if (key == "to" || key == "odsr" || key == "idsr") {
        // Time-outs are the library's own; DSR handshaking does not exist here, so only "off" is honest.
        const auto on = OnOff(v);
        // "to" takes on or off and changes nothing; the two DSR keys take just off.
        if (!on || (*on && key != "to")) return Fail(error, "unsupported " + key + ": " + v);
    } else {
        return Fail(error, "unknown key: " + key);
    }
    return true;
}

}  // namespace

std::string DevicePathForPortName(std::string_view name) {
    name = Trim(name);
    if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
    if (name.empty()) return {};
    if (name.size() > 3 && Lower(name.substr(0, 3)) == "com") {
        const auto n = Number(name.substr(3));
        // COM ports count from 1 and ttyS from 0, so "COM3" gives /dev/ttyS2. "COM0" gives an
        // empty path, while "COMx" has no number and falls through to /dev/COMx.
        if (n) return *n >= 1 ? "/dev/ttyS" + std::to_string(*n - 1) : std::string();
    }
    if (name.find('/') == std::string_view::npos) return "/dev/" + std::string(name);
    return std::string(name);
}

std::optional<stLINE_SETTINGS> ParseModeString(std::string_view text, std::string* error) {
    text = Trim(text);
    std::string_view name = text;
    std::string_view settings;
    // Tries colons from the right, since a device path may hold some itself. At colon 0 the search
    // must stop: colon - 1 would wrap to npos and find the last colon again, without end.
    for (std::size_t colon = text.rfind(':'); colon != std::string_view::npos;
         colon = colon == 0 ? std::string_view::npos : text.rfind(':', colon - 1)) {
        if (AllKeyValueWords(text.substr(colon + 1))) {
            name = text.substr(0, colon);
            settings = text.substr(colon + 1);
            break;
        }
    }
    stLINE_SETTINGS s;
    s.device = DevicePathForPortName(name);
    if (s.device.empty()) {
        Fail(error, "no port name");
        return std::nullopt;
    }
    for (std::string_view word : Words(settings)) {
        // The separator is present in each word, because settings stays empty unless
        // AllKeyValueWords accepted it.
        const std::size_t eq = word.find('=');
        if (!ApplyKey(s, Lower(word.substr(0, eq)), word.substr(eq + 1), error)) return std::nullopt;
    }
    return s;
}

}  // namespace port
