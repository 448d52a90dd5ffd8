// Install and UnInstall: the option-wide singletons are made and destroyed here, in the order the
// host relies on, with the log lines that record each step.
#include <atomic>

#include "core/CHostApp.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/WriteLog.h"
#include "hardware/CHW_CAN2.h"
#include "hardware/CHW_Sim.h"
#include "measure/CResMeas.h"
#include "option/COption.h"
#include "option/CResistOption.h"
#include "option/CVdpLog.h"
#include "option/ControlPanel.h"
#include "option/OptionGlobals.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "platform/Strings.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/RelayState.h"

namespace {

// The option object that holds the singletons, from the start of its Install to the end of its
// UnInstall (a failed Install keeps the log window, so it keeps the claim too).
std::atomic<COption*> g_owner{nullptr};

constexpr eCMD_KIND kKinds[kCommandKinds] = {eCMD_KIND::VDPCO, eCMD_KIND::VDPDF, eCMD_KIND::VDPRE, eCMD_KIND::VDPHA,
                                             eCMD_KIND::VDPMO};

// "%#m/%#d/%Y " and "%#I:%M:%S %p ": the "#" flag drops leading zeros.
std::string InitializingLine(const std::tm& t) {
    const plat::stHOUR12 h = plat::TwelveHour(t.tm_hour);
    return plat::Format("Resistra Initializing %d/%d/%d %d:%02d:%02d %s ", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900,
                        h.hour, t.tm_min, t.tm_sec, h.suffix);
}

// A box's "caption: text" as one log line: each line break (with the spaces around it) becomes one
// space, so that a line of the log file stays one time-stamped line.
std::string OneLine(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    bool pendingBreak = false;
    for (char c : line) {
        if (c == '\r' || c == '\n') {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            pendingBreak = true;
            continue;
        }
        if (pendingBreak) {
            if (c == ' ') continue;
            if (!out.empty()) out += ' ';
            pendingBreak = false;
        }
        out += c;
    }
    return out;
}

}  // namespace

int COption::Install(int optHandle, int mainWndHandle, int bSimulating) {
    COption* expected = nullptr;
    if (!g_owner.compare_exchange_strong(expected, this) && expected != this)
        return 1;  // another object holds the option
    if (m_installed) return 1;
    try {
        return InstallSteps(optHandle, mainWndHandle, bSimulating);
    } catch (...) {
        TearDown();
        return 1;
    }
}

int COption::InstallSteps(int optHandle, int mainWndHandle, int bSimulating) {
    Flags().uninstalling.store(0);
    AttachBoxLog();
    const int platform = BindHost(optHandle);
    OpenLogWindow(mainWndHandle);
    StartLogFile();
    ReadCanSettings(bSimulating);

    // Without a host there is nothing to install into; the steps from here on need one.
    if (platform == 0) {
        static const char* const kNoHost = "Resistra could not find a running host application.";
        WriteLog(kNoHost);
        plat::MessageBox(kNoHost, "Resistra Option", plat::MB_OK | plat::MB_ICONERROR);
        DropHardwareAndHost();
        return 1;
    }
    if (!CreateHardware(platform, bSimulating)) {
        DropHardwareAndHost();
        return 1;
    }
    CreateControlPanel(mainWndHandle);
    RegisterPrototypes();
    if (g_pHostApp->m_simulation != 0) WriteLog("Resistra Option running in simulation ");
    WriteLog("Resistra Option Ready");
    m_installed = true;
    return 0;
}

int COption::BindHost(int optHandle) {
    delete g_pHostApp;
    g_pHostApp = new CHostApp();
    const int platform = g_pHostApp->Bind();
    g_pHostApp->m_optHandle = optHandle;
    return platform;
}

void COption::OpenLogWindow(int mainWndHandle) {
    // A failed earlier Install left its window; it is reused.
    if (!g_pLogWindow) g_pLogWindow = new CVdpLog();
    g_pLogWindow->Create(mainWndHandle);
    g_pLogWindow->Show();
}

void COption::StartLogFile() {
    g_pHostApp->m_logFilePath = GetLogFilePath(g_pHostApp);
    SetLogFilePath(g_pHostApp->m_logFilePath);
    WriteLog(std::string(50, '-'));
    WriteLog(InitializingLine(plat::LocalTime(plat::Now())));
    WriteLog(g_pHostApp->m_versionText);
}

void COption::ReadCanSettings(int bSimulating) {
    const int simulation = ReadSettingInt(g_pHostApp, "CAN", "Simulation", 0);
    const int node = ReadSettingInt(g_pHostApp, "CAN", "Node", 21);
    Flags().canNode.store(node >= 1 && node <= 63 ? node : 21);
    Flags().memNode.store(ReadSettingInt(g_pHostApp, "CAN", "MemNode", 0));
    Flags().traceLevel.store(ReadSettingInt(g_pHostApp, "DEBUG", "trace", 0));
    // CAN/Simulation marks the option as simulating; which hardware object is made depends on the
    // host's own request alone.
    g_pHostApp->m_simulation = (bSimulating != 0 || simulation != 0) ? 1 : 0;
}

