#pragma once
// The rules of the measuring dialogs, without widgets: the quick measure, IV curve, bridge
// channels and switch test dialogs. Each holds the texts and enabled states its window shows;
// the window writes the control values into it, calls its handlers and redraws from it. Their
// workers never touch a window: what a worker finishes reaches the window thread through the
// poster the window gives (its message loop).
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "measure/BusyFlag.h"
#include "measure/QuickMeasureRun.h"
#include "measure/RunRecord.h"
#include "platform/Sync.h"

class CBridge;
class CHostApp;
class IBridgeChannels;
class IPlatformReadings;
class CResistOption;

namespace ui {

// Queues a call to the window thread (the dialog's finish message).
using Poster = std::function<void(std::function<void()>)>;

// Accepts 1 to 8 decimal digits with a value of 1 to 65536.
std::optional<unsigned> ParseReadings(const std::string& text);
// A whole decimal number (surrounding blanks allowed), finite.
std::optional<double> ParseNumber(const std::string& text);

// A control value a dialog refused: the message names the field, quotes what it holds and says
// what is allowed; the window shows the message and gives the field the focus.
struct stREFUSED_FIELD {
    enum class Field { None, Readings, Excitation, Steps };
    Field field = Field::None;
    int channel = 0;  // 1..3 for an excitation or a steps field
    std::string message;
};

// An R-squared with as many digits as it takes to tell it from 1 (0.9999996 never reads "1").
std::string FormatRSquared(double r2);

// ---- "van der Pauw Quick Measure" / "Hall Effect Quick Measure" ----
class CQuickMeasureController {
public:
    static constexpr const char* kCaption = "Resistra Option";
    static constexpr const char* kBusyText = "Resistivity Measurement already in progress";
    static constexpr const char* kNearZeroField = "The magnetic field is near zero, do you want to continue?";
    static constexpr const char* kZeroExcitation = "The requested excitation is zero, do you want to continue?";
    static constexpr const char* kNoChannel = "Please select a channel to measure";
    static constexpr const char* kNoReadings = "no readings";
    static constexpr double kNearZero_Oe = 0.5;
    static constexpr int kTimerInterval_ms = 100;

    // The option, the hardware (its channels and platform readings) and the bridge may be null: the
    // dialog then initialises nothing further and Measure does nothing.
    CQuickMeasureController(bool hall, CResistOption* option, IBridgeChannels* channels, IPlatformReadings* platform,
                            CHostApp* host, CBridge* bridge, Poster post);
    // Stops a run (cancel) and waits for the worker.
    ~CQuickMeasureController();
    CQuickMeasureController(const CQuickMeasureController&) = delete;
    CQuickMeasureController& operator=(const CQuickMeasureController&) = delete;

    bool Hall() const { return m_hall; }
    // The configuration combo's entries.
    std::vector<std::string> ModeNames() const;

    // ---- control values, as the user left them ----
    std::array<bool, 3> selected{};
    std::array<std::string, 3> excitation;
    std::array<int, 3> mode{};
    std::string readings;

    // "%.1f" seconds, or "no readings".
    std::string EstimateText() const;
    double Estimate_s(unsigned readingCount) const;

    // ---- commands ----
    void OnMeasure();
    // The 100 ms timer while measuring.
    void OnTimer();
    // The finish message (also posted after an invalid input).
    void OnFinish();
    void OnSave();
    // The Close button: stores the settings when the values are valid.
    void OnClose();
    // The close box: false (and nothing happens) while a run is being measured.
    bool OnCloseBox();

    // ---- what the window shows ----
    std::string measureText = "Measure";
    bool measureEnabled = true, inputsEnabled = true, closeEnabled = true, saveEnabled = false;
    bool progressVisible = false, timerRunning = false;
    int progress = 0;
    std::array<std::string, 3> resultTexts;
    // "+/- 0.064" (the value's standard uncertainty, k = 1) and "! geometry" when checks failed.
    std::array<std::string, 3> qualityTexts;
    std::string temperatureText, fieldText, positionText, actualReadingsText, elapsedText;
    // The field the window should focus after a refused value (Field::None: none); the window
    // clears it once it has moved the focus.
    stREFUSED_FIELD refused;

