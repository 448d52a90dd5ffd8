#pragma once
// The one option object: menus and their commands, the data file selection with its two headers
// and the sample table, the remembered data file location, the switch box link, the data map with
// its column mask, the busy flag shared by every measurement, and the run status and measure id.
// The control panel creates it while it initialises and destroys it with itself.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/Paths.h"
#include "datafile/DataMap.h"
#include "datafile/ResistivityHeader.h"
#include "datafile/RowAppend.h"
#include "measure/IMeasureOwner.h"
#include "option/DialogSettings.h"
#include "option/Installation.h"
#include "option/OptionDataFileEnv.h"
#include "seqcmd/IDatafileOwner.h"

class CDlgMain;
class CResMeas;
class CResMeasScan;
class CSwitchBoxLink;

class CResistOption final : public IDatafileOwner, public IMeasureOwner {
public:
    static constexpr int kMenuItems = 11;
    // Item 1 to 11, as the host expects the paths.
    static const char* MenuPath(int item);

    // The constructor's steps run in order; it reads the settings file itself. `panel` is the
    // control panel being initialised; `links` what the installation made before it.
    CResistOption(CDlgMain& panel, const stOPTION_LINKS& links);
    ~CResistOption();
    CResistOption(const CResistOption&) = delete;
    CResistOption& operator=(const CResistOption&) = delete;

    // ---- menus ----
    void AddMenus();
    void EnableMenus();
    void RemoveMenus();
    // Runs the command of the first item whose id matches; always 0.
    int HandleMenuCommand(int messageId, int wparam, int lParam);
    // The command of item 1 to 11 (the control panel's buttons run the same commands).
    void RunMenuItem(int item);
    int MenuId(int item) const { return item >= 1 && item <= kMenuItems ? m_menuIds[item - 1] : 0; }
    bool MenusAdded() const { return m_menusAdded; }
    bool MenusEnabled() const { return m_menusEnabled; }
    static void ShowHelpNotice();

    // ---- measurement state ----
    // The busy flag: the menu checks ask IsBusy; a measurement takes it with TryTakeBusy and holds
    // it as long as it keeps the token.
    int IsBusy() const override;
    CBusyToken TryTakeBusy() override;
    int RunStatus() const override;
    void SetRunStatus(int status) override;
    int TakeMeasureId() override;
    int UpcomingMeasureId() const override;
    // The last id handed out; a newly selected data file sets it to the file's last one.
    int MeasureId() const;
    void SetMeasureId(int id);

    // ---- what the measurement engines use besides (IMeasureOwner) ----
    void AppendDataRow(const std::string& row) override { WriteData(row); }
    void AppendResultRow(const std::string& row, const std::vector<datafile::stQUALITY_ROW>& quality) override {
        WriteData(row, quality);
    }
    void AppendQualityRows(const std::vector<datafile::stQUALITY_ROW>& rows) override;
    // Any thread: the measurement threads read them while the settings window may replace them.
    analysis::stQUALITY_SETTINGS QualitySettings() const override {
        std::lock_guard<std::mutex> lock(m_qualityLock);
        return m_qualitySettings;
    }
    // After the settings window saved the file: the keys that take effect at once are read again
    // (the quality thresholds and uncertainty terms, the raw data mode "Log Raw Data" adds).
    void ApplySavedSettings();
    // The control panel's "Settings...": the settings window on this option's settings file.
    void OpenSettings();
    std::string SettingsPath() const;
    int RawDataMode() const override;
    bool AppendRawRows(const std::vector<std::string>& rows) override;
    bool AppendIvRawRows(const std::vector<std::string>& rows) override;
    void AppendMapValues(std::string& row) override;
    // How a map entry's read went (entry 1 to 16, status 0 = read).
    void NoteMapRead(int number, int status);
    int OpenSwitchBox() override;
    int SetSwitchConfiguration(int channel, int configuration, bool hall) override;
    int SendSwitchCommand(int byte) override;
    std::string SwitchBoxProblem() const override;
    int UnitIndex() const override { return m_links.flags->unitIndex.load(); }
    unsigned RelayWord() const override { return m_links.relays ? m_links.relays->RelayWord() : 0; }
    CBridge* Bridge() override;
    // The resistivity and Hall engine; null without a hardware object.
    CResMeas* ResistEngine() const { return m_resistEngine.get(); }
    // The excitation-scan (IV curve) engine; null without a hardware object.
    CResMeasScan* ScanEngine() const { return m_scanEngine.get(); }

