#pragma once
// The one option object: menus and their commands, the remembered data file location, the switch
// box link, the data map with its column mask, the busy flag shared by every measurement, and the
// run status and measure id. The control panel creates it while it initialises and destroys it
// with itself.
//
// Still to come with the layers that provide them: the data file headers, sample table and data
// file operations, the two measurement engines and the quick-measure defaults.
#include <memory>
#include <mutex>
#include <string>

#include "datafile/DataMap.h"
#include "option/Paths.h"

class CDlgMain;
class CSwitchBoxLink;

class CResistOption {
public:
    static constexpr int kMenuItems = 11;
    // Item 1 to 11, as the host expects the paths.
    static const char* MenuPath(int item);

    // The constructor's steps run in order; it reads the settings file itself. `panel` is the
    // control panel being initialised.
    explicit CResistOption(CDlgMain& panel);
    ~CResistOption();
    CResistOption(const CResistOption&) = delete;
    CResistOption& operator=(const CResistOption&) = delete;

    // ---- menus ----
    void AddMenus();
    void EnableMenus();
    void RemoveMenus();
    // Runs the command of the first item whose id matches; always 0.
    int HandleMenuCommand(int messageId, int wparam, int lParam);
    int MenuId(int item) const { return item >= 1 && item <= kMenuItems ? m_menuIds[item - 1] : 0; }
    bool MenusAdded() const { return m_menusAdded; }
    bool MenusEnabled() const { return m_menusEnabled; }
    void ShowHelpNotice();

    // ---- measurement state ----
    // The busy flag, under the option's lock: IsBusy returns it, SetBusy sets it (returns 1),
    // ClearBusy clears it (returns 0).
    int IsBusy() const;
    int SetBusy();
    int ClearBusy();
    int RunStatus() const;
    void SetRunStatus(int status);
    int MeasureId() const;
    void SetMeasureId(int id);

    // The selected data file ("" = none).
    std::string GetDatafile() const;
    void SetDatafile(const std::string& path);

    // ---- what the constructor set up ----
    CDlgMain& Panel() { return m_panel; }
    CDataLocation& DataLocation() { return m_dataLocation; }
    CSwitchBoxLink* SwitchBox() const { return m_switchBox.get(); }
    const resistra::CDataMap& DataMap() const { return m_dataMap; }
    const std::string& DataMapFile() const { return m_dataMapFile; }
    unsigned ColumnMask() const { return m_columnMask; }
    // ModuleLevel is 16 or more: the module knows the drive mode.
    bool NewFirmware() const { return m_newFirmware; }

private:
    void SetUpSwitchBox();
    void ReadDataMapSettings();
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

    CDlgMain& m_panel;
    int m_menuIds[kMenuItems] = {};
    bool m_menusAdded = false;
    bool m_menusEnabled = false;

    mutable std::mutex m_lock;  // busy flag, run status, measure id, selected file
    int m_busy = 0;
    int m_runStatus = 0;
    int m_measureId = 0;
    std::string m_datafile;

    CDataLocation m_dataLocation;
    std::unique_ptr<CSwitchBoxLink> m_switchBox;
    resistra::CDataMap m_dataMap;
    std::string m_dataMapFile;
    unsigned m_columnMask = 0;
    bool m_newFirmware = false;
};
