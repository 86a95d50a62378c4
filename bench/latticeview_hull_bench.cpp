// SPDX-License-Identifier: GPL-3.0-or-later
// Latticeview's convex hull and polyhedra. First the hull of 1,000 points
// (seeded: uniform in a cube, where few points lie on the hull, and on a
// sphere, where all do) against scipy's ConvexHull (qhull), as a ratio in
// one run: the peer bench/latticeview_hull_qhull.py runs once through
// /usr/bin/python3 on the same points and gives its mean time and triangle
// count, which must equal the viewer's. Then the polyhedra of a rutile box
// of about 10,000 atoms (12 x 12 x 12 cells, TiO6 around 3,456 Ti): the
// hulls of the centres when the POLY object is added, and the rebuild of
// its placement lists after a change of the box, as a frame does it.
//   build/release/bench/latticeview_hull_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hull.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "peer_script.hpp"
#include "polyhedra.hpp"
#include "scene.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::latticeview;

constexpr int Points = 1000;
constexpr int Box_Cells = 12;

struct Bench_State {
    bool ready = false;
    std::string error;
    std::vector<Vec3> cube, sphere;
    fs::path scratch, points_file;
    double cube_seconds = 0, sphere_seconds = 0;
    std::size_t cube_triangles = 0, sphere_triangles = 0;
};
Bench_State st;

