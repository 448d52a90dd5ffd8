#include "platform/Ports.h"

#include <unistd.h>

#include <cstdio>
#include <shared_mutex>
#include <utility>

#include "platform/detail/ServiceSlot.h"

namespace plat {

namespace {

detail::ServiceSlot<MessageBoxPort>& BoxSlot() {
    static auto* slot = new detail::ServiceSlot<MessageBoxPort>([] { return std::make_shared<HeadlessMessageBox>(); });
    return *slot;
}

detail::ServiceSlot<FileDialogPort>& DialogSlot() {
    static auto* slot = new detail::ServiceSlot<FileDialogPort>([] { return std::make_shared<HeadlessFileDialog>(); });
    return *slot;
}

struct stHEADLESS_SINKS {
    // Shared while lines are delivered, so that Detach waits for a delivery that is under way.
    std::shared_mutex lock;
    HeadlessSinkId next = 1;
    std::vector<std::pair<HeadlessSinkId, std::function<void(const std::string&)>>> sinks;
};

stHEADLESS_SINKS& HeadlessSinks() {
    static auto* sinks = new stHEADLESS_SINKS();
    return *sinks;
}

// One write per line so that lines from several threads do not interleave.
void ToStderr(const std::string& line) {
    std::string s = line + "\n";
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(STDERR_FILENO, s.data() + done, s.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

int DefaultButton(unsigned flags) {
    static const std::vector<int> sets[] = {
        {IDOK},  // MB_OK
        {IDOK, IDCANCEL},  // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},  // MB_YESNOCANCEL
        {IDYES, IDNO},  // MB_YESNO
        {IDRETRY, IDCANCEL},  // MB_RETRYCANCEL
    };
    unsigned set = flags & 0xFu;
    if (set >= std::size(sets)) set = 0;
    const std::vector<int>& buttons = sets[set];
    size_t which = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    if (which >= buttons.size()) which = buttons.size() - 1;
    return buttons[which];
}

HeadlessMessageBox::HeadlessMessageBox(std::function<void(const std::string&)> sink) : m_sink(std::move(sink)) {}

int HeadlessMessageBox::Show(const std::string& text, const std::string& caption, unsigned flags) {
    std::string line = caption + ": " + text;
    ToStderr(line);
    if (m_sink) m_sink(line);
    stHEADLESS_SINKS& attached = HeadlessSinks();
    std::shared_lock<std::shared_mutex> lk(attached.lock);
    for (const auto& entry : attached.sinks) entry.second(line);
    return DefaultButton(flags);
}

HeadlessSinkId AttachHeadlessSink(std::function<void(const std::string&)> sink) {
    stHEADLESS_SINKS& attached = HeadlessSinks();
    std::unique_lock<std::shared_mutex> lk(attached.lock);
    const HeadlessSinkId id = attached.next++;
    if (attached.next == 0) attached.next = 1;
    if (sink) attached.sinks.emplace_back(id, std::move(sink));
    return id;
}

void DetachHeadlessSink(HeadlessSinkId id) {
    if (id == 0) return;
    stHEADLESS_SINKS& attached = HeadlessSinks();
    std::unique_lock<std::shared_mutex> lk(attached.lock);
    std::erase_if(attached.sinks, [id](const auto& entry) { return entry.first == id; });
}

void ScriptedMessageBox::QueueAnswer(int button) {
    std::lock_guard<std::mutex> lk(m_);
    m_answers.push_back(button);
}

int ScriptedMessageBox::Show(const std::string& text, const std::string& caption, unsigned flags) {
    std::lock_guard<std::mutex> lk(m_);
    m_shown.push_back({text, caption, flags});
    if (m_answers.empty()) return DefaultButton(flags);
    int a = m_answers.front();
    m_answers.pop_front();
    return a;
}

std::vector<ScriptedMessageBox::Shown> ScriptedMessageBox::Boxes() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_shown;
}

void ScriptedMessageBox::Clear() {
    std::lock_guard<std::mutex> lk(m_);
    m_shown.clear();
    m_answers.clear();
}

MessageBoxPort& GetMessageBoxPort() { return BoxSlot().Get(); }
void SetMessageBoxPort(std::shared_ptr<MessageBoxPort> port) { BoxSlot().Set(std::move(port)); }
int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return GetMessageBoxPort().Show(text, caption, flags);
}

std::optional<std::string> HeadlessFileDialog::Show(const FileDialogRequest& request) {
    std::string line = std::string(request.open ? "Open" : "Save") + " file dialog \"" + request.title +
                       "\" (folder \"" + request.initialFolder + "\", name \"" + request.initialName +
                       "\"): cancelled, no window system";
    ToStderr(line);
    return std::nullopt;
}

void ScriptedFileDialog::QueueAnswer(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lk(m_);
    m_answers.push_back(std::move(path));
}

std::optional<std::string> ScriptedFileDialog::Show(const FileDialogRequest& request) {
    std::lock_guard<std::mutex> lk(m_);
    m_requests.push_back(request);
    if (m_answers.empty()) return std::nullopt;
    auto a = std::move(m_answers.front());
    m_answers.pop_front();
    return a;
}

std::vector<FileDialogRequest> ScriptedFileDialog::Requests() const {
    std::lock_guard<std::mutex> lk(m_);
    return m_requests;
}

FileDialogPort& GetFileDialogPort() { return DialogSlot().Get(); }
void SetFileDialogPort(std::shared_ptr<FileDialogPort> port) { DialogSlot().Set(std::move(port)); }

}  // namespace plat
