#pragma once
// What an option object's Install made, for tests that look at it; null where it made nothing.
#include "option/COption.h"
#include "option/ControlPanel.h"
#include "option/Installation.h"

namespace testing_support {

// The option's installations get these ports (empty places: the headless ones).
inline void UsePorts(COption& option, const stOPTION_PORTS& ports) {
    option.SetPortsFactory([ports](int) { return ports; });
}

inline COptionInstallation* InstallationOf(const COption* option) { return option ? option->Installation() : nullptr; }
inline CHostApp* HostLinkOf(const COption* option) {
    COptionInstallation* i = InstallationOf(option);
    return i ? i->Host() : nullptr;
}
inline CHW_Base* HardwareOf(const COption* option) {
    COptionInstallation* i = InstallationOf(option);
    return i ? i->Hardware() : nullptr;
}
inline CDlgMain* PanelOf(const COption* option) {
    COptionInstallation* i = InstallationOf(option);
    return i ? i->Panel() : nullptr;
}
inline CVdpLog* LogWindowOf(const COption* option) {
    COptionInstallation* i = InstallationOf(option);
    return i ? i->LogWindow() : nullptr;
}

}  // namespace testing_support
