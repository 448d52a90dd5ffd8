// The sample model: true values, the van der Pauw pair, and the configuration resistances the
// option's combinations turn back into the true values.
#include <gtest/gtest.h>

#include <cmath>

#include "emulators/rbm/SampleModel.h"

using namespace rbm;

namespace {

constexpr double q = kElementaryCharge_C;

// Anisotropy, misalignment, the second carrier and the temperature exponents are left at stFILM's
// defaults; tests that need them set them afterwards.
stFILM Film(bool holes, double n, double mu, double t_mm) {
    stFILM f;
    f.thickness_mm = t_mm;
    f.carrier.holes = holes;
    f.carrier.density_cm3 = n;
    f.carrier.mobility_cm2Vs = mu;
    return f;
}

TEST(SampleModel, OneCarrierTruthInTheDataFileUnits) {
    struct stCASE {
        bool holes;
        double n, mu;
    };
    for (const stCASE& c : {stCASE{false, 2e17, 4500}, stCASE{true, 5e18, 120}, stCASE{false, 1e22, 5}}) {
        const stTRUTH t = Truth(Film(c.holes, c.n, c.mu, 0.001), 300.0);
        // The tolerance works out to 1e-9 of the expected value. For 2e17 cm-3 at 4500 cm2/V-s the
        // resistivity is about 6.94e-3 ohm-cm.
        EXPECT_NEAR(t.resistivity_ohmcm, 1.0 / (q * c.n * c.mu), 1e-12 / (q * c.n * c.mu) * 1e3);
        // The option's Hall coefficient column is in ohm-cm/Oe: cm3/C times 1e-8.
        EXPECT_NEAR(t.hallCoefficient_ohmcmPerOe, (c.holes ? 1 : -1) * 1e-8 / (q * c.n), 1e-14 / (q * c.n));
        EXPECT_NEAR(t.density_cm3 / c.n, 1.0, 1e-12);
        // Mobility carries the carrier's sign, negative for electrons, while density is always
        // compared as a positive number.
        EXPECT_NEAR(t.mobility_cm2Vs, (c.holes ? 1 : -1) * c.mu, 1e-9 * c.mu);
        // As the option computes them from its columns.
        EXPECT_NEAR(1e-8 / (std::fabs(t.hallCoefficient_ohmcmPerOe) * q) / t.density_cm3, 1.0, 1e-12);
        // The factor 1e8 undoes the per-oersted scaling. In the first case 3.12e-7 x 1e8 / 6.94e-3
        // gives 4500 again, with the minus sign of the electrons.
        EXPECT_NEAR(1e8 * t.hallCoefficient_ohmcmPerOe / t.resistivity_ohmcm / t.mobility_cm2Vs, 1.0, 1e-12);
    }
}

TEST(SampleModel, TemperatureScalesDensityAndMobility) {
    stFILM f = Film(false, 1e18, 1000, 0.001);
    f.carrier.densityExponent = 1.5;
    f.carrier.mobilityExponent = -1.0;
    const stTRUTH cold = Truth(f, 150.0);
    // Both quantities scale as a power of T / 300 K. At 150 K the density is 0.5^1.5, about 0.354,
    // of its value, and the mobility 0.5^-1, or twice, its value.
    EXPECT_NEAR(cold.density_cm3, 1e18 * std::pow(0.5, 1.5), 1e6);
    EXPECT_NEAR(cold.mobility_cm2Vs, -2000.0, 1e-9);
}

TEST(SampleModel, TwoCarriersGiveTheLowFieldHallCoefficient) {
    stFILM f = Film(false, 3e19, 800, 0.0002);
    f.second = stCARRIER{true, 1e19, 0, 300, 0};
    const stTRUTH t = Truth(f, 300.0);
    const double sigma = q * (3e19 * 800 + 1e19 * 300);
    EXPECT_NEAR(t.resistivity_ohmcm * sigma, 1.0, 1e-12);
    // Each carrier counts with its mobility squared and its own sign, so the 3e19 electrons at 800
    // outweigh the holes. The result is about -0.157 cm3/C, or -1.57e-9 ohm-cm/Oe.
    const double rh = q * (1e19 * 300.0 * 300 - 3e19 * 800.0 * 800) / (sigma * sigma);
    EXPECT_NEAR(t.hallCoefficient_ohmcmPerOe / (rh * 1e-8), 1.0, 1e-12);
}

// The two-band model at every field: one carrier has neither magnetoresistance nor a field-dependent
// Hall coefficient; two do, and the low-field coefficient is the limit at zero field.
TEST(SampleModel, TwoCarriersFollowTheTwoBandModelAtEveryField) {
    const stFILM one = Film(false, 1e15, 5000, 0.001);
    const stTRUTH one5 = Truth(one, 300.0, 5000.0), one50 = Truth(one, 300.0, 50000.0);
    EXPECT_NEAR(one50.hallCoefficient_ohmcmPerOe / one5.hallCoefficient_ohmcmPerOe, 1.0, 1e-12);
    EXPECT_NEAR(one50.resistivity_ohmcm / Truth(one, 300.0).resistivity_ohmcm, 1.0, 1e-12);

    // Electrons 1e15 cm-3 at 5000 cm2/V-s with holes 5e15 cm-3 at 300.
    stFILM two = one;
    two.second = stCARRIER{true, 5e15, 0, 300, 0};
    const stTRUTH low = Truth(two, 300.0), at5 = Truth(two, 300.0, 5000.0), at50 = Truth(two, 300.0, 50000.0);
    // The coefficient is rho_xy divided by the field, which is 0/0 at zero field. A field of 1e-3
    // Oe checks that the zero-field value joins the general formula without a jump.
    EXPECT_NEAR(Truth(two, 300.0, 1e-3).hallCoefficient_ohmcmPerOe / low.hallCoefficient_ohmcmPerOe, 1.0, 1e-9);
    // Reversing the field reverses rho_xy as well, so their quotient stays the same.
    EXPECT_NEAR(Truth(two, 300.0, -5000.0).hallCoefficient_ohmcmPerOe, at5.hallCoefficient_ohmcmPerOe, 1e-20);
    // The coefficient goes from about -3616 cm3/C at 5000 Oe to about -2716 at 50000 Oe, a change
    // near -0.25 that sits well between the two bounds.
    const double change = at50.hallCoefficient_ohmcmPerOe / at5.hallCoefficient_ohmcmPerOe - 1.0;
    EXPECT_GT(std::fabs(change), 0.15);
    EXPECT_LT(std::fabs(change), 0.40);
    // The computed rise is much larger than the 1 % asked for: with these carriers the resistivity
    // about doubles at 50000 Oe.
    EXPECT_GT(at50.resistivity_ohmcm, low.resistivity_ohmcm * 1.01) << "positive magnetoresistance";
    // rho_xx and rho_xy from the summed conductivity tensors, written out.
    const double b = 50000.0 * 1e-8, be = 5000 * b, bh = 300 * b;
    const double sxx = q * (1e15 * 5000 / (1 + be * be) + 5e15 * 300 / (1 + bh * bh));
    // The electron term is negative because its carriers turn the other way; the two terms partly
    // cancel.
    const double sxy = q * (-1e15 * 5000 * be / (1 + be * be) + 5e15 * 300 * bh / (1 + bh * bh));
    const double det = sxx * sxx + sxy * sxy;
    // Inverting the 2 x 2 conductivity tensor gives rho_xx = sxx / det and rho_xy = sxy / det;
    // dividing rho_xy by the field in oersted gives the coefficient's unit.
    EXPECT_NEAR(at50.resistivity_ohmcm / (sxx / det), 1.0, 1e-12);
    EXPECT_NEAR(at50.hallCoefficient_ohmcmPerOe / (sxy / det / 50000.0), 1.0, 1e-12);
    // The Hall resistance the module shows follows the same coefficient.
    const stFILM_STATE s = FilmState(two, 300.0, 50000.0);
    // 0.1 x thickness_mm is the thickness in centimetres, which turns a resistance of the film
    // back into a resistivity.
    EXPECT_NEAR(s.hall_ohm * 0.1 * two.thickness_mm / 50000.0 / at50.hallCoefficient_ohmcmPerOe, 1.0, 1e-12);
    EXPECT_NEAR(s.sheet_ohm * 0.1 * two.thickness_mm / at50.resistivity_ohmcm, 1.0, 1e-12);
}

TEST(SampleModel, TheVanDerPauwPairHasTheSheetResistanceAndTheAnisotropy) {
    // 1.25 and 0.8 are reciprocal, so the pair is tested with either side the larger; 10 is a
    // strongly uneven film.
    for (double a : {1.0, 1.25, 0.8, 10.0}) {
        stFILM f = Film(false, 2e17, 4500, 0.0005);
        f.anisotropy = a;
        const stFILM_STATE s = FilmState(f, 300.0, 0.0);
        // The van der Pauw equation. With an anisotropy of 1 both terms are 1/2, so ra and rb are
        // each ln 2 / pi, about 0.22, of the sheet resistance.
        EXPECT_NEAR(std::exp(-M_PI * s.ra_ohm / s.sheet_ohm) + std::exp(-M_PI * s.rb_ohm / s.sheet_ohm), 1.0, 1e-12);
        EXPECT_NEAR(s.ra_ohm / s.rb_ohm, a, 1e-9);
    }
}

// The option's combinations (van der Pauw and Hall modes) of the configurations it measures.
TEST(SampleModel, TheOptionsCombinationsRecoverTheTrueResistances) {
    stFILM f = Film(true, 5e18, 120, 0.001);
    // An anisotropy other than 1 makes ra and rb differ, so a configuration that returned the
    // wrong one of the two would be caught.
    f.anisotropy = 1.3;
    f.misalignment = 0.05;
    const stFILM_STATE s = FilmState(f, 300.0, 5000.0);
    // Configurations count from 1 and the relay bits from 0, with 8 added for Hall: R(1, true) is
    // nibble 8 and R(8, true) is nibble 15.
    auto R = [&](int configuration, bool hall) {
        return ConfigurationResistance(s, static_cast<unsigned>(configuration - 1) | (hall ? 8u : 0u));
    };
    // van der Pauw: quick (1, 3), average (1, 3, 5, 7), retro4V (1, 2, 3, 4).
    EXPECT_DOUBLE_EQ(R(1, false), s.ra_ohm);
    EXPECT_DOUBLE_EQ(R(3, false), s.rb_ohm);
    EXPECT_DOUBLE_EQ((R(1, false) + R(5, false)) / 2, s.ra_ohm);
    EXPECT_DOUBLE_EQ((R(3, false) + R(7, false)) / 2, s.rb_ohm);
    // Configurations 2 and 4 read the negative of 1 and 3, so half the difference gives the
    // resistance, where the pairs 1, 5 and 3, 7 are averaged.
    EXPECT_DOUBLE_EQ((R(1, false) - R(2, false)) / 2, s.ra_ohm);
    EXPECT_DOUBLE_EQ((R(3, false) - R(4, false)) / 2, s.rb_ohm);
    // Hall: quick (1) carries the misalignment; RMFR (1, 8) and RMFRx2 (1, 8, 5, 4) cancel it.
    EXPECT_NEAR(R(1, true), s.hall_ohm + s.misalignment_ohm, 1e-12);
    // The misalignment has the same sign in configurations 1 and 8 and the Hall part the opposite
    // one, so the difference is twice the Hall resistance.
    EXPECT_NEAR((R(1, true) - R(8, true)) / 2, s.hall_ohm, 1e-12);
    EXPECT_NEAR(((R(1, true) - R(8, true)) + (R(5, true) - R(4, true))) / 4, s.hall_ohm, 1e-12);
    // The Hall resistance follows the field's sign.
    const stFILM_STATE reversed = FilmState(f, 300.0, -5000.0);
    // hall_ohm is about 0.624 ohm here. Multiplied by 0.1 x 0.001 and divided by 5000 it gives
    // 1.25e-8 ohm-cm/Oe, which is 1e-8 / (q x 5e18).
    EXPECT_NEAR(reversed.hall_ohm, -s.hall_ohm, 1e-15);
    // Back to the Hall coefficient as the option computes it: Rxy x 0.1 x t / B.
    EXPECT_NEAR(s.hall_ohm * 0.1 * f.thickness_mm / 5000.0 / Truth(f, 300).hallCoefficient_ohmcmPerOe, 1.0, 1e-12);
}

TEST(SampleModel, TheExampleFileReads) {
    stSAMPLE_MODEL m;
    std::string why;
    ASSERT_EQ(ReadSampleModel(EXAMPLE_MODEL_PATH, m, why), ModelRead::Ok) << why;
    EXPECT_FALSE(m.films[0].carrier.holes);
    EXPECT_TRUE(m.films[1].carrier.holes);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(m.films[2].second.has_value());
    EXPECT_TRUE(m.films[2].second->holes);
    // A file that cannot be opened has its own result, apart from Invalid for one whose text is
    // wrong.
    EXPECT_EQ(ReadSampleModel("/nonexistent/model.txt", m, why), ModelRead::Unreadable);
}

TEST(SampleModel, MistakesNameTheirLine) {
    const std::string good =
        "[channel 1]\nthickness_mm = 0.001\ndensity_cm3 = 1e18\nmobility_cm2Vs = 100\n"
        "[channel 2]\nthickness_mm = 0.001\ndensity_cm3 = 1e18\nmobility_cm2Vs = 100\n"
        "[channel 3]\nthickness_mm = 0.001\ndensity_cm3 = 1e18\nmobility_cm2Vs = 100\n";
    stSAMPLE_MODEL m;
    std::string why;
    ASSERT_EQ(ParseSampleModel(good, m, why), ModelRead::Ok) << why;
    struct stCASE {
        std::string text;
        const char* why;
    };
    // Mistakes in one line are reported with its number. Faults of a whole section, such as a
    // missing key or half a second carrier, name the section instead.
    const std::vector<stCASE> cases = {
        {"thickness_mm = 1\n" + good, "line 1: a value before the first [channel N] section"},
        {good + "[channel 4]\n", "line 13: expected a section"},
        {good + "noise_uV = loud\n", "line 13: noise_uV needs a number"},
        {good + "colour = red\n", "line 13: unknown key colour"},
        {good + "nonlinearity_per_100uA = some\n", "line 13: nonlinearity_per_100uA needs a number"},
        {good + "second_nonlinearity_per_100uA = 1\n", "line 13: unknown key second_nonlinearity_per_100uA"},
        {good + "carrier = e\n", "line 13: carrier must be n (electrons) or p (holes)"},
        {good + "thickness_mm = -1\n", "line 13: thickness_mm must be positive"},
        {good + "just words\n", "line 13: expected key = value"},
        {good + "second_density_cm3 = 1e17\n", "[channel 3]: a second carrier needs"},
        {good.substr(0, good.find("[channel 3]")), "no section [channel 3]"},
        {"[channel 1]\n[channel 2]\n[channel 3]\n", "[channel 1] needs thickness_mm"},
    };
    for (const stCASE& c : cases) {
        EXPECT_EQ(ParseSampleModel(c.text, m, why), ModelRead::Invalid) << c.why;
        // The expected text need only occur somewhere in the message, so several cases give just
        // its beginning.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.why << " / " << why;
    }
}

}  // namespace
