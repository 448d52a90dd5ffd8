/*
 * Holds the logic of the quick measure, IV curve, bridge channel and switch test dialogs: it
 * parses the field texts, drives the hardware and keeps what the dialog shows in plain members.
 * The quick measure and IV controllers check their fields, take the option's busy flag, and
 * release a worker waiting on m_start. The worker posts OnFinish, which joins it before it touches
 * the results and gives the flag back. m_cancel stops a run, and m_closing makes a woken worker
 * leave without measuring. The bridge rows work on the caller's thread, while the switch test uses
 * a worker just to set a drive.
 */
#include "ui/MeasureControllers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/CHostApp.h"
#include "core/TimeStamp.h"
#include "core/WriteLog.h"
#include "datafile/DataRow.h"
#include "hardware/CBridge.h"
#include "hardware/IBridgeChannels.h"
#include "hardware/IPlatformQuantities.h"
#include "interfaces/MeasureTimes.h"
#include "measure/Computations.h"
#include "option/CResistOption.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "platform/Strings.h"
#include "switchbox/SwitchRelays.h"

namespace ui {

namespace {
int Box(const std::string& text, const char* caption, unsigned flags) { return plat::MessageBox(text, caption, flags); }
void ErrorBox(const std::string& text, const char* caption) { Box(text, caption, plat::MB_OK | plat::MB_ICONERROR); }
bool Confirm(const std::string& text, const char* caption) {
    return Box(text, caption, plat::MB_OKCANCEL | plat::MB_ICONQUESTION) == plat::IDOK;
}

// What a refused field says: its name, what it holds (a long text shortened) and what it takes.
stREFUSED_FIELD Refused(stREFUSED_FIELD::Field field, int channel, const std::string& name, const std::string& text,
                        const char* allowed) {
    stREFUSED_FIELD r;
    r.field = field;
    r.channel = channel;
    // The quote is cut by bytes, not characters: a text of 50 bytes shows its first 40 and "...",
    // one of exactly 40 shows whole.
    constexpr size_t kQuoted = 40;
    const std::string shown = text.size() > kQuoted ? text.substr(0, kQuoted) + "..." : text;
    r.message = text.empty()
                    ? plat::Format("%s is empty. Enter %s.", name.c_str(), allowed)
                    : plat::Format("%s: \"%s\" is not allowed. Enter %s.", name.c_str(), shown.c_str(), allowed);
    return r;
}

std::string ChannelField(int channel, const char* what) { return plat::Format("Channel %d %s", channel, what); }

constexpr const char* kReadingsAllowed = "a whole number from 1 to 65536";
}  // namespace

// Takes digits alone, so "+5", " 5" and "1e3" are refused, while "0010" gives 10.
std::optional<unsigned> ParseReadings(const std::string& text) {
    // Eight digits are at most 99999999, which fits an unsigned long of 32 bits, so strtoul below
    // cannot overflow and needs no errno check.
    if (text.empty() || text.size() > 8) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < 1 || value > 65536) return std::nullopt;
    return static_cast<unsigned>(value);
}

std::string FormatRSquared(double r2) {
    // Six significant digits, and more near 1: two digits of what the fit misses of a straight line.
    int digits = 6;
    // For 0.99999987 the miss is 1.3e-7, its negative log is about 6.9, and rounding up plus one
    // gives 8 digits; with 6 it would print as 1. The cap of 17 is enough to tell any two doubles
    // apart. Exactly 1, zero and negative values stay at 6, which also keeps the logarithm away
    // from zero.
    if (r2 < 1.0 && r2 > 0.0) digits = std::clamp(static_cast<int>(std::ceil(-std::log10(1.0 - r2))) + 1, 6, 17);
    return plat::Format("%.*g", digits, r2);
}

// Accepts what strtod does, so leading blanks and "1e3" pass, and trailing spaces or tabs too.
// Other text after the number, as in "12 uA", refuses the whole field.
std::optional<double> ParseNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const double value = std::strtod(begin, &end);
    // "nan" and "inf" are valid to strtod and are refused here, so the range checks of the callers
    // can rely on ordinary comparisons.
    if (end == begin || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    return value;
}

// ==== quick measure ====

CQuickMeasureController::CQuickMeasureController(bool hall, CResistOption* option, IBridgeChannels* channels,
                                                 IPlatformReadings* platform, CHostApp* host, CBridge* bridge,
                                                 Poster post)
    : m_hall(hall),
      m_option(option),
      m_hw(channels),
      m_platform(platform),
      m_host(host),
      m_bridge(bridge),
      m_post(std::move(post)) {
    // Without one of these no run object is made. m_run then stays null, and OnMeasure, OnTimer,
    // OnFinish and OnSave return at once because of it.
    if (!m_option || !m_bridge || !m_hw || !m_platform) return;
    m_run = std::make_unique<CQuickMeasureRun>(*m_option, CRunHardware(*m_hw, *m_platform), m_host);
    LoadSettings();
    ShowResults();
    m_start.Reset();
    m_cancel.Reset();
}

CQuickMeasureController::~CQuickMeasureController() {
    // The flag must be up before m_start is set: a worker still waiting there tests m_closing when
    // it wakes and leaves without a run. m_cancel ends a run already going, so that Join can
    // return.
    m_closing.store(true);
    m_cancel.Set();
    m_start.Set();
    m_worker.Join();
    // A run the window's end interrupted still gives its busy flag back.
    m_measuring.store(false);
    m_busy.Release();
}