bool prepare() {
    if (st.ready || !st.error.empty()) return st.ready;
    std::mt19937 gen(20261230u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, 1.0);
    for (int i = 0; i < Points; ++i) {
        // Single-precision values: the hull stores its points so.
        st.cube.push_back({float(u(gen)), float(u(gen)), float(u(gen))});
        Vec3 s{g(gen), g(gen), g(gen)};
        const double r = Vector_Length(s);
        st.sphere.push_back({float(s[0] / r), float(s[1] / r), float(s[2] / r)});
    }
    if (!bench::Make_Scratch_Dir("latticeview_hull_bench", st.scratch)) {
        st.error = "no scratch directory";
        return false;
    }
    st.points_file = st.scratch / "points.txt";
    std::ofstream out(st.points_file);
    out.precision(9);
    for (const auto& [name, set] : {std::pair{"cube", &st.cube}, std::pair{"sphere", &st.sphere}}) {
        out << "# set " << name << '\n';
        for (const Vec3& p : *set) out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    out.flush();
    if (!out) {
        st.error = "the points cannot be written";
        return false;
    }
    st.ready = true;
    return true;
}

void run_hull(benchmark::State& state, const std::vector<Vec3>& points, double& seconds,
              std::size_t& triangles) {
    if (!prepare()) {
        state.SkipWithError(st.error.c_str());
        return;
    }
    const int list = gui::Gl_Gen_List();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        gui::Gl_New_List(list);
        chull3D(points, {0.5, 0.5, 0.5, 1}, true, {0, 0, 0}, 1.0);
        gui::Gl_End_List();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    seconds = total / static_cast<double>(state.iterations());
    triangles = Current_Hull_Shape().triangles.size();
    gui::Gl_Delete_List(list);
    state.counters["triangles"] = static_cast<double>(triangles);
    if (Hull_Error()) state.SkipWithError("the hull failed");
}

void BM_LatticeviewHullCube(benchmark::State& state) {
    run_hull(state, st.cube, st.cube_seconds, st.cube_triangles);
}
BENCHMARK(BM_LatticeviewHullCube)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LatticeviewHullSphere(benchmark::State& state) {
    run_hull(state, st.sphere, st.sphere_seconds, st.sphere_triangles);
}
BENCHMARK(BM_LatticeviewHullSphere)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer once, with the ratios of this run.
void BM_QhullConvexHull(benchmark::State& state) {
    if (!st.ready || st.cube_seconds <= 0 || st.sphere_seconds <= 0) {
        state.SkipWithError("the viewer's hull did not run");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "latticeview_hull_qhull.py";
    const fs::path screen = st.scratch / "peer.txt";
    for (auto _ : state) {
        if (!bench::Run_Python_Script({script.string(), st.points_file.string()}, screen)) {
            state.SkipWithError(
                "the qhull peer did not run (/usr/bin/python3 with numpy and scipy)");
            return;
        }
    }
    auto peer = bench::Read_Key_Values(screen);
    state.counters["cube_qhull_ms"] = 1e3 * peer["cube_seconds"];
    state.counters["cube_latticeview_ms"] = 1e3 * st.cube_seconds;
    state.counters["cube_latticeview_over_qhull"] =
        peer["cube_seconds"] > 0 ? st.cube_seconds / peer["cube_seconds"] : -1.0;
    state.counters["sphere_qhull_ms"] = 1e3 * peer["sphere_seconds"];
    state.counters["sphere_latticeview_ms"] = 1e3 * st.sphere_seconds;
    state.counters["sphere_latticeview_over_qhull"] =
        peer["sphere_seconds"] > 0 ? st.sphere_seconds / peer["sphere_seconds"] : -1.0;
    if (static_cast<std::size_t>(peer["cube_triangles"]) != st.cube_triangles ||
        static_cast<std::size_t>(peer["sphere_triangles"]) != st.sphere_triangles)
        state.SkipWithError("the triangle counts differ");
    std::error_code ec;
    fs::remove_all(st.scratch, ec);
}
BENCHMARK(BM_QhullConvexHull)->Unit(benchmark::kSecond)->Iterations(1);

// The rutile scene with a box of Box_Cells cells along each axis.
bool rutile_box(std::string& error, long& atoms) {
    Reset_Scene();
    if (!Set_View_Cell({4.594, 4.594, 2.959}, {90, 90, 90})) {
        error = "the cell cannot be set";
        return false;
    }
    Set_Scene_Space_Group("P 42/m n m");
    if (!Set_Display_Limits(0, Box_Cells - 1e-3, 0, Box_Cells - 1e-3, 0, Box_Cells - 1e-3)) {
        error = "the box cannot be set";
        return false;
    }
    Add_Atom_Object("Ti1", "Ti", {0, 0, 0}, 0.5, 0.6, false);
    Add_Atom_Object("O1", "O", {0.3049, 0.3049, 0}, 0.5, 0.6, false);
    Add_Bond_By_Labels("Ti1", "O1", 0.0, 2.2, 1.0, false);
    atoms = 0;
    for (const Atom_Object& a : The_Scene().atoms) atoms += static_cast<long>(a.positions.size());
    atoms *= long(Box_Cells) * Box_Cells * Box_Cells;
    return true;
}

void BM_LatticeviewPolyhedraAdd(benchmark::State& state) {
    std::string error;
    long atoms = 0;
    if (!rutile_box(error, atoms)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        Delete_All_Polyhedra();
        Add_Polyhedron_Object("Ti1", false);
    }
    state.counters["atoms"] = static_cast<double>(atoms);
    state.counters["objects"] = static_cast<double>(The_Polyhedra().objects.size());
}
BENCHMARK(BM_LatticeviewPolyhedraAdd)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LatticeviewPolyhedraRebuild(benchmark::State& state) {
    std::string error;
    long atoms = 0;
    if (!rutile_box(error, atoms)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Add_Polyhedron_Object("Ti1", false);
    if (The_Polyhedra().objects.size() != 1) {
        state.SkipWithError("no polyhedra");
        return;
    }
    for (auto _ : state) {
        The_Scene().box_changed = true;
        Draw_Polyhedra();
    }
    const int list = The_Polyhedra().objects.front().display_list;
    long placed = 0;
    for (const gui::Gl_Command& c : gui::Gl_List_Commands(list))
        placed += std::holds_alternative<gui::gl_cmd::Call_List>(c);
    state.counters["atoms"] = static_cast<double>(atoms);
    state.counters["polyhedra"] = static_cast<double>(placed);
    Reset_Scene();
}
BENCHMARK(BM_LatticeviewPolyhedraRebuild)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
