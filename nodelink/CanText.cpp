/*
 * Converts between the bytes of a socketcand connection and messages of the form "< word word >",
 * in both directions of the protocol. CMessageSplitter cuts the stream into complete messages,
 * however the bytes were divided on arrival. The parsers split a message into words and check each
 * of them, while the formatters write frames that those parsers accept. A message that does not
 * fit is reported through the kind of the result, not by an exception.
 */
#include "nodelink/CanText.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace nodelink {

// m_current holds the message being collected and is empty between messages, so a message may be
// spread over several calls. Between messages blanks and line ends are skipped, while other bytes
// count as garbage: a stray "hi>" adds 3.
void CMessageSplitter::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (m_current.empty()) {
            if (c == '<')
                m_current.push_back(c);
            else if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                ++m_garbage;
            continue;
        }
        // From "< fra< hi >" the first five bytes go to the garbage count and "< hi >" is
        // delivered, so a cut message does not spoil the next one.
        if (c == '<') {  // a new message starts before the old one ended: the old one is junk
            m_garbage += m_current.size();
            m_current.assign(1, c);
            continue;
        }
        m_current.push_back(c);
        if (c == '>') {
            m_pending += m_current;
            m_current.clear();
        } else if (m_current.size() > kMaxMessage) {
            m_garbage += m_current.size();
            m_current.clear();
        }
    }
}

// Feed moves only finished messages to m_pending, and each holds a single '>' at its end, so the
// first '>' found closes the oldest message. Call repeatedly until it returns nothing, as one Feed
// may complete several.
std::optional<std::string> CMessageSplitter::Next() {
    const std::size_t end = m_pending.find('>');
    if (end == std::string::npos) return std::nullopt;
    std::string message = m_pending.substr(0, end + 1);
    m_pending.erase(0, end + 1);
    return message;
}

// Also drops a half-collected message, so that the bytes fed next are not joined to it.
void CMessageSplitter::Reset() {
    m_pending.clear();
    m_current.clear();
    m_garbage = 0;
}

