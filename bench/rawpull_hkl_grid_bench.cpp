// SPDX-License-Identifier: GPL-3.0-or-later
// Rawpull's reciprocal-space grid of the S8N area detector (640 x 256
// pixels, cylinder at 760 mm) over about 1e8 pixel vectors: one omega scan
// of 600 frames (10 to 69.9 degrees in steps of 0.1, gamma 60, chi 30, phi
// 15, lambda 1.2 A), made in memory with the counts (3 v + 5 c + 7 f) mod 97,
// the UB of the S5 fixture numor 004001 (apps/rawpull/tests/data/hkl), the
// window -4..4 in h, k and l with 200 divisions each (8e6 cells). The first
// benchmark times the binning, averaging, filling and the file; the second
// runs the numpy peer (tools/apps/rawpull_hkl_grid.py --bench-s8n, which
// computes the pixel vectors from the geometry itself) once by
// /usr/bin/python3 and gives the ratio of the wall times, both peak
// memories and the agreement of the two grids.
//   build/release/bench/rawpull_hkl_grid_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hkl_grid.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/sxtal_numor.hpp"
#include "peer_script.hpp"

namespace {

namespace fs = std::filesystem;
namespace in = kestrel::instrument;
using namespace kestrel::rawpull;

constexpr int Frames = 600;
constexpr int Nh = 640, Nv = 256;
constexpr int Divisions = 200;

struct Bench_State {
    bool ready = false;
    std::string error;
    fs::path dir;
    std::vector<in::Numor_Sxtal_Record> numors;
    double seconds = 0;  // one grid
    std::vector<float> grid;
};
Bench_State& bench_state() {
    static Bench_State s;
    return s;
}

bool prepare() {
    Bench_State& s = bench_state();
    if (s.ready || !s.error.empty()) return s.ready;
    if (!kestrel::bench::Make_Scratch_Dir("rawpull_hkl_bench", s.dir)) {
        s.error = "no scratch directory";
        return false;
    }
    in::Numor_Sxtal_Record fixture;
    in::Read_SXTAL_Numor(std::string(KESTREL_SOURCE_DIR) + "/apps/rawpull/tests/data/hkl/004001", "S5", fixture);
    if (in::Numor_Error()) {
        s.error = in::Numor_Error_Message();
        return false;
    }
    kestrel::core::Mat3<float> ub{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ub(i, j) = fixture.UB[i][j];
    in::Clear_Numor_Error();
    in::Set_Instrument_UB(1.2f, ub);
    in::Set_Detector_Parameters(760.0f, 2.5f, 1.56f, Nh, Nv, 3);

    s.numors.resize(1);
    in::Numor_Sxtal_Record& num = s.numors.front();
    in::Init_SXTAL_Numor(num, 5, Nh * Nv, Frames);
    num.Numor = 500001;
    num.Scan_Type = "omega   ";
    num.Angles = {15.0f, 30.0f, 10.0f, 60.0f, 0.0f};
    num.Wavelength = 1.2f;
    num.N_Frames = Frames;
    for (int f = 0; f < Frames; ++f) {
        (*num.Per_Frame_Values)(3, f) = 10.0f + 0.1f * static_cast<float>(f);
        for (int c = 0; c < Nh; ++c)
            for (int v = 0; v < Nv; ++v)
                (*num.Counts)(static_cast<std::ptrdiff_t>(c) * Nv + v, f) =
                    static_cast<float>((3 * v + 5 * c + 7 * f) % 97);
    }
    s.ready = true;
    return true;
}

void BM_RawpullHklGridS8N(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(bench_state().error.c_str());
        return;
    }
    Bench_State& s = bench_state();
    const Hkl_Range window{{-4.0f, -4.0f, -4.0f}, {4.0f, 4.0f, 4.0f}};
    const std::array<int, 3> divisions{Divisions, Divisions, Divisions};
    const std::string path = (s.dir / Hkl_Grid_File_Name(500001, 500001)).string();
    std::string message;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = Bin_Hkl_Grid(s.numors, window, divisions, s.grid, message) &&
                        Write_Hkl_Grid_File(path, {}, divisions, s.grid, message);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError(message.c_str());
            return;
        }
        benchmark::DoNotOptimize(s.grid.data());
    }
    s.seconds = total / static_cast<double>(state.iterations());
    state.counters["pixel_vectors"] = static_cast<double>(Frames) * Nh * Nv;
    state.counters["ns_per_pixel"] = 1e9 * s.seconds / (static_cast<double>(Frames) * Nh * Nv);
    state.counters["peak_MB"] = static_cast<double>(kestrel::bench::Peak_Resident_Kb()) / 1024.0;
}
BENCHMARK(BM_RawpullHklGridS8N)->Unit(benchmark::kSecond)->Iterations(1);

void BM_NumpyHklGridPeer(benchmark::State& state) {
    Bench_State& s = bench_state();
    if (s.grid.empty() || s.seconds <= 0) {
        state.SkipWithError("rawpull's grid did not run");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "tools" / "apps" / "rawpull_hkl_grid.py";
    const fs::path out = s.dir / "numpy_grid.f4", screen = s.dir / "numpy.txt";
    for (auto _ : state) {
        if (!kestrel::bench::Run_Python_Script(
                {script.string(), "--bench-s8n", std::to_string(Frames), out.string()}, screen)) {
            state.SkipWithError("the numpy peer did not run (/usr/bin/python3 with numpy and cctbx)");
            return;
        }
    }
    auto peer = kestrel::bench::Read_Key_Values(screen);
    std::vector<float> ref(s.grid.size());
    {
        std::ifstream f(out, std::ios::binary);
        f.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(ref.size() * sizeof(float)));
        if (!f) ref.clear();
    }
    double diff = 0, top = 0, differing = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const double d = std::abs(static_cast<double>(ref[i]) - s.grid[i]);
        diff = std::max(diff, d);
        top = std::max(top, std::abs(static_cast<double>(ref[i])));
        if (d > 1e-3 * std::max(1.0, std::abs(static_cast<double>(ref[i])))) differing += 1;
    }
    state.counters["numpy_seconds"] = peer["seconds"];
    state.counters["rawpull_seconds"] = s.seconds;
    state.counters["numpy_over_rawpull"] = peer["seconds"] / s.seconds;
    state.counters["numpy_peak_MB"] = peer["peak_kb"] / 1024.0;
    state.counters["rawpull_peak_MB"] = static_cast<double>(kestrel::bench::Peak_Resident_Kb()) / 1024.0;
    state.counters["max_diff_over_max"] = ref.empty() || top <= 0 ? -1.0 : diff / top;
    // Cells whose value differs by more than 1e-3: pixels within rounding
    // of a cell border can fall on either side in single and double
    // precision.
    state.counters["cells_differing"] = ref.empty() ? -1.0 : differing;
    state.counters["cells"] = static_cast<double>(s.grid.size());
    std::error_code ec;
    fs::remove_all(s.dir, ec);
}
BENCHMARK(BM_NumpyHklGridPeer)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