    // The selected data file ("" = none).
    std::string GetDatafile() const;
    void SetDatafile(const std::string& path);

    // ---- data file selection and writing (DatafileManagement.cpp) ----
    // The control panel's "Browse": refuses while a sequence is locked or running; otherwise the
    // file dialog until a valid or a new file is taken or the user cancels.
    void SelectDatafile();
    DatafileChangeResult ChangeDatafile(const std::string& path) override;
    DatafileChangeResult ChangeDatafileNew(const std::string& path) override;
    // The requested path, or the next free "_%.5d" number of its base, in the data folder when
    // the requested folder is missing.
    std::string GenerateNewFile(const std::string& path);
    using IDatafileOwner::CheckDatafile;
    DatafileCheckResult CheckDatafile(const std::string& path, datafile::stDATAFILE_DESC& samples,
                                      std::string& whyForeign) override;
    DatafileCreateResult CreateDatafile(const std::string& path, const datafile::stDATAFILE_DESC& samples) override;
    // 0 created (or already there with content, which is kept), 1 failed.
    int CreateDefaultDatafile(const std::string& path);
    // Appends row + line end to the selected file, falling back to the default data file; a row
    // that cannot be written anywhere is reported in the host's error log. Every data file row
    // (measurements, comments, the cancellation row) goes through here: the rows of all threads
    // are appended one at a time, each whole and on a line of its own.
    RowWriteResult WriteData(const std::string& row) override;
    // The row, then its companion rows beside whichever data file took it (nothing of them when
    // no file took the row).
    RowWriteResult WriteData(const std::string& row, const std::vector<datafile::stQUALITY_ROW>& quality);
    // The comment dialog's row: quoted when the text holds a comma, then WriteData.
    RowWriteResult WriteComment(const std::string& text);
    int LastMeasureId(const std::string& path);
    SampleDialogResult EditNewFileSamples(datafile::stDATAFILE_DESC& samples) override;
    datafile::stDATAFILE_DESC Samples() const override;
    void SetSamples(const datafile::stDATAFILE_DESC& samples) override;
    // GetDataDirectory() + "/VDPdefault2.dat".
    std::string DefaultDatafile() const;
    // The sample set the new-file dialog starts with: "default name", empty names, 1.0 and 1.0.
    static datafile::stDATAFILE_DESC NewFilePrefill();
    // Numbered names: `stem` + "_%.5d.dat" from `first` up to and including 100000, the first for
    // which `exists` is false; when all exist, the last one and found = false.
    struct stNUMBERED_NAME {
        std::string path;
        bool found;
    };
    static stNUMBERED_NAME NextFreeNumber(const std::string& stem, int first,
                                          const std::function<bool(const std::string&)>& exists);

    // The headers and the data file code's view of the option.
    datafile::IDataFileEnv& DataFileEnv() { return m_dataFileEnv; }
    datafile::CResistivityHeader& FileHeader() { return m_fileHeader; }

    // ---- what the constructor set up ----
    CDlgMain& Panel() { return m_panel; }
    // The installation's host link and hardware object (null when there is none).
    CHostApp* Host() const { return m_links.host; }
    CHW_Base* Hardware() const { return m_links.hardware; }
    // The installation's flags; shared, for a dialog that may outlive the installation.
    const std::shared_ptr<OptionFlags>& Flags() const { return m_links.flags; }
    CDataLocation& DataLocation() { return m_dataLocation; }
    CSwitchBoxLink* SwitchBox() const { return m_switchBox.get(); }
    const datafile::CDataMap& DataMap() const { return m_dataMap; }
    const std::string& DataMapFile() const { return m_dataMapFile; }
    unsigned ColumnMask() const { return m_columnMask; }
    // ModuleLevel is 16 or more: the module knows the drive mode.
    bool NewFirmware() const { return m_newFirmware; }

