/*
 * Turns the condensed readings of one channel into a quality row of check values, flags and
 * uncertainties, and fits the Hall resistance against the field for a second kind of row. Assess
 * looks up, by run kind and mode, how the configuration means combine, and reads them through a
 * view that must report itself complete before anything is computed. The checks then fill the row,
 * the uncertainty budget follows, and the flags are sorted last. AssessFieldFit takes its straight
 * line and parabola from FitHallAgainstField, which solves both with one small least squares
 * routine. Unknown uncertainties travel as NaN, and the functions share no state beyond constants.
 */
#include "analysis/Quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "analysis/Physics.h"

namespace analysis {

namespace {

using datafile::QualityCheck;

// Marks an unknown uncertainty. It survives the products and square roots of the budget, so one
// unknown term makes the total unknown too.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The ratio over a zero denominator: above every finite limit, so such a check is flagged.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A result as a linear combination of the configuration means, in measuring order.
using Weights = std::array<double, 4>;
// The weights are indexed like the run's configurations. A `used` of 0 means that the mode has no
// entry in the table, which CChannelView::Complete turns into "not measured".
struct stCOMBINATION {
    int used = 0;  // configurations it needs
    Weights ra{}, rb{}, rxy{};
};

stCOMBINATION Combination(bool hall, int mode) {
    stCOMBINATION c;
    if (!hall) {
        switch (mode) {
            case 0:
            case 2: c = {2, {1, 0, 0, 0}, {0, 1, 0, 0}, {}}; break;
            // Means of 10, 12, 10.2 and 11.8 ohm give ra = (10 + 10.2) / 2 = 10.1 and rb = (12 +
            // 11.8) / 2 = 11.9.
            case 1: c = {4, {0.5, 0, 0.5, 0}, {0, 0.5, 0, 0.5}, {}}; break;
            // Configurations 2 and 4 reverse the current.
            case 3: c = {4, {0.5, -0.5, 0, 0}, {0, 0, 0.5, -0.5}, {}}; break;
            default: break;
        }
    } else {
        switch (mode) {
            case 0: c = {1, {}, {}, {1, 0, 0, 0}}; break;
            case 1: c = {2, {}, {}, {0.5, -0.5, 0, 0}}; break;
            // The alternating signs cancel an offset common to both readings of a pair: 2.0, -1.8,
            // 2.1 and -1.9 ohm give 7.8 / 4 = 1.95 ohm.
            case 2: c = {4, {}, {}, {0.25, -0.25, 0.25, -0.25}}; break;
            default: break;
        }
    }
    return c;
}

double Square(double v) { return v * v; }

// The scale is the mean of the magnitudes, so the result lies between 0 and 2, and values of
// opposite sign give 2. 10 against 10.2 gives 0.2 / 10.1, about 0.02. Two zeros count as equal.
double RelativeDifference(double a, double b) {
    const double scale = (std::fabs(a) + std::fabs(b)) / 2.0;
    if (scale == 0.0) return 0.0;
    return std::fabs(a - b) / scale;
}

// Callers pass magnitudes. 0 / 0 counts as a perfect 0 rather than NaN, which would slip through
// every "greater than" comparison.
double Ratio(double num, double den) {
    if (den == 0.0) return num == 0.0 ? 0.0 : kInf;
    return num / den;
}

// Keeps a reference to the run, which must outlive the view. The accessors index without a bounds
// check, so Complete has to return true before R, Config, Combine or Uncertainty is used.
class CChannelView {
public:
    explicit CChannelView(const stCHANNEL_RUN& run) : m_run(run), m_c(Combination(run.hall, run.mode)) {}

