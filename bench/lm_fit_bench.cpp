// SPDX-License-Identifier: GPL-3.0-or-later
// One Levenberg-Marquardt fit with the caller's Jacobian of a 20-parameter
// peak model (five Gaussians on a quartic background) to 5000 points: the
// single-precision iteration against Debian's libcminpack lmder (double
// precision MINPACK) on the same data from the same start, when it is
// installed. The counter "per_iter" is the time per outer iteration (per
// Jacobian evaluation), "njev" the iterations of one fit.
#include "kestrel/optim/lm_fit.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef KESTREL_HAVE_CMINPACK
#include <cminpack.h>
#endif

namespace {

constexpr int points = 5000, peaks = 5, background = 5, params = 3 * peaks + background;

// Parameters: per peak (height, centre, width), then the background
// polynomial in u = (x - 50) / 50.
template <class T>
std::vector<T> true_parameters() {
    std::vector<T> p;
    const double centres[peaks] = {12.0, 31.0, 47.5, 52.0, 80.0};
    for (int k = 0; k < peaks; ++k) {
        p.push_back(static_cast<T>(100.0 + 40.0 * k));
        p.push_back(static_cast<T>(centres[k]));
        p.push_back(static_cast<T>(0.8 + 0.3 * k));
    }
    const double bg[background] = {20.0, -3.0, 4.0, 1.0, -2.0};
    for (double b : bg) p.push_back(static_cast<T>(b));
    return p;
}

template <class T>
std::vector<T> start_parameters() {
    std::vector<T> p = true_parameters<T>();
    for (int k = 0; k < peaks; ++k) {
        p[3 * k] *= static_cast<T>(0.8);
        p[3 * k + 1] += static_cast<T>(0.3);
        p[3 * k + 2] *= static_cast<T>(1.25);
    }
    for (int b = 0; b < background; ++b) p[3 * peaks + b] = b == 0 ? static_cast<T>(15) : static_cast<T>(0);
    return p;
}

double abscissa(int i) { return 100.0 * i / (points - 1); }

// Residuals (observed - model) and, when jac is set, the Jacobian (of the
// residuals) with leading dimension ld.
template <class T>
void evaluate(const T* p, const std::vector<T>& y, T* f, T* jac, int ld) {
    for (int i = 0; i < points; ++i) {
        const T x = static_cast<T>(abscissa(i));
        const T u = (x - T(50)) / T(50);
        T model = 0;
        for (int k = 0; k < peaks; ++k) {
            const T h = p[3 * k], c = p[3 * k + 1], w = p[3 * k + 2];
            const T d = (x - c) / w;
            const T e = std::exp(T(-0.5) * d * d);
            model += h * e;
            if (jac) {
                jac[i + (3 * k) * ld] = -e;
                jac[i + (3 * k + 1) * ld] = -h * e * d / w;
                jac[i + (3 * k + 2) * ld] = -h * e * d * d / w;
            }
        }
        T un = 1;
        for (int b = 0; b < background; ++b) {
            model += p[3 * peaks + b] * un;
            if (jac) jac[i + (3 * peaks + b) * ld] = -un;
            un *= u;
        }
        if (!jac) f[i] = y[static_cast<std::size_t>(i)] - model;
    }
}

template <class T>
const std::vector<T>& observed() {
    static const std::vector<T> y = [] {
        const std::vector<double> p = true_parameters<double>();
        std::vector<double> yd(points), f(points);
        std::vector<double> zero(points, 0.0);
        evaluate<double>(p.data(), zero, f.data(), nullptr, points);
        std::vector<T> out(points);
        for (int i = 0; i < points; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<T>(-f[static_cast<std::size_t>(i)] + 0.5 * std::sin(12.9898 * i));
        return out;
    }();
    return y;
}

void report(benchmark::State& st, int njev, int nfev, int info) {
    st.counters["njev"] = njev;
    st.counters["nfev"] = nfev;
    st.counters["info"] = info;
    st.counters["per_iter"] =
        benchmark::Counter(njev, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LM_Iterate_Jacobian_Float(benchmark::State& st) {
    namespace ko = kestrel::optim;
    namespace kc = kestrel::core;
    const std::vector<float>& y = observed<float>();
    const ko::LM_Jacobian_Routine fcn = [&](int, int, kc::VecView<const float> x, kc::VecView<float> f,
                                            kc::MatView<float> J, int& iflag) {
        if (iflag == 1) evaluate<float>(x.data(), y, f.data(), nullptr, 0);
        if (iflag == 2) evaluate<float>(x.data(), y, nullptr, J.data(), static_cast<int>(J.col_stride()));
    };
    std::vector<float> x, fvec(points);
    kc::Matrix<float> fjac(points, params);
    std::vector<int> ipvt(params);
    int info = 0, nfev = 0, njev = 0;
    for (auto _ : st) {
        x = start_parameters<float>();
        ko::LM_Iterate_Jacobian(fcn, points, params, x, fvec, fjac.view(), 1e-5f, 1e-5f, 0.0f, 2000, 1, 100.0f, 0, info,
                                nfev, njev, ipvt);
        benchmark::DoNotOptimize(x.data());
    }
    report(st, njev, nfev, info);
}
BENCHMARK(BM_LM_Iterate_Jacobian_Float)->Unit(benchmark::kMillisecond);

#ifdef KESTREL_HAVE_CMINPACK
int cminpack_fcn(void* p, int, int, const double* x, double* f, double* jac, int ldfjac, int iflag) {
    const auto& y = *static_cast<const std::vector<double>*>(p);
    if (iflag == 1) evaluate<double>(x, y, f, nullptr, 0);
    if (iflag == 2) evaluate<double>(x, y, nullptr, jac, ldfjac);
    return 0;
}

void BM_Cminpack_Lmder_Double(benchmark::State& st) {
    std::vector<double> y = observed<double>();
    std::vector<double> x, fvec(points), fjac(static_cast<std::size_t>(points) * params), diag(params), qtf(params),
        wa1(params), wa2(params), wa3(params), wa4(points);
    std::vector<int> ipvt(params);
    int info = 0, nfev = 0, njev = 0;
    for (auto _ : st) {
        x = start_parameters<double>();
        info = lmder(cminpack_fcn, &y, points, params, x.data(), fvec.data(), fjac.data(), points, 1e-5, 1e-5, 0.0,
                     2000, diag.data(), 1, 100.0, 0, &nfev, &njev, ipvt.data(), qtf.data(), wa1.data(), wa2.data(),
                     wa3.data(), wa4.data());
        benchmark::DoNotOptimize(x.data());
    }
    report(st, njev, nfev, info);
}
BENCHMARK(BM_Cminpack_Lmder_Double)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
