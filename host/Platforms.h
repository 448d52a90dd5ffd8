#pragma once
// The four platforms the host stand-in can present itself as.
#include <string>

struct stLABORA_PLATFORM {
    int number;  // 1 Taiga .. 4 Tundra, as the option numbers them
    const char* key;  // command-line name: "taiga" ...
    const char* name;  // "Taiga" ...
    const char* folder;  // "HdTaiga" ...
    const char* executable;  // file name of the host program on Linux: "TaigaLBu", "Fjord" ...
    const char* progId;  // "HD.LABORA.TAIGA.1" ...
    double maxField_Oe;  // magnet limit
    double fieldRate_OePerSec;
};

extern const stLABORA_PLATFORM kLaboraPlatforms[4];

// By command-line name, ignoring case; nullptr when unknown.
const stLABORA_PLATFORM* FindPlatform(const std::string& key);
