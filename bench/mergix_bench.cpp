// SPDX-License-Identifier: GPL-3.0-or-later
// Mergix's reduction of simulated observations against cctbx's
// merge_equivalents() on the same set: 400,000 in P 1 21/c 1 and in F m -3 m
// (lambda 0.5), and 10^5 and 10^6 in a 60 x 70 x 80 A, beta = 105 deg
// P 1 21/c 1 cell (d > 0.9 A) at 0.7107 A (Mo) and at 0.0251 A (electrons),
// where every key lies within a few degrees: the merge's work must not
// depend on the wavelength. The set is made here with a fixed seed: unique reflections of the group (not
// absent) in a shell of d-spacings, each observation one of them taken at
// random, turned by a random operator of the group and by Friedel's law at
// random, with 3 % Gaussian noise on its intensity. Mergix's part times the
// ordering by key, the walk over the window of equivalents (listing lines
// included) and the statistics; the peer's part (bench/mergix_cctbx_merge.py,
// run once by /usr/bin/python3) times merge_equivalents() alone. Counters give
// both times, their ratio, both counts of unique reflections and both R-int.
//   build/release/bench/mergix_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <iterator>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "averaging.hpp"
#include "peer_script.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reciprocal_asu.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "mergix_run.hpp"
#include "reflection_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::mergix;

// The first two: cells of about 10,000 unique reflections up to
// sin(theta)/lambda = 1.2 (about 40 observations of each); the others about
// 230,000 unique reflections up to d = 0.9 A.
struct Case {
    const char* symbol;
    std::array<float, 6> cell;
    int observations;
    float lambda;
    int box;
    float smin, smax;
};
constexpr float Smax_09 = 1.0f / (2.0f * 0.9f);
constexpr std::array<float, 6> Big_Cell = {60.0f, 70.0f, 80.0f, 90.0f, 105.0f, 90.0f};
constexpr Case Cases[] = {
    {"P 1 21/c 1", {15.5f, 18.6f, 22.4f, 90.0f, 104.5f, 90.0f}, 400000, 0.5f, 80, 0.05f, 1.2f},
    {"F m -3 m", {30.0f, 30.0f, 30.0f, 90.0f, 90.0f, 90.0f}, 400000, 0.5f, 80, 0.05f, 1.2f},
    {"P 1 21/c 1", Big_Cell, 100000, 0.7107f, 90, 0.0f, Smax_09},
    {"P 1 21/c 1", Big_Cell, 100000, 0.0251f, 90, 0.0f, Smax_09},
    {"P 1 21/c 1", Big_Cell, 1000000, 0.7107f, 90, 0.0f, Smax_09},
    {"P 1 21/c 1", Big_Cell, 1000000, 0.0251f, 90, 0.0f, Smax_09},
};
constexpr int Case_Count = static_cast<int>(std::size(Cases));

std::string label(const Case& k) {
    return std::string(k.symbol) + ", " + std::to_string(k.observations) + " obs, lambda " +
           std::to_string(k.lambda).substr(0, 6);
}

struct Case_State {
    bool ready = false;
    std::string error;
    Mergix_Run prototype;  // settings, group and the unordered store
    fs::path set_file;
    double mergix_seconds = 0;
    int independent = 0;
    double r_int = 0;
};
Case_State states[Case_Count];
fs::path scratch;