// The position in the list is the mode number that the settings and the run request use, so the
// order must not change.
std::vector<std::string> CQuickMeasureController::ModeNames() const {
    // The fourth resistivity mode is offered only with the retro setting.
    const int offered = m_hall ? measure::ModeCount(true) : ((m_option->Flags()->retro.load() & 1) ? 4 : 3);
    std::vector<std::string> names;
    for (int m = 0; m < offered; ++m) names.emplace_back(measure::ModePageName(m_hall, m));
    return names;
}

void CQuickMeasureController::LoadSettings() {
    const stQUICK_MEASURE_SETTINGS& s = m_option->QuickMeasureSettings(m_hall);
    const int offered = static_cast<int>(ModeNames().size());
    for (size_t i = 0; i < 3; ++i) {
        selected[i] = s.selected[i];
        excitation[i] = plat::Format("%g", static_cast<double>(s.excitation_uA[i]));
        // A kept mode may no longer be on offer: 3, kept while the retro bit was set, falls back
        // to 0 once the bit is cleared and three modes remain.
        mode[i] = s.mode[i] >= 0 && s.mode[i] < offered ? s.mode[i] : 0;
    }
    readings = plat::Format("%u", s.readings);
    // StartRun puts this count back into the field after a refused entry, so it is replaced only
    // by one that passes the check.
    if (ParseReadings(readings)) m_lastValidReadings = s.readings;
    // The kept flag says whether the last results were saved; a new window has no results, and a
    // Save then would write a row without values.
    saveEnabled = s.saveEnabled && m_shown.has_value();
}

// Adds up the weights of the selected channels' modes and turns the sum into a time for the given
// reading count; a channel that is not selected adds nothing.
double CQuickMeasureController::Estimate_s(unsigned readingCount) const {
    int weight = 0;
    for (size_t i = 0; i < 3; ++i)
        if (selected[i]) weight += ConfigurationWeight(m_hall, mode[i]);
    return ConfigurationsTime_s(readingCount, weight);
}

std::string CQuickMeasureController::EstimateText() const {
    const std::optional<unsigned> n = ParseReadings(readings);
    if (!n) return kNoReadings;
    return plat::Format("%.1f", Estimate_s(*n));
}

// Checks the readings first, then the channels in order, and stops at the first field refused,
// which goes to why when the caller passes one. Either all values come back or none.
std::optional<CQuickMeasureController::stVALUES> CQuickMeasureController::TakeValues(stREFUSED_FIELD* why) const {
    using Field = stREFUSED_FIELD::Field;
    stVALUES v;
    const std::optional<unsigned> n = ParseReadings(readings);
    if (!n) {
        if (why) *why = Refused(Field::Readings, 0, "Readings", readings, kReadingsAllowed);
        return std::nullopt;
    }
    v.readings = *n;
    for (size_t i = 0; i < 3; ++i) {
        const std::optional<double> x = ParseNumber(excitation[i]);
        // Tested whether the channel is selected or not, so a bad text in an unselected row
        // refuses the set too. Both 0 and 8000 are allowed.
        if (!x || *x < 0.0 || *x > 8000.0) {
            const int channel = static_cast<int>(i) + 1;
            if (why)
                *why = Refused(Field::Excitation, channel, ChannelField(channel, "excitation (uA)"), excitation[i],
                               "a number from 0 to 8000");
            return std::nullopt;
        }
        v.selected[i] = selected[i];
        v.excitation_uA[i] = static_cast<float>(*x);
        v.mode[i] = mode[i];
    }
    return v;
}

void CQuickMeasureController::OnMeasure() {
    if (!m_run) return;
    // While measuring this dialog holds the flag, and the button cancels.
    if (m_busy) {
        m_cancel.Set();
        return;
    }
    if (m_option->IsBusy()) {
        ErrorBox(kBusyText, kCaption);
        return;
    }
    // The button stays off while the field is read and the question is up; each way out of the
    // question turns it on again.
    measureEnabled = false;
    if (m_hall) {
        const double field = m_platform->ReadField();
        // The field is compared by size, so a small negative field asks the same question as a
        // small positive one.
        if (std::fabs(field) < kNearZero_Oe && !Confirm(kNearZeroField, kCaption)) {
            measureEnabled = true;
            return;
        }
    }
    // Set before StartRun, since the run is under way when that returns; a refused start puts the
    // old text back.
    measureText = "Cancel";
    measureEnabled = true;
    if (!StartRun()) measureText = "Measure";
}

