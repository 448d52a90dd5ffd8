#pragma once
// Unit labels of the two unit systems, as Windows-1252 bytes (0xB2 and 0xB3 are the superscripts).
#include <string>

namespace datafile {

constexpr int kUnitSystemCgs = 0;
constexpr int kUnitSystemSi = 1;

struct stUNIT_LABELS {
    const char* resistivity;
    const char* hall_coefficient;
    const char* carrier_density;
    const char* mobility;
};

// Index 1 is SI; every other index is CGS (the default system).
const stUNIT_LABELS& UnitLabels(int unit_index);

// "CGS" or "SI".
const char* UnitSystemName(int unit_index);

}  // namespace datafile