// The run of one case: the group, the cell, and the observations with their
// keys as the kind-1 reader computes them (two-theta from the indices).
bool prepare(int c) {
    Case_State& s = states[c];
    if (s.ready || !s.error.empty()) return s.ready;
    if (scratch.empty()) {
        std::string name = (fs::temp_directory_path() / "kestrel_mergix_bench_XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            s.error = "no scratch directory";
            return false;
        }
        scratch = name;
    }
    const Case& k = Cases[c];
    Mergix_Run& run = s.prototype;
    run.settings.space_group = k.symbol;
    run.settings.cell_given = true;
    run.settings.cell_parameters = k.cell;
    crystal::Build_Crystal_Cell({k.cell[0], k.cell[1], k.cell[2]}, {k.cell[3], k.cell[4], k.cell[5]},
                                run.settings.cell);
    run.settings.wavelength_given = true;
    run.settings.wavelength = k.lambda;
    symmetry::Set_SpaceGroup(k.symbol, run.group);
    if (run.group.Operators.empty()) {
        s.error = "the group cannot be built";
        return false;
    }
    // Unique reflections: those of the box within the shell of s =
    // sin(theta)/lambda that are their own image in the asymmetric unit.
    std::vector<crystal::Hkl> unique;
    const crystal::Crystal_Cell& cell = run.settings.cell;
    const int Box = k.box;
    for (int h = 0; h <= Box; ++h)
        for (int kk = -Box; kk <= Box; ++kk)
            for (int l = -Box; l <= Box; ++l) {
                const crystal::Hkl hkl{h, kk, l};
                if (h == 0 && kk == 0 && l == 0) continue;
                const float st = crystal::Reflection_Sintl_Real({float(h), float(kk), float(l)}, cell);
                if (st < k.smin || st > k.smax || st <= 0.0f) continue;
                if (crystal::Reflection_Absent(hkl, run.group)) continue;
                if (crystal::Asu_Hkl_From_Ops(hkl, run.group) != hkl) continue;
                unique.push_back(hkl);
            }
    if (unique.empty()) {
        s.error = "no unique reflection in the shell";
        return false;
    }
    std::mt19937 gen(20261230u + static_cast<unsigned>(c));
    std::uniform_int_distribution<std::size_t> pick(0, unique.size() - 1);
    std::uniform_int_distribution<std::size_t> op(0, run.group.Operators.size() - 1);
    std::uniform_int_distribution<int> sign(0, 1);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> base(unique.size());
    std::uniform_real_distribution<float> level(50.0f, 5000.0f);
    for (float& b : base) b = level(gen);
    s.set_file = scratch / (std::string("set") + std::to_string(c) + ".txt");
    std::ofstream out(s.set_file);
    out << "#" << k.symbol << ";";
    for (float v : k.cell) out << ' ' << v;
    out << '\n';
    run.store.reserve(static_cast<std::size_t>(k.observations));
    for (int i = 0; i < k.observations; ++i) {
        const std::size_t u = pick(gen);
        crystal::Hkl h = crystal::Rotate_Hkl(unique[u], run.group.Operators[op(gen)].Rotation_Part);
        if (sign(gen)) h = {-h[0], -h[1], -h[2]};
        Stored_Reflection r;
        r.h = {float(h[0]), float(h[1]), float(h[2])};
        r.sigma = 0.03f * base[u] + 1.0f;
        r.intensity = std::max(0.0001f, base[u] + r.sigma * noise(gen));
        r.angles[0] = 2.0f * core::Asind_sp(k.lambda * crystal::Reflection_Sintl_Real(r.h, cell));
        run.store.push_back(r);
        out << h[0] << ' ' << h[1] << ' ' << h[2] << ' ' << r.intensity << ' ' << r.sigma << '\n';
    }
    if (!out) {
        s.error = "the set cannot be written";
        return false;
    }
    s.ready = true;
    return true;
}

void BM_Mergix(benchmark::State& state) {
    const int c = static_cast<int>(state.range(0));
    if (!prepare(c)) {
        state.SkipWithError(states[c].error.c_str());
        return;
    }
    core::Set_Math_Epsilon(0.01f);
    std::ostringstream console;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Mergix_Run run = states[c].prototype;
        run.console = &console;
        console.str({});
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        Order_By_Key(run);
        Average_Equivalents(run);
        Merge_Statistics(run);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        states[c].independent = static_cast<int>(run.merged.size());
        states[c].r_int = run.stats.r_internal;
        benchmark::DoNotOptimize(run.merged.data());
    }
    states[c].mergix_seconds = total / static_cast<double>(state.iterations());
    state.counters["independent"] = states[c].independent;
    state.counters["r_int"] = states[c].r_int;
    state.SetLabel(label(Cases[c]));
}
BENCHMARK(BM_Mergix)->DenseRange(0, Case_Count - 1)->Unit(benchmark::kSecond)->Iterations(1);

// The peer once per case, with the ratio of the wall times of this run.
void BM_CctbxMergeEquivalents(benchmark::State& state) {
    const int c = static_cast<int>(state.range(0));
    Case_State& s = states[c];
    if (!s.ready || s.mergix_seconds <= 0) {
        state.SkipWithError("mergix's merge did not run");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "mergix_cctbx_merge.py";
    const fs::path screen = scratch / (std::string("peer") + std::to_string(c) + ".txt");
    for (auto _ : state) {
        if (!bench::Run_Python_Script({script.string(), s.set_file.string()}, screen)) {
            state.SkipWithError("the cctbx peer did not run (/usr/bin/python3 with cctbx)");
            return;
        }
    }
    auto peer = bench::Read_Key_Values(screen);
    const double seconds = peer["seconds"], unique = peer["unique"], r_int = peer["r_int"];
    state.counters["cctbx_seconds"] = seconds;
    state.counters["mergix_seconds"] = s.mergix_seconds;
    state.counters["mergix_over_cctbx"] = seconds > 0 ? s.mergix_seconds / seconds : -1.0;
    state.counters["cctbx_unique"] = unique;
    state.counters["mergix_independent"] = s.independent;
    state.counters["cctbx_r_int"] = r_int;
    state.counters["mergix_r_int"] = s.r_int;
    state.SetLabel(label(Cases[c]));
    if (c == Case_Count - 1) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
}
BENCHMARK(BM_CctbxMergeEquivalents)->DenseRange(0, Case_Count - 1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
