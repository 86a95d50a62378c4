// SPDX-License-Identifier: GPL-3.0-or-later
// The raw powder spectrum of the ordered ABC stacking (three layer types
// cycled with probability 1, stacking vector (1/3, 2/3, 1), one atom per
// layer, neutrons; a = 2.5, c = 2.04, gamma 120; 2theta 10..100 degrees in
// 0.04-degree steps, every rod of the circle) by GETSPC with the adaptive
// integrator, against a numpy evaluation of the same layer recursion at the
// same abscissae.
//
// Every intensity the integration asks for is counted (and, for the peer,
// recorded) through a link-time wrapper of INTENS (-Wl,--wrap on this
// program only; the engine is unchanged). The peer, the script
// tools/apps/stackfit_powder_reference.py --bench FILE run by /usr/bin/python3
// from an argument vector, reads the recorded (h, k, l), builds the layer
// form factors, the stacking matrices and the solves s = (I - M)^-1 f for
// all of them at once (vectorised over the points) and sums the
// intensities; its compute time, without the interpreter's start, is the
// manual time of BM_numpy_peer. Its counter numpy_over_getspc is that time
// over the time of one whole GETSPC in the same run, and intensity_rel_diff
// compares the two sums of the intensities.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../apps/stackfit/engine/tests/layer_models.hpp"
#include "engine.hpp"
#include "stack_model.hpp"

extern char** environ;

using kestrel::stackfit::Layer_Vector;

namespace {

struct Intensity_Record {
    long long calls = 0;
    bool recording = false;
    std::vector<int> h, k;
    std::vector<double> l, value;
};
Intensity_Record intensity_record;

}  // namespace

// The wrapper of kestrel::stackfit::INTENS (its mangled name), installed by
// -Wl,--wrap for this program.
extern "C" double __real__ZN7kestrel8stackfit6INTENSERKSt5arrayISt7complexIdELm20EEiidRb(const Layer_Vector& f, int h,
                                                                                      int k, double l, bool& ok);
extern "C" double __wrap__ZN7kestrel8stackfit6INTENSERKSt5arrayISt7complexIdELm20EEiidRb(const Layer_Vector& f, int h,
                                                                                      int k, double l, bool& ok) {
    const double x = __real__ZN7kestrel8stackfit6INTENSERKSt5arrayISt7complexIdELm20EEiidRb(f, h, k, l, ok);
    ++intensity_record.calls;
    if (intensity_record.recording) {
        intensity_record.h.push_back(h);
        intensity_record.k.push_back(k);
        intensity_record.l.push_back(l);
        intensity_record.value.push_back(x);
    }
    return x;
}

namespace {

using namespace kestrel::stackfit;
using namespace kestrel::stackfit::testing;

void build_abc_model() {
    Reset_Stack_Model();
    Stack_Model& m = stack_model();
    set_abc_crystal();
    set_full_circle_sector();
    m.th2_min = 10 * m.deg_to_rad;
    m.th2_max = 100 * m.deg_to_rad;
    m.d_theta = 0.5 * 0.04 * m.deg_to_rad;
}

void BM_getspc_abc(benchmark::State& state) {
    build_abc_model();
    long long calls = 0;
    for (auto _ : state) {
        intensity_record.calls = 0;
        if (!GETSPC(AGLQ16)) {
            state.SkipWithError("GETSPC failed");
            break;
        }
        calls = intensity_record.calls;
        benchmark::DoNotOptimize(stack_model().spectrum.data());
    }
    state.counters["points"] = stack_model().spectrum_points;
    state.counters["intensities"] = static_cast<double>(calls);
    // Seconds of the whole spectrum per intensity evaluated.
    state.counters["s_per_intensity"] = benchmark::Counter(
        static_cast<double>(calls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::filesystem::path source_root() {
    if (const char* env = std::getenv("KESTREL_SOURCE_DIR")) return env;
    return KESTREL_SOURCE_DIR;
}

// Runs argv with its standard output read back; empty on a failed start.
std::string run_and_read(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    ::close(fds[0]);
    return out;
}

void BM_numpy_peer(benchmark::State& state) {
    namespace fs = std::filesystem;
    build_abc_model();
    // One whole GETSPC timed, then one recording the abscissae.
    GETSPC(AGLQ16);
    const auto start = std::chrono::steady_clock::now();
    GETSPC(AGLQ16);
    const double getspc_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    intensity_record = {};
    intensity_record.recording = true;
    GETSPC(AGLQ16);
    intensity_record.recording = false;
    const auto n = static_cast<long long>(intensity_record.l.size());
    double cpp_sum = 0;
    for (double v : intensity_record.value) cpp_sum += v;

    const fs::path file = fs::temp_directory_path() / ("stackfit_powder_bench_" + std::to_string(::getpid()) + ".bin");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&n), sizeof n);
        out.write(reinterpret_cast<const char*>(intensity_record.h.data()), static_cast<std::streamsize>(n * sizeof(int)));
        out.write(reinterpret_cast<const char*>(intensity_record.k.data()), static_cast<std::streamsize>(n * sizeof(int)));
        out.write(reinterpret_cast<const char*>(intensity_record.l.data()), static_cast<std::streamsize>(n * sizeof(double)));
    }
    const std::string script = (source_root() / "tools" / "apps" / "stackfit_powder_reference.py").string();
    double seconds = -1, points = 0, numpy_sum = 0;
    for (auto _ : state) {
        const std::string out = run_and_read({"/usr/bin/python3", script, "--bench", file.string()});
        if (std::sscanf(out.c_str(), "seconds %lf points %lf sum %lf", &seconds, &points, &numpy_sum) != 3 ||
            seconds < 0) {
            state.SkipWithError(("cannot run " + script + " --bench").c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::error_code ec;
    fs::remove(file, ec);
    state.counters["intensities"] = static_cast<double>(n);
    state.counters["numpy_points"] = points;
    state.counters["getspc_ms"] = getspc_seconds * 1e3;
    state.counters["numpy_over_getspc"] = seconds / getspc_seconds;
    state.counters["intensity_rel_diff"] = std::fabs(numpy_sum - cpp_sum) / std::fabs(cpp_sum);
}

// One step of the origin rod spread over a whole spectrum of 200001 points
// for layers about 100 A wide at fine steps: g = 1.1e-4 makes the one-sided
// profile 909081819 weights long (tests/data/powder_reference.txt) (the plain loop's length); the kept 200001 are
// summed one by one and the rest in closed form.
void BM_origin_spread(benchmark::State& state) {
    Reset_Stack_Model();
    Stack_Model& m = stack_model();
    m.lambda = 1;
    m.cell_c = 1;
    m.lateral_scale = 1;
    m.d_theta = 0.5;  // g = the mean l of the step
    m.diameter_a = m.diameter_b = 100;
    for (auto _ : state) {
        Spread_Lateral_Width(0, 0, 1.1e-4, 1.1e-4, 1.0, 1, Max_Spectrum_Points);
        benchmark::DoNotOptimize(m.spectrum.data());
    }
    state.counters["profile_length"] = 909081819;
}

BENCHMARK(BM_getspc_abc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_origin_spread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_numpy_peer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
