/*
 * Connects the resistivity option to its host: it registers the menus, reads the settings file,
 * creates the measurement engines and the switch box link, and turns menu commands into dialogs or
 * refusals. The constructor runs these steps in order, and the destructor takes them down again,
 * engines first. The engines call back through the same object for switching, map values, measure
 * ids and the busy flag, so its state is reached from several threads. m_lock guards the run
 * status, measure id and selected file, and m_qualityLock the quality settings. The host, hardware
 * object and switch box link may be null and are tested before a call through them.
 */
#include "option/CResistOption.h"

#include <cmath>
#include <cstdlib>

#include "core/CHostApp.h"
#include "core/Settings.h"
#include "core/WriteLog.h"
#include "datafile/UnitLabels.h"
#include "hardware/CHW_Base.h"
#include "measure/CResMeas.h"
#include "measure/CResMeasScan.h"
#include "option/CTaigaSample.h"
#include "option/CVdpLog.h"
#include "option/ControlPanel.h"
#include "option/DialogLauncher.h"
#include "option/RawFileAccess.h"
#include "option/SwitchBoxCreation.h"
#include "platform/Ports.h"
#include "platform/Strings.h"
#include "switchbox/CSwitchBoxLink.h"

namespace {

constexpr const char* kCaption = "Resistra Option";

// A path's position is its item number less one, so this order and the MenuItem values must change
// together. A new path also needs kMenuItems raised; with fewer paths than kMenuItems the last
// entries would be null pointers.
const char* const kMenuPaths[CResistOption::kMenuItems] = {
    "&Utilities,Resistra",
    "&Utilities,Resistra,IV Curve",
    "&Utilities,Resistra,Switch Utility",
    "&View,Resistra",
    "&View,Resistra Log",
    "&Help,About Resistra",
    "&Measure,Add Datafile Comment",
    "&Measure,Resistivity",
    "&Measure,Hall Effect",
    "&Sample,Description",
    "&Sample,&Install...",
};

// kUtilities and kView have no command: HandleMenuCommand leaves them out of its search, and
// RunMenuItem falls to its default case for them.
enum MenuItem {
    kUtilities = 1,
    kIvCurve = 2,
    kSwitchUtility = 3,
    kView = 4,
    kViewLog = 5,
    kAbout = 6,
    kDatafileComment = 7,
    kResistivity = 8,
    kHallEffect = 9,
    kSampleDescription = 10,
    kSampleInstall = 11,
};

void ErrorBox(const std::string& text) { plat::MessageBox(text, kCaption, plat::MB_OK | plat::MB_ICONERROR); }

}  // namespace

// Item 1 reads index 0 and item 11 index 10; a number outside that range gives an empty path
// instead of a read beyond the table.
const char* CResistOption::MenuPath(int item) { return item >= 1 && item <= kMenuItems ? kMenuPaths[item - 1] : ""; }

CResistOption::CResistOption(CDlgMain& panel, const stOPTION_LINKS& links) : m_panel(panel), m_links(links) {
    // No data file selected; until one is, the sample table holds empty names and 1 mm.
    m_datafile.clear();
    for (datafile::stSAMPLE_DESC& s : m_samples.samples) s.thickness_mm = 1.0;
    // The engine is reused for every run; it reaches the switch box and the bridge through this
    // object when it runs, so that it may exist before them.
    if (CHW_Base* hardware = m_links.hardware) {
        m_resistEngine = std::make_unique<CResMeas>(*this, *hardware, m_links.host);
        m_scanEngine = std::make_unique<CResMeasScan>(*this, *hardware, m_links.host);
    }
    AddMenus();
    // Has to follow AddMenus, because EnableMenus returns at once while m_menusAdded is false.
    EnableMenus();
    m_dataLocation.Open();
    SetUpSwitchBox();
    ReadDataMapSettings();
    ReadUnitAndRawDataSettings();
    ReadFirmwareLevel();
    ReadQualitySettings();
}

