// Install and UnInstall: the installation is made and taken down here, in the order the host
// relies on, with the log lines that record each step.
#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "measure/CResMeas.h"
#include "option/COption.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "option/Installation.h"
#include "option/ModuleLock.h"
#include "platform/Ports.h"

namespace {

constexpr CmdKind kKinds[kCommandKinds] = {CmdKind::VDPCO, CmdKind::VDPDF, CmdKind::VDPRE, CmdKind::VDPHA,
                                           CmdKind::VDPMO};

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
    // The claim lasts from the start of Install to the end of UnInstall (a failed Install keeps the
    // log window, so it keeps the claim too).
    if (!ClaimInstallation(this)) return 1;  // another object holds the option
    if (m_installed) return 1;
    try {
        return InstallSteps(optHandle, mainWndHandle, bSimulating);
    } catch (...) {
        TearDown();
        return 1;
    }
}

int COption::InstallSteps(int optHandle, int mainWndHandle, int bSimulating) {
    AttachBoxLog();
    // A failed earlier Install left its installation with the log window alone; it is reused.
    if (!m_installation)
        m_installation =
            std::make_unique<COptionInstallation>(m_portsFactory ? m_portsFactory(mainWndHandle) : stOPTION_PORTS{});
    COptionInstallation& installation = *m_installation;
    installation.Flags().uninstalling.store(0);
    const int platform = installation.BindHost(optHandle);
    m_seqCmdHost.SetHost(installation.Host(), &installation.Flags());
    installation.OpenLogWindow(mainWndHandle);
    installation.StartLogFile();
    installation.ReadCanSettings(bSimulating);

    // Without a host there is nothing to install into; the steps from here on need one.
    if (platform == 0) {
        static const char* const kNoHost = "Resistra could not find a running host application.";
        WriteLog(kNoHost);
        plat::MessageBox(kNoHost, "Resistra Option", plat::MB_OK | plat::MB_ICONERROR);
        DropAllButLogWindow();
        return 1;
    }
    if (!installation.CreateHardware(platform, bSimulating)) {
        DropAllButLogWindow();
        return 1;
    }
    installation.CreateControlPanel(mainWndHandle);
    AttachControlPanel();
    RegisterPrototypes();
    if (installation.Host()->m_simulation != 0) WriteLog("Resistra Option running in simulation ");
    WriteLog("Resistra Option Ready");
    m_installed = true;
    return 0;
}

void COption::AttachControlPanel() {
    // The change-datafile and comment commands reach the data file operations through this.
    CResistOption* option = m_installation->Panel()->Option();
    m_seqCmdContext.SetOwner(option);
    if (option) {
        m_seqCmdContext.SetResistEngine(option->ResistEngine());
        m_seqCmdContext.SetScanEngine(option->ScanEngine());
    }
}

void COption::DropAllButLogWindow() {
    m_seqCmdHost.SetHost(nullptr, nullptr);
    m_installation->DropAllButLogWindow();
}

void COption::RegisterPrototypes() {
    CHostApp& host = *m_installation->Host();
    int n = 1;
    for (CmdKind kind : kKinds) {
        std::unique_ptr<CSeqCmd_Base> proto =
            m_factory ? m_factory(kind, m_seqCmdContext) : CreatePrototype(kind, m_seqCmdContext);
        const int kindNumber = n++;
        if (!proto) continue;
        CSeqCmd_Base* object = proto.get();
        const CCommandList::Handle handle = m_commands.Append(std::move(proto));
        if (handle == 0) continue;
        m_commands.SetPrototype(kind, handle);
        object->SetCommandId(host.RegisterMeasurement(object->Mnemonic(), "/van der Pauw", kindNumber));
        host.SetSeqCmdItem(object->CommandId(), handle);
    }
}

int COption::UnInstall() {
    // Only the object that installed may take the option down.
    if (!HoldsInstallation(this)) return 1;
    try {
        // A control panel that refuses to close (a measurement still runs) keeps the option installed.
        CDlgMain* panel = m_installation ? m_installation->Panel() : nullptr;
        if (panel && !panel->CanClose()) return 0;
        if (m_installation) m_installation->Flags().uninstalling.store(1);
        WriteLog("Resistra Deactivating");
        TearDown();
    } catch (...) {
        // Whatever could not be torn down is left; the claim goes so that a new object can try again.
        m_installed = false;
        DetachBoxLog();
        ReleaseInstallation(this);
    }
    return 1;
}

void COption::TearDown() {
    if (m_installation) {
        m_installation->CloseSwitchBox();
        UnregisterPrototypes();
        m_commands.Clear();
        DetachControlPanel();
        m_seqCmdHost.SetHost(nullptr, nullptr);
        // The control panel (window first), the hardware object, the host link, the log window.
        m_installation.reset();
    }
    m_commands.Clear();
    m_installed = false;
    DetachBoxLog();
    ReleaseInstallation(this);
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
    CHostApp* host = m_installation ? m_installation->Host() : nullptr;
    if (!host) return;
    for (CmdKind kind : kKinds) {
        CSeqCmd_Base* proto = m_commands.Prototype(kind);
        if (!proto) continue;
        host->ClrSeqCmdItem(proto->CommandId(), m_commands.PrototypeHandle(kind));
        host->UnRegisterMeasurement(proto->CommandId());
    }
}

void COption::DetachControlPanel() {
    CDlgMain* panel = m_installation->Panel();
    if (!panel) return;
    CResistOption* option = panel->Option();
    m_seqCmdContext.ClearOwner(option);
    if (option) {
        m_seqCmdContext.ClearResistEngine(option->ResistEngine());
        m_seqCmdContext.ClearScanEngine(option->ScanEngine());
        // The panel deletes the bridge before the option: a run still going stops first.
        if (option->ResistEngine()) option->ResistEngine()->StopRun();
    }
}
