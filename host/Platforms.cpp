#include "host/Platforms.h"

#include "platform/Strings.h"

// Executables and identifiers are those the option's host binding looks for; on Linux the
// executable carries no ".exe" (the option accepts either form).
const stLABORA_PLATFORM kLaboraPlatforms[4] = {
    {1, "taiga", "Taiga", "HdTaiga", "TaigaLBu", "HD.LABORA.TAIGA.1", 90000.0, 250.0},
    {2, "fjord", "Fjord", "HdFjord", "Fjord", "HD.LABORA.FJORD.1", 90000.0, 250.0},
    {3, "steppe", "Steppe", "HdSteppe", "Steppe", "HD.LABORA.STEPPE.1", 70000.0, 250.0},
    {4, "tundra", "Tundra", "HdTundra", "Tundra", "HD.LABORA.TUNDRA.1", 30000.0, 250.0},
};

const stLABORA_PLATFORM* FindPlatform(const std::string& key) {
    for (const stLABORA_PLATFORM& p : kLaboraPlatforms)
        if (plat::EqualsNoCase(key, p.key)) return &p;
    return nullptr;
}
