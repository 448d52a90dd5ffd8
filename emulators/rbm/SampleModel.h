#pragma once
// The sample model behind the emulated bridge module: three thin films, one per channel, with
// carriers whose density and mobility follow the temperature, and the imperfections of real
// contacts. It gives the true transport values of a film and the resistance the module measures
// in each switch configuration. Plain C++, no I/O beyond reading the model text.
#include <array>
#include <optional>
#include <string>

namespace rbm {

inline constexpr double kElementaryCharge_C = 1.602176634e-19;
inline constexpr int kChannels = 3;

// One kind of carrier: density and mobility at 300 K, each scaled by (T / 300 K) ^ exponent.
struct stCARRIER {
    bool holes = false;  // p-type (positive) carriers; otherwise electrons
    double density_cm3 = 0.0;  // at 300 K
    double densityExponent = 0.0;
    double mobility_cm2Vs = 0.0;  // at 300 K, magnitude
    double mobilityExponent = 0.0;
};

struct stFILM {
    std::string name;
    double thickness_mm = 0.0;
    stCARRIER carrier;
    std::optional<stCARRIER> second;  // a second carrier, when the film has one
    double anisotropy = 1.0;  // Ra / Rb of the van der Pauw pair (contact geometry)
    double misalignment = 0.0;  // Hall-contact misalignment resistance over the sheet resistance
    double thermoelectric_uV = 0.0;  // offset voltage that does not follow the current's polarity
    double noise_uV = 0.0;  // standard deviation of one voltage reading
    // A contact that is not ohmic: every resistance grows by this fraction per 100 uA of drive.
    double nonlinearity_per_100uA = 0.0;
};

struct stSAMPLE_MODEL {
    std::array<stFILM, kChannels> films;
};

// What the data file's CGS columns hold for a film at a field: resistivity rho_xx (ohm-cm), Hall
// coefficient rho_xy / B (ohm-cm/Oe, the value times 1e8 is cm3/C; at 0 Oe its low-field limit),
// carrier density from the Hall coefficient (1/cm3) and Hall mobility R_H / rho_xx (cm2/V-s, with
// the sign of the Hall coefficient). With two carriers all four change with the field.
struct stTRUTH {
    double resistivity_ohmcm = 0.0;
    double hallCoefficient_ohmcmPerOe = 0.0;
    double density_cm3 = 0.0;
    double mobility_cm2Vs = 0.0;
};

enum class ModelRead { Ok, Unreadable, Invalid };
// Reads a model text (see docs/can-bus.md); on failure `why` names the line and the problem.
ModelRead ParseSampleModel(const std::string& text, stSAMPLE_MODEL& model, std::string& why);
ModelRead ReadSampleModel(const std::string& path, stSAMPLE_MODEL& model, std::string& why);

stTRUTH Truth(const stFILM& film, double temperature_K, double field_Oe = 0.0);

// The resistances a four-contact film shows at a temperature and field.
struct stFILM_STATE {
    double sheet_ohm = 0.0;  // sheet resistance at this field, rho_xx / t
    double ra_ohm = 0.0;  // van der Pauw pair, exp(-pi Ra/Rs) + exp(-pi Rb/Rs) = 1, Ra/Rb = anisotropy
    double rb_ohm = 0.0;
    double hall_ohm = 0.0;  // Hall resistance at this field, rho_xy / t
    double misalignment_ohm = 0.0;  // its offset
};
stFILM_STATE FilmState(const stFILM& film, double temperature_K, double field_Oe);

// The four-terminal resistance of the channel's contact arrangement, from the channel's nibble of
// the switch box's relay word (bit 0 polarity reversed, 1 the 90° pattern, 2 the 180° pattern,
// 3 Hall): the van der Pauw arrangements give +-Ra or +-Rb, the Hall arrangements +-(Rxy +- offset),
// with the signs contact rotation and current reversal give.
double ConfigurationResistance(const stFILM_STATE& state, unsigned nibble);

}  // namespace rbm
