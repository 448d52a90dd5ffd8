#include "option/Installation.h"

#include "core/CHostApp.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/WriteLog.h"
#include "hardware/CHW_CAN2.h"
#include "hardware/CHW_Sim.h"
#include "option/CVdpLog.h"
#include "option/ControlPanel.h"
#include "platform/Clock.h"
#include "platform/Strings.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/RelayState.h"

namespace {

// "%#m/%#d/%Y " and "%#I:%M:%S %p ": the "#" flag drops leading zeros.
std::string InitializingLine(const std::tm& t) {
    const plat::stHOUR12 h = plat::TwelveHour(t.tm_hour);
    return plat::Format("Resistra Initializing %d/%d/%d %d:%02d:%02d %s ", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900,
                        h.hour, t.tm_min, t.tm_sec, h.suffix);
}

}  // namespace

COptionInstallation::COptionInstallation(stOPTION_PORTS ports)
    : m_ports(WithHeadlessPorts(std::move(ports))), m_logWindow(std::make_unique<CVdpLog>(*m_ports.windows)) {}

// The members go in the reverse order of their declaration.
COptionInstallation::~COptionInstallation() = default;

int COptionInstallation::BindHost(int optHandle) {
    m_host = std::make_unique<CHostApp>();
    const int platform = m_host->Bind();
    m_host->m_optHandle = optHandle;
    return platform;
}

void COptionInstallation::OpenLogWindow(int mainWndHandle) {
    // A failed earlier Install left its window; it is reused.
    m_logWindow->Create(mainWndHandle);
    m_logWindow->Show();
}

void COptionInstallation::StartLogFile() {
    m_host->m_logFilePath = GetLogFilePath(m_host.get());
    SetLogFilePath(m_host->m_logFilePath);
    WriteLog(std::string(50, '-'));
    WriteLog(InitializingLine(plat::LocalTime(plat::Now())));
    WriteLog(m_host->m_versionText);
}

void COptionInstallation::ReadCanSettings(int bSimulating) {
    CHostApp* host = m_host.get();
    const int simulation = ReadSettingInt(host, kKeyCanSimulation);
    // A node outside the range leaves the default.
    const int node = ReadSettingInt(host, kKeyCanNode);
    m_flags->canNode.store(node >= kKeyCanNode.minimum && node <= kKeyCanNode.maximum ? node
                                                                                      : SettingDefaultInt(kKeyCanNode));
    m_flags->memNode.store(ReadSettingInt(host, kKeyCanMemNode));
    OptionLog().SetTraceLevel(ReadSettingInt(host, kKeyDebugTrace));
    // CAN/Simulation marks the option as simulating; which hardware object is made depends on the
    // host's own request alone.
    host->m_simulation = (bSimulating != 0 || simulation != 0) ? 1 : 0;
}

bool COptionInstallation::CreateHardware(int platform, int bSimulating) {
    CHostApp* host = m_host.get();
    // The switch box link comes later, with the option object; the simulator reads the relay
    // shadow that link will fill.
    switchbox::CRelayShadow* const relays = &m_relays;
    if (bSimulating == 0) {
        WriteLog("Resetting CAN controller board");
        if (platform == 3)
            m_hardware = std::make_unique<CHW_Sim>(host, relays);
        else
            m_hardware =
                std::make_unique<CHW_CAN2>(host, stCAN_NODES{m_flags->canNode.load(), m_flags->memNode.load()});
    } else {
        WriteLog("Simulating CAN controller board");
        m_hardware = std::make_unique<CHW_Sim>(host, relays);
        m_hardware->ModuleLevel = 16;
    }
    if (m_hardware->ErrorCode != 0) return false;
    WriteLog("  Module Name : " + host->m_moduleName);
    WriteLog("  HW Version  : " + host->m_hwVersion);
    WriteLog("  SW Version  : " + host->m_swVersion);
    WriteLog("  Serial No.  : " + host->m_serialNumber);
    m_hardware->Initialize(0);
    return m_hardware->ErrorCode == 0;
}

void COptionInstallation::CreateControlPanel(int mainWndHandle) {
    m_flags->retro.store(ReadSettingInt(m_host.get(), kKeyDebugRetro) == 1 ? 1 : 0);
    m_panel = std::make_unique<CDlgMain>(Links());
    m_panel->Create(mainWndHandle);
    m_panel->Show();
}

void COptionInstallation::DropAllButLogWindow() {
    m_panel.reset();
    m_hardware.reset();
    m_host.reset();
}

void COptionInstallation::CloseSwitchBox() {
    if (m_hardware && m_hardware->SwitchBox) m_hardware->SwitchBox->CloseSwitchBox();
}