// Returns true once the worker is released. Each false return comes before m_busy is set, so the
// next press counts as a new Measure and not as a cancel.
bool CQuickMeasureController::StartRun() {
    m_startTime_s = TimeStamp();
    stREFUSED_FIELD why;
    const std::optional<stVALUES> values = TakeValues(&why);
    if (!values) {
        // The message quotes the refused readings; the field gets the last valid ones back. No
        // run started, so there is nothing for a finish message to finish.
        if (why.field == stREFUSED_FIELD::Field::Readings)
            readings = plat::Format("%lu", static_cast<unsigned long>(m_lastValidReadings));
        ErrorBox(why.message, kCaption);
        refused = why;
        measureEnabled = true;
        return false;
    }
    m_lastValidReadings = values->readings;
    for (size_t i = 0; i < 3; ++i) {
        // Asked for each selected channel whose drive is zero. The test is on the float, so an
        // entry like 1e-50, which is above zero as a double, counts as zero here.
        if (values->selected[i] && values->excitation_uA[i] == 0.0f && !Confirm(kZeroExcitation, kCaption)) {
            measureEnabled = true;
            return false;
        }
    }
    const bool any = values->selected[0] || values->selected[1] || values->selected[2];
    if (!any) {
        ErrorBox(kNoChannel, kCaption);
        measureText = "Measure";
        return false;
    }
    // Taken only now, after the questions: while one was up another measurement may have started,
    // and it keeps its flag.
    CBusyToken busy = m_option->TryTakeBusy();
    if (!busy) {
        ErrorBox(kBusyText, kCaption);
        measureEnabled = true;
        return false;
    }
    inputsEnabled = false;
    closeEnabled = false;
    m_run->ClearResults();
    // The run's request: the dialog's fields as they are now, handed to the worker whole.
    measure::stRUN_REQUEST request;
    request.hall = m_hall;
    request.readings = static_cast<int>(values->readings);
    m_expected = 0;
    for (size_t i = 0; i < 3; ++i) {
        request.channels[i].enabled = values->selected[i] ? 1 : 0;
        request.channels[i].excitation_uA = values->excitation_uA[i];
        request.channels[i].mode = values->selected[i] ? values->mode[i] : -1;
        // Expected readings for the progress bar: per reading asked for, mode 0 takes 2, mode 1
        // takes 4, mode 2 takes 8 and mode 3 takes 14. One channel in mode 1 with 25 readings
        // gives 100.
        if (values->selected[i])
            m_expected += ((values->mode[i] + 1) * values->mode[i] + 2) * static_cast<int>(values->readings);
        // Done for all three channels, selected or not, so the run does not start with a drive
        // left on from before.
        m_hw->DriveOff(static_cast<int>(i) + 1);
    }
    // Save is off during the run. OnFinish needs the old state if the run is cancelled or fails,
    // because the earlier results are then still the ones shown.
    m_saveBeforeRun = saveEnabled;
    saveEnabled = false;
    // From here m_busy is held, which is what makes the next press of the button a cancel.
    m_busy = std::move(busy);
    m_measuring.store(true);
    timerRunning = true;
    progressVisible = true;
    progress = 0;
    // The request is captured by value, as it is a local that is gone while the worker still runs.
    m_worker.Start([this, request] {
        m_start.Wait(plat::INFINITE);
        if (m_closing.load()) return;
        // The status is stored before the finish is posted, so OnFinish finds it. OnFinish joins
        // this thread, so the poster has to run it on another one.
        m_runStatusShared.store(m_run->Run(request, [this] { return m_cancel.IsSet(); }));
        m_post([this] { OnFinish(); });
    });
    m_start.Set();
    return true;
}

void CQuickMeasureController::OnTimer() {
    // A zero count would be a division by zero below.
    if (!m_run || m_expected <= 0) return;
    // The factor 120 fills the bar at five sixths of the expected count: 40 of 100 readings show
    // 48, 90 give 108 and are held at 100. The lower limit of 3 keeps the bar visible at the
    // start.
    const long p = static_cast<long>(m_run->ReadingsTaken()) * 120 / m_expected;
    progress = static_cast<int>(std::clamp(p, 3L, 100L));
}

// Clears every text first, so nothing of an older run is left when a channel has no readings this
// time. Without a completed run the texts stay empty.
void CQuickMeasureController::ShowResults() {
    for (std::string& t : resultTexts) t.clear();
    for (std::string& t : qualityTexts) t.clear();
    temperatureText = fieldText = positionText = actualReadingsText = elapsedText = "";
    if (!m_shown) return;
    int total = 0;
    for (size_t i = 0; i < 3; ++i) {
        const measure::stCHANNEL_RESULT& r = m_shown->record.results[i];
        if (r.readings > 0) resultTexts[i] = plat::Format("%.6g", r.main_value);
        total += r.readings;
    }
    for (const datafile::stQUALITY_ROW& q : m_shown->quality.rows) {
        // Quality rows count channels from 1. An uncertainty of 0.0123 gives "+/- 0.012"; flags
        // follow after "  !", or after a plain "!" when there is no uncertainty.
        std::string& text = qualityTexts[static_cast<size_t>(q.channel - 1)];
        if (q.u_combined) text = plat::Format("+/- %.2g", *q.u_combined);
        if (!q.flags.empty()) {
            text += text.empty() ? "!" : "  !";
            for (const std::string& f : q.flags) text += " " + f;
        }
    }
    const measure::stRUN_VALUES& v = m_shown->record.values;
    temperatureText = plat::Format("%.6g", v.temperature_K);
    fieldText = plat::Format("%.6g", v.field_Oe);
    positionText = plat::Format("%.6g", v.position_deg);
    elapsedText = plat::Format("%.1f", m_shown->record.duration_s);
    actualReadingsText = plat::Format("%d", total);
}