// The whole set is built in a local copy and stored in one assignment, so a measurement thread
// calling QualitySettings gets either the old set or the new one, never a mixture. The file is
// read before the lock is taken, which keeps those threads from waiting on it.
void CResistOption::ReadQualitySettings() {
    analysis::stQUALITY_SETTINGS q;
    analysis::stQUALITY_LIMITS& l = q.limits;
    analysis::stTYPE_B& b = q.type_b;
    // Each pointer leads into the local q, so filling the table's targets fills q. A threshold
    // missing from this table keeps the default of its struct whatever the settings file says.
    const std::pair<const stSETTING_KEY&, double*> keys[] = {
        {kKeyQualityReciprocity, &l.reciprocity},
        {kKeyQualityReversal, &l.reversal},
        {kKeyQualityGeometry, &l.geometry},
        {kKeyQualityHallOffset, &l.hall_offset},
        {kKeyQualityHallAgreement, &l.hall_agreement},
        {kKeyQualityThermoelectric, &l.thermoelectric},
        {kKeyQualityNoise, &l.noise},
        {kKeyQualityIvLinearity, &l.iv_linearity},
        {kKeyQualityFieldCurvature, &l.field_curvature},
        {kKeyUncertaintyThickness, &b.thickness},
        {kKeyUncertaintyField, &b.field},
        {kKeyUncertaintyCurrent, &b.current},
    };
    for (const auto& [key, value] : keys) {
        std::string refusal;
        *value = ReadSettingNumber(m_links.host, key, &refusal);
        if (!refusal.empty()) WriteLog("Warning: " + refusal + "; using " + SettingDefaultText(key));
    }
    std::lock_guard<std::mutex> lock(m_qualityLock);
    m_qualitySettings = q;
}

void CResistOption::OpenSettings() { m_links.ports->dialogs->OpenSettings(*this); }

std::string CResistOption::SettingsPath() const { return SettingsFilePath(m_links.host); }

void CResistOption::ApplySavedSettings() {
    ReadQualitySettings();
    const int rawMode = ReadSettingInt(m_links.host, kKeyMeasureRawDataMode);
    // The configured mode is handed over even with the box unticked, but the active mode changes
    // only while it is ticked. A setting of 4 then makes the active mode 5, and a setting of 0
    // makes it 1.
    m_panel.SetConfiguredRawDataMode(rawMode);
    // As ticking the box would: 1 with the configured bits.
    if (m_panel.LogRawDataChecked()) m_panel.SetRawDataMode(1 | rawMode);
}

void CResistOption::ReadUnitAndRawDataSettings() {
    // Any value but 1 keeps CGS.
    CHostApp* host = m_links.host;
    const int si = ReadSettingInt(host, kKeyDatafileUom) == 1 ? 1 : 0;
    m_links.flags->unitIndex.store(si);
    if (host) host->m_unitSystem = datafile::UnitSystemName(si);
    const int rawMode = ReadSettingInt(host, kKeyMeasureRawDataMode);
    m_panel.SetConfiguredRawDataMode(rawMode);
    // At start the setting becomes the active mode as it stands. A nonzero value also ticks the
    // box, so that a later ApplySavedSettings finds logging switched on.
    m_panel.SetRawDataMode(rawMode);
    if (rawMode != 0) m_panel.SetLogRawDataChecked(true);
}

void CResistOption::ReadFirmwareLevel() {
    CHW_Base* hardware = m_links.hardware;
    if (!hardware) return;
    // The level already in the hardware object is passed as the fallback, and the result is
    // written back there, so the hardware object and m_newFirmware agree. Level 15 counts as old
    // firmware, level 16 as new.
    hardware->ModuleLevel = ReadSettingInt(m_links.host, kKeyDebugNewFw, hardware->ModuleLevel);
    m_newFirmware = hardware->ModuleLevel >= 16;
}

// The explicit resets matter because members are destroyed in reverse order of declaration: left
// to that, the switch box link, the data map and the file headers would be gone before the
// engines, whose runs reach them through this object.
CResistOption::~CResistOption() {
    // A run still going stops before what it uses goes.
    m_scanEngine.reset();
    m_resistEngine.reset();
    RemoveMenus();
    m_links.ports->dialogs->CloseAll(*this);
    // The hardware object holds a plain pointer to the link, which would dangle after the reset
    // below. It is cleared only if it still points to this option's link; another link found there
    // is left alone.
    if (m_links.hardware && m_links.hardware->SwitchBox == m_switchBox.get()) m_links.hardware->SwitchBox = nullptr;
    m_switchBox.reset();
    m_dataLocation.Close();
}

int CResistOption::RawDataMode() const { return m_panel.RawDataMode(); }

// The leading :: picks the free function, since the bare name would find this member. It gets a
// callback that passes the status of a map read on to NoteMapRead.
void CResistOption::AppendMapValues(std::string& row) {
    ::AppendMapValues(*this, row, [this](int number, int status) { NoteMapRead(number, status); });
}

void CResistOption::NoteMapRead(int number, int status) {
    // Entry 1 uses bit 0 and entry 16 bit 15, so entry 3 has the mask 4. A number below 1 would
    // make the shift undefined. The atomic operations change one entry's bit without disturbing
    // the others, and because fetch_or returns the earlier value, only the caller that first sets
    // the bit writes the log line.
    const unsigned bit = 1u << (number - 1);
    if (status == 0) {
        m_mapReadFailing.fetch_and(~bit);
        return;
    }
    // An empty column is all a row shows of it; the log says why, once until the entry reads again.
    if (m_mapReadFailing.fetch_or(bit) & bit) return;
    WriteLog(plat::Format("Data map entry %d (%s) could not be read (status %d); its column stays empty", number,
                          m_dataMap.Entry(number).name.c_str(), status));
}

