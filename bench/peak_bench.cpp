// SPDX-License-Identifier: GPL-3.0-or-later
// Peak shapes per profile point on profiles of 1e5 points: the pseudo-Voigt
// with derivatives, the asymmetric pseudo-Voigt with a warm set-up cache at
// quadrature orders 6 to 1000 (its cost against n pseudo-Voigts), and the
// time-of-flight profiles with and without the Lorentzian part. The counter
// "per_point" is the time per point, "per_node" per point and quadrature angle.
#include "kestrel/crystal/peak_basic.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/crystal/peak_tof.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

namespace kc = kestrel::crystal;

namespace {

constexpr int points = 100000;

void per_point(benchmark::State& st, double angles = 1.0) {
    st.counters["per_point"] =
        benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    st.counters["per_node"] = benchmark::Counter(points * angles, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}

// Abscissae spread over +-span around x0.
std::vector<float> abscissae(float x0, float span) {
    std::vector<float> x(points);
    for (int i = 0; i < points; ++i) x[static_cast<std::size_t>(i)] = x0 - span + 2.0f * span * i / (points - 1);
    return x;
}

void BM_PseudoVoigt_Derivs(benchmark::State& st) {
    const std::vector<float> x = abscissae(30.0f, 0.4f);
    for (auto _ : st) {
        float sum = 0.0f;
        for (const float t : x) {
            float a, b, c, v;
            kc::PseudoVoigt_Derivs(t, 30.0f, 0.4f, 0.08f, a, b, c, v);
            sum += v + a + b + c;
        }
        benchmark::DoNotOptimize(sum);
    }
    per_point(st);
}
BENCHMARK(BM_PseudoVoigt_Derivs);

// Quadrature order of the set-up for 2theta0 and S/L = D/L = a (the rule of
// the set-up: K = trunc(1000 |2theta0 - 2phi_min|), first order >= K).
int order_for(double tt0, double a) {
    const double cm = std::cos(tt0 * M_PI / 180) * std::sqrt(1 + 4 * a * a);
    const int K = static_cast<int>(1000.0 * std::fabs(tt0 - std::acos(cm) * 180 / M_PI));
    for (const int n : kc::GL_Order_Count)
        if (K <= n) return n;
    return 1000;
}

// Args: 2theta0 in hundredths of a degree, S/L = D/L in 1e-5.
void BM_PseudoVoigt_Asym_Derivs(benchmark::State& st) {
    const float tt0 = static_cast<float>(st.range(0)) / 100.0f, a = static_cast<float>(st.range(1)) * 1e-5f;
    const std::vector<float> x = abscissae(tt0, 0.4f);
    float r[6];
    kc::PseudoVoigt_Asym_Derivs(0.4f, 0.08f, a, a, tt0, tt0, r[0], r[1], r[2], r[3], r[4], r[5], true, false);
    for (auto _ : st) {
        float sum = 0.0f;
        for (const float t : x) {
            kc::PseudoVoigt_Asym_Derivs(0.4f, 0.08f, a, a, t, tt0, r[0], r[1], r[2], r[3], r[4], r[5], true, false);
            sum += r[0] + r[1] + r[2] + r[3] + r[4] + r[5];
        }
        benchmark::DoNotOptimize(sum);
    }
    const int n = order_for(tt0, a);
    st.counters["order"] = n;
    per_point(st, n);
}
// Orders 6, 40, 200 and 1000.
BENCHMARK(BM_PseudoVoigt_Asym_Derivs)->Args({6000, 200})->Args({3000, 1000})->Args({1000, 1000})->Args({400, 3000});

void BM_PseudoVoigt_Asym_Array(benchmark::State& st) {
    const float tt0 = static_cast<float>(st.range(0)) / 100.0f, a = static_cast<float>(st.range(1)) * 1e-5f;
    const std::vector<float> x = abscissae(tt0, 0.4f);
    std::vector<float> y(x.size());
    for (auto _ : st) {
        kc::PseudoVoigt_Asym_Array(x, y, tt0, 0.4f, 0.08f, a, a);
        benchmark::DoNotOptimize(y.data());
    }
    const int n = order_for(tt0, a);
    st.counters["order"] = n;
    per_point(st, n);
}
BENCHMARK(BM_PseudoVoigt_Asym_Array)->Args({6000, 200})->Args({3000, 1000})->Args({1000, 1000})->Args({400, 3000});

// exp(z) E1(z) on the series (|z| <= 10) and the continued fraction; args:
// Re z, Im z in tenths.
void BM_Exp_Integral_E1(benchmark::State& st) {
    const std::complex<double> z(st.range(0) / 10.0, st.range(1) / 10.0);
    for (auto _ : st) {
        std::complex<double> f = 0.0;
        for (int i = 0; i < 1000; ++i) f += kc::Exp_Integral_E1(z + 1e-9 * i);
        benchmark::DoNotOptimize(f);
    }
    st.counters["per_call"] =
        benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Exp_Integral_E1)->Args({30, 15})->Args({-150, 15})->Args({250, 15})->Args({-300, 15});

// Args: Lorentzian part on (1) or off (0); derivatives (1) or not (0).
void BM_Tof_Profile(benchmark::State& st) {
    kc::Set_Tof_Lorentz_Component(st.range(0) != 0);
    const bool deriv = st.range(1) != 0;
    const std::vector<float> x = abscissae(0.0f, 150.0f);
    kc::Tof_Derivatives d;
    for (auto _ : st) {
        float sum = 0.0f;
        for (const float t : x) {
            float v;
            kc::Tof_Profile(t, 0.2f, 0.03f, 15.0f, 0.3f, v, deriv ? &d : nullptr);
            sum += v + d.dt;
        }
        benchmark::DoNotOptimize(sum);
    }
    kc::Set_Tof_Lorentz_Component(false);
    per_point(st);
}
BENCHMARK(BM_Tof_Profile)->ArgsProduct({{0, 1}, {0, 1}});

void BM_Tof_Profile_Full(benchmark::State& st) {
    kc::Set_Tof_Lorentz_Component(st.range(0) != 0);
    const bool deriv = st.range(1) != 0;
    const std::vector<float> x = abscissae(0.0f, 150.0f);
    kc::Tof_Derivatives d;
    for (auto _ : st) {
        float sum = 0.0f;
        for (const float t : x) {
            float v;
            kc::Tof_Profile_Full(t, 1.5f, 0.3f, 0.04f, 10.0f, 0.3f, 50.0f, 1.0f, v, deriv ? &d : nullptr);
            sum += v + d.dt;
        }
        benchmark::DoNotOptimize(sum);
    }
    kc::Set_Tof_Lorentz_Component(false);
    per_point(st);
}
BENCHMARK(BM_Tof_Profile_Full)->ArgsProduct({{0, 1}, {0, 1}});

void BM_Tof_BackToBack_Gauss(benchmark::State& st) {
    const std::vector<float> x = abscissae(0.0f, 150.0f);
    kc::Tof_Derivatives d;
    for (auto _ : st) {
        float sum = 0.0f;
        for (const float t : x) {
            float v;
            kc::Tof_BackToBack_Gauss(t, 0.2f, 0.03f, 40.0f, v, &d);
            sum += v + d.dt;
        }
        benchmark::DoNotOptimize(sum);
    }
    per_point(st);
}
BENCHMARK(BM_Tof_BackToBack_Gauss);

}  // namespace

BENCHMARK_MAIN();