    // The quick measure dialogs' settings (van der Pauw, Hall) and the IV curve dialog's.
    stQUICK_MEASURE_SETTINGS& QuickMeasureSettings(bool hall) { return m_quickSettings[hall ? 1 : 0]; }
    stIV_SETTINGS& IvSettings() { return m_ivSettings; }

private:
    enum class NewFileStatus {
        Taken,  // the path is free (GenerateNewFile) or was created empty for the caller (TakeNewFile)
        AllTaken,  // every number exists: the last one, to append to
        Failed,  // the file could not be created (error)
    };
    struct stNEW_FILE {
        std::string path;
        NewFileStatus status;
        int error;
    };
    // GenerateNewFile's names, asking `taken` about each candidate in turn.
    stNEW_FILE NumberedFile(const std::string& path, const std::function<bool(const std::string&)>& taken);
    // GenerateNewFile that creates the file it picks exclusively, so that two writers never get
    // the same number.
    stNEW_FILE TakeNewFile(const std::string& path);
    // CreateDefaultDatafile without its "missing" report.
    int PrepareDefaultDatafile(const std::string& path);
    // One append; a fragment it had to end is logged.
    datafile::stAPPEND_RESULT AppendTo(const std::string& file, const std::string& row);
    // WriteData with m_appendLock held; `landed` receives the file that took the row.
    RowWriteResult WriteDataLocked(const std::string& row, std::string& landed);
    // Companion rows beside `dataFile`, with m_appendLock held; a failure is logged.
    void AppendQualityBeside(const std::string& dataFile, const std::vector<datafile::stQUALITY_ROW>& rows);
    // Logs a raw or IV raw append that failed, once a file until a write to it succeeds again.
    bool ReportRawAppend(const char* noun, const std::string& path, const datafile::stAPPEND_RESULT& r,
                         std::size_t rows);

    void SetUpSwitchBox();
    void ReadDataMapSettings();
    void ReadUnitAndRawDataSettings();
    void ReadFirmwareLevel();
    // The [Quality] thresholds and [Uncertainty] terms; a value that is no number >= 0 keeps its
    // default and is logged.
    void ReadQualitySettings();
    // The menu commands.
    void OnAddDatafileComment();
    void OnQuickMeasure(bool hall);
    void OnSampleDescription();
    void OnSampleInstall();
    void OnViewLog();
    void OnIvCurve();
    void OnSwitchUtility();
    void OnAbout();
    bool SequenceLocked();
    // Data file selection steps.
    void LogSamples(const std::string& firstLine);
    void ReopenSampleDialog();
    void TakeSelectedFile(const std::string& path, int measureId);

    CDlgMain& m_panel;
    const stOPTION_LINKS m_links;
    // Before the engines, whose runs hold its tokens: it outlives them.
    CBusyFlag m_busy;
    std::unique_ptr<CResMeas> m_resistEngine;
    std::unique_ptr<CResMeasScan> m_scanEngine;
    int m_menuIds[kMenuItems] = {};
    bool m_menusAdded = false;
    bool m_menusEnabled = false;

    mutable std::mutex m_lock;  // run status, measure id, selected file
    std::mutex m_rawReportLock;
    std::map<std::string, std::pair<datafile::AppendStatus, int>> m_rawFailures;  // logged, by path
    // The raw file a run's rows go to, open from one configuration to the next.
    datafile::CAppendFile m_rawFile;
    int m_runStatus = 0;
    int m_measureId = 0;
    std::string m_datafile;

    CDataLocation m_dataLocation;
    std::unique_ptr<CSwitchBoxLink> m_switchBox;
    datafile::CDataMap m_dataMap;
    std::string m_dataMapFile;
    unsigned m_columnMask = 0;
    // Map entries (bit n - 1 for entry n) whose last read failed: logged once until they read again.
    std::atomic<unsigned> m_mapReadFailing{0};
    bool m_newFirmware = false;

    // Header and sample-table operations come from the host's thread and, through the fallback
    // of WriteData, from measurement threads.
    mutable std::recursive_mutex m_datafileLock;
    // Held across a whole WriteData, fallback included; taken before m_datafileLock.
    std::mutex m_appendLock;
    COptionDataFileEnv m_dataFileEnv{m_dataMap, m_links.host, *m_links.ports, *m_links.flags};
    datafile::CResistivityHeader m_fileHeader{m_dataFileEnv};
    datafile::CResistivityHeader m_sequenceHeader{m_dataFileEnv};
    datafile::stDATAFILE_DESC m_samples;

    mutable std::mutex m_qualityLock;
    analysis::stQUALITY_SETTINGS m_qualitySettings;
    stQUICK_MEASURE_SETTINGS m_quickSettings[2];
    stIV_SETTINGS m_ivSettings;
};
