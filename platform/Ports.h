#pragma once
// Message boxes and file dialogs go through ports so that nothing ever blocks unseen.
// With a window system the Qt layer installs its own ports; headless runs log the text and answer
// the default button; tests script the answers and read back what was shown.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// Button sets, icons and modality, with the Windows values.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_TASKMODAL = 0x2000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The button a box answers when nobody is there to press one: the first button of the set, the
// second with MB_DEFBUTTON2, the third with MB_DEFBUTTON3 (the last one when the set is shorter).
int DefaultButton(unsigned flags);

class MessageBoxPort {
public:
    virtual ~MessageBoxPort() = default;
    virtual int Show(const std::string& text, const std::string& caption, unsigned flags) = 0;
};

// Writes "caption: text" to standard error, to the optional sink and to every attached headless
// sink, answers the default button.
class HeadlessMessageBox : public MessageBoxPort {
public:
    explicit HeadlessMessageBox(std::function<void(const std::string&)> sink = {});
    int Show(const std::string& text, const std::string& caption, unsigned flags) override;

private:
    std::function<void(const std::string&)> m_sink;
};

// Records every box; answers from a queue, or the default button when the queue is empty.
class ScriptedMessageBox : public MessageBoxPort {
public:
    struct Shown {
        std::string text, caption;
        unsigned flags;
    };
    void QueueAnswer(int button);
    int Show(const std::string& text, const std::string& caption, unsigned flags) override;
    std::vector<Shown> Boxes() const;
    void Clear();

private:
    mutable std::mutex m_;
    std::deque<int> m_answers;
    std::vector<Shown> m_shown;
};

// Receivers of the line of every box a headless port shows, whichever headless instance is current
// when the box comes (a library with a log of its own attaches one while it is installed). A box
// shown through another port (a window system's) reaches none of them. Detach returns once no call
// into that sink is running, so the sink's code may go away afterwards. A sink must not show a box.
using HeadlessSinkId = unsigned;
HeadlessSinkId AttachHeadlessSink(std::function<void(const std::string&)> sink);  // never 0
void DetachHeadlessSink(HeadlessSinkId id);  // 0 and unknown ids are ignored

MessageBoxPort& GetMessageBoxPort();
void SetMessageBoxPort(std::shared_ptr<MessageBoxPort> port);  // nullptr restores the headless one
int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

// File dialog flags, with the Windows values.
enum : unsigned {
    OFN_HIDEREADONLY = 0x4,
    OFN_NOCHANGEDIR = 0x8,
};

struct FileDialogRequest {
    bool open = true;  // open (true) or save (false)
    std::string title;
    std::string initialFolder;
    std::string initialName;
    std::string defaultExtension;
    std::string filter;  // "Text (*.x)|*.x|All files (*.*)|*.*|"
    unsigned flags = 0;
};

class FileDialogPort {
public:
    virtual ~FileDialogPort() = default;
    // The chosen path, or nothing for Cancel.
    virtual std::optional<std::string> Show(const FileDialogRequest& request) = 0;
};

// Logs the request to standard error and cancels.
class HeadlessFileDialog : public FileDialogPort {
public:
    std::optional<std::string> Show(const FileDialogRequest& request) override;
};

// Answers from a queue (nothing = Cancel; an empty queue cancels) and records the requests.
class ScriptedFileDialog : public FileDialogPort {
public:
    void QueueAnswer(std::optional<std::string> path);
    std::optional<std::string> Show(const FileDialogRequest& request) override;
    std::vector<FileDialogRequest> Requests() const;

private:
    mutable std::mutex m_;
    std::deque<std::optional<std::string>> m_answers;
    std::vector<FileDialogRequest> m_requests;
};

FileDialogPort& GetFileDialogPort();
void SetFileDialogPort(std::shared_ptr<FileDialogPort> port);  // nullptr restores the headless one

}  // namespace plat
