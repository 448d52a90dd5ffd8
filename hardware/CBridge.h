#pragma once
// Keeper of the settings of the three bridge channels. It writes a channel's settings to the module
// only when they change, applies a constant drive current and waits for it to settle, reads the
// settings back, and runs a poll thread that refreshes readings and settings for the Bridge Channels
// dialog. One instance exists; the control panel creates it and destroys it with itself.
//
// The channels are given to the constructor (the option passes its single hardware object) so that
// tests can hand in a recording or simulated one; it must outlive the bridge. The host link is given
// too: its simulation flag is read at each drive, not copied, because the option switches into
// simulation after the bridge exists when the switch box library turns out to be missing.
//
// Threads: the poll thread, measurement threads and the user-interface thread all call in. The lock
// guards the kept per-channel values; module calls are made unlocked. The dialog is only touched from
// OnAnnouncement, OpenChannelDialog and the destructor, which run on the user-interface thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Sync.h"

class IBridgeChannels;
class CHostApp;
class CBridge;

// What the bridge posts after refreshing a channel's settings (kind 0) or reading (kind 1).
struct stBRIDGE_ANNOUNCEMENT {
    CBridge* bridge = nullptr;
    int channel = 0;
    int ok = 0;
    int kind = 0;
};

// The Bridge Channels dialog as the bridge sees it. The dialog owns itself (modeless); when it is
// destroyed it calls DialogClosed() and ForgetDialog(this) of the bridge.
class IBridgeChannelDialog {
public:
    virtual ~IBridgeChannelDialog() = default;
    virtual void BringToFront() = 0;
    virtual void RefreshSettingsRow(int channel) = 0;
    virtual void RefreshStatusRow(int channel) = 0;
    // Closes and destroys the window before returning.
    virtual void Close() = 0;
};

class CBridge {
public:
    // Application message by which the control panel's window receives announcements.
    static constexpr int kAnnouncementMessage = 1034;
    static constexpr int kKindSettings = 0;
    static constexpr int kKindReading = 1;
    static constexpr uint32_t kSettleTime_ms = 5000;
    static constexpr uint32_t kSettlePoll_ms = 100;
    static constexpr uint32_t kDialogPoll_ms = 1000;

    static constexpr double kCurrentMin_uA = 0.01, kCurrentMax_uA = 8000.0;
    static constexpr double kPowerMin_uW = 0.001, kPowerMax_uW = 1000.0;
    static constexpr double kVoltageMin_mV = 1.0, kVoltageMax_mV = 4000.0;

    // Receives every announcement, on the thread that made it; the control panel posts it to its own
    // window as kAnnouncementMessage and, on the user-interface thread, hands it back through
    // OnAnnouncement after checking that `bridge` is still the bridge it owns. Must not block.
    using AnnouncementReceiver = std::function<void(const stBRIDGE_ANNOUNCEMENT&)>;
    // Creates the Bridge Channels dialog (modeless) for this bridge; nullptr when there is no window
    // system.
    using DialogFactory = std::function<IBridgeChannelDialog*(CBridge&)>;

    // Starts the poll thread (below-normal priority), which waits until a dialog wakes it.
    // `host` may be null (never simulating); it must outlive the bridge.
    CBridge(IBridgeChannels& hardware, const CHostApp* host);
    // Closes the dialog, stops the poll thread and waits for it.
    ~CBridge();
    CBridge(const CBridge&) = delete;
    CBridge& operator=(const CBridge&) = delete;

    void SetAnnouncementReceiver(AnnouncementReceiver receiver);
    void SetDialogFactory(DialogFactory factory);

    void SetChannelActive(int channel, int flag);
    int IsChannelActive(int channel) const;

