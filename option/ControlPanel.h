#pragma once
// The control panel's logic (dialog 201, caption "Resistra"): it owns the bridge channel settings,
// the option object and the platform sample description, and keeps the state its controls show.
// Windows bind to this object; it holds no widget.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "hardware/CBridge.h"
#include "option/Installation.h"

class CResistOption;
struct CTaigaSample;

class CDlgMain {
public:
    static constexpr const char* kCaption = "Resistra";

    // `links`: the installation's host link, hardware object and log window.
    explicit CDlgMain(const stOPTION_LINKS& links);
    // Deletes the bridge settings, then the option object, then the sample description.
    ~CDlgMain();
    CDlgMain(const CDlgMain&) = delete;
    CDlgMain& operator=(const CDlgMain&) = delete;

    // Creates the window as a modeless child of the host's main window and runs its initialisation:
    // the bridge settings (on the installation's hardware object), the option object and the sample
    // description, in this order; then "Log Raw Data" is ticked and the raw data mode is 1.
    void Create(int parentWindow);
    // The window goes; the owned objects stay until the panel is deleted.
    void DestroyWindow();
    bool HasWindow() const { return m_window; }
    int ParentWindow() const { return m_parent; }

    void Show();
    void ShowRestored();
    void Minimize();
    void Hide();
    // The close box only hides the panel; UnInstall destroys it.
    void OnClose() { Hide(); }
    bool IsVisible() const { return m_visible; }
    bool IsMinimized() const { return m_minimized; }
    // UnInstall asks first; the panel always agrees.
    bool CanClose() const { return true; }

    CBridge* Bridge() const { return m_bridge.get(); }
    CResistOption* Option() const { return m_option.get(); }
    CTaigaSample* Sample() const { return m_sample.get(); }

    // ---- raw data logging ----
    // The RawDataMode setting: the bits ticking "Log Raw Data" adds.
    int ConfiguredRawDataMode() const { return m_configuredRawDataMode; }
    void SetConfiguredRawDataMode(int mode) { m_configuredRawDataMode = mode; }
    int RawDataMode() const { return m_rawDataMode; }
    void SetRawDataMode(int mode) { m_rawDataMode = mode; }
    bool LogRawDataChecked() const { return m_logRawData; }
    void SetLogRawDataChecked(bool checked) { m_logRawData = checked; }
    // The user ticks or clears "Log Raw Data": 0 when cleared, else 1 | the configured mode.
    void OnLogRawData(bool checked);

    // ---- texts and enabling ----
    // The title, the path text and the data file controls are also set by a sequence's change of
    // data file and by WriteData's fallback, on other threads than the window's; each change is
    // announced, so that the window shows it at once.
    std::string Title() const {
        std::lock_guard<std::mutex> lock(m_textLock);
        return m_title;
    }
    void SetTitle(const std::string& title) {
        {
            std::lock_guard<std::mutex> lock(m_textLock);
            m_title = title;
        }
        Changed();
    }
    bool InstalledChecked() const { return m_installed; }
    void SetInstalledChecked(bool checked) { m_installed = checked; }
    std::string PathText() const {
        std::lock_guard<std::mutex> lock(m_textLock);
        return m_pathText;
    }
    void SetPathText(const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(m_textLock);
            m_pathText = text;
        }
        Changed();
    }
    // The selected data file: the title and the path text, with the controls that need a file.
    void ShowDatafile(const std::string& path);
    // The path text, "View", "Sample Data..." and "van der Pauw" follow whether a data file is selected.
    void EnableDatafileControls(bool enable);
    bool PathTextEnabled() const { return Locked(m_pathTextEnabled); }
    bool ViewEnabled() const { return Locked(m_viewEnabled); }
    bool SampleDataEnabled() const { return Locked(m_sampleDataEnabled); }
    bool VanDerPauwEnabled() const { return Locked(m_vanDerPauwEnabled); }
    // The tooltip of the path text: the selected file's full path when the text is enabled.
    std::string PathToolTip() const;

    // ---- bridge announcements (application message 1034) ----
    // The window layer posts each record to the user-interface thread and hands it to
    // OnAnnouncementMessage there. Without a poster the record is handed back at once; there is
    // then no Bridge Channels dialog for it to touch.
    using Poster = std::function<void(const stBRIDGE_ANNOUNCEMENT&)>;
    void SetAnnouncementPoster(Poster poster);
    void OnAnnouncementMessage(const stBRIDGE_ANNOUNCEMENT& record);

    // Called after every change of the state above (the window refreshes its controls).
    void SetChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }

private:
    void Changed();
    bool Locked(const bool& flag) const {
        std::lock_guard<std::mutex> lock(m_textLock);
        return flag;
    }
    void Announce(const stBRIDGE_ANNOUNCEMENT& record);

    const stOPTION_LINKS m_links;
    bool m_window = false, m_visible = false, m_minimized = false;
    int m_parent = 0;
    std::unique_ptr<CBridge> m_bridge;
    std::unique_ptr<CResistOption> m_option;
    std::unique_ptr<CTaigaSample> m_sample;

    // Set by the window thread (the check box, a saved settings file) while a run reads them.
    std::atomic<int> m_configuredRawDataMode{0};
    std::atomic<int> m_rawDataMode{0};
    std::atomic<bool> m_logRawData{false};

    mutable std::mutex m_textLock;
    std::string m_title = kCaption;
    std::string m_pathText;
    bool m_installed = false;
    bool m_pathTextEnabled = false, m_viewEnabled = false, m_sampleDataEnabled = false, m_vanDerPauwEnabled = false;

    std::mutex m_posterLock;
    Poster m_poster;
    std::function<void()> m_listener;
};