// Here and in the next two calls -1 reports that there is no link, and SwitchBoxProblem then
// supplies a text for it. That is also the state between the creation of the engines and
// SetUpSwitchBox.
int CResistOption::OpenSwitchBox() { return m_switchBox ? m_switchBox->OpenSwitchBox() : -1; }

int CResistOption::SetSwitchConfiguration(int channel, int configuration, bool hall) {
    return m_switchBox ? m_switchBox->SetSwitchConfiguration(channel, configuration, hall) : -1;
}

int CResistOption::SendSwitchCommand(int byte) { return m_switchBox ? m_switchBox->SendSwitchCommand(byte) : -1; }

std::string CResistOption::SwitchBoxProblem() const {
    return m_switchBox ? m_switchBox->LastProblem() : std::string("The option has no switch box link");
}

CBridge* CResistOption::Bridge() { return m_panel.Bridge(); }

void CResistOption::SetUpSwitchBox() {
    // Reads Port and Live, stores the link in the hardware object, switches the option into
    // simulation when the serial library is missing, and opens the box outside simulation.
    m_switchBox = CreateSwitchBoxLink(m_links.host, m_links.hardware, *m_links.relays);
}

void CResistOption::ReadDataMapSettings() {
    // Everything from an earlier read is cleared first, so an early return leaves no old file name
    // or column behind. The failure bits go too, as they are numbered by the entries of the map
    // being replaced.
    m_dataMapFile.clear();
    m_columnMask = 0;
    m_mapReadFailing = 0;
    CHostApp* host = m_links.host;
    const bool simulating = host && host->m_simulation != 0;
    const std::string file = ReadSettingString(host, kKeyDataMapFile);
    // In simulation the file name is ignored, so the map stays empty and no error box appears,
    // while the column mask below is still read.
    if (!simulating && !file.empty()) m_dataMapFile = file;
    const std::string checked = ReadSettingString(host, kKeyDataMapChecked);
    if (!checked.empty()) m_columnMask = static_cast<unsigned>(ParseColumnMask(checked));
    m_dataMap.Clear();
    if (m_dataMapFile.empty()) return;
    m_dataMap.ReadDataMap(m_dataMapFile, [](const std::string& line) { WriteLog(line); });
    // The path is kept after a failed read: DataMapFile still names the file although the map is
    // not valid.
    if (!m_dataMap.IsValid()) {
        plat::MessageBox("Unable to read OdMap file \n" + m_dataMapFile, kCaption, plat::MB_OK);
        WriteLog("Unable to read OdMap file: " + m_dataMapFile);
    }
}

// ---- menus ----

void CResistOption::AddMenus() {
    if (m_menusAdded) return;
    for (int item = 1; item <= kMenuItems; ++item) {
        // The id stays 0 when there is no host to assign one.
        int id = 0;
        if (m_links.host) m_links.host->AddMenuItem(MenuPath(item), &id);
        m_menuIds[item - 1] = id;
    }
    m_menusAdded = true;
}

void CResistOption::EnableMenus() {
    if (!m_links.host || !m_menusAdded) return;
    for (int item : {kDatafileComment, kResistivity, kHallEffect, kSampleDescription, kSampleInstall})
        m_links.host->EnableMenuItem(MenuId(item), 1);
    m_menusEnabled = true;
}

void CResistOption::RemoveMenus() {
    if (!m_menusAdded) return;
    if (m_links.host) {
        // The two entries below "&Utilities,Resistra" are deleted before that entry itself, so no
        // child is looked up under a parent already gone. The list names all eleven items, and a
        // new one must be added here too.
        for (int item : {kSwitchUtility, kIvCurve, kUtilities, kView, kViewLog, kAbout, kDatafileComment, kResistivity,
                         kHallEffect, kSampleDescription, kSampleInstall})
            m_links.host->DeleteMenuItem(MenuPath(item), MenuId(item));
    }
    m_menusAdded = false;
    m_menusEnabled = false;
}

int CResistOption::HandleMenuCommand(int messageId, int wparam, int lParam) {
    (void)wparam;
    (void)lParam;
    // RemoveMenus leaves the old ids in m_menuIds, so this flag is what stops a late message from
    // running a command.
    if (!m_menusAdded) return 0;
    for (int item : {kDatafileComment, kResistivity, kHallEffect, kSampleDescription, kSampleInstall, kViewLog,
                     kIvCurve, kSwitchUtility, kAbout}) {
        if (MenuId(item) != messageId) continue;
        RunMenuItem(item);
        break;
    }
    return 0;
}