namespace {

// The words between "<" and ">", or nothing when the message is not framed so.
std::optional<std::vector<std::string_view>> Words(std::string_view message) {
    // The size check comes first because front() and back() need a character. "<>" is framed
    // correctly and yields an empty list, which is why callers test for that as well. The words
    // are views into `message` and must not outlive its text.
    if (message.size() < 2 || message.front() != '<' || message.back() != '>') return std::nullopt;
    std::string_view body = message.substr(1, message.size() - 2);
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < body.size()) {
        while (i < body.size() && body[i] == ' ') ++i;
        std::size_t j = i;
        while (j < body.size() && body[j] != ' ') ++j;
        if (j > i) words.push_back(body.substr(i, j - i));
        i = j;
    }
    return words;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Up to eight digits fit the 32-bit value, so maxDigits must not exceed 8. Fewer digits are
// accepted, but not an empty text.
std::optional<std::uint32_t> ParseHex(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

// An identifier: exactly eight digits mean an extended one.
bool ParseId(std::string_view text, stCAN_FRAME& frame) {
    const auto id = ParseHex(text, 8);
    if (!id) return false;
    // The digit count decides, not the value: "123" is standard and "00000123" extended, both with
    // the value 0x123. "800" is refused, being above 0x7FF. The frame is written even then, so
    // callers must discard it on false.
    frame.extended = text.size() == 8;
    frame.id = *id;
    return *id <= (frame.extended ? kMaxExtendedId : kMaxStandardId);
}

// Takes digits with at most one dot, so "5." and ".5" pass, while a sign or an exponent, as in
// "-1" or "1e3", is refused.
bool ParseTime(std::string_view text, double& seconds) {
    if (text.empty() || text.size() > 32) return false;
    bool dot = false, digit = false;
    for (char c : text) {
        if (c == '.' && !dot)
            dot = true;
        else if (c < '0' || c > '9')
            return false;
        else
            digit = true;
    }
    // A lone "." is no time (and would make stod throw on the reading thread).
    if (!digit) return false;
    seconds = std::strtod(std::string(text).c_str(), nullptr);
    return true;
}

}  // namespace

stSERVER_MESSAGE ParseServerMessage(std::string_view message) {
    stSERVER_MESSAGE m;
    const auto words = Words(message);
    if (!words || words->empty()) return m;
    const std::string_view verb = (*words)[0];
    if (verb == "hi" && words->size() == 1) {
        m.kind = ServerMessage::Hi;
    } else if (verb == "ok" && words->size() == 1) {
        m.kind = ServerMessage::Ok;
    } else if (verb == "echo" && words->size() == 1) {
        m.kind = ServerMessage::Echo;
    } else if (verb == "error") {
        m.kind = ServerMessage::Error;
        for (std::size_t i = 1; i < words->size(); ++i) {
            if (i > 1) m.text += ' ';
            m.text += (*words)[i];
        }
    } else if (verb == "frame" && words->size() >= 3) {
        stCAN_FRAME f;
        // `kind` is set only after the last check, so a frame that fails partway is not reported
        // as one, though time_s may already be filled in.
        if (!ParseId((*words)[1], f) || !ParseTime((*words)[2], m.time_s)) return m;
        // The daemon runs the data bytes together; its prose documents them one per word. Take both.
        if (words->size() == 4) {
            const std::string_view data = (*words)[3];
            // Sixteen digits are the eight bytes f.data can hold. An odd count is refused, as the
            // last byte would lack a digit.
            if (data.size() % 2 != 0 || data.size() > 16) return m;
            for (std::size_t i = 0; i < data.size(); i += 2) {
                const auto b = ParseHex(data.substr(i, 2), 2);
                if (!b) return m;
                f.data[f.length++] = static_cast<std::uint8_t>(*b);
            }
        } else if (words->size() > 4) {
            if (words->size() - 3 > 8) return m;
            for (std::size_t i = 3; i < words->size(); ++i) {
                const auto b = ParseHex((*words)[i], 2);
                if (!b) return m;
                f.data[f.length++] = static_cast<std::uint8_t>(*b);
            }
        }
        m.kind = ServerMessage::Frame;
        m.frame = f;
    }
    return m;
}

stCLIENT_COMMAND ParseClientCommand(std::string_view message) {
    stCLIENT_COMMAND c;
    const auto words = Words(message);
    if (!words || words->empty()) return c;
    const std::string_view verb = (*words)[0];
    if (verb == "open" && words->size() == 2) {
        c.kind = ClientCommand::Open;
        c.bus = std::string((*words)[1]);
    } else if (verb == "rawmode" && words->size() == 1) {
        c.kind = ClientCommand::RawMode;
    } else if (verb == "echo" && words->size() == 1) {
        c.kind = ClientCommand::Echo;
    } else if (verb == "send") {
        // Set ahead of the checks, so that each early return below reports a bad send rather than
        // an unknown command.
        c.kind = ClientCommand::BadSend;
        if (words->size() < 3) return c;
        stCAN_FRAME f;
        const auto length = ParseHex((*words)[2], 1);
        // The length must match the bytes that follow: "< send 123 2 11 22 >" has 5 words, 3 + 2.
        // The test for more than 8 also keeps the loop within f.data.
        if (!ParseId((*words)[1], f) || !length || *length > 8 || words->size() != 3 + *length) return c;
        for (std::size_t i = 0; i < *length; ++i) {
            const auto b = ParseHex((*words)[3 + i], 2);
            if (!b) return c;
            f.data[i] = static_cast<std::uint8_t>(*b);
        }
        f.length = static_cast<std::uint8_t>(*length);
        c.frame = f;
        c.kind = ClientCommand::Send;
    }
    return c;
}

// Identifiers are padded to 3 or 8 digits because ParseId tells the two kinds apart by the digit
// count. The length should be 0 to 8: it is printed as it is, while the loop stops after eight
// bytes.
std::string FormatSend(const stCAN_FRAME& frame) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, frame.extended ? "< send %08X %u" : "< send %03X %u",
                          static_cast<unsigned>(frame.id), static_cast<unsigned>(frame.length));
    std::string text(buffer, static_cast<std::size_t>(n));
    for (int i = 0; i < frame.length && i < 8; ++i) {
        n = std::snprintf(buffer, sizeof buffer, " %02X", frame.data[static_cast<std::size_t>(i)]);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    text += " >";
    return text;
}

std::string FormatFrame(const stCAN_FRAME& frame, long seconds, long microseconds) {
    char buffer[64];
    // Microseconds need their six digits: 1 s and 5 µs must read 1.000005, not 1.5. A frame
    // without data leaves two blanks before the '>', which Words skips.
    int n = std::snprintf(buffer, sizeof buffer, frame.extended ? "< frame %08X %ld.%06ld " : "< frame %03X %ld.%06ld ",
                          static_cast<unsigned>(frame.id), seconds, microseconds);
    std::string text(buffer, static_cast<std::size_t>(n));
    for (int i = 0; i < frame.length && i < 8; ++i) {
        n = std::snprintf(buffer, sizeof buffer, "%02X", frame.data[static_cast<std::size_t>(i)]);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    text += " >";
    return text;
}

// The name travels as a single word of an open command: a blank would split it in two, and '<' or
// '>' would break the framing.
bool IsValidBusName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name)
        if (c == ' ' || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x21 ||
            static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

}  // namespace nodelink