    // Every configuration the mode needs has readings.
    bool Complete() const {
        // Surplus configurations are allowed; the loops stop at `used` and ignore them.
        if (m_c.used == 0 || static_cast<int>(m_run.configurations.size()) < m_c.used) return false;
        for (int k = 0; k < m_c.used; ++k)
            if (Config(k).count < 1) return false;
        return true;
    }
    const stCONFIGURATION& Config(int k) const { return m_run.configurations[static_cast<std::size_t>(k)]; }
    double R(int k) const { return Config(k).mean_ohm; }
    int Used() const { return m_c.used; }
    double Combine(const Weights& w) const {
        double v = 0.0;
        for (int k = 0; k < m_c.used; ++k) v += w[static_cast<std::size_t>(k)] * R(k);
        return v;
    }
    // Standard uncertainty of sum(w_k R_k) weighted per configuration by `scale`: the readings of
    // different configurations are independent. NaN when a needed configuration has no estimate.
    double Uncertainty(const Weights& a, double sa, const Weights& b, double sb) const {
        double v = 0.0;
        for (int k = 0; k < m_c.used; ++k) {
            // Both contributions of a configuration are added before squaring, because its one
            // reading error enters both terms together.
            const double w = sa * a[static_cast<std::size_t>(k)] + sb * b[static_cast<std::size_t>(k)];
            // Skipped ahead of the count test, so that a configuration without influence cannot
            // make the result unknown.
            if (w == 0.0) continue;
            if (Config(k).count < 2) return kNaN;
            v += Square(w * Config(k).sem_ohm);
        }
        // Four weights of 0.5 with a standard error of 0.02 ohm each give sqrt(4 x 0.01^2) = 0.02
        // ohm.
        return std::sqrt(v);
    }
    const stCOMBINATION& Weights_() const { return m_c; }

private:
    const stCHANNEL_RUN& m_run;
    stCOMBINATION m_c;
};

// The value is stored whether or not the check fails; only the flag depends on the limit.
void SetCheck(datafile::stQUALITY_ROW& row, QualityCheck check, double value, bool failed) {
    row.Check(check) = value;
    if (failed) row.Flag(check);
}

// The checks that compare configurations; the Hall resistance comes with the view.
void ConfigurationChecks(const stCHANNEL_RUN& run, const CChannelView& v, const stQUALITY_LIMITS& limits,
                         datafile::stQUALITY_ROW& row) {
    if (!run.hall) {
        if (run.mode == 1) {
            // Compares the same pairs that Combination averages in this mode, and keeps the worse
            // one.
            const double r = std::max(RelativeDifference(v.R(0), v.R(2)), RelativeDifference(v.R(1), v.R(3)));
            SetCheck(row, QualityCheck::Reciprocity, r, r > limits.reciprocity);
        }
        if (run.mode == 3) {
            // The second reading of each pair has the opposite sign, so it is negated first: 10
            // and -10.1 give 0.1 / 10.05, about 0.01.
            const double r = std::max(RelativeDifference(v.R(0), -v.R(1)), RelativeDifference(v.R(2), -v.R(3)));
            SetCheck(row, QualityCheck::Reversal, r, r > limits.reversal);
        }
        const double ra = std::fabs(v.Combine(v.Weights_().ra)), rb = std::fabs(v.Combine(v.Weights_().rb));
        // Larger over smaller, so 1 for a symmetric sample and infinite when just one of the two
        // is zero.
        const double g = Ratio(std::max(ra, rb), std::min(ra, rb));
        SetCheck(row, QualityCheck::Geometry, g, g > limits.geometry);
        // Solves Rs = (pi / ln 2) x (Ra + Rb) / 2 x f for f. With Ra = Rb = R the sheet resistance
        // is pi R / ln 2 and f comes out as 1. Without a positive sheet resistance the field is
        // left alone.
        if (run.sheet_ohm > 0.0 && ra + rb > 0.0) row.vdp_f = 2.0 * std::log(2.0) * run.sheet_ohm / (kPi * (ra + rb));
    } else {
        const double rxy = std::fabs(v.Combine(v.Weights_().rxy));
        if (run.mode == 1 || run.mode == 2) {
            // Half the sum of a pair is the part that did not change sign. 2.0 and -1.8 ohm leave
            // an offset of 0.1 against a Hall resistance of 1.9, a ratio of about 0.053.
            double offset = std::fabs(v.R(0) + v.R(1)) / 2.0;
            if (run.mode == 2) offset = std::max(offset, std::fabs(v.R(2) + v.R(3)) / 2.0);
            const double r = Ratio(offset, rxy);
            SetCheck(row, QualityCheck::HallOffset, r, r > limits.hall_offset);
        }
        if (run.mode == 2) {
            // Each pair yields its own Hall resistance, and the two should agree: 2.0, -1.8, 2.1
            // and -1.9 ohm give 1.9 against 2.0, a difference of about 0.051.
            const double r = RelativeDifference((v.R(0) - v.R(1)) / 2.0, (v.R(2) - v.R(3)) / 2.0);
            SetCheck(row, QualityCheck::HallAgreement, r, r > limits.hall_agreement);
        }
    }
    if (run.ac) {
        // The polarities' voltages have opposite signs, so their sum holds twice the part that
        // does not reverse and their difference twice the part that does. +1.02 and -0.98 give
        // 0.04 / 2.00 = 0.02; the unit cancels.
        double worst = 0.0;
        for (int k = 0; k < v.Used(); ++k) {
            const stCONFIGURATION& c = v.Config(k);
            worst = std::max(worst,
                             Ratio(std::fabs(c.volts_plus + c.volts_minus), std::fabs(c.volts_plus - c.volts_minus)));
        }
        SetCheck(row, QualityCheck::Thermoelectric, worst, worst > limits.thermoelectric);
    }
}

void NoiseCheck(const CChannelView& v, const stQUALITY_LIMITS& limits, datafile::stQUALITY_ROW& row) {
    // Stays empty when no configuration has two readings, so that the row shows no noise value
    // instead of a perfect 0.
    std::optional<double> worst;
    for (int k = 0; k < v.Used(); ++k) {
        const stCONFIGURATION& c = v.Config(k);
        if (c.count < 2) continue;
        const double r = Ratio(c.sem_ohm, std::fabs(c.mean_ohm));
        worst = std::max(worst.value_or(0.0), r);
    }
    if (worst) SetCheck(row, QualityCheck::Noise, *worst, *worst > limits.noise);
}

// d Rs / d Ra and d Rs / d Rb of the van der Pauw equation exp(-pi Ra/Rs) + exp(-pi Rb/Rs) = 1,
// by implicit differentiation: Rs ga / (Ra ga + Rb gb) with ga = exp(-pi Ra / Rs).
void SheetDerivatives(double ra, double rb, double rs, double& dRa, double& dRb, double& residualStep) {
    // Needs a positive rs and magnitudes that are not both zero, or `den` vanishes. With Ra = Rb =
    // R both exponentials are 0.5, `den` is R, and each derivative is Rs / (2R) = pi / (2 ln 2),
    // about 2.27.
    const double ga = std::exp(-kPi * ra / rs), gb = std::exp(-kPi * rb / rs);
    const double den = ra * ga + rb * gb;
    dRa = rs * ga / den;
    dRb = rs * gb / den;
    // The Newton step the solver would take next, as a bound of its remaining error.
    residualStep = (ga + gb - 1.0) * rs * rs / (kPi * den);
}

// Takes relative uncertainties and stores absolute ones. Each is tested on its own, and one that
// is not finite leaves its field unset.
void SetBudget(datafile::stQUALITY_ROW& row, double value, double relA, double relCombined) {
    if (std::isfinite(relA)) row.u_typeA = std::fabs(value) * relA;
    if (std::isfinite(relCombined)) row.u_combined = std::fabs(value) * relCombined;
}

}  // namespace

double StandardErrorOfMean(double runStdErr, int n) {
    if (n < 2) return 0.0;
    // Changes the divisor from n to sqrt(n (n - 1)): for 5 readings the factor is sqrt(5 / 4),
    // about 1.118.
    return runStdErr * std::sqrt(static_cast<double>(n) / static_cast<double>(n - 1));
}

stASSESSMENT Assess(const stCHANNEL_RUN& run, const stQUALITY_LIMITS& limits, const stTYPE_B& typeB, int measureId,
                    int channel) {
    stASSESSMENT out;
    // Set ahead of the early return below, so that a run that cannot be assessed reports unknown
    // instead of the struct's default 0, which would read as exact.
    out.resistivity_u_rel_A = kNaN;
    out.u_rxy_ohm = kNaN;
    datafile::stQUALITY_ROW& row = out.row;
    row.measure_id = measureId;
    row.channel = channel;
    row.run = run.hall ? "hall" : "resistivity";
    row.value = run.value;
    const CChannelView v(run);
    // An incomplete run keeps its identity and value but gets no checks, the IV one included.
    if (!v.Complete()) return out;
    ConfigurationChecks(run, v, limits, row);
    NoiseCheck(v, limits, row);

    // Relative terms add in quadrature, so they are squared once here, and a setting of 0 drops
    // out.
    const double uT2 = Square(typeB.thickness), uI2 = Square(typeB.current), uB2 = Square(typeB.field);
    if (!run.hall) {
        if (run.valid && run.sheet_ohm > 0.0) {
            const stCOMBINATION& c = v.Weights_();
            const double ra = v.Combine(c.ra), rb = v.Combine(c.rb);
            double dRa = 0, dRb = 0, step = 0;
            SheetDerivatives(std::fabs(ra), std::fabs(rb), run.sheet_ohm, dRa, dRb, step);
            // Rs(|Ra|, |Rb|): the sign of each resistance enters its derivative.
            const double uRs = v.Uncertainty(c.ra, std::copysign(dRa, ra), c.rb, std::copysign(dRb, rb));
            const double relA = uRs / run.sheet_ohm;
            // The solver's tolerance is the least numerical error assumed; a larger remaining
            // Newton step replaces it.
            const double relNum = std::max(kSolverTolerance, std::fabs(step) / run.sheet_ohm);
            // Thickness and current are left out because they cancel in a mobility; a later Hall
            // run takes this number as its resistivity_u_rel_A.
            out.resistivity_u_rel_A = std::sqrt(Square(relA) + Square(relNum));
            // Resistivity is proportional to the sheet resistance, so the relative uncertainty
            // carries over. 0.003 from the readings and 0.004 from the thickness combine to 0.005
            // when the other terms are negligible.
            SetBudget(row, run.value, relA, std::sqrt(Square(relA) + Square(relNum) + uT2 + uI2));
        }
    } else {
        const double rxy = v.Combine(v.Weights_().rxy);
        // The empty second set of weights reduces the two-term formula to a single combination.
        const double uRxy = v.Uncertainty(v.Weights_().rxy, 1.0, {}, 0.0);
        out.rxy_ohm = rxy;
        out.u_rxy_ohm = uRxy;
        if (!std::isnan(uRxy)) {
            if (rxy != 0.0) {
                const double relA = uRxy / std::fabs(rxy);
                const double relC = std::sqrt(Square(relA) + uT2 + uI2 + uB2);
                if (run.valid) SetBudget(row, run.value, relA, relC);
                if (run.density) {
                    row.density = run.density;
                    // Density is the inverse of the Hall coefficient times constants, so both have
                    // the same relative uncertainty.
                    row.u_density = *run.density * relC;
                }
                if (run.mobility) {
                    // Thickness and the current's calibration enter resistivity and Hall
                    // coefficient alike and cancel in their ratio; the field does not.
                    row.mobility = run.mobility;
                    row.u_mobility =
                        std::fabs(*run.mobility) * std::sqrt(Square(relA) + Square(run.resistivity_u_rel_A) + uB2);
                }
            }
        } else {
            // Too few readings for an uncertainty: the results are still copied, without one.
            row.density = run.density;
            row.mobility = run.mobility;
        }
        if (run.valid && run.value != 0.0) row.carrier = run.value < 0.0 ? "n" : "p";
    }
    if (run.iv_r_squared) {
        const double r2 = *run.iv_r_squared;
        // Written as a negated comparison so that a NaN is flagged as well.
        SetCheck(row, QualityCheck::IvLinearity, r2, !(r2 >= limits.iv_linearity));
    }
    // Flags in column order, whatever order the checks ran in.
    std::vector<std::string> ordered;
    // Walking the checks by number also lists each name once, even if it was flagged twice.
    for (int c = 0; c < datafile::kQualityChecks; ++c) {
        const char* name = datafile::QualityFlagName(static_cast<QualityCheck>(c));
        if (std::find(row.flags.begin(), row.flags.end(), name) != row.flags.end()) ordered.emplace_back(name);
    }
    row.flags = ordered;
    return out;
}

namespace {

// Weighted least squares of y against the powers 0..degree of x: coefficients and their
// covariance (from the weights as inverse variances). False when the system is singular.
template <int N>
bool PolyFit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w,
             std::array<double, N>& coef, std::array<std::array<double, N>, N>& cov) {
    // Left half: the normal matrix, whose element r, c is the sum of w x^(r + c). Right half: the
    // identity, which the elimination turns into the inverse. x, y and w must have equal lengths.
    std::array<std::array<double, 2 * N>, N> m{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::array<double, N> p{};
        p[0] = 1.0;
        for (int j = 1; j < N; ++j) p[static_cast<std::size_t>(j)] = p[static_cast<std::size_t>(j - 1)] * x[i];
        for (int r = 0; r < N; ++r) {
            for (int c = 0; c < N; ++c) m[r][c] += w[i] * p[r] * p[c];
        }
    }
    std::array<double, N> rhs{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        double p = 1.0;
        for (int r = 0; r < N; ++r, p *= x[i]) rhs[r] += w[i] * p * y[i];
    }
    // Gauss-Jordan on [M | I], then coef = M^-1 rhs and cov = M^-1.
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) m[r][N + c] = r == c ? 1.0 : 0.0;
    for (int col = 0; col < N; ++col) {
        int pivot = col;
        // Taking the largest remaining element as pivot limits the growth of rounding errors.
        for (int r = col + 1; r < N; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        // The negated form also rejects a NaN pivot. Two unit-weight points at x = 1 give a matrix
        // of all 2s; the first column's elimination leaves 0 here and the fit fails.
        if (!(std::fabs(m[pivot][col]) > 1e-300)) return false;
        std::swap(m[col], m[pivot]);
        // Copied first, because the loop divides the pivot itself; the factor `f` below is copied
        // for the same reason.
        const double d = m[col][col];
        for (double& e : m[col]) e /= d;
        for (int r = 0; r < N; ++r) {
            if (r == col) continue;
            const double f = m[r][col];
            for (int c = 0; c < 2 * N; ++c) m[r][c] -= f * m[col][c];
        }
    }
    // The inverse is a covariance only if the weights are inverse variances. With equal weights
    // the caller has to multiply it by the variance of the scatter.
    for (int r = 0; r < N; ++r) {
        coef[r] = 0.0;
        for (int c = 0; c < N; ++c) {
            cov[r][c] = m[r][N + c];
            coef[r] += m[r][N + c] * rhs[c];
        }
    }
    return true;
}

}  // namespace

