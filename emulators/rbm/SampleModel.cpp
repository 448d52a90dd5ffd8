/*
 * Turns a text of per-channel film parameters into a checked model, and computes from one film the
 * transport values and resistances seen at a temperature and field. The text is split into
 * sections and key = value lines, and the caller's model is replaced only once the whole text has
 * passed. The physics is a chain: carriers are scaled to the temperature, combined into a
 * resistivity and Hall coefficient, divided by the thickness into resistances, and a relay nibble
 * then picks one with its sign. The functions keep no state between calls.
 */
#include "emulators/rbm/SampleModel.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace rbm {

namespace {

// Carriage returns count as blanks, so a text with CRLF line ends parses the same. The second
// search cannot fail, because the first has already found a character to keep.
std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The whole text has to be the number: "12.5" passes, while "12.5 K" stops before the end and is
// refused. value may be changed even when the result is false.
bool Number(const std::string& text, double& value) {
    std::istringstream in(text);
    in >> value;
    return !in.fail() && in.eof() && std::isfinite(value);
}

double Scaled(double at300, double exponent, double temperature_K) {
    // The clamp at 1 K keeps a negative exponent from dividing by zero at 0 K. Above it, an
    // exponent of -1.5 at 75 K gives 0.25 ^ -1.5, a factor of 8.
    const double t = temperature_K > 1.0 ? temperature_K : 1.0;
    return at300 * std::pow(t / 300.0, exponent);
}

// The two-band model: each carrier's conductivity tensor at the field, summed, then inverted.
// beta = mu B is the carrier's Hall angle (cm2/V-s times Oe times 1e-8 is dimensionless); at zero
// field the Hall coefficient is its limit q (p mup^2 - n mun^2) / sigma^2.
struct stTENSOR {
    double rho_xx = 0.0;  // ohm-cm
    double hall_cm3C = 0.0;  // rho_xy / B, in cm3/C
};
stTENSOR Tensor(const stFILM& film, double temperature_K, double field_Oe) {
    double sxx = 0.0, sxyPerB = 0.0;  // 1/(ohm cm), and sigma_xy / beta-field in 1/(ohm cm Oe)
    double sigma0 = 0.0, numerator0 = 0.0;
    auto add = [&](const stCARRIER& c) {
        const double n = Scaled(c.density_cm3, c.densityExponent, temperature_K);
        const double mu = Scaled(c.mobility_cm2Vs, c.mobilityExponent, temperature_K);
        const double beta = mu * field_Oe * 1e-8;
        // Electrons and holes push the Hall voltage opposite ways, so with both kinds present the
        // Hall sums partly cancel while sxx and sigma0 only grow.
        const double sign = c.holes ? 1.0 : -1.0;
        sxx += kElementaryCharge_C * n * mu / (1.0 + beta * beta);
        // The field is left out of this sum, so the Hall coefficient comes straight from it
        // further down without a division by the field.
        sxyPerB += sign * kElementaryCharge_C * n * mu * mu * 1e-8 / (1.0 + beta * beta);
        sigma0 += kElementaryCharge_C * n * mu;
        numerator0 += sign * n * mu * mu;
    };
    add(film.carrier);
    if (film.second) add(*film.second);
    stTENSOR t;
    if (field_Oe == 0.0) {
        t.rho_xx = 1.0 / sigma0;
        // numerator0 was summed without the elementary charge and sigma0 with it, so one factor of
        // the charge is put back here.
        t.hall_cm3C = kElementaryCharge_C * numerator0 / (sigma0 * sigma0);
        return t;
    }
    const double sxy = sxyPerB * field_Oe;
    // Inverting the tensor divides by this determinant. For a single carrier the 1 + beta^2 terms
    // cancel, so neither result depends on the field; only a second carrier brings
    // magnetoresistance.
    const double det = sxx * sxx + sxy * sxy;
    t.rho_xx = sxx / det;
    // rho_xy / B in ohm-cm/Oe; times 1e8 in cm3/C.
    t.hall_cm3C = sxyPerB / det * 1e8;
    return t;
}

// Rb / Rs for the van der Pauw pair with Ra = a Rb: exp(-pi a x) + exp(-pi x) = 1, by bisection.
double PairFraction(double a) {
    // The root must lie between these bounds. For a = 1 the equation is 2 exp(-pi x) = 1, so x =
    // ln 2 / pi, about 0.2206.
    double lo = 1e-9, hi = 10.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        // f falls as mid grows, so a positive f means that mid is still below the root and becomes
        // the new lower bound.
        const double f = std::exp(-M_PI * a * mid) + std::exp(-M_PI * mid) - 1.0;
        (f > 0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

ModelRead ParseSampleModel(const std::string& text, stSAMPLE_MODEL& model, std::string& why) {
    // Everything is collected in this local copy, so the caller's model stays as it was when any
    // check fails.
    stSAMPLE_MODEL m;
    std::array<bool, kChannels> seen{};
    std::array<bool, kChannels> hasSecond{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    int channel = 0;  // 1 to 3 inside a [channel N] section
    // number is captured by reference, so the message names the line being read when the error is
    // found.
    auto fail = [&](const std::string& what) {
        why = "line " + std::to_string(number) + ": " + what;
        return ModelRead::Invalid;
    };
    while (std::getline(lines, line)) {
        ++number;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            int n = 0;
            char close = 0;
            // %c does not skip blanks, so the bracket must follow the digits directly: "[channel 2
            // ]" is refused, as is a channel outside 1 to 3.
            if (std::sscanf(line.c_str(), "[channel %d%c", &n, &close) != 2 || close != ']' || n < 1 || n > kChannels)
                return fail("expected a section [channel 1], [channel 2] or [channel 3], not " + line);
            channel = n;
            // A section may come again later in the text; its values then go to the same film and
            // replace the earlier ones.
            seen[static_cast<std::size_t>(n - 1)] = true;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected key = value, not " + line);
        if (channel == 0) return fail("a value before the first [channel N] section");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        stFILM& film = m.films[static_cast<std::size_t>(channel - 1)];
        if (key == "name") {
            film.name = value;
            continue;
        }
        // "second_mobility_cm2Vs" becomes base "mobility_cm2Vs" on the second carrier, which is
        // created by the first such key. The size test leaves a bare "second_" to be refused as
        // unknown.
        const bool secondKey = key.size() > 7 && key.compare(0, 7, "second_") == 0;
        const std::string base = secondKey ? key.substr(7) : key;
        if (secondKey && !film.second) film.second.emplace();
        if (secondKey) hasSecond[static_cast<std::size_t>(channel - 1)] = true;
        stCARRIER& carrier = secondKey ? *film.second : film.carrier;
        if (base == "carrier") {
            if (value != "n" && value != "p") return fail(key + " must be n (electrons) or p (holes)");
            carrier.holes = value == "p";
            continue;
        }
        static const char* const kCarrierKeys[] = {"density_cm3", "density_exponent", "mobility_cm2Vs",
                                                   "mobility_exponent"};
        static const char* const kFilmKeys[] = {"thickness_mm",      "anisotropy", "misalignment",
                                                "thermoelectric_uV", "noise_uV",   "nonlinearity_per_100uA"};
        // Names are checked before the number is parsed, so a misspelt key is reported as unknown
        // whatever its value. Film keys do not take the prefix: "second_thickness_mm" is unknown.
        bool known = false;
        for (const char* k : kCarrierKeys) known = known || base == k;
        for (const char* k : kFilmKeys) known = known || (!secondKey && key == k);
        if (!known) return fail("unknown key " + key);
        double v = 0.0;
        if (!Number(value, v)) return fail(key + " needs a number, not \"" + value + "\"");
        auto positive = [&](double& field) {
            if (v <= 0.0) return false;
            field = v;
            return true;
        };
        bool ok = true;
        if (base == "density_cm3")
            ok = positive(carrier.density_cm3);
        else if (base == "density_exponent")
            carrier.densityExponent = v;
        else if (base == "mobility_cm2Vs")
            ok = positive(carrier.mobility_cm2Vs);
        else if (base == "mobility_exponent")
            carrier.mobilityExponent = v;
        else if (secondKey)
            return fail("unknown key " + key);
        else if (key == "thickness_mm")
            ok = positive(film.thickness_mm);
        else if (key == "anisotropy")
            ok = positive(film.anisotropy);
        else if (key == "misalignment")
            film.misalignment = v;
        else if (key == "thermoelectric_uV")
            film.thermoelectric_uV = v;
        else if (key == "noise_uV")
            ok = v >= 0.0 && (film.noise_uV = v, true);
        else if (key == "nonlinearity_per_100uA")
            film.nonlinearity_per_100uA = v;
        else
            return fail("unknown key " + key);
        if (!ok) return fail(key + " must be positive");
    }
    for (int c = 0; c < kChannels; ++c) {
        const stFILM& f = m.films[static_cast<std::size_t>(c)];
        const std::string where = "[channel " + std::to_string(c + 1) + "]";
        if (!seen[static_cast<std::size_t>(c)]) {
            why = "no section " + where;
            return ModelRead::Invalid;
        }
        // These fields start at 0 and the parser stores only values above 0 in them, so a 0 here
        // means that the key was never given.
        if (f.thickness_mm <= 0 || f.carrier.density_cm3 <= 0 || f.carrier.mobility_cm2Vs <= 0) {
            why = where + " needs thickness_mm, density_cm3 and mobility_cm2Vs";
            return ModelRead::Invalid;
        }
        // hasSecond is set together with film.second, so f.second holds a carrier whenever it is
        // dereferenced here.
        if (hasSecond[static_cast<std::size_t>(c)] && (f.second->density_cm3 <= 0 || f.second->mobility_cm2Vs <= 0)) {
            why = where + ": a second carrier needs second_density_cm3 and second_mobility_cm2Vs";
            return ModelRead::Invalid;
        }
    }
    model = m;
    why.clear();
    return ModelRead::Ok;
}

ModelRead ReadSampleModel(const std::string& path, stSAMPLE_MODEL& model, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read " + path;
        return ModelRead::Unreadable;
    }
    std::stringstream text;
    text << in.rdbuf();
    const ModelRead r = ParseSampleModel(text.str(), model, why);
    if (r != ModelRead::Ok) why = path + ", " + why;
    return r;
}

stTRUTH Truth(const stFILM& film, double temperature_K, double field_Oe) {
    const stTENSOR tensor = Tensor(film, temperature_K, field_Oe);
    stTRUTH t;
    t.resistivity_ohmcm = tensor.rho_xx;
    const double rh_cm3C = tensor.hall_cm3C;
    // The factor 1e-8 turns cm3/C into ohm-cm/Oe. One electron band of 1e18 per cm3 has about
    // -6.24 cm3/C, which becomes -6.24e-8.
    t.hallCoefficient_ohmcmPerOe = rh_cm3C * 1e-8;
    t.density_cm3 = 1.0 / (std::fabs(rh_cm3C) * kElementaryCharge_C);
    t.mobility_cm2Vs = rh_cm3C / t.resistivity_ohmcm;
    return t;
}

stFILM_STATE FilmState(const stFILM& film, double temperature_K, double field_Oe) {
    const stTRUTH t = Truth(film, temperature_K, field_Oe);
    // Millimetres to centimetres, to match the ohm-cm of the resistivity: 0.001 mm is 1e-4 cm, so
    // 0.01 ohm-cm gives a sheet resistance of 100 ohm.
    const double thickness_cm = film.thickness_mm * 0.1;
    stFILM_STATE s;
    s.sheet_ohm = t.resistivity_ohmcm / thickness_cm;
    const double x = PairFraction(film.anisotropy);
    // PairFraction gives Rb as a share of the sheet resistance, and Ra follows from the ratio.
    // With 100 ohm and an anisotropy of 1 both are about 22.06 ohm.
    s.rb_ohm = x * s.sheet_ohm;
    s.ra_ohm = film.anisotropy * s.rb_ohm;
    s.hall_ohm = t.hallCoefficient_ohmcmPerOe * field_Oe / thickness_cm;
    s.misalignment_ohm = film.misalignment * s.sheet_ohm;
    return s;
}

double ConfigurationResistance(const stFILM_STATE& s, unsigned nibble) {
    const double sign = (nibble & 1u) ? -1.0 : 1.0;
    // Bits 1 and 2 add up to 0 to 3 quarter turns, but only odd or even matters below: a half turn
    // gives the same resistance again.
    const unsigned quarterTurns = ((nibble >> 1) & 1u) + 2u * ((nibble >> 2) & 1u);
    if (nibble & 8u) {
        // A quarter turn of the contacts swaps current and voltage leads: by reciprocity the
        // field-odd Hall part keeps its sign and the misalignment part changes it.
        const double offset = (quarterTurns % 2u) ? -s.misalignment_ohm : s.misalignment_ohm;
        // Nibble 8 gives hall + offset and nibble 10 gives hall - offset, so their mean is the
        // Hall resistance alone. Nibble 11 is nibble 10 with the current reversed.
        return sign * (s.hall_ohm + offset);
    }
    return sign * ((quarterTurns % 2u) ? s.rb_ohm : s.ra_ohm);
}

}  // namespace rbm
