// SPDX-License-Identifier: GPL-3.0-or-later
// Instrumental broadening of a 4251-point powder pattern (5 to 90 degrees in
// 0.02 degree steps): the pseudo-Voigt with angle-dependent widths, one and
// two wavelengths (at this size summed over every pair of points), and the
// constant Gaussian cut at 40 sigma for comparison; and the pseudo-Voigt at
// finer steps over the same range, whose time per point stays about that of
// the 4251-point pattern. The peer is the same O(N^2) float32 pseudo-Voigt written
// with numpy broadcasting (widths per source point, the full source x target
// weight matrix, exp and division in float32, the sum in float64), timed by
// /usr/bin/python3 in the same run: its best of three in the counter
// "numpy_ms" and the ratio numpy / engine in "numpy_ratio" (both 0 when numpy
// cannot be run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine.hpp"
#include "stack_model.hpp"
#include "stackfit_numpy_peer.hpp"

namespace ks = kestrel::stackfit;

namespace {

constexpr int Points = 4251;
constexpr double Step_Degrees = 0.02;
constexpr double Start_Degrees = 5.0;

std::vector<std::string> quiet;

// A pattern of 40 lines of decreasing height over a slowly falling
// background, the broadening of a Cu K-alpha diffractometer; at a finer
// step the same pattern on more points (the lines at the same angles).
void set_model(bool two_lines, int points = Points, double step = Step_Degrees) {
    ks::Reset_Stack_Model();
    ks::Stack_Model& m = ks::stack_model();
    m.console_capture = &quiet;
    m.spectrum_points = points;
    m.d_theta = 0.5 * step * m.deg_to_rad;
    m.th2_min = Start_Degrees * m.deg_to_rad;
    m.th2_max = m.th2_min + 2.0 * (points - 1) * m.d_theta;
    const double stretch = Step_Degrees / step;
    for (int p = 1; p <= points; ++p) m.spectrum[p - 1] = (50.0 + 2000.0 * stretch / p) / stretch;
    for (int line = 0; line < 40; ++line)
        m.spectrum[static_cast<std::size_t>(std::lround((100 + line * 103) * stretch))] += 1e4 / (1 + line);
    m.lambda = 1.5406;
    m.lambda2 = two_lines ? 1.5444 : 0.0;
    m.ratio = two_lines ? 0.5 : 0.0;
    m.broadening_kind = 3;
    m.broad_u = 0.01;
    m.broad_v = -0.005;
    m.broad_w = 0.004;
    m.broad_x = 0.02f;
    m.broad_Dg = 300.0f;
    m.broad_Dl = 500.0f;
    m.broad_gamma = 0.5f;
    m.FWHM = 0.1;
}

// The numpy peer's best of three, in milliseconds (computed once).
double numpy_pv_ms() {
    static const double ms = kestrel::bench::numpy_pseudo_voigt_ms(
        {Points, Step_Degrees, Start_Degrees, 1.5406, 0.01, -0.005, 0.004, 0.02, 300, 500});
    return ms;
}

void BM_PV_4251(benchmark::State& st) {
    set_model(false);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : st) {
        double cut = 0;
        if (!ks::PV(cut)) {
            st.SkipWithError("PV failed");
            break;
        }
        ks::stack_model().broad_gamma = 0.5f;
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
    const double engine_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1));
    const double numpy_ms = numpy_pv_ms();
    st.counters["numpy_ms"] = numpy_ms;
    st.counters["numpy_ratio"] = numpy_ms > 0 && engine_ms > 0 ? numpy_ms / engine_ms : 0.0;
}

void BM_PV_Two_Lines_4251(benchmark::State& st) {
    set_model(true);
    for (auto _ : st) {
        double cut = 0;
        if (!ks::PV(cut)) {
            st.SkipWithError("PV failed");
            break;
        }
        ks::stack_model().broad_gamma = 0.5f;
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
}

void BM_GAUSSN_4251(benchmark::State& st) {
    set_model(false);
    for (auto _ : st) {
        double cut = 0;
        if (!ks::GAUSSN(cut)) {
            st.SkipWithError("GAUSSN failed");
            break;
        }
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
}

void BM_LORNZN_4251(benchmark::State& st) {
    set_model(false);
    for (auto _ : st) {
        double cut = 0;
        if (!ks::LORNZN(cut)) {
            st.SkipWithError("LORNZN failed");
            break;
        }
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
}

// The pseudo-Voigt over 5 to 90 degrees at finer and finer steps
// (range(0): the step in 1e-6 degrees), one or two wavelengths: the time
// per point ("ns_per_point", the best of three calls after one that sets up
// the transforms) against that of the 0.02 degree pattern with as many
// wavelengths, measured in the same run ("per_point_ratio"), stays about
// constant. "first_call_ms": the first call at this step in the process,
// which pays for the set-up of the transforms of its sizes.
double pv_ns_per_point(bool two_lines, int points, double step, double* first_ms = nullptr) {
    set_model(two_lines, points, step);
    ks::Stack_Model& m = ks::stack_model();
    double best = 1e300;
    for (int repeat = 0; repeat < 4; ++repeat) {
        m.broad_gamma = 0.5f;
        double cut = 0;
        const auto start = std::chrono::steady_clock::now();
        ks::PV(cut);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        if (repeat == 0) {
            if (first_ms) *first_ms = ns * 1e-6;
            continue;
        }
        best = std::min(best, ns);
    }
    return best / points;
}

void pv_fine_steps(benchmark::State& st, bool two_lines) {
    const double step = static_cast<double>(st.range(0)) * 1e-6;
    const int points = static_cast<int>(std::lround(85.0 / step)) + 1;
    double first_ms = 0;
    double ns = 0;
    for (auto _ : st) {
        ns = pv_ns_per_point(two_lines, points, step, &first_ms);
        benchmark::DoNotOptimize(ks::stack_model().broadened_spectrum.data());
    }
    const double reference = pv_ns_per_point(two_lines, Points, Step_Degrees);
    st.counters["points"] = points;
    st.counters["ns_per_point"] = ns;
    st.counters["per_point_ratio"] = reference > 0 ? ns / reference : 0.0;
    st.counters["first_call_ms"] = first_ms;
}

void BM_PV_Fine_Steps(benchmark::State& st) { pv_fine_steps(st, false); }
void BM_PV_Two_Lines_Fine_Steps(benchmark::State& st) { pv_fine_steps(st, true); }

BENCHMARK(BM_PV_4251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PV_Fine_Steps)->Arg(20000)->Arg(5000)->Arg(2500)->Arg(1250)->Arg(625)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PV_Two_Lines_Fine_Steps)
    ->Arg(20000)->Arg(5000)->Arg(2500)->Arg(1250)->Arg(625)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PV_Two_Lines_4251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GAUSSN_4251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LORNZN_4251)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
