#include "option/CVdpLog.h"

#include "core/WriteLog.h"

void CVdpLog::State::AddLine(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(m);
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    Changed();
}

void CVdpLog::State::Changed() {
    std::function<void()> l;
    {
        std::lock_guard<std::mutex> lock(m);
        l = listener;
    }
    if (l) l();
}

CVdpLog::CVdpLog() : s_(std::make_shared<State>()) {}

CVdpLog::~CVdpLog() { DestroyWindow(); }

template <class F>
void CVdpLog::Update(F&& change) {
    {
        std::lock_guard<std::mutex> lock(s_->m);
        change(*s_);
    }
    s_->Changed();
}

void CVdpLog::Create(int parentWindow) {
    {
        std::lock_guard<std::mutex> lock(s_->m);
        if (s_->window) return;
        s_->window = true;
        s_->parent = parentWindow;
    }
    std::shared_ptr<State> state = s_;
    SetLogWindowSink([state](const std::string& line) { state->AddLine(line); });
}

void CVdpLog::DestroyWindow() {
    bool had;
    {
        std::lock_guard<std::mutex> lock(s_->m);
        had = s_->window;
        s_->window = s_->visible = s_->minimized = false;
    }
    if (had) SetLogWindowSink({});
}

bool CVdpLog::HasWindow() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->window;
}

void CVdpLog::Show() {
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
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->visible;
}

bool CVdpLog::IsMinimized() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->minimized;
}

void CVdpLog::AddLine(const std::string& text) { s_->AddLine(text); }

std::string CVdpLog::Text() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->text;
}

int CVdpLog::ParentWindow() const {
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->parent;
}

void CVdpLog::SetChangeListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->listener = std::move(listener);
}
