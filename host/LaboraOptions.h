#pragma once
// The command line of `labora`.
#include <cstdint>
#include <string>
#include <vector>

#include "host/Platforms.h"

struct stLABORA_OPTIONS {
    const stLABORA_PLATFORM* platform = &kLaboraPlatforms[1];  // fjord
    bool simulate = false;
    std::string root;  // "" = DefaultInstallRoot()
    double speed = 1.0;
    uint32_t lineTimeout_s = 3600;
    std::string optionLibrary;  // "" = the option library built beside labora
    std::string command;  // "run" or "console"
    std::string sequenceFile;  // for "run"
    bool help = false;
};

// False with `error` set for a malformed command line.
bool ParseLaboraArgs(const std::vector<std::string>& args, stLABORA_OPTIONS* options, std::string* error);
// $RESISTRA_ROOT when set, else $HOME/Resistra.
std::string DefaultInstallRoot();
const char* LaboraUsage();
