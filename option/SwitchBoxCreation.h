#pragma once
// Creating the option's switch box link from the settings file, as the option does while it loads
// its settings: section "Switch Box", keys "Port" (default "COM3"), "Live" (default 0) and "Verify"
// (default 0; non-zero reads the relays back after each configuration).
#include <memory>
#include <string>

#include "switchbox/CSwitchBoxLink.h"

class CHostApp;
class CHW_Base;

struct stSWITCHBOX_CREATION {
    std::string optionDirectory;  // holds system/Resistra.ini and system/libport.so
    bool simulating = false;  // the option runs in simulation (may be switched on here)
    CHW_Base* hardware = nullptr;  // receives the link in its SwitchBox member; may be null
};

// Creates the link (never null) and stores it in the hardware object. Without a usable library the
// option is switched into simulation (creation.simulating becomes true). Outside simulation it
// checks that the port's device exists and opens the box. Every problem is a warning box.
// The link fills `relays`.
std::unique_ptr<CSwitchBoxLink> CreateSwitchBoxLink(stSWITCHBOX_CREATION& creation, switchbox::CRelayShadow& relays);

// The same for the running option: the host link's option folder and simulation flag (written back
// when the library is missing) and the option's hardware object. Either may be null.
std::unique_ptr<CSwitchBoxLink> CreateSwitchBoxLink(CHostApp* host, CHW_Base* hardware,
                                                    switchbox::CRelayShadow& relays);

// What the device check found: 0 when the device opens, else the system error (ENOENT: not there).
int CheckSwitchBoxDevice(const std::string& portName);
