/*
 * Writes and reads the bridge's channel settings through IBridgeChannels and keeps the last known
 * settings and readings of each channel. A background thread polls channels 1 and 2, at intervals
 * while the dialog count is above zero and otherwise only when woken. Results go to the registered
 * receiver, on whichever thread did the work; OnAnnouncement turns such a record into a refresh of
 * the dialog. m_lock guards the kept channels and is not held during hardware calls or
 * announcements; m_receiverLock guards the receiver.
 */
#include "hardware/CBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "core/CHostApp.h"
#include "hardware/IBridgeChannels.h"
#include "platform/Clock.h"

namespace {

// The string table entries of the mode lists.
struct stMODE_NAME {
    int stringId;
    const char* text;
};
constexpr stMODE_NAME kDriveModeNames[2] = {{232, "AC"}, {242, "DC"}};
constexpr stMODE_NAME kCalibrationModeNames[2] = {{234, "Disabled"}, {235, "Enabled"}};

// The index is the mode number itself: drive mode 0 is AC and 1 is DC. Any other index returns 1
// and empties the text; a null text is allowed and only tests the index.
int ModeName(const stMODE_NAME (&names)[2], int index, std::string* text) {
    if (index < 0 || index > 1) {
        if (text) text->clear();
        return 1;
    }
    if (text) *text = names[index].text;
    return 0;
}

}  // namespace

CBridge::CBridge(IBridgeChannels& hardware, const CHostApp* host) : m_hw(hardware), m_host(host) {
    // Started in the constructor's body, when the members the loop uses have been built.
    m_pollThread.Start([this] { PollLoop(); }, plat::ThreadPriority::BelowNormal);
}

// The order matters. The dialog closes while the bridge is still whole, then the receiver is
// removed, so the poll thread can announce nothing more, and only then is the thread stopped. It
// uses the members, so it must have ended before they are destroyed.
CBridge::~CBridge() {
    if (m_dialog) {
        IBridgeChannelDialog* dialog = m_dialog;
        dialog->Close();
        m_dialog = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_receiverLock);
        m_receiver = nullptr;
    }
    m_stop.Set();
    m_stopped.Wait(plat::INFINITE);
    m_pollThread.Join();
}

// Announce holds the same lock while it calls the receiver, so once this returns the old receiver
// is no longer running. For the same reason a receiver must not call this itself: it would wait on
// its own lock.
void CBridge::SetAnnouncementReceiver(AnnouncementReceiver receiver) {
    std::lock_guard<std::mutex> lock(m_receiverLock);
    m_receiver = std::move(receiver);
}

void CBridge::SetDialogFactory(DialogFactory factory) { m_dialogFactory = std::move(factory); }