stFIELD_FIT FitHallAgainstField(const std::vector<stFIELD_POINT>& points) {
    stFIELD_FIT fit;
    const std::size_t n = points.size();
    if (n < 2) return fit;
    // Fields are divided by the largest magnitude, which puts x between -1 and 1. At 10000 Oe the
    // fourth power in the parabola's matrix would otherwise reach 1e16 beside a 1. The
    // coefficients are scaled back afterwards.
    double scale = 0.0;
    for (const stFIELD_POINT& p : points) scale = std::max(scale, std::fabs(p.field_Oe));
    if (scale == 0.0) return fit;
    // Inverse variances when every point has one; otherwise equal weights and the scatter about
    // the fit decides.
    bool known = true;
    // All or nothing: a single point without a usable uncertainty switches the whole fit to equal
    // weights, since the two kinds of weight cannot be mixed.
    for (const stFIELD_POINT& p : points) known = known && std::isfinite(p.u_rxy_ohm) && p.u_rxy_ohm > 0.0;
    std::vector<double> x, y, w;
    for (const stFIELD_POINT& p : points) {
        x.push_back(p.field_Oe / scale);
        y.push_back(p.rxy_ohm);
        w.push_back(known ? 1.0 / Square(p.u_rxy_ohm) : 1.0);
    }
    // Returns the weighted and the plain sum of squared residuals; with equal weights they are the
    // same.
    auto chi2 = [&](auto&& model) {
        double s = 0.0, r2 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double r = y[i] - model(x[i]);
            s += w[i] * r * r;
            r2 += r * r;
        }
        return std::pair<double, double>{s, r2};
    };

    std::array<double, 2> line{};
    std::array<std::array<double, 2>, 2> lineCov{};
    // Fails when all points share one field, which cannot determine a slope.
    if (!PolyFit<2>(x, y, w, line, lineCov)) return fit;
    const auto [lineChi2, lineR2] = chi2([&](double xi) { return line[0] + line[1] * xi; });
    fit.valid = true;
    fit.intercept_ohm = line[0];
    fit.slope_ohmPerOe = line[1] / scale;
    fit.residual_ohm = std::sqrt(lineR2 / static_cast<double>(n));
    // A scatter larger than the points' uncertainties widens the slope's (never narrows it).
    const double dof = static_cast<double>(n) - 2.0;
    double birge = 1.0;
    // With known uncertainties, five points and a chi-square of 12 give 12 / 3 = 4, which doubles
    // the slope's uncertainty, while 1.5 / 3 = 0.5 is raised to 1. With equal weights the quotient
    // is itself the variance estimate, so it has no lower bound.
    if (dof > 0) birge = known ? std::max(1.0, lineChi2 / dof) : lineChi2 / dof;
    fit.u_slope = std::sqrt(lineCov[1][1] * birge) / scale;
    // A line through two points leaves no scatter to estimate from, so the uncertainty is unknown,
    // not 0.
    if (!known && dof <= 0) fit.u_slope = kNaN;

    if (n >= 3) {
        std::array<double, 3> quad{};
        std::array<std::array<double, 3>, 3> quadCov{};
        if (PolyFit<3>(x, y, w, quad, quadCov)) {
            double var = quadCov[2][2];
            if (!known) {
                const auto [q2, qr2] = chi2([&](double xi) { return quad[0] + xi * (quad[1] + xi * quad[2]); });
                (void)qr2;
                // Three equally weighted points lie exactly on their parabola, so there is no
                // variance estimate and the quadratic term stays invalid.
                var = n > 3 ? var * q2 / (static_cast<double>(n) - 3.0) : kNaN;
            }
            if (std::isfinite(var)) {
                fit.quadratic_valid = true;
                // The coefficient belongs to x^2 = (B / scale)^2, hence the squared scale here and
                // in its uncertainty.
                fit.quadratic = quad[2] / (scale * scale);
                fit.u_quadratic = std::sqrt(var) / (scale * scale);
            }
        }
    }
    return fit;
}

