/*
 * Turns each button into a list of steps and plays it against the port. Start takes a list only
 * when nothing is running, and RunSteps works from the front of the queue, handing control to the
 * clock at a wait or an incomplete read and resuming from the callback. A read's handler stores
 * the reply in the state and may put further steps ahead of the rest. Finish ends a sequence
 * normally, while Fail and ClosePort drop it and change the generation so that late callbacks do
 * nothing. Observers learn of changes through Notify and then read State().
 */
#include "monitor/CMonitorController.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "switchbox/SwitchProtocol.h"

namespace monitor {

namespace {

using switchbox::kHall;
using switchbox::kPattern180;
using switchbox::kPattern90;
using switchbox::kPolarityReverse;

// As a read limit this means whatever the port holds; it is used outside a sequence's own reads.
constexpr std::size_t kEverything = std::numeric_limits<std::size_t>::max();

// "Read Config" asks the relays kind by kind in this order (Hall before the 180° pattern); the
// read-backs that end it go polarity, 90°, 180°, Hall.
constexpr int kReadConfigKinds[] = {kPolarityReverse, kPattern90, kHall, kPattern180};
constexpr int kReadBackKinds[] = {kPolarityReverse, kPattern90, kPattern180, kHall};

// The lookup result is dereferenced directly, so the byte must be one the command table contains.
switchbox::stBOX_COMMAND Command(char byte) { return *switchbox::FindBoxCommand(static_cast<unsigned char>(byte)); }

}  // namespace

// Port and clock are kept by reference and must outlive the controller; the destructor still calls
// the port.
CMonitorController::CMonitorController(IMonitorPort& port, IMonitorClock& clock, stMONITOR_TIMING timing)
    : m_port(port), m_clock(clock), m_timing(timing) {
    m_port.SetListener(this);
}

CMonitorController::~CMonitorController() { m_port.SetListener(nullptr); }

CMonitorController::stSTEP CMonitorController::Write(std::string bytes) {
    stSTEP s;
    s.kind = stSTEP::Kind::Write;
    s.bytes = std::move(bytes);
    return s;
}

CMonitorController::stSTEP CMonitorController::Wait(int ms) {
    stSTEP s;
    s.kind = stSTEP::Kind::Wait;
    s.ms = ms;
    return s;
}

CMonitorController::stSTEP CMonitorController::Read(std::size_t most, std::function<Steps(const std::string&)> reply) {
    stSTEP s;
    s.kind = stSTEP::Kind::Read;
    s.most = most;
    s.reply = std::move(reply);
    return s;
}

CMonitorController::stSTEP CMonitorController::Do(std::function<void()> action) {
    stSTEP s;
    s.kind = stSTEP::Kind::Do;
    s.action = std::move(action);
    return s;
}

// Changes the shown state only: the port is not opened here, and the "Com:" text is fixed rather
// than a port name.
void CMonitorController::Activate() {
    m_state.active = true;
    m_state.com = "hallo";
    Notify();
}

// Leaves the port open and lets a running sequence go on to its end.
void CMonitorController::Deactivate() {
    m_state.active = false;
    Notify();
}

// The member pointer selects which state field receives the reply, so one builder serves all the
// plain queries. The reply is stored as it came, even when short or empty, and the settle pause is
// added only for commands that have one.
CMonitorController::Steps CMonitorController::QuerySteps(char command, std::string stMONITOR_STATE::*field) {
    const switchbox::stBOX_COMMAND c = Command(command);
    Steps steps = {Write(std::string(1, command)), Wait(c.replyWait_ms),
                   Read(static_cast<std::size_t>(c.replyChars), [this, field](const std::string& reply) {
                       m_state.*field = reply;
                       return Steps{};
                   })};
    if (c.settle_ms > 0) steps.push_back(Wait(c.settle_ms));
    return steps;
}

CMonitorController::Steps CMonitorController::ClickSteps(int kind, int channel, bool checked) {
    const char letter = checked ? switchbox::RelayOnLetter(kind, channel) : switchbox::RelayOffLetter(kind, channel);
    Steps steps = {Write(std::string(1, letter))};
    // Only channel 1's polarity box reads its relay back after a click.
    if (kind == kPolarityReverse && channel == 1) {
        for (stSTEP& s : ReadBackSteps(kind, channel)) steps.push_back(std::move(s));
    }
    return steps;
}

CMonitorController::Steps CMonitorController::ReadBackSteps(int kind, int channel) {
    const char query = switchbox::RelayMonitorStateQuery(kind, channel);
    const switchbox::stBOX_COMMAND c = Command(query);
    const int bit = switchbox::RelayStateBit(kind, channel);
    // The first wait and one-character read take up what the line may still hold from an earlier
    // command, so that it is not counted as part of the query's answer. With nothing there, the
    // read simply times out.
    return {Wait(c.replyWait_ms), Read(1, [](const std::string&) { return Steps{}; }), Write(std::string(1, query)),
            Wait(c.replyWait_ms), Read(static_cast<std::size_t>(c.replyChars), [this, bit](const std::string& reply) {
                m_state.monitor[static_cast<std::size_t>(bit)] = switchbox::RelayAnswerIsOn(reply);
                return Steps{};
            })};
}

// The whole list is built in advance, but each handler compares with the state at the moment its
// reply arrives.
CMonitorController::Steps CMonitorController::ReadConfigSteps() {
    Steps steps;
    for (int kind : kReadConfigKinds) {
        for (int channel = 1; channel <= switchbox::kChannelCount; ++channel) {
            const char query = switchbox::RelaySetStateQuery(kind, channel);
            const switchbox::stBOX_COMMAND c = Command(query);
            steps.push_back(Write(std::string(1, query)));
            steps.push_back(Wait(c.replyWait_ms));
            steps.push_back(
                Read(static_cast<std::size_t>(c.replyChars), [this, kind, channel](const std::string& reply) {
                    const bool on = switchbox::RelayAnswerIsOn(reply);
                    bool& box = m_state.relay[static_cast<std::size_t>(switchbox::RelayStateBit(kind, channel))];
                    // A box that already agrees with the relay sends nothing more, so repeating
                    // the command on unchanged relays only queries them.
                    if (box == on) return Steps{};
                    // Setting the box from the program fires its click handler.
                    box = on;
                    // These steps run before the remaining queries. If channel 1's polarity box is
                    // off and the answer is on, the on letter and its five read-back steps go out
                    // before channel 2 is asked.
                    return ClickSteps(kind, channel, on);
                }));
        }
    }
    for (char command : {'%', '7', '6', '8'}) {
        std::string stMONITOR_STATE::*field = command == '%'   ? &stMONITOR_STATE::firmware
                                              : command == '7' ? &stMONITOR_STATE::temperature
                                              : command == '6' ? &stMONITOR_STATE::uptime
                                                               : &stMONITOR_STATE::voltage;
        for (stSTEP& s : QuerySteps(command, field)) steps.push_back(std::move(s));
    }
    for (stSTEP& s : QuerySteps('5', &stMONITOR_STATE::status)) steps.push_back(std::move(s));
    steps.push_back(Wait(switchbox::kQueryWait_ms));
    for (int kind : kReadBackKinds) {
        for (int channel = 1; channel <= switchbox::kChannelCount; ++channel) {
            for (stSTEP& s : ReadBackSteps(kind, channel)) steps.push_back(std::move(s));
        }
    }
    return steps;
}

CMonitorController::Steps CMonitorController::ListingSteps(char command, Listing listing) {
    const switchbox::stBOX_COMMAND c = Command(command);
    return {Write(std::string(1, command)), Wait(c.replyWait_ms),
            Read(static_cast<std::size_t>(c.replyChars), [this, listing](const std::string& reply) {
                (listing == Listing::LightCodes ? m_state.lightListing : m_state.commandSetListing) = reply;
                // Showing the window is a step of its own so that FinishRead announces the stored
                // text first and the listing opens after that.
                return Steps{Do([this, listing] {
                    if (m_events) m_events->ShowListing(listing);
                })};
            })};
}

bool CMonitorController::Run(MonitorCommand command) {
    switch (command) {
        case MonitorCommand::ReadConfig: return Start(ReadConfigSteps());
        case MonitorCommand::SetDefaultsAndRead: {
            // The relay boxes are not cleared here; the answers to the queries that follow correct
            // those that differ. No wait separates this byte from the first query.
            Steps steps = {Write(std::string(1, switchbox::kAllRelaysOff))};
            for (stSTEP& s : ReadConfigSteps()) steps.push_back(std::move(s));
            return Start(std::move(steps));
        }
        // The single-byte commands neither wait nor read. Anything the box answers ends up in the
        // terminal text, through Finish or OnBytesArrived.
        case MonitorCommand::ShortChannel1: return Start({Write("1")});
        case MonitorCommand::ShortChannel2: return Start({Write("2")});
        case MonitorCommand::ShortChannel3: return Start({Write("3")});
        case MonitorCommand::OptoTest: return Start({Write("4")});
        case MonitorCommand::ShortAll: return Start({Write("+")});
        case MonitorCommand::ActivateAll: return Start({Write("-")});
        case MonitorCommand::QueryFirmware: return Start(QuerySteps('%', &stMONITOR_STATE::firmware));
        case MonitorCommand::UpdateTemperature: return Start(QuerySteps('7', &stMONITOR_STATE::temperature));
        case MonitorCommand::UpdateUptime: return Start(QuerySteps('6', &stMONITOR_STATE::uptime));
        case MonitorCommand::UpdateVoltage: return Start(QuerySteps('8', &stMONITOR_STATE::voltage));
        case MonitorCommand::LightIndicator: return Start(ListingSteps('?', Listing::LightCodes));
        case MonitorCommand::CommandSet: return Start(ListingSteps('!', Listing::CommandSet));
    }
    return false;
}

bool CMonitorController::ClickRelay(int kind, int channel, bool checked) {
    // Busy is tested before the box state is written; leaving it to Start would record a click
    // whose letter was never sent.
    if (m_state.busy || !switchbox::IsValidRelayKind(kind) || !switchbox::IsValidChannel(channel)) return false;
    m_state.relay[static_cast<std::size_t>(switchbox::RelayStateBit(kind, channel))] = checked;
    return Start(ClickSteps(kind, channel, checked));
}

bool CMonitorController::ClickReadBack(int kind, int channel) {
    if (!switchbox::IsValidRelayKind(kind) || !switchbox::IsValidChannel(channel)) return false;
    return Start(ReadBackSteps(kind, channel));
}

bool CMonitorController::Send(const std::string& text, bool newLine) {
    // With the new line, "ab" goes out as four bytes, and empty text still sends the two line-end
    // bytes.
    return Start({Write(newLine ? text + "\r\n" : text)});
}

void CMonitorController::ClosePort() {
    // The new number makes waits already handed to the clock stale; they cannot be cancelled
    // there.
    ++m_generation;
    m_steps.clear();
    m_state.busy = false;
    m_state.com.clear();
    m_port.Close();
    Notify();
}

// True means the sequence was accepted, not that it succeeded: a failed write still returns true
// and is reported through Fail. Busy is set before the first Notify so that the controls are
// disabled before any byte goes out.
bool CMonitorController::Start(Steps steps) {
    if (m_state.busy) return false;
    m_state.busy = true;
    m_steps.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    Notify();
    RunSteps();
    return true;
}

void CMonitorController::RunSteps() {
    while (!m_steps.empty()) {
        // The step leaves the queue before it runs, because handlers insert at the front and Fail
        // empties the queue.
        stSTEP step = std::move(m_steps.front());
        m_steps.pop_front();
        switch (step.kind) {
            case stSTEP::Kind::Write:
                if (!m_port.Write(step.bytes)) {
                    // The error text is fetched before Fail closes the port.
                    Fail("The port cannot be written: " + m_port.LastError());
                    return;
                }
                break;
            case stSTEP::Kind::Wait: {
                // If the port is closed during the wait, m_generation moves on, say from 3 to 4,
                // and the callback holding 3 does not touch a newer sequence.
                const unsigned generation = m_generation;
                After(step.ms, [this, generation] {
                    if (generation == m_generation) RunSteps();
                });
                return;
            }
            case stSTEP::Kind::Read:
                // The step moves into a member because the read may outlast this call and continue
                // from clock callbacks.
                m_read = std::move(step);
                m_reply = Take(m_read.most);
                if (m_reply.size() < m_read.most) {
                    const unsigned generation = m_generation;
                    After(m_timing.readTimeout_ms, [this, generation] { ContinueRead(generation); });
                    return;
                }
                FinishRead();
                // FinishRead has already called RunSteps for the rest of the queue, so this loop
                // must not go on.
                return;
            case stSTEP::Kind::Do: step.action(); break;
        }
    }
    Finish();
}

void CMonitorController::ContinueRead(unsigned generation) {
    if (generation != m_generation) return;
    bool arrived = false;
    // Only the missing characters are requested. For a read of 4 that has 3 after one timeout,
    // another timeout is granted; if nothing comes in it, the handler gets those 3.
    m_reply += Take(m_read.most - m_reply.size(), &arrived);
    if (arrived && m_reply.size() < m_read.most) {
        After(m_timing.readTimeout_ms, [this, generation] { ContinueRead(generation); });
        return;
    }
    FinishRead();
}

void CMonitorController::FinishRead() {
    // The handler must run before m_read is reset, since the function object lives in it.
    Steps next = m_read.reply ? m_read.reply(m_reply) : Steps{};
    m_read = {};
    m_steps.insert(m_steps.begin(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    Notify();
    RunSteps();
}

void CMonitorController::Finish() {
    m_state.busy = false;
    // What no step read is the terminal's, as when the receive notification ran after a handler.
    if (m_port.IsOpen()) m_state.terminal += Take(kEverything);
    Notify();
}

// Serves failed writes and failures the port reports itself, even when idle. The state is fully
// reset before PortFailed is called, so that handler sees a closed, idle controller.
void CMonitorController::Fail(const std::string& message) {
    ++m_generation;
    m_steps.clear();
    m_read = {};
    m_state.busy = false;
    m_state.active = false;
    m_state.com.clear();
    m_port.Close();
    Notify();
    if (m_events) m_events->PortFailed(message);
}

void CMonitorController::OnBytesArrived() {
    if (m_state.busy) return;  // the running sequence's next read takes them
    const std::string text = Take(kEverything);
    if (text.empty()) return;
    m_state.terminal += text;
    Notify();
}

void CMonitorController::OnPortFailure(const std::string& message) { Fail(message); }

std::string CMonitorController::Take(std::size_t most, bool* arrived) {
    std::string text = m_port.Read(most);
    // Judged before the NULs are removed: a lone NUL yields empty text but still counts as an
    // arrival, which keeps a waiting read alive.
    if (arrived) *arrived = !text.empty();
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

void CMonitorController::Notify() {
    if (m_events) m_events->StateChanged();
}

void CMonitorController::After(int ms, std::function<void()> done) {
    // The callback holds only a weak reference, which expires with the controller, so a clock that
    // fires later never calls into a destroyed object.
    std::weak_ptr<int> alive = m_alive;
    m_clock.After(ms, [alive, done = std::move(done)] {
        if (!alive.expired()) done();
    });
}

}  // namespace monitor
