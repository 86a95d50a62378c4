// SPDX-License-Identifier: GPL-3.0-or-later
// The harmonics evaluated per reflection and atom, against the standard
// library's special functions (double precision) doing the same work: a real
// spherical harmonic of a vector, a cubic harmonic of degree 20, and the
// spherical Bessel functions of orders 0..20.
#include "kestrel/core/harmonics.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace kc = kestrel::core;

namespace {

// Vectors evaluated per iteration; the harmonic benchmarks multiply by it to report a rate per
// evaluation.
constexpr int batch = 512;

// Three independent normal deviates point uniformly over the sphere, without crowding at the
// poles. The generator is reseeded on each call, so a kestrel routine and its standard-library
// counterpart get the same vectors.
std::vector<std::array<float, 3>> directions() {
    std::mt19937 gen(1);
    std::normal_distribution<float> n(0, 1);
    std::vector<std::array<float, 3>> v(batch);
    for (auto& u : v) u = {n(gen), n(gen), n(gen)};
    return v;
}

// y(l, m, +) from std::sph_legendre, which holds N P_l^m with the same phase
// (up to the sqrt(2) of the real form).
double std_real_harmonic(int l, int m, const std::array<float, 3>& u) {
    // Dividing by the length here means u need not be a unit vector, but it must not be zero: r =
    // 0 would make the argument of acos NaN. The products are taken in double to match the
    // precision of the special functions.
    const double r = std::sqrt(double(u[0]) * u[0] + double(u[1]) * u[1] + double(u[2]) * u[2]);
    const double theta = std::acos(u[2] / r), phi = std::atan2(u[1], u[0]);
    const double y = std::sph_legendre(l, m, theta) * std::cos(m * phi);
    return m == 0 ? y : std::sqrt(2.0) * y;
}

void BM_Spherical_Harmonic_Vector(benchmark::State& st) {
    const auto dirs = directions();
    // The order is half the degree, so the arguments 4, 10 and 20 run m = 2, 5 and 10.
    // BM_Std_Sph_Legendre must use the same rule for the two to be comparable; with m above 0 it
    // takes the sqrt(2) branch of std_real_harmonic.
    const int l = static_cast<int>(st.range(0)), m = l / 2;
    for (auto _ : st)
        for (const auto& u : dirs) benchmark::DoNotOptimize(kc::Spherical_Harmonic_Vector(l, m, 1, u));
    st.SetItemsProcessed(st.iterations() * batch);
}
BENCHMARK(BM_Spherical_Harmonic_Vector)->Arg(4)->Arg(10)->Arg(20);

void BM_Std_Sph_Legendre(benchmark::State& st) {
    const auto dirs = directions();
    const int l = static_cast<int>(st.range(0)), m = l / 2;
    for (auto _ : st)
        for (const auto& u : dirs) benchmark::DoNotOptimize(std_real_harmonic(l, m, u));
    st.SetItemsProcessed(st.iterations() * batch);
}
BENCHMARK(BM_Std_Sph_Legendre)->Arg(4)->Arg(10)->Arg(20);

void BM_Cubic_Harmonic_Unit_Vec_20(benchmark::State& st) {
    const auto dirs = directions();
    for (auto _ : st)
        for (const auto& u : dirs) benchmark::DoNotOptimize(kc::Cubic_Harmonic_Unit_Vec(20, 1, u));
    st.SetItemsProcessed(st.iterations() * batch);
}
BENCHMARK(BM_Cubic_Harmonic_Unit_Vec_20);

// Sums the cubic harmonic from its table row: coefficient c times the real harmonic of order m,
// for n_terms terms. The row is looked up once before timing. The degree 20 passed to
// std_real_harmonic has to match the one in the lookup, and each term works out the angles of u
// again.
void BM_Std_Cubic_20(benchmark::State& st) {
    const auto dirs = directions();
    const kc::Cubic_Harmonic_Row* row = kc::find_cubic_harmonic(20, 1);
    for (auto _ : st)
        for (const auto& u : dirs) {
            double k = 0;
            for (int t = 0; t < row->n_terms; ++t)
                k += row->terms[t].c * std_real_harmonic(20, row->terms[t].m, u);
            benchmark::DoNotOptimize(k);
        }
    st.SetItemsProcessed(st.iterations() * batch);
}
BENCHMARK(BM_Std_Cubic_20);

void BM_Spherical_Bessel_J_20(benchmark::State& st) {
    // Orders 0 to 20 need 21 elements, so the array size must grow with the order passed below.
    double sj[21], dj[21];
    int nm = 0;
    for (auto _ : st)
        for (int i = 1; i <= 64; ++i) {
            // The arguments run from 0.37 to 64 * 0.37 = 23.68, covering values both below and
            // above the highest order, 20. BM_Std_Sph_Bessel_20 has to step through the same ones.
            kc::Spherical_Bessel_J(20, 0.37 * i, nm, sj, dj);
            benchmark::DoNotOptimize(sj[20]);
        }
    // An item is one argument with its whole set of orders, not a single function value.
    st.SetItemsProcessed(st.iterations() * 64);
}
BENCHMARK(BM_Spherical_Bessel_J_20);

void BM_Std_Sph_Bessel_20(benchmark::State& st) {
    double sj[21];
    for (auto _ : st)
        for (int i = 1; i <= 64; ++i) {
            // The standard function returns one order per call, so an argument costs 21 separate
            // calls here against a single call of Spherical_Bessel_J.
            for (unsigned k = 0; k <= 20; ++k) sj[k] = std::sph_bessel(k, 0.37 * i);
            benchmark::DoNotOptimize(sj[20]);
        }
    st.SetItemsProcessed(st.iterations() * 64);
}
BENCHMARK(BM_Std_Sph_Bessel_20);

}  // namespace

BENCHMARK_MAIN();
