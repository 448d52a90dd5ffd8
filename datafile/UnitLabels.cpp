#include "datafile/UnitLabels.h"

namespace datafile {

namespace {
constexpr stUNIT_LABELS kCgs{"ohm-cm", "ohm-cm/Oe", "1/cm\xB3", "cm\xB2/V-sec"};
constexpr stUNIT_LABELS kSi{"ohm-m", "m\xB3/C", "1/m\xB3", "m\xB2/V-sec"};
}  // namespace

const stUNIT_LABELS& UnitLabels(int unit_index) { return unit_index == kUnitSystemSi ? kSi : kCgs; }

const char* UnitSystemName(int unit_index) { return unit_index == kUnitSystemSi ? "SI" : "CGS"; }

}  // namespace datafile
