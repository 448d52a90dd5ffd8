#include "interfaces/InstallTree.h"

#include <cstdlib>

#include "platform/Strings.h"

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

const stLABORA_PLATFORM* PlatformByNumber(int number) {
    for (const stLABORA_PLATFORM& p : kLaboraPlatforms)
        if (p.number == number) return &p;
    return nullptr;
}

std::string InstallRootFrom(const char* value) {
    if (value && *value) {
        std::string root = value;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return root;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/Resistra";
}

std::string InstallRoot() { return InstallRootFrom(std::getenv(kInstallRootVariable)); }