bool COption::CreateHardware(int platform, int bSimulating) {
    // The switch box link comes later, with the option object; the simulator reads the relay
    // shadow that link will fill.
    switchbox::CRelayShadow* const relays = &switchbox::ProcessRelayShadow();
    if (bSimulating == 0) {
        WriteLog("Resetting CAN controller board");
        if (platform == 3)
            g_pHardware = new CHW_Sim(g_pHostApp, relays);
        else
            g_pHardware = new CHW_CAN2(g_pHostApp);
    } else {
        WriteLog("Simulating CAN controller board");
        g_pHardware = new CHW_Sim(g_pHostApp, relays);
        g_pHardware->ModuleLevel = 16;
    }
    if (g_pHardware->ErrorCode != 0) return false;
    WriteLog("  Module Name : " + g_pHostApp->m_moduleName);
    WriteLog("  HW Version  : " + g_pHostApp->m_hwVersion);
    WriteLog("  SW Version  : " + g_pHostApp->m_swVersion);
    WriteLog("  Serial No.  : " + g_pHostApp->m_serialNumber);
    g_pHardware->Initialize(0);
    return g_pHardware->ErrorCode == 0;
}

void COption::CreateControlPanel(int mainWndHandle) {
    Flags().retro.store(ReadSettingInt(g_pHostApp, "DEBUG", "retro", 0) == 1 ? 1 : 0);
    g_pDlgMain = new CDlgMain();
    g_pDlgMain->Create(mainWndHandle);
    g_pDlgMain->Show();
    // The change-datafile and comment commands reach the data file operations through this.
    m_seqCmdContext.SetOwner(g_pDlgMain->Option());
    if (CResistOption* option = g_pDlgMain->Option()) {
        m_seqCmdContext.SetResistEngine(option->ResistEngine());
        m_seqCmdContext.SetScanEngine(option->ScanEngine());
    }
}

void COption::RegisterPrototypes() {
    int n = 1;
    for (eCMD_KIND kind : kKinds) {
        std::unique_ptr<CSeqCmd_Base> proto =
            m_factory ? m_factory(kind, m_seqCmdContext) : CreatePrototype(kind, m_seqCmdContext);
        const int kindNumber = n++;
        if (!proto) continue;
        CSeqCmd_Base* object = proto.get();
        const CCommandList::Handle handle = m_commands.Append(std::move(proto));
        if (handle == 0) continue;
        m_commands.SetPrototype(kind, handle);
        object->SetCommandId(g_pHostApp->RegisterMeasurement(object->Mnemonic(), "/van der Pauw", kindNumber));
        g_pHostApp->SetSeqCmdItem(object->CommandId(), handle);
    }
}

void COption::DropHardwareAndHost() {
    delete g_pHardware;
    g_pHardware = nullptr;
    delete g_pHostApp;
    g_pHostApp = nullptr;
}

int COption::UnInstall() {
    // Only the object that installed may take the option down.
    if (g_owner.load() != this) return 1;
    try {
        // A control panel that refuses to close (a measurement still runs) keeps the option installed.
        if (g_pDlgMain && !g_pDlgMain->CanClose()) return 0;
        Flags().uninstalling.store(1);
        WriteLog("Resistra Deactivating");
        TearDown();
    } catch (...) {
        // Whatever could not be torn down is left; the claim goes so that a new object can try again.
        m_installed = false;
        DetachBoxLog();
        g_owner.store(nullptr);
    }
    return 1;
}

void COption::TearDown() {
    if (g_pHardware && g_pHardware->SwitchBox) g_pHardware->SwitchBox->CloseSwitchBox();
    UnregisterPrototypes();
    m_commands.Clear();
    DestroyControlPanel();
    DropHardwareAndHost();
    if (g_pLogWindow) {
        g_pLogWindow->DestroyWindow();
        delete g_pLogWindow;
        g_pLogWindow = nullptr;
    }
    m_installed = false;
    DetachBoxLog();
    g_owner.store(nullptr);
}

void COption::AttachBoxLog() {
    // On the platform's headless port rather than in place of the current one: a window system's
    // port, installed before or after, shows its boxes to the user and is left alone.
    if (m_boxLogSink == 0)
        m_boxLogSink = plat::AttachHeadlessSink([](const std::string& line) { WriteLog(OneLine(line)); });
}

void COption::DetachBoxLog() {
    plat::DetachHeadlessSink(m_boxLogSink);
    m_boxLogSink = 0;
}

void COption::UnregisterPrototypes() {
    if (!g_pHostApp) return;
    for (eCMD_KIND kind : kKinds) {
        CSeqCmd_Base* proto = m_commands.Prototype(kind);
        if (!proto) continue;
        g_pHostApp->ClrSeqCmdItem(proto->CommandId(), m_commands.PrototypeHandle(kind));
        g_pHostApp->UnRegisterMeasurement(proto->CommandId());
    }
}

void COption::DestroyControlPanel() {
    if (!g_pDlgMain) return;
    // The option object's destructor removes its menus while the host link still exists.
    m_seqCmdContext.ClearOwner(g_pDlgMain->Option());
    if (CResistOption* option = g_pDlgMain->Option()) {
        m_seqCmdContext.ClearResistEngine(option->ResistEngine());
        m_seqCmdContext.ClearScanEngine(option->ScanEngine());
        // The panel deletes the bridge before the option: a run still going stops first.
        if (option->ResistEngine()) option->ResistEngine()->StopRun();
    }
    g_pDlgMain->DestroyWindow();
    delete g_pDlgMain;
    g_pDlgMain = nullptr;
}
