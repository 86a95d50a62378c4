// SPDX-License-Identifier: GPL-3.0-or-later
// Stackfit's whole simulation of its bundled example (hexagonal cobalt with
// stacking faults, X-rays, 5 to 90 degrees in 0.02-degree steps, 4251
// points): the program's run from the reading of the input to the written
// pattern, in a scratch directory. Counters: the rods integrated (the
// stacking-matrix preparations other than those of single points), the
// intensities evaluated, the points, and the time per point and per
// intensity, to set beside the engine's powder benchmark
// (stackfit_powder_bench, time per intensity of GETSPC alone).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine.hpp"
#include "stack_input.hpp"
#include "stackfit_main.hpp"

using kestrel::stackfit::Layer_Vector;

namespace {
long long intensity_calls = 0, point_calls = 0, rod_preparations = 0;
}  // namespace

extern "C" double __real__ZN7kestrel8stackfit6INTENSERKSt5arrayISt7complexIdELm20EEiidRb(const Layer_Vector& f, int h,
                                                                                      int k, double l, bool& ok);
extern "C" double __wrap__ZN7kestrel8stackfit6INTENSERKSt5arrayISt7complexIdELm20EEiidRb(const Layer_Vector& f, int h,
                                                                                      int k, double l, bool& ok) {
    ++intensity_calls;
    return __real__ZN7kestrel8stackfit6INTENSERKSt5arrayISt7complexIdELm20EEiidRb(f, h, k, l, ok);
}
extern "C" double __real__ZN7kestrel8stackfit6PNTINTEiidRb(int h, int k, double l, bool& ok);
extern "C" double __wrap__ZN7kestrel8stackfit6PNTINTEiidRb(int h, int k, double l, bool& ok) {
    ++point_calls;
    return __real__ZN7kestrel8stackfit6PNTINTEiidRb(h, k, l, ok);
}
extern "C" void __real__ZN7kestrel8stackfit23Prepare_Stacking_MatrixEii(int h, int k);
extern "C" void __wrap__ZN7kestrel8stackfit23Prepare_Stacking_MatrixEii(int h, int k) {
    ++rod_preparations;
    __real__ZN7kestrel8stackfit23Prepare_Stacking_MatrixEii(h, k);
}

namespace {

namespace fs = std::filesystem;
namespace sf = kestrel::stackfit;

void BM_Example_Simulation(benchmark::State& state) {
    const fs::path source(KESTREL_SOURCE_DIR);
    const fs::path dir = fs::temp_directory_path() / ("stackfit_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(source / "examples/stackfit/cobalt_faults.skf", dir / "cobalt_faults.skf",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(source / "apps/stackfit/engine/data/data.sfc", dir / "data.sfc", fs::copy_options::overwrite_existing);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    ::setenv("KESTREL", dir.c_str(), 1);
    ::setenv("STACKFIT_SEED", "1", 1);
    std::vector<std::string> console;
    long long intensities = 0, rods = 0;
    int points = 0;
    for (auto _ : state) {
        sf::Reset_Stack_Model();
        sf::Reset_Input_State();
        console.clear();
        sf::stack_model().console_capture = &console;
        intensity_calls = point_calls = rod_preparations = 0;
        if (sf::Stackfit_Run({"cobalt_faults.skf"}) != 0) state.SkipWithError("the example's run failed");
        intensities = intensity_calls - point_calls;
        rods = rod_preparations - point_calls;
        points = sf::stack_model().spectrum_points;
    }
    sf::stack_model().console_capture = nullptr;
    fs::current_path(old);
    fs::remove_all(dir);
    state.counters["rods"] = static_cast<double>(rods);
    state.counters["points"] = points;
    state.counters["intensities"] = static_cast<double>(intensities);
    state.counters["s_per_point"] =
        benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.counters["s_per_intensity"] =
        benchmark::Counter(static_cast<double>(intensities), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Example_Simulation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