    bool Measuring() const { return m_measuring.load(); }
    int RunStatus() const { return m_runStatus; }
    int ReadingsExpected() const { return m_expected; }
    const CQuickMeasureRun* Run() const { return m_run.get(); }
    bool Closing() const { return m_closing.load(); }
    // For tests: waits until the worker has ended.
    void WaitForWorker() { m_worker.Join(); }
    // Sets the cancel event as the Measure button does while measuring.
    void Cancel() { m_cancel.Set(); }

private:
    struct stVALUES {
        std::array<bool, 3> selected{};
        std::array<float, 3> excitation_uA{};
        std::array<int, 3> mode{};
        unsigned readings = 0;
    };
    // The control values, or nullopt with `why` saying which field refused its value.
    std::optional<stVALUES> TakeValues(stREFUSED_FIELD* why = nullptr) const;
    void LoadSettings();
    void ShowResults();
    // The start steps; false when no run started.
    bool StartRun();

    const bool m_hall;
    CResistOption* const m_option;
    IBridgeChannels* const m_hw;
    IPlatformReadings* const m_platform;
    CHostApp* const m_host;
    CBridge* const m_bridge;
    Poster m_post;
    std::unique_ptr<CQuickMeasureRun> m_run;
    // The busy flag from the start of a run to its finish message (window thread only).
    CBusyToken m_busy;
    plat::Event m_start{true}, m_cancel{true};
    plat::Thread m_worker;
    std::atomic<bool> m_measuring{false}, m_closing{false};
    std::atomic<int> m_runStatusShared{0};
    int m_runStatus = 0;
    int m_expected = 0;
    unsigned m_lastValidReadings = 1;
    double m_startTime_s = 0.0;
    // The last run that completed: what the result fields show and what Save writes. A run that
    // was cancelled or failed leaves it, and Save's state, as they were before that run.
    std::optional<measure::stCOMPLETED_RUN> m_shown;
    bool m_saveBeforeRun = false;
};

// ---- "IV Curve Measure" ----

// One channel's IV sweep as the measurement engine runs it: each step's row goes to `row`; `stop`
// is polled before the channel starts. True when every step was done.
class IIvSweep {
public:
    virtual ~IIvSweep() = default;
    virtual bool MeasureIvChannel(int channel, float finalDrive_uA, unsigned steps, int measureId,
                                  const std::function<void(const std::string&)>& row,
                                  const std::function<bool()>& stop) = 0;
};

// Where the IV dialog's files and graph go; the option's own placement in the window layer.
struct stIV_FILES {
    std::function<std::string()> curveFile;  // the IV curve file's path
    std::function<int()> createCurveFile;  // 0 or an errno
    std::function<void(const std::string&)> displayGraph;  // the host's DisplayGraph
    std::function<bool(const std::vector<std::string>&)> appendRaw;  // to the IV raw file; false when not written
};

class CIvCurveController {
public:
    static constexpr const char* kCaption = "IV Curve Measure";
    static constexpr const char* kBusyText = "Resistivity Measurement already in progress";
    static constexpr const char* kNoChannel = "Please select a Channel";
    static constexpr const char* kIllegalDrive = "Illegal drive specified.";
    static constexpr const char* kNoFile = "Cannot view file. It does not exist";
    static constexpr double kMaxDrive_uA = 8000.0;
    static constexpr double kMaxSteps = 100000;

    // `sweep` null: the IV sweep is not available, and Measure says so.
    CIvCurveController(CResistOption& option, IIvSweep* sweep, stIV_FILES files, Poster post);
    ~CIvCurveController();
    CIvCurveController(const CIvCurveController&) = delete;
    CIvCurveController& operator=(const CIvCurveController&) = delete;

    std::array<bool, 3> selected{};
    std::array<std::string, 3> drive, steps;
    std::string readings;

    void OnMeasure();
    void OnFinish();
    void OnView();
    void OnSave();
    void OnClose();
    bool OnCloseBox();

    std::string measureText = "Measure";
    bool editsEnabled = true, viewEnabled = true, closeEnabled = true, saveEnabled = false;
    bool focusClose = false;
    // As the quick measure dialog's.
    stREFUSED_FIELD refused;

    bool Measuring() const { return m_measuring.load(); }
    // After the finish message: the rows the run collected.
    const std::vector<std::string>& Rows() const { return m_rows; }
    // The curve as it grows: per channel the (current, voltage) points and, once the last step
    // came, its R-squared.
    struct stCURVE {
        std::vector<std::pair<double, double>> points;
        std::optional<double> r_squared;
    };
    std::array<stCURVE, 3> Curves() const;
    void Cancel() { m_cancel.Set(); }
    // For tests: waits until the run's worker has posted its finish message.
    void WaitForRunEnd();

private:
    struct stVALUES {
        std::array<bool, 3> selected{};
        std::array<float, 3> drive_uA{};
        std::array<unsigned, 3> steps{};
        unsigned readings = 0;
    };
    std::optional<stVALUES> TakeValues(stREFUSED_FIELD* why = nullptr) const;
    void StartWorker();
    void WorkerRun();
    void AddRow(int channel, const std::string& row);