// A nonzero flag sends SetBridgeChannel down its constant-current path. Invalid channels are
// ignored.
void CBridge::SetChannelActive(int channel, int flag) {
    if (!ValidChannel(channel)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_channels[channel].active = flag;
}

int CBridge::IsChannelActive(int channel) const {
    if (!ValidChannel(channel)) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channels[channel].active;
}

// Besides being a command text, this is how settings are compared, so differences lost in rounding
// do not count: 10.0001 and 10.0002 both become "10.000".
std::string CBridge::CommandText(int channel, double current_uA, double powerLimit_uW, int driveMode,
                                 int calibrationMode, double voltageLimit_mV) {
    char text[50];
    std::snprintf(text, sizeof text, "BRIDGE %d %.3f %.3f %d %d %.1f;", channel, current_uA, powerLimit_uW, driveMode,
                  calibrationMode, voltageLimit_mV);
    return text;
}

// The channel must be checked by the caller, as it indexes the kept array directly. The power
// limit is kept here because a later read-back does not replace a known one.
void CBridge::WriteSettings(int channel, float current_uA, float powerLimit_uW, int driveMode, int calibrationMode,
                            float voltageLimit_mV) {
    m_hw.SetChannelConfig(channel, current_uA, powerLimit_uW, driveMode, calibrationMode, voltageLimit_mV);
    std::lock_guard<std::mutex> lock(m_lock);
    m_channels[channel].powerLimit_uW = powerLimit_uW;
    m_channels[channel].powerLimitKnown = true;
}

// Takes one of three paths. An active channel has its current driven on every call; an inactive
// one is written when the command text differs from the last one or force is set; otherwise it is
// only read back, and written again if the module no longer reports what it did before. The result
// is that of the last read-back.
int CBridge::SetBridgeChannel(int channel, float current_uA, float powerLimit_uW, int driveMode, int calibrationMode,
                              float voltageLimit_mV, int force) {
    if (!ValidChannel(channel)) return 1;
    // With no channels present there is nothing to settle, and a limit of zero makes
    // WaitForCurrent return at once.
    const uint32_t settle_ms = m_hw.ChannelCount() == 0 ? 0 : kSettleTime_ms;
    const std::string command =
        CommandText(channel, current_uA, powerLimit_uW, driveMode, calibrationMode, voltageLimit_mV);

    // The decision is made on copies, because the calls below take m_lock themselves and it cannot
    // be taken twice.
    bool active, changed;
    std::string keptReadBack;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        active = m_channels[channel].active != 0;
        changed = command != m_channels[channel].command;
        keptReadBack = m_channels[channel].readBack;
    }

    float c, p, v;
    int d, cal;
    std::string readBack;
    int result;
    // A null pointer leaves that text as it is, so the command can be kept before the read-back is
    // known.
    auto store = [&](const std::string* cmd, const std::string* back) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (cmd) m_channels[channel].command = *cmd;
        if (back) m_channels[channel].readBack = *back;
    };

    if (active) {
        // Constant current: the drive itself is the setting, applied every time.
        m_hw.SetCurrent(channel, current_uA);
        m_hw.SetCurrentLimit(channel, current_uA);
        m_hw.SetDriveMode(channel, driveMode);
        WaitForCurrent(channel, current_uA, settle_ms);
        store(&command, nullptr);
        result = GetBridgeChannel(channel, &c, &p, &d, &cal, &v, &readBack);
        store(nullptr, &readBack);
    } else if (changed || force) {
        WriteSettings(channel, current_uA, powerLimit_uW, driveMode, calibrationMode, voltageLimit_mV);
        store(&command, nullptr);
        result = GetBridgeChannel(channel, &c, &p, &d, &cal, &v, &readBack);
        store(nullptr, &readBack);
    } else {
        result = GetBridgeChannel(channel, &c, &p, &d, &cal, &v, &readBack);
        // Compared with the previous read-back and not with the command: a module that rounds a
        // value would otherwise be rewritten on every call.
        if (readBack != keptReadBack) {
            // The module's settings changed behind the option's back: write them again.
            WriteSettings(channel, current_uA, powerLimit_uW, driveMode, calibrationMode, voltageLimit_mV);
            store(&command, nullptr);
            result = GetBridgeChannel(channel, &c, &p, &d, &cal, &v, &readBack);
            store(nullptr, &readBack);
        }
    }
    return result;
}

// Refreshes the kept settings from the hardware, then copies them out; null pointers are skipped.
// The power limit comes back as 0, so callers who need it must take it from Kept.
int CBridge::GetBridgeChannel(int channel, float* current_uA, float* powerLimit_uW, int* driveMode,
                              int* calibrationMode, float* voltageLimit_mV, std::string* readBack) {
    if (!ValidChannel(channel)) return 1;
    int result = RefreshChannelConfig(channel, readBack);
    std::lock_guard<std::mutex> lock(m_lock);
    const stKEPT_CHANNEL& k = m_channels[channel];
    if (current_uA) *current_uA = k.current_uA;
    if (powerLimit_uW) *powerLimit_uW = 0.0f;  // not kept
    if (driveMode) *driveMode = k.driveMode;
    if (calibrationMode) *calibrationMode = k.calibrationMode;
    if (voltageLimit_mV) *voltageLimit_mV = k.voltageLimit_mV;
    return result;
}

