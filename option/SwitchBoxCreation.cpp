/*
 * Builds the switch box link from the settings file and, outside simulation, opens the box. The
 * host overload fills a creation record, calls the record overload and copies a switch to
 * simulation back to the host. Problems end in a warning box, and the link is returned all the
 * same.
 */
#include "option/SwitchBoxCreation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/CHostApp.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "hardware/CHW_Base.h"
#include "interfaces/InstallTree.h"
#include "interfaces/SettingsOverlay.h"
#include "platform/Ports.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "port/ModeString.h"

namespace {
constexpr unsigned kWarning = plat::MB_OK | plat::MB_ICONWARNING;
}

int CheckSwitchBoxDevice(const std::string& portName) {
    const std::string device = port::DevicePathForPortName(portName);
    if (device.empty()) return ENOENT;
    // Non-blocking, so that a serial line waiting for its carrier cannot hold the option up.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The EIO fallback keeps a failed open from returning 0, which means success.
    if (fd < 0) return errno != 0 ? errno : EIO;
    ::close(fd);
    return 0;
}

std::unique_ptr<CSwitchBoxLink> CreateSwitchBoxLink(stSWITCHBOX_CREATION& creation, switchbox::CRelayShadow& relays) {
    const std::string system = creation.optionDirectory + "/" + kSystemFolder;
    const std::string settingsFile = system + "/" + kSettingsFile;
    const std::string portName = ReadSettingsFileString(settingsFile, kKeySwitchBoxPort);
    const int live = ReadSettingsFileInt(settingsFile, kKeySwitchBoxLive);
    const int verify = ReadSettingsFileInt(settingsFile, kKeySwitchBoxVerify);

    // Live other than 0 gives a non-simulated link even in a simulation run, but the box is still
    // not opened below, because that test reads creation.simulating.
    const bool simulate = live == 0 && creation.simulating;
    auto link = std::make_unique<CSwitchBoxLink>(simulate, system + "/" + kSerialLibraryFile, relays);

    // The hardware object gets a plain pointer while the returned unique_ptr owns the link, so the
    // pointer is good only as long as the caller keeps the link.
    if (creation.hardware) creation.hardware->SwitchBox = link.get();
    if (!link->HasLibrary()) {
        plat::MessageBox("Switch box communications DLL is missing.", "Resistra Option", kWarning);
        // Skips the device check below and tells the caller; the link keeps the simulate value it
        // was built with.
        creation.simulating = true;
    }
    link->SetPortName(portName);
    link->SetVerify(verify != 0);

    if (!creation.simulating) {
        const int error = CheckSwitchBoxDevice(portName);
        if (error == ENOENT) {
            plat::MessageBox("Switch Box not connected to USB.", portName, kWarning);
        } else if (error != 0) {
            plat::MessageBox("Resistra unable to open switch-box COM port, error = " + plat::ErrorCauseText(error),
                             portName, kWarning);
        } else if (link->OpenSwitchBox(portName) != 0) {
            plat::MessageBox("Resistra unable to communicate with switchbox, error = " + link->LastOpenErrorText(),
                             portName, kWarning);
        }
    }
    return link;
}

std::unique_ptr<CSwitchBoxLink> CreateSwitchBoxLink(CHostApp* host, CHW_Base* hardware,
                                                    switchbox::CRelayShadow& relays) {
    stSWITCHBOX_CREATION creation;
    creation.optionDirectory = GetOptionDirectory(host);
    creation.simulating = host != nullptr && host->m_simulation != 0;
    creation.hardware = hardware;
    auto link = CreateSwitchBoxLink(creation, relays);
    // Only switches simulation on; a host flag of 0 stays 0 when the library was found.
    if (creation.simulating && host) host->m_simulation = 1;
    return link;
}
