/*
 * Holds the log window's text and its visible and minimized flags, and tells a listener when they
 * change. Lines come in through the sink that Create installs or through AddLine, are appended
 * under the State's mutex, and are then announced by Changed. The State has shared ownership, so a
 * sink still in use can outlast the CVdpLog object.
 */
#include "option/CVdpLog.h"

#include "core/WriteLog.h"
#include "option/WindowPort.h"

void CVdpLog::State::AddLine(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(m);
        if (!text.empty()) text += "\r\n";
        text += line;
        if (text.size() > kMaxText) {
            // Whole lines go from the front; a single line longer than the bound keeps its end.
            std::size_t cut = text.size() - kMaxText;
            // The search starts two characters early to catch a line break ending exactly at the
            // cut. With a bound of 8, "aaaa\r\nbbbb\r\ncc" has 14 characters and cut is 6;
            // searching from 4 finds the break there and keeps "bbbb" whole.
            const std::size_t lineStart = text.find("\r\n", cut < 2 ? 0 : cut - 2);
            if (lineStart != std::string::npos && lineStart + 2 < text.size()) cut = lineStart + 2;
            text.erase(0, cut);
            dropped += cut;
        }
    }
    Changed();
}

void CVdpLog::State::Changed() {
    std::function<void()> l;
    {
        std::lock_guard<std::mutex> lock(m);
        l = listener;
    }
    // Called on a copy with the mutex released, because a listener that reads Text would otherwise
    // deadlock. A listener just replaced may therefore still get one call.
    if (l) l();
}

CVdpLog::CVdpLog(IOptionWindowPort& windows) : m_windows(windows), m_s(std::make_shared<State>()) {}

CVdpLog::~CVdpLog() { DestroyWindow(); }

template <class F>
void CVdpLog::Update(F&& change) {
    {
        std::lock_guard<std::mutex> lock(m_s->m);
        // Runs with the mutex held, so the change must not call a method that locks it again.
        change(*m_s);
    }
    m_s->Changed();
}

void CVdpLog::Create(int parentWindow) {
    {
        std::lock_guard<std::mutex> lock(m_s->m);
        // A second Create keeps the first parent and sink.
        if (m_s->window) return;
        m_s->window = true;
        m_s->parent = parentWindow;
    }
    std::shared_ptr<State> state = m_s;
    SetLogWindowSink([state](const std::string& line) { state->AddLine(line); });
    m_windows.LogWindowCreated(*this, parentWindow);
}

void CVdpLog::DestroyWindow() {
    // The port is told while the window flag is still set; the text survives.
    if (HasWindow()) m_windows.LogWindowDestroyed(*this);
    bool had;
    {
        std::lock_guard<std::mutex> lock(m_s->m);
        had = m_s->window;
        m_s->window = m_s->visible = m_s->minimized = false;
    }
    if (had) SetLogWindowSink({});
}

bool CVdpLog::HasWindow() const {
    std::lock_guard<std::mutex> lock(m_s->m);
    return m_s->window;
}

void CVdpLog::Show() {
    // Has no effect on visibility before Create.
    Update([](State& s) { s.visible = s.window; });
}

void CVdpLog::ShowRestored() {
    Update([](State& s) {
        s.visible = s.window;
        s.minimized = false;
    });
}

void CVdpLog::Hide() {
    Update([](State& s) { s.visible = false; });
}

void CVdpLog::Minimize() {
    Update([](State& s) { s.minimized = s.window; });
}

bool CVdpLog::IsVisible() const {
    std::lock_guard<std::mutex> lock(m_s->m);
    return m_s->visible;
}

bool CVdpLog::IsMinimized() const {
    std::lock_guard<std::mutex> lock(m_s->m);
    return m_s->minimized;
}

void CVdpLog::AddLine(const std::string& text) { m_s->AddLine(text); }

std::string CVdpLog::Text() const {
    std::lock_guard<std::mutex> lock(m_s->m);
    return m_s->text;
}

std::string CVdpLog::Text(std::uint64_t* dropped) const {
    // One lock covers both values, so the count belongs to exactly this text.
    std::lock_guard<std::mutex> lock(m_s->m);
    *dropped = m_s->dropped;
    return m_s->text;
}

int CVdpLog::ParentWindow() const {
    std::lock_guard<std::mutex> lock(m_s->m);
    return m_s->parent;
}

void CVdpLog::SetChangeListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(m_s->m);
    m_s->listener = std::move(listener);
}