int CBridge::RefreshChannelConfig(int channel, std::string* text) {
    double current = 0.0, power = 0.0, voltage = 0.0;
    int drive = 0, calibration = 0;
    int result = 1;
    if (ValidChannel(channel)) {
        m_hw.GetChannelConfig(channel, &current, &power, &drive, &calibration, &voltage);
        if (text) *text = CommandText(channel, current, power, drive, calibration, voltage);
        std::lock_guard<std::mutex> lock(m_lock);
        stKEPT_CHANNEL& k = m_channels[channel];
        // Narrowed to float before comparing, since the kept values are floats: a double 0.1 never
        // equals the float 0.1, and every read would look like a change.
        const float c = static_cast<float>(current), v = static_cast<float>(voltage);
        if (c != k.current_uA || drive != k.driveMode || calibration != k.calibrationMode || v != k.voltageLimit_mV)
            m_settingsChanged.store(1);
        k.current_uA = c;
        k.driveMode = drive;
        k.calibrationMode = calibration;
        k.voltageLimit_mV = v;
        // The module's power limit is taken only while none is known; after that the value from
        // WriteSettings stands.
        if (!k.powerLimitKnown) {
            k.powerLimit_uW = static_cast<float>(power);
            k.powerLimitKnown = true;
        }
        result = 0;
    }
    // Sent after m_lock is released, so a receiver may read the kept settings. An invalid channel
    // is announced too, with ok 0.
    Announce(channel, result == 0, kKindSettings);
    return result;
}

int CBridge::WaitForCurrent(int channel, float target_uA, uint32_t limit_ms) {
    const double tolerance = std::max(std::fabs(static_cast<double>(target_uA)) * 0.01, 0.005);
    const uint32_t start = plat::GetTickCount();
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (static_cast<uint32_t>(plat::GetTickCount() - start) < limit_ms) {
        plat::Sleep(kSettlePoll_ms);
        if (std::fabs(m_hw.ReadCurrent(channel) - target_uA) <= tolerance) return 1;
    }
    return 0;
}

bool CBridge::InSimulation() const { return m_host && m_host->m_simulation != 0; }

// The index counts from 0 and channels from 1. Only the current changes; the other settings are
// read first and passed back unchanged. In simulation there is no waiting, and the requested
// current is reported as measured and settled.
int CBridge::SetDrive(int index, float current_uA, float* measured_uA, int* settled) {
    const int channel = index + 1;
    if (!ValidChannel(channel)) {
        if (settled) *settled = 0;
        return 1;
    }
    const bool simulation = InSimulation();
    const uint32_t settle_ms = simulation ? 0 : kSettleTime_ms;

    float c = 0, v = 0;
    int d = 0, cal = 0;
    int result = GetBridgeChannel(channel, &c, nullptr, &d, &cal, &v, nullptr);
    if (result == 0) {
        // The power limit must come from Kept: the read above does not supply it, and passing its
        // 0 on would overwrite the real limit.
        SetBridgeChannel(channel, current_uA, Kept(channel).powerLimit_uW, d, cal, v, 0);
        // Needed for an inactive channel, whose path through SetBridgeChannel does not call
        // SetCurrent.
        m_hw.SetCurrent(channel, current_uA);
    }
    int done = WaitForCurrent(channel, current_uA, settle_ms);
    float measured = 0.0f;
    bool haveMeasured = false;
    if (result == 0) {
        measured = static_cast<float>(m_hw.ReadCurrent(channel));
        haveMeasured = true;
    }
    if (simulation) {
        done = 1;
        measured = current_uA;
        haveMeasured = true;
    }
    if (settled) *settled = done;
    if (measured_uA && haveMeasured) *measured_uA = measured;
    return result;
}

// Returns 0 for every valid channel, even if the reading failed; whether it is usable is told only
// by the announcement's ok flag, which depends on the resistance alone.
int CBridge::PollChannel(int channel, float* resistance_ohm, float* current_uA) {
    if (!ValidChannel(channel)) return 1;
    double voltsPlus = 0.0, voltsMinus = 0.0;
    const double r = m_hw.ReadResistance(channel, &voltsPlus, &voltsMinus, 0);
    const double i = m_hw.ReadCurrent(channel);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_channels[channel].resistance_ohm = static_cast<float>(r);
        m_channels[channel].currentReading_uA = static_cast<float>(i);
    }
    if (resistance_ohm) *resistance_ohm = static_cast<float>(r);
    if (current_uA) *current_uA = static_cast<float>(i);
    const bool valid = r != IBridgeChannels::kFailedReading && std::isfinite(r);
    Announce(channel, valid, kKindReading);
    return 0;
}

