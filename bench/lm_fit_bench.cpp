// SPDX-License-Identifier: GPL-3.0-or-later
// One Levenberg-Marquardt fit with the caller's Jacobian of a 20-parameter
// peak model (five Gaussians on a quartic background) to 5000 points: the
// single-precision iteration against Debian's libcminpack lmder (double
// precision MINPACK) on the same data from the same start, when it is
// installed. The counter "per_iter" is the time per outer iteration (per
// Jacobian evaluation), "njev" the iterations of one fit.
//
// NIST StRD Misra1a (y = b1 (1 - exp(-b2 x)), 14 points, from the certified
// starts 1 and 2), a fit whose cost is the iteration's own bookkeeping
// rather than the model: the caller's Jacobian (lmder) and forward
// differences (lmdif), both sides from the same start to the same
// tolerances.
#include "kestrel/optim/lm_fit.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef KESTREL_HAVE_CMINPACK
#include <cminpack.h>
#endif

namespace {

// The three sizes fix every array below: 3 * 5 + 5 = 20 parameters, so the Jacobian is 5000 x 20.
// The indexing assumes that the peaks come first, three values each, with the background from
// index 3 * peaks = 15 on.
constexpr int points = 5000, peaks = 5, background = 5, params = 3 * peaks + background;

// Parameters: per peak (height, centre, width), then the background
// polynomial in u = (x - 50) / 50.
template <class T>
std::vector<T> true_parameters() {
    std::vector<T> p;
    const double centres[peaks] = {12.0, 31.0, 47.5, 52.0, 80.0};
    for (int k = 0; k < peaks; ++k) {
        // Height, centre and width are pushed in the order that start_parameters and evaluate
        // index as 3k, 3k + 1 and 3k + 2. Peak 0 is (100, 12, 0.8) and peak 4 is (260, 80, 2.0).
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
        // Each peak starts 20% too low, 0.3 off centre and 25% too wide: peak 0 goes from (100,
        // 12, 0.8) to (80, 12.3, 1.0). The offsets are fixed, so both precisions start from the
        // same point up to rounding.
        p[3 * k] *= static_cast<T>(0.8);
        p[3 * k + 1] += static_cast<T>(0.3);
        p[3 * k + 2] *= static_cast<T>(1.25);
    }
    for (int b = 0; b < background; ++b) p[3 * peaks + b] = b == 0 ? static_cast<T>(15) : static_cast<T>(0);
    return p;
}

// The product with 100.0 comes first, which keeps the division in floating point. The grid
// includes both ends: i = 0 gives 0 and i = 4999 gives 100.
double abscissa(int i) { return 100.0 * i / (points - 1); }

// Residuals (observed - model) and, when jac is set, the Jacobian (of the
// residuals) with leading dimension ld.
template <class T>
void evaluate(const T* p, const std::vector<T>& y, T* f, T* jac, int ld) {
    // One call gives either residuals or derivatives: with jac set, f and y are not touched and f
    // may be null; with jac null, ld is not read.
    for (int i = 0; i < points; ++i) {
        const T x = static_cast<T>(abscissa(i));
        // Maps x from 0..100 onto -1..1, so that the powers up to the fourth stay within 1 in
        // size.
        const T u = (x - T(50)) / T(50);
        T model = 0;
        for (int k = 0; k < peaks; ++k) {
            const T h = p[3 * k], c = p[3 * k + 1], w = p[3 * k + 2];
            const T d = (x - c) / w;
            const T e = std::exp(T(-0.5) * d * d);
            model += h * e;
            if (jac) {
                // Column-major storage: row i of parameter j is at i + j * ld. The minus signs are
                // there because the residual is observed minus model, so its derivative is that of
                // the model negated.
                jac[i + (3 * k) * ld] = -e;
                jac[i + (3 * k + 1) * ld] = -h * e * d / w;
                jac[i + (3 * k + 2) * ld] = -h * e * d * d / w;
            }
        }
        // un holds u to the power b: it is 1 for the constant term and is multiplied by u after
        // each use, so the column of coefficient b is just -un.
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
    // Built on the first call for each T and kept. The benchmarks call this before their timing
    // loop, so the cost of making the data is not measured.
    static const std::vector<T> y = [] {
        const std::vector<double> p = true_parameters<double>();
        std::vector<double> yd(points), f(points);
        std::vector<double> zero(points, 0.0);
        // Against data of zeros the residual is the model negated, which the loop below turns back
        // with -f. The sum is done in double for either T and rounded once at the end.
        evaluate<double>(p.data(), zero, f.data(), nullptr, points);
        std::vector<T> out(points);
        // The sine is a repeatable ripple of at most 0.5 in place of random noise, so both
        // precisions fit the same data and the residuals do not vanish at the solution. At i = 0,
        // u is -1, the peaks are negligible and the ripple is 0: y = 20 + 3 + 4 - 1 - 2 = 24.
        for (int i = 0; i < points; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<T>(-f[static_cast<std::size_t>(i)] + 0.5 * std::sin(12.9898 * i));
        return out;
    }();
    return y;
}

// The counts are those of the last fit; they stand for all because each fit repeats the same
// start. The two flags multiply njev by the number of fits, divide by the time and invert: fits of
// 20 ms with 10 Jacobians give 2 ms per iteration.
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
        // iflag selects the work: 1 asks for residuals at x, 2 for the Jacobian. The column stride
        // of the view serves as the leading dimension, so evaluate does not depend on how the
        // matrix is laid out in memory.
        if (iflag == 1) evaluate<float>(x.data(), y, f.data(), nullptr, 0);
        if (iflag == 2) evaluate<float>(x.data(), y, nullptr, J.data(), static_cast<int>(J.col_stride()));
    };
    std::vector<float> x, fvec(points);
    kc::Matrix<float> fjac(points, params);
    std::vector<int> ipvt(params);
    int info = 0, nfev = 0, njev = 0;
    for (auto _ : st) {
        // The fit leaves its result in x, so the start must be restored for each pass; otherwise
        // later passes would begin at the solution and njev would no longer describe a full fit.
        x = start_parameters<float>();
        ko::LM_Iterate_Jacobian(fcn, points, params, x, fvec, fjac.view(), 1e-5f, 1e-5f, 0.0f, 2000, 1, 100.0f, 0, info,
                                nfev, njev, ipvt);
        benchmark::DoNotOptimize(x.data());
    }
    report(st, njev, nfev, info);
}
BENCHMARK(BM_LM_Iterate_Jacobian_Float)->Unit(benchmark::kMillisecond);


// Misra1a: the data and the two certified starts.
constexpr int misra_m = 14, misra_n = 2;
constexpr double misra_x[misra_m] = {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                                     378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
constexpr double misra_y[misra_m] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                                     44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
// Row 0 is the first certified start and row 1 the second; the benchmarks' Arg(0) and Arg(1) index
// this table directly.
constexpr double misra_start[2][misra_n] = {{500.0, 1.0e-4}, {250.0, 5.0e-4}};

// Residuals y - b1 (1 - exp(-b2 x)) and their Jacobian (leading dimension ld).
template <class T>
void misra_evaluate(const T* b, T* f, T* jac, int ld) {
    for (int i = 0; i < misra_m; ++i) {
        const T x = static_cast<T>(misra_x[i]);
        const T e = std::exp(-b[1] * x);
        // f and jac are tested separately, so either may be null. For b = (500, 1e-4) and x =
        // 77.6, e is about 0.99227, the model 3.865 and the residual 10.07 - 3.865 = 6.205.
        if (f) f[i] = static_cast<T>(misra_y[i]) - b[0] * (T(1) - e);
        if (jac) {
            jac[i] = -(T(1) - e);
            // The two columns differ hugely in size: at the same point the first holds about
            // -0.0077 and this one about -38500.
            jac[i + ld] = -b[0] * x * e;
        }
    }
}

void BM_LM_Misra1a_Jacobian_Float(benchmark::State& st) {
    namespace ko = kestrel::optim;
    namespace kc = kestrel::core;
    const int start = static_cast<int>(st.range(0));
    const ko::LM_Jacobian_Routine fcn = [](int, int, kc::VecView<const float> x, kc::VecView<float> f,
                                           kc::MatView<float> J, int& iflag) {
        if (iflag == 1) misra_evaluate<float>(x.data(), f.data(), nullptr, 0);
        if (iflag == 2) misra_evaluate<float>(x.data(), nullptr, J.data(), static_cast<int>(J.col_stride()));
    };
    std::vector<float> x(misra_n), fvec(misra_m);
    kc::Matrix<float> fjac(misra_m, misra_n);
    std::vector<int> ipvt(misra_n);
    int info = 0, nfev = 0, njev = 0;
    for (auto _ : st) {
        // Refills x in place, so this reset adds no allocation to a fit that is very short itself.
        for (int j = 0; j < misra_n; ++j) x[static_cast<std::size_t>(j)] = static_cast<float>(misra_start[start][j]);
        ko::LM_Iterate_Jacobian(fcn, misra_m, misra_n, x, fvec, fjac.view(), 1e-6f, 1e-6f, 0.0f, 400, 1, 100.0f, 0,
                                info, nfev, njev, ipvt);
        benchmark::DoNotOptimize(x.data());
    }
    report(st, njev, nfev, info);
}
BENCHMARK(BM_LM_Misra1a_Jacobian_Float)->Arg(0)->Arg(1);

// Jacobians of a forward-difference run: its perturbed evaluations over n.
int g_difference_calls = 0;

void BM_LM_Misra1a_Forward_Diff_Float(benchmark::State& st) {
    namespace ko = kestrel::optim;
    namespace kc = kestrel::core;
    const int start = static_cast<int>(st.range(0));
    const ko::LM_Residual_Routine fcn = [](int, int, kc::VecView<const float> x, kc::VecView<float> f, int& iflag) {
        // iflag 2 marks an evaluation at a perturbed x, made for a column of the difference
        // Jacobian. It needs the same residuals as iflag 1, so it is counted and then computed
        // like any other.
        if (iflag == 2) ++g_difference_calls;
        if (iflag != 0) misra_evaluate<float>(x.data(), f.data(), nullptr, 0);
    };
    std::vector<float> x(misra_n), fvec(misra_m);
    kc::Matrix<float> fjac(misra_m, misra_n);
    std::vector<int> ipvt(misra_n);
    int info = 0, nfev = 0;
    for (auto _ : st) {
        for (int j = 0; j < misra_n; ++j) x[static_cast<std::size_t>(j)] = static_cast<float>(misra_start[start][j]);
        // Cleared for each fit, so that the total after the loop belongs to the last one, as nfev
        // does.
        g_difference_calls = 0;
        ko::LM_Iterate_Forward_Diff(fcn, misra_m, misra_n, x, fvec, 1e-6f, 1e-6f, 0.0f, 600, 0.0f, 1, 100.0f, 0,
                                    info, nfev, fjac.view(), ipvt);
        benchmark::DoNotOptimize(x.data());
    }
    // One Jacobian takes one perturbed evaluation per parameter, so 12 calls with two parameters
    // count as 6 iterations.
    report(st, g_difference_calls / misra_n, nfev, info);
}
BENCHMARK(BM_LM_Misra1a_Forward_Diff_Float)->Arg(0)->Arg(1);

#ifdef KESTREL_HAVE_CMINPACK
int cminpack_fcn(void* p, int, int, const double* x, double* f, double* jac, int ldfjac, int iflag) {
    // p is the pointer handed to lmder, here the vector of observations; it must point to a
    // std::vector<double>. The return value 0 lets the fit go on, while a negative one would stop
    // it.
    const auto& y = *static_cast<const std::vector<double>*>(p);
    if (iflag == 1) evaluate<double>(x, y, f, nullptr, 0);
    if (iflag == 2) evaluate<double>(x, y, nullptr, jac, ldfjac);
    return 0;
}

void BM_Cminpack_Lmder_Double(benchmark::State& st) {
    // A copy, because lmder takes its user data as a non-const void* and observed returns a const
    // reference.
    std::vector<double> y = observed<double>();
    // MINPACK leaves the workspace to the caller: wa4 needs one entry per point, the other work
    // arrays one per parameter. All are allocated once, outside the timed loop.
    std::vector<double> x, fvec(points), fjac(static_cast<std::size_t>(points) * params), diag(params), qtf(params),
        wa1(params), wa2(params), wa3(params), wa4(points);
    std::vector<int> ipvt(params);
    int info = 0, nfev = 0, njev = 0;
    for (auto _ : st) {
        x = start_parameters<double>();
        // The tolerances, evaluation limit and step factor match the single-precision run and must
        // be changed together with it. The points after fjac is its leading dimension; mode 1 lets
        // lmder scale the variables itself, and diag receives the scales.
        info = lmder(cminpack_fcn, &y, points, params, x.data(), fvec.data(), fjac.data(), points, 1e-5, 1e-5, 0.0,
                     2000, diag.data(), 1, 100.0, 0, &nfev, &njev, ipvt.data(), qtf.data(), wa1.data(), wa2.data(),
                     wa3.data(), wa4.data());
        benchmark::DoNotOptimize(x.data());
    }
    report(st, njev, nfev, info);
}
BENCHMARK(BM_Cminpack_Lmder_Double)->Unit(benchmark::kMillisecond);

int misra_lmder_fcn(void*, int, int, const double* x, double* f, double* jac, int ldfjac, int iflag) {
    if (iflag == 1) misra_evaluate<double>(x, f, nullptr, 0);
    if (iflag == 2) misra_evaluate<double>(x, nullptr, jac, ldfjac);
    return 0;
}

int misra_lmdif_fcn(void*, int, int, const double* x, double* f, int iflag) {
    // Shares its counter with the single-precision run, which works because each benchmark clears
    // it before every fit and reads it after its own loop.
    if (iflag == 2) ++g_difference_calls;
    if (iflag != 0) misra_evaluate<double>(x, f, nullptr, 0);
    return 0;
}

void BM_Cminpack_Misra1a_Lmder_Double(benchmark::State& st) {
    const int start = static_cast<int>(st.range(0));
    double x[misra_n], fvec[misra_m], fjac[misra_m * misra_n], diag[misra_n], qtf[misra_n], wa1[misra_n],
        wa2[misra_n], wa3[misra_n], wa4[misra_m];
    int ipvt[misra_n];
    int info = 0, nfev = 0, njev = 0;
    for (auto _ : st) {
        for (int j = 0; j < misra_n; ++j) x[j] = misra_start[start][j];
        info = lmder(misra_lmder_fcn, nullptr, misra_m, misra_n, x, fvec, fjac, misra_m, 1e-6, 1e-6, 0.0, 400, diag,
                     1, 100.0, 0, &nfev, &njev, ipvt, qtf, wa1, wa2, wa3, wa4);
        benchmark::DoNotOptimize(x);
    }
    report(st, njev, nfev, info);
}
BENCHMARK(BM_Cminpack_Misra1a_Lmder_Double)->Arg(0)->Arg(1);

void BM_Cminpack_Misra1a_Lmdif_Double(benchmark::State& st) {
    const int start = static_cast<int>(st.range(0));
    double x[misra_n], fvec[misra_m], fjac[misra_m * misra_n], diag[misra_n], qtf[misra_n], wa1[misra_n],
        wa2[misra_n], wa3[misra_n], wa4[misra_m];
    int ipvt[misra_n];
    int info = 0, nfev = 0;
    for (auto _ : st) {
        for (int j = 0; j < misra_n; ++j) x[j] = misra_start[start][j];
        g_difference_calls = 0;
        // lmdif charges the perturbed evaluations against its limit of 600 too. The 0.0 after it
        // is epsfcn, for which MINPACK falls back on the machine precision when choosing the
        // difference step.
        info = lmdif(misra_lmdif_fcn, nullptr, misra_m, misra_n, x, fvec, 1e-6, 1e-6, 0.0, 600, 0.0, diag, 1, 100.0,
                     0, &nfev, fjac, misra_m, ipvt, qtf, wa1, wa2, wa3, wa4);
        benchmark::DoNotOptimize(x);
    }
    report(st, g_difference_calls / misra_n, nfev, info);
}
BENCHMARK(BM_Cminpack_Misra1a_Lmdif_Double)->Arg(0)->Arg(1);
#endif

}  // namespace

BENCHMARK_MAIN();
