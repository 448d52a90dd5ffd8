#pragma once
// Everything one Install makes, owned by the option object that installed. The members are made in
// the order they are declared and go in the reverse order: the control panel (with the bridge
// settings, the option object and its switch box link), the hardware object, the host link, the
// log window, which a failed Install keeps so that the user can read why, the relay shadow, the
// windows' ports and last the option flags.
#include <atomic>
#include <memory>

#include "option/OptionPorts.h"
#include "switchbox/RelayState.h"

class CHostApp;
class CHW_Base;
class CDlgMain;
class CVdpLog;

// The settings Install reads that the objects below read again later, and whether UnInstall has
// begun. Threads read them, so each is atomic.
struct OptionFlags {
    std::atomic<int> retro{0};  // bit 0 when DEBUG/retro is exactly 1
    std::atomic<int> uninstalling{0};  // 1 from the start of UnInstall
    std::atomic<int> canNode{21};  // CAN/Node when 1 to 63
    std::atomic<int> memNode{0};  // CAN/MemNode
    std::atomic<int> unitIndex{0};  // 0 CGS, 1 SI
};

// What the control panel and the option object are handed: the installation's host link, hardware
// object (null when there is none), log window, ports, relay shadow and flags. They outlive both.
struct stOPTION_LINKS {
    CHostApp* host = nullptr;
    CHW_Base* hardware = nullptr;
    CVdpLog* logWindow = nullptr;
    const stOPTION_PORTS* ports = nullptr;
    // What the switch box link sends, as the simulator and the runs read it.
    switchbox::CRelayShadow* relays = nullptr;
    // Shared: a dialog may still ask whether UnInstall has begun after the installation is gone.
    std::shared_ptr<OptionFlags> flags;
};

class COptionInstallation {
public:
    // `ports`: the installation's windows and dialogs; the headless ones where a place is empty.
    explicit COptionInstallation(stOPTION_PORTS ports);
    ~COptionInstallation();
    COptionInstallation(const COptionInstallation&) = delete;
    COptionInstallation& operator=(const COptionInstallation&) = delete;

    // ---- Install's steps, in their order ----
    // A new host link bound to the running host; the platform, 0 when no host runs.
    int BindHost(int optHandle);
    // The log window as a modeless child of the host's main window, shown.
    void OpenLogWindow(int mainWndHandle);
    // The option log's file beside the option, and its first lines.
    void StartLogFile();
    void ReadCanSettings(int bSimulating);
    // The hardware object for the platform; false when it reports an error (Install fails).
    bool CreateHardware(int platform, int bSimulating);
    void CreateControlPanel(int mainWndHandle);

    // A failed Install: everything after the log window goes, in the reverse order.
    void DropAllButLogWindow();
    // UnInstall's first step: the switch box link lets its port go.
    void CloseSwitchBox();

    CHostApp* Host() const { return m_host.get(); }
    CHW_Base* Hardware() const { return m_hardware.get(); }
    CDlgMain* Panel() const { return m_panel.get(); }
    CVdpLog* LogWindow() const { return m_logWindow.get(); }
    // Read at each use; a test may put another port in place between two operations.
    stOPTION_PORTS& Ports() { return m_ports; }
    OptionFlags& Flags() { return *m_flags; }
    stOPTION_LINKS Links() { return {m_host.get(), m_hardware.get(), m_logWindow.get(), &m_ports, &m_relays, m_flags}; }

private:
    std::shared_ptr<OptionFlags> m_flags = std::make_shared<OptionFlags>();
    stOPTION_PORTS m_ports;
    // Before the hardware object: the simulator reads it; the switch box link (with the option
    // object) fills it.
    switchbox::CRelayShadow m_relays;
    std::unique_ptr<CVdpLog> m_logWindow;
    std::unique_ptr<CHostApp> m_host;
    std::unique_ptr<CHW_Base> m_hardware;
    std::unique_ptr<CDlgMain> m_panel;
};
