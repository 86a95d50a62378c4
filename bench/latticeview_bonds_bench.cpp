// SPDX-License-Identifier: GPL-3.0-or-later
// Latticeview's bond search over a scene of 9,984 atoms against a numpy
// reference on scipy's cKDTree, as a ratio in one run. The scene: a cubic
// cell of 45 A in F m -3 m with 26 Si and 26 O atom objects at general
// positions drawn with a fixed seed (192 positions each, about 0.11 atoms
// per cubic angstrom, like an oxide), and the rules CONN Si O 0 2.5 and
// CONN O O 0 2.5. Timed here: Find_Bond_Pairs over both rules (the grid
// index the viewer uses) and, once, the direct loop over every position pair
// and the 27 translations that gives the same bonds; timed by the peer
// (bench/latticeview_bonds_ckdtree.py, run once by /usr/bin/python3): the
// periodic trees of the same Cartesian positions and their pairs within
// 2.5 A. Counters give the times, the ratios and both bond counts, which
// must agree (dmax is far below half the cell edge, so each pair has one
// image in range and the minimum image of the periodic tree is every bond).
//   build/release/bench/latticeview_bonds_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "pair_search_detail.hpp"
#include "peer_script.hpp"
#include "scene.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::latticeview;

constexpr double Edge = 45.0, Dmax = 2.5;
constexpr int Objects_Per_Symbol = 26;

struct Bench_State {
    bool ready = false;
    std::string error;
    std::vector<Atom_Object> si, o;
    fs::path scratch, positions_file;
    long long bonds = -1;
    double seconds = 0;
};
Bench_State st;

long long count_bonds(const std::vector<Bond_Pair_Set>& sets) {
    long long n = 0;
    for (const Bond_Pair_Set& s : sets)
        for (const auto& b : s.bonds)
            if (b != std::array<double, 6>{}) ++n;
    return n;
}

// The orbit of x under the group, reduced into [0, 1), without duplicates.
std::vector<Vec3> orbit(const symmetry::Space_Group_Data& group, const Vec3& x) {
    std::vector<Vec3> out;
    const core::Vec3<float> xf{static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])};
    for (const symmetry::Sym_Op& op : group.Operators) {
        const core::Vec3<float> y = symmetry::Apply_Sym_Op(op, xf);
        Vec3 p{y[0], y[1], y[2]};
        for (double& v : p) v -= std::floor(v);
        bool dup = false;
        for (const Vec3& q : out) {
            double d = 0;
            for (int i = 0; i < 3; ++i) d += std::fabs(std::remainder(p[i] - q[i], 1.0));
            if (d < 2e-4) dup = true;
        }
        if (!dup) out.push_back(p);
    }
    return out;
}

bool prepare() {
    if (st.ready || !st.error.empty()) return st.ready;
    Reset_Scene();
    if (!Set_View_Cell({Edge, Edge, Edge}, {90, 90, 90})) {
        st.error = "the cell cannot be set";
        return false;
    }
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("F m -3 m", group);
    if (group.Operators.size() != 192) {
        st.error = "F m -3 m does not have 192 operators";
        return false;
    }
    if (!bench::Make_Scratch_Dir("latticeview_bonds_bench", st.scratch)) {
        st.error = "no scratch directory";
        return false;
    }
    st.positions_file = st.scratch / "positions.txt";
    std::ofstream out(st.positions_file);
    out << "# edge " << Edge << " dmax " << Dmax << '\n';
    std::mt19937 gen(20261230u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int n = 0; n < 2 * Objects_Per_Symbol; ++n) {
        Atom_Object a;
        const bool is_si = n % 2 == 0;
        a.label = (is_si ? "Si" : "O") + std::to_string(n / 2 + 1);
        a.symbol = is_si ? "Si" : "O ";
        // A general position: away from the mirror planes and axes.
        a.xyz = {0.05 + 0.4 * u(gen), 0.05 + 0.4 * u(gen), 0.05 + 0.4 * u(gen)};
        a.positions = orbit(group, a.xyz);
        a.multiplicity = static_cast<int>(a.positions.size());
        for (const Vec3& p : a.positions)
            out << (is_si ? 0 : 1) << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        (is_si ? st.si : st.o).push_back(std::move(a));
    }
    out.flush();
    if (!out) {
        st.error = "the positions cannot be written";
        return false;
    }
    st.ready = true;
    return true;
}

std::size_t position_count() {
    std::size_t n = 0;
    for (const auto* list : {&st.si, &st.o})
        for (const Atom_Object& a : *list) n += a.positions.size();
    return n;
}

void BM_LatticeviewBondSearch(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(st.error.c_str());
        return;
    }
    double total = 0;
    long long bonds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto si_o = Find_Bond_Pairs(st.si, st.o, 0.0, Dmax, true);
        const auto o_o = Find_Bond_Pairs(st.o, st.o, 0.0, Dmax, true);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bonds = count_bonds(si_o) + count_bonds(o_o);
        benchmark::DoNotOptimize(si_o.data());
    }
    st.seconds = total / static_cast<double>(state.iterations());
    st.bonds = bonds;
    state.counters["atoms"] = static_cast<double>(position_count());
    state.counters["bonds"] = static_cast<double>(bonds);
}
BENCHMARK(BM_LatticeviewBondSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// The direct loop once, to show what the index saves (same bonds).
void BM_LatticeviewBondSearchDirect(benchmark::State& state) {
    if (!prepare()) {
        state.SkipWithError(st.error.c_str());
        return;
    }
    long long bonds = 0;
    for (auto _ : state) {
        const auto si_o = detail::Find_Bond_Pairs_Direct(st.si, st.o, 0.0, Dmax, true);
        const auto o_o = detail::Find_Bond_Pairs_Direct(st.o, st.o, 0.0, Dmax, true);
        bonds = count_bonds(si_o) + count_bonds(o_o);
    }
    state.counters["bonds"] = static_cast<double>(bonds);
    if (st.bonds >= 0 && bonds != st.bonds) state.SkipWithError("the direct loop found other bonds");
}
BENCHMARK(BM_LatticeviewBondSearchDirect)->Unit(benchmark::kSecond)->Iterations(1);

// The peer once, with the ratio of the wall times of this run.
void BM_CKDTreeBondSearch(benchmark::State& state) {
    if (!st.ready || st.seconds <= 0) {
        state.SkipWithError("the viewer's search did not run");
        return;
    }
    const fs::path script = fs::path(KESTREL_SOURCE_DIR) / "bench" / "latticeview_bonds_ckdtree.py";
    const fs::path screen = st.scratch / "peer.txt";
    for (auto _ : state) {
        if (!bench::Run_Python_Script({script.string(), st.positions_file.string()}, screen)) {
            state.SkipWithError("the cKDTree peer did not run (/usr/bin/python3 with numpy and scipy)");
            return;
        }
    }
    auto peer = bench::Read_Key_Values(screen);
    const double seconds = peer["seconds"];
    state.counters["ckdtree_seconds"] = seconds;
    state.counters["latticeview_seconds"] = st.seconds;
    state.counters["latticeview_over_ckdtree"] = seconds > 0 ? st.seconds / seconds : -1.0;
    state.counters["ckdtree_bonds"] = peer["bonds"];
    state.counters["latticeview_bonds"] = static_cast<double>(st.bonds);
    if (static_cast<long long>(peer["bonds"]) != st.bonds) state.SkipWithError("the bond counts differ");
    std::error_code ec;
    fs::remove_all(st.scratch, ec);
}
BENCHMARK(BM_CKDTreeBondSearch)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
