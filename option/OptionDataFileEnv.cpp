/*
 * Serves the data file code from the host link, the option flags, the clock and the title port.
 * The identity texts share one null-checked helper. A unit system change goes to both flags and
 * host, because the index is read from the flags but the text from the host.
 */
#include "option/OptionDataFileEnv.h"

#include <unistd.h>

#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "datafile/UnitLabels.h"
#include "option/Installation.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

// The member pointer picks the text to copy, so the null check stands in one place.
std::string COptionDataFileEnv::HostText(std::string CHostApp::*member) const {
    return m_host ? m_host->*member : std::string();
}

void COptionDataFileEnv::LogError(int level, const std::string& source, const std::string& message) {
    if (m_host) {
        m_host->LogError(level, source, message);
        return;
    }
    WriteLog(plat::Format("%s: %s", source.c_str(), message.c_str()));
}

std::string COptionDataFileEnv::ModuleName() const { return HostText(&CHostApp::m_moduleName); }
std::string COptionDataFileEnv::HwVersion() const { return HostText(&CHostApp::m_hwVersion); }
std::string COptionDataFileEnv::SwVersion() const { return HostText(&CHostApp::m_swVersion); }
std::string COptionDataFileEnv::SerialNumber() const { return HostText(&CHostApp::m_serialNumber); }
std::string COptionDataFileEnv::VersionText() const { return HostText(&CHostApp::m_versionText); }

// Any stored value but 1 reads as 0: a 2 gives 0.
int COptionDataFileEnv::UnitSystemIndex() const { return m_flags.unitIndex.load() == 1 ? 1 : 0; }

std::string COptionDataFileEnv::UnitSystemText() const {
    return m_host ? m_host->m_unitSystem : datafile::UnitSystemName(UnitSystemIndex());
}

void COptionDataFileEnv::SetUnitSystem(int index) {
    const int system = index == 1 ? 1 : 0;
    // Stored even without a host, since UnitSystemText then derives the name from this index.
    m_flags.unitIndex.store(system);
    if (m_host) m_host->m_unitSystem = datafile::UnitSystemName(system);
}

datafile::TitleDialogResult COptionDataFileEnv::AskTitle(std::string& title) { return m_ports->titles->Ask(title); }

std::time_t COptionDataFileEnv::Now() const { return plat::Now(); }

datafile::TitleDialogResult CHeadlessTitleDialog::Ask(std::string& title) {
    const std::string line = "Data File Title: \"" + title + "\": No Title, no window system\n";
    // The whole line goes out in one unbuffered write; its outcome does not change the answer.
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    return datafile::TitleDialogResult::NoTitle;
}