void CQuickMeasureController::OnFinish() {
    if (!m_run) return;
    // Joined before the record is read, so the worker is done with the run object.
    m_worker.Join();
    m_runStatus = m_runStatusShared.load();
    if (m_runStatus == 0) {
        measure::stRUN_RECORD record = m_run->Record(TimeStamp() - m_startTime_s);
        measure::stRUN_QUALITY quality = measure::QualityOf(record, m_option->QualitySettings());
        m_shown = measure::stCOMPLETED_RUN{std::move(record), std::move(quality)};
        // StartRun turned Save off, so a completed run without a data file leaves it off.
        if (!m_option->GetDatafile().empty()) saveEnabled = true;
    } else {
        // Cancelled or failed: the earlier results stay, and Save writes those if it still may.
        saveEnabled = m_saveBeforeRun;
    }
    ShowResults();
    measureText = "Measure";
    measureEnabled = true;
    inputsEnabled = true;
    closeEnabled = true;
    m_busy.Release();
    m_measuring.store(false);
    timerRunning = false;
    // Both events must be down before the next run: a start left set would let the worker go
    // before StartRun is done, and a cancel left set would stop the run at its first check.
    m_start.Reset();
    m_cancel.Reset();
    progressVisible = false;
}

void CQuickMeasureController::OnSave() {
    // The row is built from the completed run and not from the fields, so edits made since the run
    // do not alter what is saved.
    if (!m_run || !m_shown || !saveEnabled) return;
    std::string row = datafile::FormatDataRow(measure::DataRowOf(m_shown->record));
    m_option->AppendMapValues(row);
    // The saved row gets the companion rows the results showed, as a sequence line's does.
    m_option->WriteData(row, m_shown->quality.rows);
    // One run is written once; Save comes back with the next completed run.
    saveEnabled = false;
}

void CQuickMeasureController::OnClose() {
    if (m_option) {
        // If one field is refused, none of the fields is kept and the earlier settings stay whole.
        // The Save flag below is kept either way.
        if (const std::optional<stVALUES> v = TakeValues()) {
            stQUICK_MEASURE_SETTINGS& s = m_option->QuickMeasureSettings(m_hall);
            s.selected = v->selected;
            s.mode = v->mode;
            s.excitation_uA = v->excitation_uA;
            s.readings = v->readings;
        }
        m_option->QuickMeasureSettings(m_hall).saveEnabled = saveEnabled;
    }
    // Same order as in the destructor: a worker woken by m_start must already see the closing
    // flag.
    m_closing.store(true);
    m_start.Set();
}

bool CQuickMeasureController::OnCloseBox() {
    // The window cannot be closed during a run; the user has to cancel it first and let OnFinish
    // clear the flag.
    if (m_measuring.load()) return false;
    OnClose();
    return true;
}

// ==== IV curve ====

CIvCurveController::CIvCurveController(CResistOption& option, IIvSweep* sweep, stIV_FILES files, Poster post)
    : m_option(option), m_sweep(sweep), m_files(std::move(files)), m_post(std::move(post)) {
    const stIV_SETTINGS& s = m_option.IvSettings();
    for (size_t i = 0; i < 3; ++i) {
        selected[i] = s.selected[i];
        drive[i] = plat::Format("%g", static_cast<double>(s.drive_uA[i]));
        steps[i] = plat::Format("%u", s.steps[i]);
    }
    readings = plat::Format("%u", s.readings);
    saveEnabled = s.saveEnabled;
    // Events and flag are put in their resting state before the worker starts, since it goes
    // straight to waiting on m_start and would otherwise run or leave at once.
    m_start.Reset();
    m_cancel.Reset();
    m_closing.store(false);
    StartWorker();
}

CIvCurveController::~CIvCurveController() {
    // The worker of this dialog exists even when nothing is measured, so it has to be woken for
    // Join to return; the closing flag, set first, keeps it from starting a sweep.
    m_closing.store(true);
    m_cancel.Set();
    m_start.Set();
    m_worker.Join();
    m_measuring.store(false);
    m_busy.Release();
}

std::optional<CIvCurveController::stVALUES> CIvCurveController::TakeValues(stREFUSED_FIELD* why) const {
    using Field = stREFUSED_FIELD::Field;
    stVALUES v;
    for (size_t i = 0; i < 3; ++i) {
        const int channel = static_cast<int>(i) + 1;
        const std::optional<double> d = ParseNumber(drive[i]);
        // Here the drive just has to be a number. Its limit is tested in OnMeasure, and for
        // selected channels alone, so an unselected row does not block a sweep by its size.
        if (!d) {
            if (why)
                *why = Refused(Field::Excitation, channel, ChannelField(channel, "excitation (uA)"), drive[i],
                               "a number from -8000 to 8000");
            return std::nullopt;
        }
        const std::optional<double> n = ParseNumber(steps[i]);
        // Parsed as a number and then held to whole values, so "1e3" is taken as 1000 and "2.5" is
        // refused.
        if (!n || *n < 0 || *n > kMaxSteps || *n != std::floor(*n)) {
            if (why)
                *why = Refused(Field::Steps, channel, ChannelField(channel, "steps"), steps[i],
                               "a whole number from 0 to 100000");
            return std::nullopt;
        }
        v.selected[i] = selected[i];
        v.drive_uA[i] = static_cast<float>(*d);
        v.steps[i] = static_cast<unsigned>(*n);
    }
    const std::optional<double> r = ParseNumber(readings);
    if (!r || *r < 0 || *r != std::floor(*r) || *r > 65536) {
        if (why) *why = Refused(Field::Readings, 0, "Readings", readings, "a whole number from 0 to 65536");
        return std::nullopt;
    }
    v.readings = static_cast<unsigned>(*r);
    return v;
}

