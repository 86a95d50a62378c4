// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing engine's own cost per move: one configuration and 30 side by
// side annealed on a trivial cost routine (a sum of squares of 10
// parameters), with the routine's own time per call measured alone, in the
// counters "engine_ns_per_move" (the drivers' time per evaluation minus the
// routine's), "cost_ns_per_call" and "ratio" = engine / cost routine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "anneal.hpp"
#include "kestrel/core/units.hpp"

namespace cs = kestrel::coolsearch;
namespace fs = std::filesystem;

namespace {

// Times the annealing engine by running it on a cheap cost routine and subtracting that routine's
// separately measured price. Both benchmarks pass sum_of_squares to the engine; it counts its own
// calls in the shared evaluations, while a local total collects the wall time of the engine calls.
// After the loop, report divides time by calls and runs cost_ns_per_call for the share to take
// off. The counter must therefore be zeroed before each loop and read after it.
constexpr int Params = 10;
constexpr int Listing = 41;

long long evaluations = 0;

// Smallest, at 0, when all ten parameters equal 0.3; with all at 0 it gives 10 * 0.09 = 0.9.
void sum_of_squares(const cs::Anneal_Vector& v, float& f) {
    ++evaluations;
    float s = 0;
    for (int i = 0; i < Params; ++i) s += (v[i] - 0.3f) * (v[i] - 0.3f);
    f = s;
}

double cost_ns_per_call() {
    cs::Anneal_Vector v{};
    for (int i = 0; i < Params; ++i) v[i] = 0.01f * i;
    float f = 0, total = 0;
    const int calls = 2000000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) {
        // Changing one parameter per call, in turn, keeps the input from being constant, so the
        // compiler cannot compute the sum once and reuse it.
        v[k % Params] += 1e-7f;
        sum_of_squares(v, f);
        total += f;
        benchmark::DoNotOptimize(total);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / calls;
}

cs::Anneal_Setup setup(int configurations) {
    cs::Anneal_Setup s;
    s.T_ini = 1.0f;
    s.anneal = 0.9f;
    s.num_temps = 40;
    s.nalgor = 0;
    s.nm_cycl = 50;
    s.num_therm = 5;
    s.num_conf = configurations;
    s.accept = 0.0f;
    s.seed = 12345;
    return s;
}

// Holds the listing unit open for one benchmark and closes it before deleting the file. The
// process id keeps concurrent runs apart. The unit number is fixed, so only one instance should
// live at a time.
struct Listing_File {
    Listing_File() {
        path = fs::temp_directory_path() / ("coolsearch_bench_" + std::to_string(::getpid()) + ".out");
        kestrel::core::unit_open(Listing, path.string(), kestrel::core::Open_Status::Replace,
                                 kestrel::core::Open_Action::Write);
    }
    ~Listing_File() {
        kestrel::core::unit_close(Listing, false);
        fs::remove(path);
    }
    fs::path path;
};

void report(benchmark::State& st, double seconds) {
    // Taken before cost_ns_per_call, whose own calls also raise evaluations. For example, 0.002 s
    // over 10000 evaluations is 200 ns; with a cost of 20 ns the engine's share is 180 ns and the
    // ratio 9.
    const double per_eval = evaluations > 0 ? seconds * 1e9 / static_cast<double>(evaluations) : 0.0;
    const double cost = cost_ns_per_call();
    st.counters["evaluations"] = static_cast<double>(evaluations);
    st.counters["cost_ns_per_call"] = cost;
    st.counters["engine_ns_per_move"] = per_eval - cost;
    st.counters["ratio"] = cost > 0 ? (per_eval - cost) / cost : 0.0;
}

// At namespace scope because anneal_module() keeps a pointer to it after a benchmark returns.
std::vector<std::string> quiet;

void BM_One_Configuration(benchmark::State& st) {
    cs::anneal_module().screen_capture = &quiet;
    Listing_File listing;
    double seconds = 0;
    // The library may call this function several times, and the previous report leaves its calls
    // in the counter.
    evaluations = 0;
    for (auto _ : st) {
        cs::Anneal_Setup s = setup(1);
        cs::Anneal_State v;
        std::vector<int> bounds(Params, 0);
        std::vector<std::array<float, 3>> limits(Params, {-1.0f, 1.0f, 0.5f});
        std::vector<std::string> names(Params, "p");
        std::vector<float> values(Params, 0.0f);
        cs::Init_SimAnn_State(Params, bounds, limits, names, values, v);
        quiet.clear();
        // Started after the state is built, so seconds covers the engine call alone.
        const auto t0 = std::chrono::steady_clock::now();
        cs::Simanneal_Gen(sum_of_squares, s, v, Listing);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    report(st, seconds);
}

void BM_Thirty_Configurations(benchmark::State& st) {
    cs::anneal_module().screen_capture = &quiet;
    Listing_File listing;
    double seconds = 0;
    evaluations = 0;
    for (auto _ : st) {
        cs::Anneal_Setup s = setup(30);
        cs::Anneal_MultiState v;
        std::vector<int> bounds(Params, 0);
        std::vector<std::array<float, 3>> limits(Params, {-1.0f, 1.0f, 0.5f});
        std::vector<std::string> names(Params, "p");
        std::vector<float> values(Params, 0.0f);
        // The 30 here must match the count given to setup above.
        cs::Init_SimAnn_MultiState(Params, 30, bounds, limits, names, values, v);
        quiet.clear();
        const auto t0 = std::chrono::steady_clock::now();
        cs::SimAnneal_MultiConf(sum_of_squares, s, v, Listing);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    report(st, seconds);
}

BENCHMARK(BM_One_Configuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thirty_Configurations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