void CBridge::GetLimits(double* currentMin_uA, double* currentMax_uA, double* powerMin_uW, double* powerMax_uW,
                        double* voltageMin_mV, double* voltageMax_mV) const {
    if (currentMin_uA) *currentMin_uA = kCurrentMin_uA;
    if (currentMax_uA) *currentMax_uA = kCurrentMax_uA;
    if (powerMin_uW) *powerMin_uW = kPowerMin_uW;
    if (powerMax_uW) *powerMax_uW = kPowerMax_uW;
    if (voltageMin_mV) *voltageMin_mV = kVoltageMin_mV;
    if (voltageMax_mV) *voltageMax_mV = kVoltageMax_mV;
}

int CBridge::GetDriveModeName(int index, std::string* text) { return ModeName(kDriveModeNames, index, text); }

int CBridge::GetCalibrationModeName(int index, std::string* text) {
    return ModeName(kCalibrationModeNames, index, text);
}

// The count rises before the event is set. The other way round, the thread could poll, still see a
// count of zero and wait without limit.
void CBridge::WakePoll() {
    m_dialogCount.fetch_add(1);
    m_wake.Set();
}

void CBridge::DialogClosed() {
    // Never below zero, or the poll thread would wait without limit while a dialog is open.
    int n = m_dialogCount.load();
    // A failed exchange reloads n, so the zero test is repeated: of two closes racing at a count
    // of 1, the second finds 0 and stops.
    while (n > 0 && !m_dialogCount.compare_exchange_weak(n, n - 1)) {}
}

// At most one dialog is kept; a second call only brings it to the front. A missing factory and a
// factory that returns null end in the same message.
void CBridge::OpenChannelDialog() {
    if (!m_dialog) {
        if (m_dialogFactory) m_dialog = m_dialogFactory(*this);
        if (!m_dialog) {
            std::cerr << "Bridge Channels: no window system to show the dialog\n";
            return;
        }
    }
    m_dialog->BringToFront();
}

// The comparison keeps a dialog that is no longer the current one from clearing the pointer to its
// successor.
void CBridge::ForgetDialog(IBridgeChannelDialog* dialog) {
    if (m_dialog == dialog) m_dialog = nullptr;
}

// Records from other bridges are ignored. The changed flag is cleared only by a successful
// settings record, after the row has been refreshed.
void CBridge::OnAnnouncement(const stBRIDGE_ANNOUNCEMENT& record) {
    if (record.bridge != this) return;
    if (record.kind == kKindSettings) {
        if (m_dialog) m_dialog->RefreshSettingsRow(record.channel);
        if (record.ok) m_settingsChanged.store(0);
    } else if (record.kind == kKindReading) {
        if (m_dialog) m_dialog->RefreshStatusRow(record.channel);
    }
}

// Returns a copy, so the caller can use it without the lock; an invalid channel gives a default
// one.
CBridge::stKEPT_CHANNEL CBridge::Kept(int channel) const {
    if (!ValidChannel(channel)) return {};
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channels[channel];
}

void CBridge::Announce(int channel, int ok, int kind) {
    stBRIDGE_ANNOUNCEMENT record{this, channel, ok ? 1 : 0, kind};
    std::lock_guard<std::mutex> lock(m_receiverLock);
    if (m_receiver) m_receiver(record);
}

void CBridge::PollLoop() {
    for (;;) {
        const uint32_t timeout_ms = m_dialogCount.load() > 0 ? kDialogPoll_ms : plat::INFINITE;
        // With no dialog counted the wait has no limit, and only a wake or a stop ends it. Stop is
        // tested first, so it wins if both are set.
        plat::WaitForAny({&m_wake, &m_stop}, timeout_ms);
        if (m_stop.IsSet()) break;
        // Reset before polling, so that a wake arriving during the poll stays set and starts
        // another round.
        m_wake.Reset();
        PollChannel(1, nullptr, nullptr);
        PollChannel(2, nullptr, nullptr);
        if (m_refreshSettings.load()) {
            GetBridgeChannel(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            GetBridgeChannel(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            m_refreshSettings.store(0);
        }
    }
    m_stopped.Set();
}