    // 0 = success (the result of the last read-back).
    int SetBridgeChannel(int channel, float current_uA, float powerLimit_uW, int driveMode, int calibrationMode,
                         float voltageLimit_mV, int force);
    // Refreshes from the module, then returns the kept values (power limit always 0). 1 for a channel
    // outside 1 to 3, without touching the module. readBack may be null.
    int GetBridgeChannel(int channel, float* current_uA, float* powerLimit_uW, int* driveMode, int* calibrationMode,
                         float* voltageLimit_mV, std::string* readBack);
    // Reads the channel's settings from the module into the kept values and announces them (kind 0).
    int RefreshChannelConfig(int channel, std::string* text);
    // Channel index 0 to 2. Sets a constant drive current keeping the channel's other settings (the
    // power limit as last written) and waits for it to settle (not in simulation).
    int SetDrive(int index, float current_uA, float* measured_uA, int* settled);
    // Sleeps kSettlePoll_ms at a time until ReadCurrent is within max(|target| * 1 %, 0.005 uA) of the
    // target (1) or limit_ms of clock time have passed (0; at once when limit_ms is 0).
    int WaitForCurrent(int channel, float target_uA, uint32_t limit_ms);
    // One resistance and one current reading, kept and announced (kind 1).
    int PollChannel(int channel, float* resistance_ohm, float* current_uA);

    void GetLimits(double* currentMin_uA, double* currentMax_uA, double* powerMin_uW, double* powerMax_uW,
                   double* voltageMin_mV, double* voltageMax_mV) const;
    // Index 0 or 1 -> 0 and the name; another index -> 1 and an empty text.
    static int GetDriveModeName(int index, std::string* text);
    static int GetCalibrationModeName(int index, std::string* text);
    // "BRIDGE %d %.3f %.3f %d %d %.1f;" cut to 49 characters: the change detector of a setting.
    static std::string CommandText(int channel, double current_uA, double powerLimit_uW, int driveMode,
                                   int calibrationMode, double voltageLimit_mV);

    // A dialog opened: count it and wake the poll thread. DialogClosed counts it down.
    void WakePoll();
    void DialogClosed();
    int OpenDialogCount() const { return m_dialogCount.load(); }
    // Brings the dialog to the front, creating it when there is none.
    void OpenChannelDialog();
    void ForgetDialog(IBridgeChannelDialog* dialog);
    IBridgeChannelDialog* Dialog() const { return m_dialog; }
    // On the user-interface thread, for each announcement the receiver was given.
    void OnAnnouncement(const stBRIDGE_ANNOUNCEMENT& record);

    // The kept values, without touching the module (for the dialog's rows).
    struct stKEPT_CHANNEL {
        float current_uA = 0, voltageLimit_mV = 0;
        // The read-back power limit is no use for rewriting a channel, so the last one written is
        // kept; until the first write it is what the module reported at the first read.
        float powerLimit_uW = 0;
        bool powerLimitKnown = false;
        int driveMode = 0, calibrationMode = 0;
        float resistance_ohm = 0, currentReading_uA = 0;
        int active = 1;
        std::string command, readBack;
    };
    stKEPT_CHANNEL Kept(int channel) const;

    bool SettingsChanged() const { return m_settingsChanged.load() != 0; }
    // Asks the poll thread to read the settings of channels 1 and 2 on its next round.
    void RequestSettingsRefresh() { m_refreshSettings.store(1); }

private:
    static bool ValidChannel(int channel) { return channel >= 1 && channel <= 3; }
    bool InSimulation() const;
    void Announce(int channel, int ok, int kind);
    void WriteSettings(int channel, float current_uA, float powerLimit_uW, int driveMode, int calibrationMode,
                       float voltageLimit_mV);
    void PollLoop();

    IBridgeChannels& m_hw;
    const CHostApp* const m_host;
    mutable std::mutex m_lock;
    stKEPT_CHANNEL m_channels[4];  // index 1..3

    std::atomic<int> m_dialogCount{0};
    std::atomic<int> m_settingsChanged{1};
    std::atomic<int> m_refreshSettings{1};

    std::mutex m_receiverLock;
    AnnouncementReceiver m_receiver;
    DialogFactory m_dialogFactory;
    IBridgeChannelDialog* m_dialog = nullptr;

    plat::Event m_wake{true};
    plat::Event m_stop{true};
    plat::Event m_stopped{true};
    plat::Thread m_pollThread;
};
