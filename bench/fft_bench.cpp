// SPDX-License-Identifier: GPL-3.0-or-later
// The transforms against FFTW's FFTW_MEASURE plan of the same shape and
// direction executed directly on the same buffer, followed by the scaling
// loop where the routine scales (1/n for Fft_1D "INV", 1/sqrt(N) for Fft_ND,
// 1/N for Fft_3D_Pow2 with isign < 0). Each benchmark times the two in
// alternating blocks of eight calls and reports the ratio routine/FFTW of the
// total times (ratio) and of the fastest blocks (ratio_min, the least
// disturbed by other load on the machine); the goal is at most 1.05. Blocks
// are short so that unscaled transforms neither overflow nor decay into
// subnormals, and the buffer is restored between blocks outside the timed
// region. The routine is called a few times before timing, so that its
// cached plan is the measured one.
//   build/release/bench/fft_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kestrel/core/fft.hpp"

namespace kc = kestrel::core;

namespace {

template <class R>
struct Peer;

template <>
struct Peer<float> {
    using Plan = fftwf_plan;
    static Plan plan(int rank, const int* n, std::complex<float>* p, int sign) {
        auto* q = reinterpret_cast<fftwf_complex*>(p);
        return fftwf_plan_dft(rank, n, q, q, sign, FFTW_MEASURE);
    }
    static void execute(Plan p) { fftwf_execute(p); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static void* alloc(std::size_t bytes) { return fftwf_malloc(bytes); }
    static void release(void* p) { fftwf_free(p); }
};

template <>
struct Peer<double> {
    using Plan = fftw_plan;
    static Plan plan(int rank, const int* n, std::complex<double>* p, int sign) {
        auto* q = reinterpret_cast<fftw_complex*>(p);
        return fftw_plan_dft(rank, n, q, q, sign, FFTW_MEASURE);
    }
    static void execute(Plan p) { fftw_execute(p); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static void* alloc(std::size_t bytes) { return fftw_malloc(bytes); }
    static void release(void* p) { fftw_free(p); }
};

enum class Routine { fft_1d, fft_nd, fft_3d_pow2 };

// One case: the routine, its shape (first index fastest) and direction.
// inverse: "INV" for Fft_1D, inv for Fft_ND, isign = -1 for Fft_3D_Pow2.
template <class R>
void run_case(benchmark::State& state, Routine routine, std::vector<int> shape, bool inverse) {
    using C = std::complex<R>;
    std::size_t total = 1;
    for (int d : shape) total *= std::size_t(d);
    std::vector<C> start(total);
    std::mt19937 gen(7);
    std::uniform_real_distribution<R> u(-1, 1);
    for (auto& z : start) z = {u(gen), u(gen)};
    // One FFTW-aligned buffer for both contenders.
    C* buf = static_cast<C*>(Peer<R>::alloc(total * sizeof(C)));
    auto restore = [&] { std::copy(start.begin(), start.end(), buf); };

    // The sign of FFTW's exponent, and the scaling the routine applies.
    int sign = FFTW_FORWARD;
    R scale = 1;
    if (routine == Routine::fft_1d) {
        sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
        scale = inverse ? R(1) / R(total) : R(1);
    } else if (routine == Routine::fft_nd) {
        sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
        scale = static_cast<R>(std::sqrt(1.0 / double(total)));
    } else {
        sign = inverse ? FFTW_FORWARD : FFTW_BACKWARD;  // crystallographic sign
        scale = inverse ? R(1.0 / double(total)) : R(1);
    }
    // FFTW's description is row-major: last index fastest.
    std::vector<int> rowmajor(shape.rbegin(), shape.rend());
    auto plan = Peer<R>::plan(int(rowmajor.size()), rowmajor.data(), buf, sign);

    const int dims3[3] = {shape[0], shape.size() > 1 ? shape[1] : 1, shape.size() > 2 ? shape[2] : 1};
    const int* dims = shape.data();
    const kc::VecView<const int> dimv(dims, std::ptrdiff_t(shape.size()));
    int status = 0;
    auto call_routine = [&] {
        switch (routine) {
        case Routine::fft_1d:
            kc::Fft_1D(kc::VecView<C>(buf, std::ptrdiff_t(total)),
                       inverse ? std::optional<std::string_view>("INV") : std::nullopt, &status);
            break;
        case Routine::fft_nd:
            kc::Fft_ND(kc::VecView<C>(buf, std::ptrdiff_t(total)), dimv, std::nullopt, inverse, &status);
            break;
        case Routine::fft_3d_pow2:
            kc::Fft_3D_Pow2(kc::NdView<C, 3>(buf, {dims3[0], dims3[1], dims3[2]}), inverse ? -1 : 1, status);
            break;
        }
    };
    auto call_peer = [&] {
        Peer<R>::execute(plan);
        if (scale != R(1)) {
            R* v = reinterpret_cast<R*>(buf);
            for (std::size_t i = 0; i < 2 * total; ++i) v[i] *= scale;
        }
    };
    restore();
    for (int i = 0; i < 4; ++i) call_routine();  // cache and measure the routine's plan

    // Eight calls grow an unscaled transform of 2^21 values by about 1448^8
    // and shrink a scaled inverse by as much: still normal floats.
    constexpr int block = 8;
    using clock = std::chrono::steady_clock;
    auto time_block = [&](auto&& call) {
        restore();
        const auto t0 = clock::now();
        for (int i = 0; i < block; ++i) call();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    double t_routine = 0, t_peer = 0, min_routine = 1e30, min_peer = 1e30;
    bool routine_first = true;  // alternated, so that neither always runs on a cold cache
    for (auto _ : state) {
        double a = 0, b = 0;
        if (routine_first) {
            a = time_block(call_routine);
            b = time_block(call_peer);
        } else {
            b = time_block(call_peer);
            a = time_block(call_routine);
        }
        routine_first = !routine_first;
        t_routine += a;
        t_peer += b;
        min_routine = std::min(min_routine, a);
        min_peer = std::min(min_peer, b);
        state.SetIterationTime(a / block);
    }
    if (status != 0) state.SkipWithError("status not 0");
    const double calls = double(state.iterations()) * block;
    state.counters["fftw_us"] = 1e6 * t_peer / calls;
    state.counters["ratio"] = t_routine / t_peer;
    // The fastest block of each: the least disturbed by other load.
    state.counters["ratio_min"] = min_routine / min_peer;
    Peer<R>::destroy(plan);
    Peer<R>::release(buf);
}

void register_all() {
    struct Case {
        const char* name;
        Routine routine;
        std::vector<int> shape;
        bool inverse;
    };
    const std::vector<Case> cases = {
        {"Fft_1D/fwd/1024", Routine::fft_1d, {1024}, false},
        {"Fft_1D/INV/1024", Routine::fft_1d, {1024}, true},
        {"Fft_1D/fwd/65536", Routine::fft_1d, {65536}, false},
        {"Fft_1D/INV/65536", Routine::fft_1d, {65536}, true},
        {"Fft_ND/fwd/1024", Routine::fft_nd, {1024}, false},
        {"Fft_ND/inv/1024", Routine::fft_nd, {1024}, true},
        {"Fft_ND/fwd/65536", Routine::fft_nd, {65536}, false},
        {"Fft_ND/inv/65536", Routine::fft_nd, {65536}, true},
        {"Fft_ND/fwd/64^3", Routine::fft_nd, {64, 64, 64}, false},
        {"Fft_ND/inv/64^3", Routine::fft_nd, {64, 64, 64}, true},
        {"Fft_ND/fwd/128^3", Routine::fft_nd, {128, 128, 128}, false},
        {"Fft_ND/inv/128^3", Routine::fft_nd, {128, 128, 128}, true},
        {"Fft_3D_Pow2/+1/64^3", Routine::fft_3d_pow2, {64, 64, 64}, false},
        {"Fft_3D_Pow2/-1/64^3", Routine::fft_3d_pow2, {64, 64, 64}, true},
        {"Fft_3D_Pow2/+1/128^3", Routine::fft_3d_pow2, {128, 128, 128}, false},
        {"Fft_3D_Pow2/-1/128^3", Routine::fft_3d_pow2, {128, 128, 128}, true},
    };
    for (const auto& c : cases) {
        const bool big = c.shape.size() == 3;
        for (int dbl = 0; dbl < 2; ++dbl) {
            const std::string name = std::string(c.name) + (dbl ? "/double" : "/float");
            auto* b = dbl ? benchmark::RegisterBenchmark(name.c_str(),
                                                         [c](benchmark::State& s) {
                                                             run_case<double>(s, c.routine, c.shape, c.inverse);
                                                         })
                          : benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& s) {
                                run_case<float>(s, c.routine, c.shape, c.inverse);
                            });
            b->UseManualTime()->Unit(big ? benchmark::kMillisecond : benchmark::kMicrosecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