std::optional<datafile::stQUALITY_ROW> AssessFieldFit(const std::vector<stFIELD_POINT>& points, double thickness_mm,
                                                      int unitIndex, const stQUALITY_LIMITS& limits,
                                                      const stTYPE_B& typeB, int measureId, int channel) {
    if (points.size() < 3) return std::nullopt;
    const stFIELD_FIT fit = FitHallAgainstField(points);
    if (!fit.valid) return std::nullopt;
    datafile::stQUALITY_ROW row;
    row.measure_id = measureId;
    row.channel = channel;
    row.run = "field_fit";
    // Example for the conversion below: a slope of 1e-4 ohm/Oe and 0.5 mm give 5e-6 ohm-cm/Oe, or
    // 5e-4 m^3/C in SI.
    const bool si = unitIndex == 1;
    // The slope is the Hall resistance per oersted: R_H = slope x thickness (ohm-cm/Oe, mm -> cm).
    row.value = fit.slope_ohmPerOe * 0.1 * thickness_mm * (si ? 100.0 : 1.0);
    row.fit_intercept = fit.intercept_ohm;
    row.fit_residual = fit.residual_ohm;
    // A nonzero value implies a nonzero slope, which the relative uncertainty divides by.
    if (row.value != 0.0) {
        row.carrier = row.value < 0.0 ? "n" : "p";
        const double relA = fit.u_slope / std::fabs(fit.slope_ohmPerOe);
        const double relC =
            std::sqrt(Square(relA) + Square(typeB.thickness) + Square(typeB.current) + Square(typeB.field));
        SetBudget(row, row.value, relA, relC);
        const double density = CarrierDensity(row.value, si);
        // A tiny coefficient can underflow the product in CarrierDensity to zero; the infinite
        // density is then left out.
        if (std::isfinite(density)) {
            row.density = density;
            if (std::isfinite(relC)) row.u_density = density * relC;
        }
    }
    if (fit.quadratic_valid) {
        const double sigmas = Ratio(std::fabs(fit.quadratic), fit.u_quadratic);
        // Curvature weighs most at the strongest field, so its size is judged there, whichever
        // direction that field has.
        double bMax = 0.0, rxyAtMax = 0.0;
        for (const stFIELD_POINT& p : points)
            if (std::fabs(p.field_Oe) > bMax) {
                bMax = std::fabs(p.field_Oe);
                rxyAtMax = p.rxy_ohm;
            }
        // 1e-10 ohm/Oe^2 at 10000 Oe contributes 0.01 ohm; against 2 ohm of Hall resistance the
        // floor is 0.02 ohm, so this curvature is not flagged however significant it is.
        const bool large = std::fabs(fit.quadratic) * bMax * bMax > kCurvatureFloor * std::fabs(rxyAtMax);
        // The row records the significance in either case; the flag needs both significance and
        // size.
        SetCheck(row, QualityCheck::FieldLinearity, sigmas, sigmas > limits.field_curvature && large);
    }
    return row;
}

}  // namespace analysis
