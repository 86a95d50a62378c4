// SPDX-License-Identifier: GPL-3.0-or-later
// Symcon's two searches that grow with the size of a box, each against a
// numpy brute force of the same box (tools/apps/symcon_planes.py --bench,
// run once by /usr/bin/python3), with the ratio of the wall times of this
// run:
//  - the planes meeting (1 1 0) along [1 -1 1] in a 20 angstrom cell at a
//    small d_min (option 11): Symcon walks the box in its order but visits
//    only the planes of the zone; numpy tests every triplet of the box, one
//    h at a time;
//  - the trapezoid edge indexing of a triclinic (001) face with edges up to
//    80 angstroms (option 10): the lattice vectors of the face, the pair
//    table and the closing; numpy builds the same list, its angle matrix and
//    the closing over every entry of the third angle at once.
// Counters give both times, their ratio and both results (planes listed;
// pair entries, solutions, the best and its R-factor).
//   build/release/bench/symcon_planes_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/cell_transform.hpp"
#include "peer_script.hpp"
#include "plane_search.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::symcon;

// The zone search: a 20 angstrom monoclinic cell, d_min 0.2 (bounds 101,
// 4.2 million triplets).
constexpr float Zone_Cell[6] = {20.0f, 20.5f, 19.5f, 90.0f, 101.0f, 90.0f};
constexpr int Zone_Plane[3] = {1, 1, 0};
constexpr int Zone_Axis[3] = {1, -1, 1};
constexpr float Zone_Range[2] = {20.0f, 160.0f};
constexpr float Zone_Dmin = 0.2f;

// The trapezoid: a triclinic (001) face, edges up to 80 angstroms.
constexpr float Face_Cell[6] = {5.1f, 6.3f, 7.7f, 81.0f, 97.0f, 103.0f};
constexpr int Face[3] = {0, 0, 1};
constexpr float Face_Nmax = 80.0f;
constexpr float Face_Angles[3] = {70.0f, 110.0f, 85.0f};
constexpr float Face_Tol = 3.0f;

crystal::Crystal_Cell cell_of(const float (&p)[6]) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
    return cell;
}

std::string words(const float* v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]);
    return s;
}

fs::path scratch() {
    static fs::path dir;
    if (dir.empty()) {
        std::string name = (fs::temp_directory_path() / "kestrel_symcon_bench_XXXXXX").string();
        if (::mkdtemp(name.data()) != nullptr) dir = name;
    }
    return dir;
}

