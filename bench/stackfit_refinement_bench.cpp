// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement of the bundled cobalt example (5 to 90 degrees in 0.02
// degree steps, 4251 points): one evaluation of the cost function when a
// structural parameter moves (probabilities, raw spectrum and broadening)
// and when only an instrumental one does (the broadening alone), each with
// the numpy peer of the same broadening (counters "numpy_ms" and
// "numpy_ratio" = numpy / engine, 0 when numpy cannot be run); and the whole
// refinement of the example as the program runs it (counters "iterations",
// "evaluations").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "refinable.hpp"
#include "section_readers.hpp"
#include "spectrum_cost.hpp"
#include "stack_input.hpp"
#include "stackfit_main.hpp"
#include "stackfit_numpy_peer.hpp"

namespace ks = kestrel::stackfit;
namespace fs = std::filesystem;

namespace {

const fs::path Source = KESTREL_SOURCE_DIR;
const fs::path Example = Source / "examples" / "stackfit" / "cobalt_faults.skf";
const fs::path Data_File = Source / "apps" / "stackfit" / "engine" / "data" / "data.sfc";

std::vector<std::string> quiet;

// The example's model in the engine and its own pattern as the observed one
// (20 x the broadened pattern + 50, variance = counts).
bool load_example() {
    ks::Reset_Stack_Model();
    ks::Reset_Input_State();
    ks::refinement_list() = ks::Refinement_List{};
    ks::Stack_Model& m = ks::stack_model();
    m.console_capture = &quiet;
    bool ok = true;
    ks::Read_Input_File(Example.string(), ok);
    if (!ok) return false;
    ks::Model_To_Engine(ks::stack_input());
    m.scattering_file_name = Data_File.string();
    if (!ks::Read_Scattering_Factors() || !ks::Set_Up_Engine()) return false;
    ks::Coordinates_To_Phases();
    ks::GOSPEC("", "", ok);
    if (!ok) return false;
    kestrel::instrument::Diffraction_Pattern& p = ks::run_settings().pattern;
    p = {};
    p.npts = m.spectrum_points;
    for (int i = 0; i < p.npts; ++i) {
        p.x.push_back(static_cast<float>(5.0 + 0.02 * i));
        const float y = 20.0f * static_cast<float>(m.broadened_spectrum[i]) + 50.0f;
        p.y.push_back(y);
        p.sigma.push_back(y);
    }
    p.background.assign(p.npts, 50.0f);
    ks::stack_input().Scale_Factor = 20;
    return true;
}

// One refined item on parameter 1.
void refine_one(const std::string& name, float value) {
    ks::Stack_Input& in = ks::stack_input();
    in.n_items = 1;
    std::string padded = name;
    padded.resize(ks::Item_Name_Length, ' ');
    ks::refinement_list().item_name[0] = padded;
    in.item_value[0] = in.param_value[0] = value;
    in.item_param[0] = 1;
    in.item_mult[0] = ks::stack_model().item_mult[0] = 1.0f;
    ks::run_settings().refine = ks::Refine_Flags{};
    ks::Set_Refine_Flags();
    ks::Reset_Spectrum_Cost(1);
}

double numpy_example_ms() {
    static const double ms = kestrel::bench::numpy_pseudo_voigt_ms(
        {4251, 0.02, 5.0, 1.5406, 0.01, -0.005, 0.005, 0.0, 5000, 5000});
    return ms;
}

void evaluate_loop(benchmark::State& st, float start, float step) {
    const int m = ks::run_settings().pattern.npts;
    std::vector<float> fvec(static_cast<std::size_t>(m));
    float x = start;
    int flag = 1;
    ks::Spectrum_Cost(m, 1, {&x, 1}, fvec, flag);  // the first evaluation sets everything up
    const auto t0 = std::chrono::steady_clock::now();
    int k = 0;
    for (auto _ : st) {
        float trial = start + ((++k) % 2 ? step : 0.0f);
        int iflag = 2;
        ks::Spectrum_Cost(m, 1, {&trial, 1}, fvec, iflag);
        benchmark::DoNotOptimize(fvec.data());
    }
    const double engine_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1));
    const double numpy_ms = numpy_example_ms();
    st.counters["numpy_ms"] = numpy_ms;
    st.counters["numpy_ratio"] = numpy_ms > 0 && engine_ms > 0 ? numpy_ms / engine_ms : 0.0;
}

void BM_Cost_Structural_4251(benchmark::State& st) {
    if (!load_example()) {
        st.SkipWithError("the example could not be set up");
        return;
    }
    refine_one("alpha0101", 0.1f);
    evaluate_loop(st, 0.1f, 0.001f);
}

void BM_Cost_Instrumental_4251(benchmark::State& st) {
    if (!load_example()) {
        st.SkipWithError("the example could not be set up");
        return;
    }
    refine_one("U", 0.01f);
    evaluate_loop(st, 0.01f, 0.0005f);
}

// The example's refinement as the program runs it: the pattern simulated
// from cobalt_faults.skf refined by cobalt_refine.skf from its perturbed
// start (six parameters), in a scratch directory.
void BM_Whole_Refinement(benchmark::State& st) {
    const fs::path dir = fs::temp_directory_path() / ("stackfit_refine_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    for (const char* f : {"cobalt_faults.skf", "cobalt_refine.skf"})
        fs::copy_file(Source / "examples" / "stackfit" / f, dir / f, fs::copy_options::overwrite_existing);
    fs::copy_file(Data_File, dir / "data.sfc", fs::copy_options::overwrite_existing);
    ::setenv("KESTREL", dir.c_str(), 1);
    ::setenv("STACKFIT_SEED", "7", 1);
    auto run = [](const char* name) {
        ks::Reset_Stack_Model();
        ks::Reset_Input_State();
        ks::refinement_list() = ks::Refinement_List{};
        ks::stack_model().console_capture = &quiet;
        return ks::Stackfit_Run({name});
    };
    if (run("cobalt_faults.skf") != 0) st.SkipWithError("the simulation failed");
    for (auto _ : st) {
        if (run("cobalt_refine.skf") != 0) {
            st.SkipWithError("the refinement failed");
            break;
        }
    }
    const ks::Spectrum_Cost_State& s = ks::spectrum_cost_state();
    st.counters["iterations"] = s.iteration_count;
    st.counters["evaluations"] = s.call_count + s.derivative_calls;
    st.counters["chi2"] = s.best_chi2;
    fs::current_path(old);
    fs::remove_all(dir);
}

BENCHMARK(BM_Cost_Structural_4251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cost_Instrumental_4251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole_Refinement)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
