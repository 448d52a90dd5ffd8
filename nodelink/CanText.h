#pragma once
// The socketcand text protocol (TCP, raw mode), both sides: splitting a byte stream into "< ... >"
// messages and reading or writing each kind. No I/O here.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "nodelink/CanFrame.h"

namespace nodelink {

// Cuts "< ... >" messages out of a byte stream that may arrive in any pieces. Bytes outside a
// message are skipped (blanks silently, anything else counted as garbage); a message that grows past
// kMaxMessage without its ">" is dropped, so a peer sending endless junk costs bounded memory.
class CMessageSplitter {
public:
    static constexpr std::size_t kMaxMessage = 512;

    void Feed(std::string_view bytes);
    // The next complete message, "<" and ">" included.
    std::optional<std::string> Next();
    // Bytes and over-long messages thrown away so far.
    std::size_t Garbage() const { return m_garbage; }
    void Reset();

private:
    std::string m_pending;  // complete messages not yet taken, each ended by '>'
    std::string m_current;  // the message being collected ("" when outside one)
    std::size_t m_garbage = 0;
};

// What a server sends.
enum class ServerMessage { Hi, Ok, Echo, Error, Frame, Unknown };
struct stSERVER_MESSAGE {
    ServerMessage kind = ServerMessage::Unknown;
    stCAN_FRAME frame;  // Frame
    double time_s = 0.0;  // Frame: the server's time stamp
    std::string text;  // Error: the words after "error"
};
stSERVER_MESSAGE ParseServerMessage(std::string_view message);

// What a client sends.
enum class ClientCommand { Open, RawMode, Echo, Send, BadSend, Unknown };
struct stCLIENT_COMMAND {
    ClientCommand kind = ClientCommand::Unknown;
    std::string bus;  // Open
    stCAN_FRAME frame;  // Send
};
stCLIENT_COMMAND ParseClientCommand(std::string_view message);

// "< send 605 8 40 18 10 01 00 00 00 00 >": the id in hex (eight digits for an extended id).
std::string FormatSend(const stCAN_FRAME& frame);
// "< frame 605 12.000034 4018100100000000 >": the form the daemon writes (data run together).
std::string FormatFrame(const stCAN_FRAME& frame, long seconds, long microseconds);
// True for a name a bus may have on the wire: 1 to 32 characters, no blank, '<' or '>'.
bool IsValidBusName(std::string_view name);

}  // namespace nodelink