// Runs the peer with the arguments; its "key value" lines.
bool run_peer(std::vector<std::string> args, std::map<std::string, double>& out) {
    const fs::path dir = scratch();
    if (dir.empty()) return false;
    const fs::path screen = dir / "peer.txt";
    args.insert(args.begin(),
                {(fs::path(KESTREL_SOURCE_DIR) / "tools" / "apps" / "symcon_planes.py").string(),
                 "--bench"});
    if (!bench::Run_Python_Script(args, screen)) return false;
    out = bench::Read_Key_Values(screen);
    return out.count("seconds") == 1;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t j = s.find(' ', i);
        w.push_back(s.substr(i, j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return w;
}

double zone_seconds = 0;
std::size_t zone_planes = 0;

void BM_ZonePlanes(benchmark::State& state) {
    const crystal::Crystal_Cell cell = cell_of(Zone_Cell);
    const Zone_Search_Box box = Zone_Search_Bounds(cell, Zone_Dmin);
    std::vector<Zone_Plane_Hit> hits;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Planes_At_Zone_Axis({Zone_Plane[0], Zone_Plane[1], Zone_Plane[2]},
                            {Zone_Axis[0], Zone_Axis[1], Zone_Axis[2]}, Zone_Range[0],
                            Zone_Range[1], box, cell, hits);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(hits.data());
    }
    zone_seconds = total / static_cast<double>(state.iterations());
    zone_planes = hits.size();
    state.counters["triplets"] = box.triplets;
    state.counters["planes"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_ZonePlanes)->Unit(benchmark::kMillisecond);

void BM_NumpyZonePlanes(benchmark::State& state) {
    if (zone_seconds <= 0) {
        state.SkipWithError("the zone search did not run");
        return;
    }
    std::map<std::string, double> peer;
    for (auto _ : state) {
        std::vector<std::string> args = {"zone"};
        for (const std::string& w : split(words(Zone_Cell, 6))) args.push_back(w);
        for (int v : Zone_Plane) args.push_back(std::to_string(v));
        for (int v : Zone_Axis) args.push_back(std::to_string(v));
        args.push_back(std::to_string(Zone_Range[0]));
        args.push_back(std::to_string(Zone_Range[1]));
        args.push_back(std::to_string(Zone_Dmin));
        if (!run_peer(args, peer)) {
            state.SkipWithError("the numpy peer did not run (/usr/bin/python3 with numpy)");
            return;
        }
    }
    state.counters["numpy_seconds"] = peer["seconds"];
    state.counters["symcon_seconds"] = zone_seconds;
    state.counters["symcon_over_numpy"] =
        peer["seconds"] > 0 ? zone_seconds / peer["seconds"] : -1.0;
    state.counters["numpy_planes"] = peer["planes"];
    state.counters["symcon_planes"] = static_cast<double>(zone_planes);
}
BENCHMARK(BM_NumpyZonePlanes)->Unit(benchmark::kSecond)->Iterations(1);

double face_seconds = 0;
Trapezoid_Result face_result;
std::size_t face_entries = 0, face_vectors = 0;

void BM_Trapezoid(benchmark::State& state) {
    const crystal::Crystal_Cell cell = cell_of(Face_Cell);
    crystal::Zone_Plane basis;
    bool ok = false;
    crystal::Basis_From_Direction(Face_Nmax, {Face[0], Face[1], Face[2]}, cell, basis, ok, true);
    if (!ok) {
        state.SkipWithError("no basis for the face");
        return;
    }
    const std::array<float, 4> ang{Face_Angles[0], Face_Angles[1], Face_Angles[2],
                                   360.0f - Face_Angles[0] - Face_Angles[1] - Face_Angles[2]};
    Plane_Vector_List list;
    std::vector<Edge_Pair> table;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Plane_Lattice_Vectors(basis.Basis_1, basis.Basis_2, Face_Nmax, cell, list, true);
        Trapezoid_Pair_Table(list, ang, Face_Tol, table);
        Trapezoid_Closing(list, table, ang, Face_Tol, face_result);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(face_result.found);
    }
    face_seconds = total / static_cast<double>(state.iterations());
    face_entries = table.size();
    face_vectors = static_cast<std::size_t>(list.n());
    state.counters["vectors"] = static_cast<double>(list.n());
    state.counters["entries"] = static_cast<double>(table.size());
    state.counters["found"] = face_result.found;
    // The basis the peer is given is the library's, so both lists agree.
    state.SetLabel("basis " + std::to_string(basis.Basis_1[0]) + std::to_string(basis.Basis_1[1]) +
                   std::to_string(basis.Basis_1[2]) + " " + std::to_string(basis.Basis_2[0]) +
                   std::to_string(basis.Basis_2[1]) + std::to_string(basis.Basis_2[2]));
}
BENCHMARK(BM_Trapezoid)->Unit(benchmark::kMillisecond);

void BM_NumpyTrapezoid(benchmark::State& state) {
    if (face_seconds <= 0) {
        state.SkipWithError("the trapezoid search did not run");
        return;
    }
    const crystal::Crystal_Cell cell = cell_of(Face_Cell);
    crystal::Zone_Plane basis;
    bool ok = false;
    crystal::Basis_From_Direction(Face_Nmax, {Face[0], Face[1], Face[2]}, cell, basis, ok, true);
    std::map<std::string, double> peer;
    for (auto _ : state) {
        std::vector<std::string> args = {"trapezoid"};
        for (const std::string& w : split(words(Face_Cell, 6))) args.push_back(w);
        for (int v : basis.Basis_1) args.push_back(std::to_string(v));
        for (int v : basis.Basis_2) args.push_back(std::to_string(v));
        args.push_back(std::to_string(Face_Nmax));
        for (float a : Face_Angles) args.push_back(std::to_string(a));
        args.push_back(std::to_string(Face_Tol));
        if (!run_peer(args, peer)) {
            state.SkipWithError("the numpy peer did not run (/usr/bin/python3 with numpy)");
            return;
        }
    }
    const Trapezoid_Solution* best =
        face_result.improving.empty() ? nullptr : &face_result.improving.back();
    state.counters["numpy_seconds"] = peer["seconds"];
    state.counters["symcon_seconds"] = face_seconds;
    state.counters["symcon_over_numpy"] =
        peer["seconds"] > 0 ? face_seconds / peer["seconds"] : -1.0;
    state.counters["numpy_vectors"] = peer["vectors"];
    state.counters["symcon_vectors"] = static_cast<double>(face_vectors);
    state.counters["numpy_entries"] = peer["entries"];
    state.counters["symcon_entries"] = static_cast<double>(face_entries);
    state.counters["numpy_found"] = peer["found"];
    state.counters["symcon_found"] = face_result.found;
    state.counters["numpy_best"] = peer["best_number"];
    state.counters["symcon_best"] = best ? best->number : 0;
    state.counters["numpy_best_r"] = peer["best_r"];
    state.counters["symcon_best_r"] = best ? best->r : -1.0;
    state.counters["numpy_equivalent"] = peer["equivalent"];
    state.counters["symcon_equivalent"] = face_result.equivalent;
    std::error_code ec;
    fs::remove_all(scratch(), ec);
}
BENCHMARK(BM_NumpyTrapezoid)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