void CIvCurveController::StartWorker() {
    m_worker.Start([this] { WorkerRun(); });
}

void CIvCurveController::OnMeasure() {
    // While measuring this dialog holds the flag, and the button cancels.
    if (m_busy) {
        m_cancel.Set();
        return;
    }
    if (m_option.IsBusy()) {
        ErrorBox(kBusyText, kCaption);
        return;
    }
    stREFUSED_FIELD why;
    const std::optional<stVALUES> v = TakeValues(&why);
    if (!v) {
        ErrorBox(why.message, kCaption);
        refused = why;
        return;
    }
    int mask = 0;
    // Bit 0 stands for channel 1, so channels 1 and 3 give a mask of 5.
    for (int i = 0; i < 3; ++i)
        if (v->selected[static_cast<size_t>(i)]) mask |= 1 << i;
    if (mask == 0) {
        ErrorBox(kNoChannel, kCaption);
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (v->selected[i] && std::fabs(v->drive_uA[i]) > kMaxDrive_uA) {
            const int channel = static_cast<int>(i) + 1;
            why = Refused(stREFUSED_FIELD::Field::Excitation, channel, ChannelField(channel, "excitation (uA)"),
                          drive[i], "a number from -8000 to 8000");
            ErrorBox(std::string(kIllegalDrive) + "\n" + why.message, kCaption);
            refused = why;
            return;
        }
    }
    if (!m_sweep) {
        ErrorBox("The IV sweep is not available in this build.", kCaption);
        return;
    }
    // Taken after the checks and their message boxes, so a refused start does not hold the flag;
    // another measurement may have taken it in the meantime, hence the second test.
    CBusyToken busy = m_option.TryTakeBusy();
    if (!busy) {
        ErrorBox(kBusyText, kCaption);
        return;
    }
    // The run status is the holder's: a sequence's cancel bit is never cleared from here.
    m_option.SetRunStatus(0);
    measureText = "Cancel";
    closeEnabled = viewEnabled = saveEnabled = editsEnabled = false;
    // The worker reads the values, the mask and the rows without a lock. They are therefore
    // written before m_start is set, and the fields are locked until OnFinish.
    m_values = *v;
    m_mask = mask;
    m_rows.clear();
    {
        // The curves do need the lock, since Curves can be called at any moment of a sweep.
        std::lock_guard<std::mutex> lock(m_curveLock);
        m_curves = {};
    }
    m_busy = std::move(busy);
    m_measuring.store(true);
    // Lowered before the start, or WaitForRunEnd would return at once on the end of the previous
    // run.
    m_runEnded.Reset();
    m_start.Set();
}

