// SPDX-License-Identifier: GPL-3.0-or-later
// Coolsearch's cost per evaluation: 20 atoms in general positions of
// P 42/m n m (8 operators), 1000 reflections, the Fobs-Fcal cost with the
// coordinates of every atom refined. The full path (two parameters moved,
// the structure factors of every atom) and the one-atom path (one
// coordinate moved) are timed against lib/optim's structure-factor sum of
// the same reflections alone (Setup_Structure_Factors), the counter "ratio"
// being path / sum. Also: the moves per second of the rutile example run
// (the program's whole run, its evaluations read from the listing) and the
// reading of the code lines of a 200-atom job, once.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "refcodes.hpp"

namespace cs = kestrel::coolsearch;
namespace fs = std::filesystem;
namespace kc = kestrel::crystal;

namespace {

kestrel::core::File_Line_List lines_of(const std::vector<std::string>& text) {
    kestrel::core::File_Line_List list;
    list.Line_Count = static_cast<int>(text.size());
    for (const std::string& l : text) list.Lines.push_back(l + std::string(l.size() < 256 ? 256 - l.size() : 0, ' '));
    return list;
}

// n atoms of O in general positions of P 42/m n m (a fixed scatter).
std::string structure_text(int n) {
    std::ostringstream s;
    s << "Title bench\nCELL 9.1 9.1 6.3 90 90 90\nSPGR P 42/m n m\n";
    for (int i = 0; i < n; ++i) {
        const double x = 0.03 + 0.41 * ((i * 37) % 97) / 97.0, y = 0.05 + 0.39 * ((i * 53) % 89) / 89.0,
                     z = 0.07 + 0.37 * ((i * 29) % 83) / 83.0;
        s << "ATOM O" << i + 1 << " O " << x << ' ' << y << ' ' << z << " 0.5 1.0 0.0 -2\n";
    }
    return s.str();
}

// The job as the driver builds it, in the process's state: the structure,
// the cost, the codes, the observations, the structure-factor tables.
int set_up_job(int atoms, int reflections) {
    const fs::path dir = fs::temp_directory_path() / ("kestrel_cost_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path gni = dir / "bench.gni";
    std::ofstream(gni) << structure_text(atoms);
    cs::Reset_Coolsearch_State();
    cs::refcode_module() = cs::Refcode_Module{};
    cs::Driver_State& ds = cs::driver_state();
    kestrel::core::File_Line_List file;
    kestrel::formats::Read_Structure_File(gni.string(), ds.cell, ds.space_group, ds.atoms, "GNI", std::nullopt,
                                          nullptr, &file);
    fs::remove_all(dir);
    cs::Readn_Set_CostFunctPars(lines_of({"opti fobs-fcal"}));
    const kestrel::core::File_Line_List codes = lines_of({"vary xyz 0 1 0.01"});
    cs::Reset_Refcode_Arrays(11 * ds.atoms.Num_Atoms);
    cs::Size_Restraint_Lists(codes);
    cs::Clear_Atom_Codes(&ds.atoms);
    cs::Read_Refcode_Lines(codes, 1, codes.Line_Count, ds.atoms, ds.space_group);

    kc::Reflection_List generated;
    kc::Generate_Reflection_List(ds.cell, ds.space_group, true, 0.0f, 1.2f, "s", 20000, generated);
    cs::Observation_State& obs = cs::observation_state();
    const int n = std::min(reflections, generated.Num_Refs);
    kc::Allocate_Reflection_List(obs.reflections, n);
    obs.sum_obs = 0;
    for (int i = 0; i < n; ++i) {
        kc::Reflection& r = obs.reflections.Refs[static_cast<std::size_t>(i)];
        r = generated.Refs[static_cast<std::size_t>(i)];
        r.Fobs = 5.0f + static_cast<float>((i * 37) % 23);
        obs.sum_obs += r.Fobs;
    }
    kestrel::optim::Allocate_Form_Factor_Tables(obs.reflections, ds.atoms, ds.space_group, cs::cost_setup().radiation,
                                                 cs::cost_setup().wavelength);
    cs::Prepare_Cost_Paths();
    return n;
}

cs::Anneal_Vector values() {
    cs::Anneal_Vector v{};
    const cs::RefParam_List& p = cs::refcode_module().params;
    for (int i = 0; i < p.RefParam_Count; ++i) v[static_cast<std::size_t>(i)] = p.Param_Value[static_cast<std::size_t>(i)];
    return v;
}

double structure_factor_sum_ns() {
    cs::Driver_State& ds = cs::driver_state();
    cs::Observation_State& obs = cs::observation_state();
    const int calls = 400;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) {
        kestrel::optim::Setup_Structure_Factors(ds.atoms, ds.space_group, obs.reflections, "NUC");
        benchmark::DoNotOptimize(obs.reflections.Refs[0].Fc);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / calls;
}

void report(benchmark::State& state, int reflections, double ns_per_eval) {
    const double sf = structure_factor_sum_ns();
    state.counters["reflections"] = reflections;
    state.counters["sf_sum_ns"] = sf;
    state.counters["ns_per_eval"] = ns_per_eval;
    state.counters["ratio"] = ns_per_eval / sf;
}

void BM_Cost_Full_Path(benchmark::State& state) {
    const int n = set_up_job(20, 1000);
    cs::Anneal_Vector v = values();
    const int np = cs::refcode_module().params.RefParam_Count;
    float cost = 0;
    cs::Combined_Cost_Eval(v, cost);
    long long k = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Two parameters moved: the full path.
        const auto a = static_cast<std::size_t>(k % np), b = static_cast<std::size_t>((k + 1) % np);
        const float d = (k & 1) ? 1e-3f : -1e-3f;
        v[a] += d;
        v[b] -= d;
        cs::Combined_Cost_Eval(v, cost);
        benchmark::DoNotOptimize(cost);
        ++k;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                      static_cast<double>(std::max<long long>(k, 1));
    report(state, n, ns);
}
BENCHMARK(BM_Cost_Full_Path)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_Cost_One_Atom_Path(benchmark::State& state) {
    const int n = set_up_job(20, 1000);
    cs::Anneal_Vector v = values();
    const int np = cs::refcode_module().params.RefParam_Count;
    float cost = 0;
    cs::Combined_Cost_Eval(v, cost);
    long long k = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // One coordinate moved, back and forth: the one-atom path.
        const auto a = static_cast<std::size_t>((k / 2) % np);
        v[a] += (k & 1) ? -1e-3f : 1e-3f;
        cs::Combined_Cost_Eval(v, cost);
        benchmark::DoNotOptimize(cost);
        ++k;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                      static_cast<double>(std::max<long long>(k, 1));
    report(state, n, ns);
}
BENCHMARK(BM_Cost_One_Atom_Path)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The rutile example as a user runs it; moves = the cost evaluations the
// listing reports at the last temperature.
void BM_Rutile_Example_Run(benchmark::State& state) {
    const fs::path examples = fs::path(KESTREL_SOURCE_DIR) / "examples" / "coolsearch";
    const fs::path dir = fs::temp_directory_path() / ("kestrel_rutile_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* f : {"rutile.gni", "rutile.hkl"}) fs::copy_file(examples / f, dir / f, fs::copy_options::overwrite_existing);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    if (std::freopen("/dev/null", "r", stdin) == nullptr) state.SkipWithError("no /dev/null");
    long long moves = 0;
    for (auto _ : state) {
        const std::vector<std::string> args = {"rutile"};
        if (cs::Run_Coolsearch(args) != 0) state.SkipWithError("the example run failed");
        std::ifstream listing("rutile.out");
        std::string line;
        long long last = 0;
        while (std::getline(listing, line)) {
            const auto p = line.find("Num-Cost-Evaluations:");
            if (p != std::string::npos) last = std::stoll(line.substr(p + 21));
        }
        moves += last;
    }
    fs::current_path(old);
    fs::remove_all(dir);
    state.counters["moves_per_s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Rutile_Example_Run)->Unit(benchmark::kMillisecond)->Iterations(3);

// The code lines of a 200-atom job read once, as the program reads them.
void BM_Code_Lines_200_Atoms(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("kestrel_codes_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "big.gni") << structure_text(200);
    kc::Crystal_Cell cell;
    kestrel::symmetry::Space_Group_Data group;
    kc::Atom_List atoms;
    kestrel::core::File_Line_List file;
    kestrel::formats::Read_Structure_File((dir / "big.gni").string(), cell, group, atoms, "GNI", std::nullopt,
                                          nullptr, &file);
    fs::remove_all(dir);
    std::vector<std::string> text = {"vary xyz 0 1 0.01", "vary occ 0.5 1 0.02", "vary biso 0.1 2 0.05",
                                     "fix occ O1 O2 O3", "vary bani 0.001 0.01 0.001"};
    for (int i = 1; i < 200; i += 10)
        text.push_back("equal X_O" + std::to_string(i) + " X_O" + std::to_string(i + 1) + " Y_O" +
                       std::to_string(i + 2) + " -1.0");
    for (int i = 1; i < 200; i += 20)
        text.push_back("dfix 2.5 0.02 O" + std::to_string(i) + " O" + std::to_string(i + 1));
    const kestrel::core::File_Line_List lines = lines_of(text);
    for (auto _ : state) {
        kc::Atom_List work = atoms;
        cs::refcode_module() = cs::Refcode_Module{};
        cs::Reset_Refcode_Arrays(11 * work.Num_Atoms);
        cs::Size_Restraint_Lists(lines);
        cs::Clear_Atom_Codes(&work);
        cs::Read_Refcode_Lines(lines, 1, lines.Line_Count, work, group);
        benchmark::DoNotOptimize(cs::refcode_module().params.RefParam_Count);
    }
    state.counters["parameters"] = cs::refcode_module().params.RefParam_Count;
}
BENCHMARK(BM_Code_Lines_200_Atoms)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