void CResistOption::RunMenuItem(int item) {
    switch (item) {
        case kDatafileComment: OnAddDatafileComment(); break;
        case kResistivity: OnQuickMeasure(false); break;
        case kHallEffect: OnQuickMeasure(true); break;
        case kSampleDescription: OnSampleDescription(); break;
        case kSampleInstall: OnSampleInstall(); break;
        case kViewLog: OnViewLog(); break;
        case kIvCurve: OnIvCurve(); break;
        case kSwitchUtility: OnSwitchUtility(); break;
        case kAbout: OnAbout(); break;
        default: break;
    }
}

// Without a host there is no sequence, and nothing counts as locked.
bool CResistOption::SequenceLocked() { return m_links.host && m_links.host->GetMacroState() != 0; }

void CResistOption::OnAddDatafileComment() {
    if (SequenceLocked()) {
        ErrorBox("Unable to change Datafile while a sequence is Locked or Running.");
        return;
    }
    const std::string datafile = GetDatafile();
    if (!datafile.empty()) m_links.ports->dialogs->OpenDatafileComment(*this, datafile);
}

void CResistOption::OnQuickMeasure(bool hall) {
    // This only looks at the flag and takes no token. Another measurement can still start while
    // the dialog is open, so the run itself depends on TryTakeBusy.
    if (IsBusy()) {
        ErrorBox("A Resistivity Measurement already in progress");
        return;
    }
    const datafile::stUNIT_LABELS& units = datafile::UnitLabels(UnitIndex());
    if (hall)
        m_links.ports->dialogs->OpenQuickMeasure(*this, true, "Hall Effect Quick Measure",
                                                 "Hall Coefficient " + plat::Format(" (%s)", units.hall_coefficient));
    else
        m_links.ports->dialogs->OpenQuickMeasure(*this, false, "van der Pauw Quick Measure",
                                                 "Resistivity " + plat::Format(" (%s)", units.resistivity));
}

void CResistOption::OnSampleDescription() { m_links.ports->dialogs->OpenSampleProperties(*this); }

void CResistOption::OnSampleInstall() {
    CTaigaSample* sample = m_panel.Sample();
    if (SequenceLocked()) {
        ErrorBox("Unable to change Datafile while a sequence is Locked or Running.");
    } else if (m_links.ports->dialogs->RunSampleInstall(*this) && sample) {
        sample->installed = sample->installed ? 0 : 1;
    }
    // Runs after a refusal or a cancel as well, so that a box already flipped by the user's click
    // goes back to the stored state.
    if (sample) m_panel.SetInstalledChecked(sample->installed != 0);
}

void CResistOption::OnViewLog() {
    if (m_links.logWindow) m_links.logWindow->ShowRestored();
}

void CResistOption::OnIvCurve() {
    // The flag is shared by all measurements, so a van der Pauw or Hall run also keeps this dialog
    // from opening.
    if (IsBusy()) {
        ErrorBox("Resistivity Measurement already in progress");
        return;
    }
    m_links.ports->dialogs->OpenIvCurve(*this);
}

void CResistOption::OnSwitchUtility() { m_links.ports->dialogs->OpenSwitchTest(*this); }

void CResistOption::OnAbout() {
    plat::MessageBox(m_links.host ? m_links.host->m_versionText : std::string(), kCaption,
                     plat::MB_OK | plat::MB_ICONINFORMATION);
}

void CResistOption::ShowHelpNotice() {
    plat::MessageBox("Help file is forthcoming.  Please contact Halden for assistance.", kCaption, plat::MB_OK);
}

// ---- measurement state ----

int CResistOption::IsBusy() const { return m_busy.IsHeld() ? 1 : 0; }

CBusyToken CResistOption::TryTakeBusy() { return m_busy.TryTake(); }

int CResistOption::RunStatus() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_runStatus;
}

void CResistOption::SetRunStatus(int status) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_runStatus = status;
}

// Incrementing and reading under one lock gives two threads different ids: after 7, one gets 8 and
// the other 9.
int CResistOption::TakeMeasureId() {
    std::lock_guard<std::mutex> lock(m_lock);
    return ++m_measureId;
}

// A preview that reserves nothing; another thread may take this id before the caller uses it.
int CResistOption::UpcomingMeasureId() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_measureId + 1;
}

int CResistOption::MeasureId() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_measureId;
}

// The value is the last id used, not the next one: after SetMeasureId(41), TakeMeasureId returns
// 42.
void CResistOption::SetMeasureId(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_measureId = id;
}

// Returns a copy made under the lock, so the caller's path stays intact when another thread
// selects a different file.
std::string CResistOption::GetDatafile() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_datafile;
}

void CResistOption::SetDatafile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_datafile = path;
}
