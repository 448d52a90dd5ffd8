// Test doubles for the monitor's logic: a hand-stepped clock and a port with the box model behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulators/rbx200/CSwitchBoxModel.h"
#include "monitor/IMonitorPort.h"

namespace monitor_test {

// Virtual time that moves only when the test runs the due callbacks.
class ManualClock : public monitor::IMonitorClock {
public:
    void After(int ms, std::function<void()> done) override {
        m_pending.push_back({m_now + static_cast<std::uint64_t>(ms), m_sequence++, std::move(done)});
    }
    // Runs callbacks in time order until none is left (or `until` is passed); returns false if the
    // sequence did not settle within a bound.
    bool RunUntilIdle(std::optional<std::uint64_t> until = std::nullopt) {
        for (int guard = 0; guard < 100000; ++guard) {
            if (m_pending.empty()) return true;
            std::size_t next = 0;
            for (std::size_t i = 1; i < m_pending.size(); ++i) {
                const Pending& a = m_pending[i];
                const Pending& b = m_pending[next];
                if (a.due < b.due || (a.due == b.due && a.sequence < b.sequence)) next = i;
            }
            if (until && m_pending[next].due > *until) {
                m_now = *until;
                return true;
            }
            Pending p = std::move(m_pending[next]);
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(next));
            m_now = p.due;
            p.done();
        }
        return false;
    }
    std::uint64_t Now() const { return m_now; }
    bool Idle() const { return m_pending.empty(); }

private:
    struct Pending {
        std::uint64_t due;
        std::uint64_t sequence;
        std::function<void()> done;
    };
    std::uint64_t m_now = 0;
    std::uint64_t m_sequence = 0;
    std::vector<Pending> m_pending;
};

// A port whose far end is the box model (or nothing at all). Every write is logged with the clock's
// time; replies land in the receive buffer at once.
class ScriptedBoxPort : public monitor::IMonitorPort {
public:
    struct Written {
        std::uint64_t at;
        std::string bytes;
    };

    explicit ScriptedBoxPort(const ManualClock& clock, rbx200::stBOX_SETTINGS settings = {})
        : m_clock(clock), m_box(settings) {}

    bool attached = true;  // false: no box on the line, nothing ever answers
    std::optional<std::size_t> failWriteAt;  // index of the write that fails
    std::map<char, std::string> replies;  // a byte's reply instead of the model's

    bool IsOpen() const override { return m_open; }
    void Close() override { m_open = false; }
    bool Write(std::string_view bytes) override {
        if (!m_open) {
            m_error = "not open";
            return false;
        }
        if (failWriteAt && m_written.size() == *failWriteAt) {
            m_error = "Input/output error";
            return false;
        }
        m_written.push_back({m_clock.Now(), std::string(bytes)});
        if (!attached) return true;
        std::string reply;
        for (char c : bytes) {
            const auto it = replies.find(c);
            const std::string model = m_box.Receive(static_cast<unsigned char>(c), 0);
            reply += it != replies.end() ? it->second : model;
        }
        Arrive(reply);
        return true;
    }
    std::string Read(std::size_t most) override {
        const std::size_t n = std::min(most, m_received.size());
        std::string text = m_received.substr(0, n);
        m_received.erase(0, n);
        return text;
    }
    std::string LastError() const override { return m_error; }
    void SetListener(monitor::IMonitorPortListener* listener) override { m_listener = listener; }

    // Bytes from the box's side, outside any command.
    void Arrive(const std::string& bytes) {
        if (bytes.empty()) return;
        m_received += bytes;
        if (m_listener) m_listener->OnBytesArrived();
    }
    void Vanish() {
        m_open = false;
        if (m_listener) m_listener->OnPortFailure("The device is gone");
    }

    rbx200::CSwitchBoxModel& box() { return m_box; }
    const std::vector<Written>& written() const { return m_written; }
    // Every byte written so far, in order.
    std::string bytes() const {
        std::string all;
        for (const Written& w : m_written) all += w.bytes;
        return all;
    }
    void ClearWritten() { m_written.clear(); }

private:
    const ManualClock& m_clock;
    rbx200::CSwitchBoxModel m_box;
    bool m_open = true;
    std::string m_received;
    std::string m_error;
    std::vector<Written> m_written;
    monitor::IMonitorPortListener* m_listener = nullptr;
};

}  // namespace monitor_test
