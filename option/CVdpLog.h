#pragma once
// The log window's logic: every line WriteLog appends is also added here (without the clock
// value). A window shows Text() and listens for changes; headless runs keep the text.
// Closing the window only hides it; the lines stay. The text keeps the newest kMaxText characters
// (what the window's edit box holds), cut at a line start, so a long run's log costs no more.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class IOptionWindowPort;

class CVdpLog {
public:
    // `windows` makes and drops the window; it outlives this object.
    explicit CVdpLog(IOptionWindowPort& windows);
    ~CVdpLog();
    CVdpLog(const CVdpLog&) = delete;
    CVdpLog& operator=(const CVdpLog&) = delete;

    // Creates the window as a modeless child of the host's main window and attaches it to
    // WriteLog. Once only.
    void Create(int parentWindow);
    // Detaches from WriteLog and drops the window; the object may then be deleted.
    void DestroyWindow();
    bool HasWindow() const;

    void Show();
    void ShowRestored();
    void Hide();
    void Minimize();
    bool IsVisible() const;
    bool IsMinimized() const;

    static constexpr std::size_t kMaxText = 32767;

    // Appends one line: a line break first unless the box is empty, so it never ends in an empty line.
    void AddLine(const std::string& text);
    std::string Text() const;
    // The text and how many characters were dropped before it since the start (the position of
    // its first character in everything added).
    std::string Text(std::uint64_t* dropped) const;
    int ParentWindow() const;

    // Called after every change, on the thread that made it (a window marshals to its own thread).
    void SetChangeListener(std::function<void()> listener);

private:
    // Shared with WriteLog's window sink, so a line arriving from a worker thread while the window
    // is destroyed still lands in live storage.
    struct State {
        mutable std::mutex m;
        std::string text;
        std::uint64_t dropped = 0;
        int parent = 0;
        bool window = false, visible = false, minimized = false;
        std::function<void()> listener;
        void AddLine(const std::string& line);
        void Changed();
    };
    template <class F>
    void Update(F&& change);
    IOptionWindowPort& m_windows;
    std::shared_ptr<State> m_s;
};