    CResistOption& m_option;
    IIvSweep* const m_sweep;
    stIV_FILES m_files;
    Poster m_post;
    // The busy flag from Measure to the finish message (window thread only); the worker's sweep
    // runs under it.
    CBusyToken m_busy;
    plat::Event m_start{true}, m_cancel{true}, m_runEnded{true};
    plat::Thread m_worker;
    std::atomic<bool> m_measuring{false}, m_closing{false};
    stVALUES m_values;
    int m_mask = 0;
    std::vector<std::string> m_rows;
    mutable std::mutex m_curveLock;
    std::array<stCURVE, 3> m_curves;
};

// ---- "Bridge Channels" ----
class CBridgeChannelController {
public:
    static constexpr const char* kCaption = "Bridge Channels";
    static constexpr int kRows = 4;  // row 4 is there but disabled
    enum class Field { Current, Power, Voltage };
    struct stROW {
        bool on = false, constantCurrent = false;
        std::string current, power, voltage;
        int calibration = 0, driveMode = 0;
        bool changed = false;
        std::string currentReading, resistanceReading;
    };

    // The drive mode list is enabled only for a module that knows the drive mode.
    CBridgeChannelController(CBridge& bridge, IBridgeChannels& hardware);

    // The range texts of the current, power and voltage columns.
    std::array<std::string, 3> rangeTexts;
    std::array<stROW, kRows> rows;
    static const std::array<const char*, 2>& CalibrationNames();
    static const std::array<const char*, 2>& DriveModeNames();

    // The fields' initial settings and the poll wake.
    void Initialise();
    // Row r (1..4) is usable at all.
    bool RowEnabled(int row) const { return row >= 1 && row <= 3; }
    bool FieldEnabled(int row, Field field) const;
    bool ListsEnabled(int row) const;
    bool DriveModeEnabled(int row) const;

    // An edit, a list or "Constant Current Mode" of the row changed.
    void OnRowEdited(int row);
    void OnChannelOn(int row, bool on);
    // "Set": true when applied. A refused field is named by FocusField().
    bool OnSet(int row);
    // Announcements.
    void RefreshSettings(int row);
    void RefreshStatus(int row);

    // Where the focus goes after Set (the field's text selected): row 0 for none.
    int focusRow = 0;
    Field focusField = Field::Current;

private:
    CBridge& m_bridge;
    IBridgeChannels& m_hw;
};

// ---- "Switch Test" ----
struct stSWITCH_TEST_ENV {
    IBridgeChannels* hardware = nullptr;
    CBridge* bridge = nullptr;
    std::function<bool()> measuring;  // the engine's busy flag
    std::function<bool()> uninstalling;
    std::function<int(int)> sendSwitchCommand;
    std::function<int()> relayState;
};

class CSwitchTestController {
public:
    static constexpr const char* kCaption = "Switch Test";
    static constexpr const char* kIdle = "Measurement idle";
    static constexpr const char* kBusy = "Measurement is in progress, do not change parameters";
    static constexpr const char* kSettingDrive = "Setting drive, please wait...";
    static constexpr const char* kIllegalDrive = "Illegal drive specified.";
    static constexpr int kTimerInterval_ms = 1000;
    enum class State { None = 0, Measuring = 1, Idle = 2, SettingDrive = 3 };

    explicit CSwitchTestController(stSWITCH_TEST_ENV env, Poster post);
    ~CSwitchTestController();

    // Relay boxes [channel 0..2][kind 0..3], drive boxes and fields per channel.
    std::array<std::array<bool, 4>, 3> relays{};
    std::array<bool, 3> driveOn{};
    std::array<std::string, 3> drive{"100", "100", "100"};
    std::array<std::string, 3> currentText, resistanceText;
    std::string status = kIdle;
    bool controlsEnabled = true;

    void OnRelay(int channel, int kind, bool set);
    void OnDrive(int channel, bool on);
    // hidden: the window is hidden or minimised.
    void OnTimer(bool hidden);
    State GetState() const { return m_state.load(); }
    // For tests: waits for a drive being set.
    void WaitForDrive() { m_worker.Join(); }

private:
    stSWITCH_TEST_ENV m_env;
    Poster m_post;
    std::atomic<State> m_state{State::Idle};
    plat::Thread m_worker;
};

}  // namespace ui
