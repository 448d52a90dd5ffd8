#pragma once
// The constants and the carrier density that a run's results (measure/) and their quality rows
// share, so that the data row and its companion row give the same number to the last bit.
#include <cmath>

namespace analysis {

constexpr double kPi = 3.141592653589793;
constexpr double kElementaryCharge_C = 1.602176634e-19;

// The carrier density of a Hall coefficient: cm^-3 from ohm-cm/Oe (CGS), m^-3 from m^3/C (SI).
inline double CarrierDensity(double hallCoefficient, bool si) {
    return (si ? 1.0 : 1e-8) / (std::fabs(hallCoefficient) * kElementaryCharge_C);
}

}  // namespace analysis