// Called on the worker thread for each row of the sweep. It keeps the row for Save, appends it to
// the curve file and adds its point to the channel's curve.
void CIvCurveController::AddRow(int channel, const std::string& row) {
    m_rows.push_back(row);
    if (m_files.curveFile) {
        // Opened and closed for each row, so the file can be read up to the latest row while the
        // sweep goes on. If it cannot be opened, the row is still kept and drawn.
        if (std::FILE* f = std::fopen(m_files.curveFile().c_str(), "ab")) {
            std::string text = row;
            // The row's own newline goes first, so the line ends in a single CR LF; binary mode
            // keeps the C library from changing it.
            if (!text.empty() && text.back() == '\n') text.pop_back();
            text += "\r\n";
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    // t, id, c, I, then the voltage in the channel's column, then r2 after the last step.
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at; (at = row.find_first_of(",\n", from)) != std::string::npos; from = at + 1)
        fields.push_back(row.substr(from, at - from));
    fields.push_back(row.substr(from));
    // Channel 2 has its voltage in field 5: "10,7,2,5,,0.8,," gives the point (5, 0.8), and the
    // empty field 7 leaves r2 unset. A row too short for its voltage adds no point, but has
    // already been kept and filed.
    const size_t vAt = 3 + static_cast<size_t>(channel);
    if (fields.size() <= vAt) return;
    const std::optional<double> i = ParseNumber(fields[3]), v = ParseNumber(fields[vAt]);
    std::lock_guard<std::mutex> lock(m_curveLock);
    stCURVE& curve = m_curves[static_cast<size_t>(channel - 1)];
    if (i && v) curve.points.emplace_back(*i, *v);
    if (fields.size() > 7)
        if (const std::optional<double> r2 = ParseNumber(fields[7])) curve.r_squared = *r2;
}

// Handles one run and ends; OnFinish starts a new worker for the next one. The run's id is read
// once, so the channels of one run share it.
void CIvCurveController::WorkerRun() {
    m_start.Wait(plat::INFINITE);
    if (m_closing.load()) return;
    if (Tracing(1)) WriteLog("iamhere-incID3");
    // The id the next run will take; the counter itself does not move.
    const int measureId = m_option.UpcomingMeasureId();
    // The file is made before its path is given to the graph, as the sweep adds rows to it later.
    if (m_files.createCurveFile) m_files.createCurveFile();
    if (m_files.displayGraph && m_files.curveFile) m_files.displayGraph(m_files.curveFile());
    // The sweep runs under the dialog's flag, taken when Measure started it.
    for (int channel = 1; channel <= 3; ++channel) {
        if (!(m_mask & (1 << (channel - 1)))) continue;
        // A wait of zero just polls the event. The test before and after the sweep keeps a
        // cancelled run from going on to the next channel.
        if (m_cancel.Wait(0) == plat::WaitResult::Signalled) break;
        const size_t i = static_cast<size_t>(channel - 1);
        // The result is not used: a channel that does not complete is followed by the next one
        // unless the user cancelled.
        m_sweep->MeasureIvChannel(
            channel, m_values.drive_uA[i], m_values.steps[i], measureId,
            [this, channel](const std::string& row) { AddRow(channel, row); }, [this] { return m_cancel.IsSet(); });
        if (m_cancel.Wait(0) == plat::WaitResult::Signalled) break;
    }
    // Posted before m_runEnded is set, so whoever returns from WaitForRunEnd knows that the finish
    // has been handed to the poster. OnFinish joins this thread and must not run on it.
    m_post([this] { OnFinish(); });
    m_runEnded.Set();
}

void CIvCurveController::WaitForRunEnd() { m_runEnded.Wait(plat::INFINITE); }

void CIvCurveController::OnFinish() {
    m_worker.Join();
    // Save comes on after a cancelled sweep too, because the rows taken up to then are kept.
    if (!m_option.GetDatafile().empty()) saveEnabled = true;
    measureText = "Measure";
    editsEnabled = viewEnabled = closeEnabled = true;
    focusClose = true;
    m_busy.Release();
    m_measuring.store(false);
    // Lowered between Join and StartWorker: the old worker no longer needs the events, and the new
    // one must find m_start down and wait.
    m_start.Reset();
    m_cancel.Reset();
    StartWorker();
}

std::array<CIvCurveController::stCURVE, 3> CIvCurveController::Curves() const {
    // Gives back a copy made under the lock, so the caller can draw from it while AddRow goes on
    // adding points.
    std::lock_guard<std::mutex> lock(m_curveLock);
    return m_curves;
}

void CIvCurveController::OnView() {
    const std::string path = m_files.curveFile ? m_files.curveFile() : std::string();
    std::error_code ec;
    // The form with an error code does not throw; a path that cannot be examined counts as no file
    // and gets the message.
    if (!path.empty() && std::filesystem::exists(path, ec)) {
        if (m_files.displayGraph) m_files.displayGraph(path);
    } else {
        ErrorBox(kNoFile, kCaption);
    }
}

void CIvCurveController::OnSave() {
    if (m_files.appendRaw) m_files.appendRaw(m_rows);
    // The rows are dropped once they are handed over, so the same sweep is not appended twice.
    m_rows.clear();
    saveEnabled = false;
}

void CIvCurveController::OnClose() {
    stIV_SETTINGS& s = m_option.IvSettings();
    // Kept as a whole or not at all, as in the quick measure dialog, with the Save flag kept in
    // both cases.
    if (const std::optional<stVALUES> v = TakeValues()) {
        s.selected = v->selected;
        s.readings = v->readings;
        s.steps = v->steps;
        s.drive_uA = v->drive_uA;
    }
    s.saveEnabled = saveEnabled;
    m_closing.store(true);
    // Wakes the waiting worker, which sees the closing flag and ends.
    m_start.Set();
}

bool CIvCurveController::OnCloseBox() {
    if (m_measuring.load()) return false;
    OnClose();
    return true;
}

// ==== bridge channels ====

CBridgeChannelController::CBridgeChannelController(CBridge& bridge, IBridgeChannels& hardware)
    : m_bridge(bridge), m_hw(hardware) {}

const std::array<const char*, 2>& CBridgeChannelController::CalibrationNames() {
    // The position is the value the rows hold: 0 for disabled, 1 for enabled.
    static const std::array<const char*, 2> names{"Disabled", "Enabled"};
    return names;
}

const std::array<const char*, 2>& CBridgeChannelController::DriveModeNames() {
    // Again the position is the stored value, 0 for AC and 1 for DC.
    static const std::array<const char*, 2> names{"AC", "DC"};
    return names;
}

// Fills the range texts and the three rows from what the bridge holds, then wakes its poll.
void CBridgeChannelController::Initialise() {
    double cMin, cMax, pMin, pMax, vMin, vMax;
    m_bridge.GetLimits(&cMin, &cMax, &pMin, &pMax, &vMin, &vMax);
    rangeTexts = {plat::Format("+/-(%0.3f-%.0f)", cMin, cMax), plat::Format("%0.3f-%.0f", pMin, pMax),
                  plat::Format("%1.1f-%.1f", vMin, vMax)};
    for (int c = 1; c <= 3; ++c) {
        float current = 0, power = 0, voltage = 0;
        int driveMode = 0, calibration = 0;
        m_bridge.GetBridgeChannel(c, &current, &power, &driveMode, &calibration, &voltage, nullptr);
        stROW& row = rows[static_cast<size_t>(c - 1)];
        row.current = plat::Format("%.3f", static_cast<double>(current));
        row.power = plat::Format("%.3f", static_cast<double>(power));
        row.voltage = plat::Format("%.3f", static_cast<double>(voltage));
        // Anything but 1 becomes 0, so the value is always a valid position in its list of two
        // names.
        row.driveMode = driveMode == 1 ? 1 : 0;
        row.calibration = calibration == 1 ? 1 : 0;
        // Shown as on only if the bridge counts the channel as active and the hardware's drive is
        // on as well.
        row.on = m_bridge.IsChannelActive(c) != 0 && m_hw.IsDriveOn(c);
        RefreshStatus(c);
    }
    m_bridge.WakePoll();
}

bool CBridgeChannelController::FieldEnabled(int row, Field field) const {
    if (!RowEnabled(row)) return false;
    // A row in constant current leaves just its current open to edit.
    return field == Field::Current || !rows[static_cast<size_t>(row - 1)].constantCurrent;
}

bool CBridgeChannelController::ListsEnabled(int row) const {
    return RowEnabled(row) && !rows[static_cast<size_t>(row - 1)].constantCurrent;
}

bool CBridgeChannelController::DriveModeEnabled(int row) const { return ListsEnabled(row) && m_hw.KnowsDriveMode(); }

void CBridgeChannelController::OnRowEdited(int row) {
    // The mark keeps RefreshSettings from overwriting what the user is typing; OnSet takes it
    // away.
    if (RowEnabled(row)) rows[static_cast<size_t>(row - 1)].changed = true;
}

void CBridgeChannelController::OnChannelOn(int row, bool on) {
    if (!RowEnabled(row)) return;
    stROW& r = rows[static_cast<size_t>(row - 1)];
    r.on = on;
    m_bridge.SetChannelActive(row, on ? 1 : 0);
    if (!on) {
        m_hw.DisableChannel(row);
        return;
    }
    m_hw.EnableChannel(row);
    if (r.constantCurrent) {
        // A current text that is not a number counts as 0 here, as there is no message on this
        // path.
        const float current = static_cast<float>(ParseNumber(r.current).value_or(0.0));
        m_hw.SetCurrent(row, current);
        m_hw.SetCurrentLimit(row, current);
        m_bridge.WaitForCurrent(row, current, CBridge::kSettleTime_ms);
    }
}

bool CBridgeChannelController::OnSet(int row) {
    if (!RowEnabled(row)) return false;
    stROW& r = rows[static_cast<size_t>(row - 1)];
    focusRow = 0;
    // Set on a row that is off resets the channel, leaves constant current and shows zeros; the
    // entries are not checked, and it counts as a success.
    if (!r.on) {
        m_hw.ResetChannel(row);
        r.constantCurrent = false;
        r.current = r.power = r.voltage = "0.0";
        r.changed = false;
        return true;
    }
    double cMin, cMax, pMin, pMax, vMin, vMax;
    m_bridge.GetLimits(&cMin, &cMax, &pMin, &pMax, &vMin, &vMax);
    // Names the field to go back to and returns false. The three checks come before anything is
    // sent, so a refused entry leaves the channel as it was.
    auto refuse = [&](Field field, const std::string& text) {
        plat::MessageBox(text, kCaption, plat::MB_OK);
        focusRow = row;
        focusField = field;
        return false;
    };
    const std::optional<double> current = ParseNumber(r.current);
    // The limits apply to the size of the current, so both signs are allowed, and 0 is refused
    // whenever the lower limit is above 0.
    if (!current || std::fabs(*current) < cMin || std::fabs(*current) > cMax)
        return refuse(Field::Current, plat::Format("Please enter a value between +/-(%.3f and %.1f)", cMin, cMax));
    double power = 0.0;
    if (!r.constantCurrent) {
        const std::optional<double> p = ParseNumber(r.power);
        if (!p || *p < pMin || *p > pMax)
            return refuse(Field::Power, plat::Format("Please enter a value between %.3f and %.3f", pMin, pMax));
        power = *p;
    } else {
        // The power field is locked in a constant current row, so the user could not correct it;
        // its text is taken unchecked, or 0 if it is no number.
        power = ParseNumber(r.power).value_or(0.0);
    }
    const std::optional<double> voltage = ParseNumber(r.voltage);
    if (!voltage || *voltage < vMin || *voltage > vMax)
        return refuse(Field::Voltage, plat::Format("Please enter a value between %.1f and %.1f", vMin, vMax));
    m_bridge.SetBridgeChannel(row, static_cast<float>(*current), static_cast<float>(power), r.driveMode, r.calibration,
                              static_cast<float>(*voltage), 0);
    // Switched on last, after the channel has its current and limits.
    m_hw.DriveOn(row);
    r.changed = false;
    for (int step = 1; step <= 3; ++step) {
        // Goes round the rows: from row 2 it tries 3, then 1, then 2 itself. The row just set is
        // on, so the search ends there at the latest.
        const int next = (row - 1 + step) % 3 + 1;
        if (rows[static_cast<size_t>(next - 1)].on) {
            focusRow = next;
            focusField = Field::Current;
            break;
        }
    }
    return true;
}

void CBridgeChannelController::RefreshSettings(int row) {
    if (!RowEnabled(row)) return;
    const CBridge::stKEPT_CHANNEL k = m_bridge.Kept(row);
    stROW& r = rows[static_cast<size_t>(row - 1)];
    // A row the user is editing keeps the user's values.
    if (r.changed) return;
    r.current = plat::Format("%.3f", static_cast<double>(k.current_uA));
    r.power = plat::Format("%.3f", static_cast<double>(k.powerLimit_uW));
    r.voltage = plat::Format("%.3f", static_cast<double>(k.voltageLimit_mV));
    r.driveMode = k.driveMode == 1 ? 1 : 0;
    r.calibration = k.calibrationMode == 1 ? 1 : 0;
}

// Refreshes the two readings even while the row is being edited, since they are not the user's
// entries.
void CBridgeChannelController::RefreshStatus(int row) {
    if (!RowEnabled(row)) return;
    const CBridge::stKEPT_CHANNEL k = m_bridge.Kept(row);
    stROW& r = rows[static_cast<size_t>(row - 1)];
    r.currentReading = plat::Format("%.3f", static_cast<double>(k.currentReading_uA));
    r.resistanceReading = plat::Format("%.6g", static_cast<double>(k.resistance_ohm));
}

// ==== switch test ====

CSwitchTestController::CSwitchTestController(stSWITCH_TEST_ENV env, Poster post)
    : m_env(std::move(env)), m_post(std::move(post)) {}

// The worker uses this object, so it has to end before the members go.
CSwitchTestController::~CSwitchTestController() { m_worker.Join(); }

void CSwitchTestController::OnRelay(int channel, int kind, bool set) {
    // The choice is kept even if no command goes out; during a measurement OnTimer replaces it
    // with the real relay state.
    relays[static_cast<size_t>(channel - 1)][static_cast<size_t>(kind)] = set;
    if (m_state.load() == State::Measuring || !m_env.sendSwitchCommand) return;
    m_env.sendSwitchCommand(set ? switchbox::RelayOnLetter(kind, channel) : switchbox::RelayOffLetter(kind, channel));
}

void CSwitchTestController::OnDrive(int channel, bool on) {
    driveOn[static_cast<size_t>(channel - 1)] = on;
    if (m_state.load() == State::Measuring || !m_env.hardware) return;
    if (!on) {
        // Switching off is done at once on the caller's thread; only switching on needs the
        // worker.
        m_env.hardware->DriveOff(channel);
        return;
    }
    const std::optional<double> drive_uA = ParseNumber(drive[static_cast<size_t>(channel - 1)]);
    if (!drive_uA || std::fabs(*drive_uA) > 8000.0) {
        // The box was ticked above, so a refused drive has to take the tick back.
        driveOn[static_cast<size_t>(channel - 1)] = false;
        plat::MessageBox(kIllegalDrive, kCaption, plat::MB_OK);
        return;
    }
    // Set before the worker starts: OnTimer leaves the controls locked in this state, and a later
    // tick frees them once the worker has stored None.
    m_state.store(State::SettingDrive);
    controlsEnabled = false;
    status = kSettingDrive;
    IBridgeChannels* hw = m_env.hardware;
    CBridge* bridge = m_env.bridge;
    const float current = static_cast<float>(*drive_uA);
    // The worker gets copies of the pointers and the parsed current, so it does not touch the text
    // fields. The drive goes on last, after the channel is enabled and has its values.
    m_worker.Start([this, hw, bridge, channel, current] {
        hw->EnableChannel(channel);
        if (bridge) {
            bridge->SetChannelActive(channel, 1);
            bridge->SetBridgeChannel(channel, current, 1000.0f, 0, 1, 4000.0f, 1);
        }
        hw->DriveOn(channel);
        m_state.store(State::None);
    });
}

void CSwitchTestController::OnTimer(bool hidden) {
    if (m_env.uninstalling && m_env.uninstalling()) return;
    if (hidden) return;
    // A measurement takes precedence over a drive being set. The status text is written just on
    // the change of state, not at each tick.
    if (m_env.measuring && m_env.measuring()) {
        controlsEnabled = false;
        if (m_state.load() != State::Measuring) status = kBusy;
        m_state.store(State::Measuring);
    } else if (m_state.load() != State::SettingDrive) {
        if (m_state.load() != State::Idle) status = kIdle;
        m_state.store(State::Idle);
        controlsEnabled = true;
    }
    if (m_state.load() == State::Measuring && m_env.hardware) {
        // Four bits for each channel, one per relay kind: channel 2, kind 1 is bit 5, so a word of
        // 32 sets that relay alone. Without a relay source the word is 0 and all show as off.
        const int word = m_env.relayState ? m_env.relayState() : 0;
        for (int c = 1; c <= 3; ++c) {
            for (int k = 0; k < 4; ++k)
                relays[static_cast<size_t>(c - 1)][static_cast<size_t>(k)] = (word >> (4 * (c - 1) + k)) & 1;
            driveOn[static_cast<size_t>(c - 1)] = m_env.hardware->IsDriveOn(c);
        }
    }
    if (!m_env.hardware) return;
    // The readings are refreshed in every state, so they also move while a drive is being set.
    for (int c = 1; c <= 3; ++c) {
        currentText[static_cast<size_t>(c - 1)] = plat::Format("%g", m_env.hardware->ReadCurrent(c));
        resistanceText[static_cast<size_t>(c - 1)] =
            plat::Format("%g", m_env.hardware->ReadResistance(c, nullptr, nullptr, 0));
    }
}

}  // namespace ui
