// SolveSheetResistance: time per solve over Ra/Rb ratios from 1 to 10^6, and its relative error
// against a bisection of the same equation in long double (counter "rel_err", the worst of the
// ratios of one benchmark).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "measure/Computations.h"

namespace {

// exp(-pi Ra/Rs) + exp(-pi Rb/Rs) - 1 rises with Rs; bisection between bounds that bracket it.
long double Reference(long double ra, long double rb) {
    const long double pi = 3.141592653589793238462643383279502884L;
    auto f = [&](long double rs) { return std::exp(-pi * ra / rs) + std::exp(-pi * rb / rs) - 1.0L; };
    long double lo = 1e-30L, hi = 1e30L;
    for (int i = 0; i < 400; ++i) {
        const long double mid = std::sqrt(lo * hi) > 0 && hi / lo > 4 ? std::sqrt(lo * hi) : (lo + hi) / 2;
        (f(mid) < 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

void BM_SolveSheetResistance(benchmark::State& state) {
    const double ratio = std::pow(10.0, static_cast<double>(state.range(0)) / 4.0);
    const double ra = 10.0 * ratio, rb = 10.0;
    double worst = 0.0;
    const long double ref = Reference(ra, rb);
    for (auto _ : state) {
        measure::stSHEET_SOLUTION s = measure::SolveSheetResistance(ra, rb);
        benchmark::DoNotOptimize(s);
    }
    const measure::stSHEET_SOLUTION s = measure::SolveSheetResistance(ra, rb);
    worst = static_cast<double>(std::fabs((s.sheet_resistance_ohm - ref) / ref));
    state.counters["ratio"] = ratio;
    state.counters["rel_err"] = worst;
    state.counters["iterations"] = s.iterations;
    state.counters["code"] = static_cast<int>(s.code);
}
// Ratios 10^(k/4), k = 0..24: 1 to 10^6.
BENCHMARK(BM_SolveSheetResistance)->DenseRange(0, 24, 2);

}  // namespace
