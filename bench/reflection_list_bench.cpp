// SPDX-License-Identifier: GPL-3.0-or-later
// Unique reflection lists to d = 0.5 A (s_max = 1), sorted by sin(theta)/lambda
// with multiplicities, over eleven groups of every crystal family, side by side
// with gemmi (when found): its reciprocal asymmetric unit, systematic
// absences and group operators on the same cell and limit, the stabiliser of
// each reflection giving its multiplicity, then a sort by 1/d^2. Both sides
// must give the same number of reflections and the same sum of
// multiplicities (the number of reflections in the sphere); a disagreement
// stops the run. cctbx's miller.build_set on two of the cells is timed by
// tools/crystal/reflection_list_bench_cctbx.py in the same session.
#include <benchmark/benchmark.h>

#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#if KESTREL_HAVE_GEMMI
#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kestrel;

struct Case {
    const char* symbol;  // HM symbol, read by both sides
    float cell[6];
};

constexpr float s_max = 1.0f;

struct Kestrel_List {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    std::vector<crystal::Hkl_Record> refs;
    int n = 0;

    explicit Kestrel_List(const Case& c) {
        crystal::Build_Crystal_Cell({c.cell[0], c.cell[1], c.cell[2]}, {c.cell[3], c.cell[4], c.cell[5]}, cell);
        symmetry::Set_SpaceGroup(c.symbol, group);
        refs.resize(static_cast<std::size_t>(
            crystal::Get_Max_Num_Reflections(s_max, cell.Cell_Volume, std::nullopt, 1)));
    }
    void run() { crystal::Generate_Unique_Reflections(cell, group, true, 0.0f, s_max, "s", n, refs); }
    long long sum_mult() const {
        long long s = 0;
        for (int i = 0; i < n; ++i) s += refs[static_cast<std::size_t>(i)].Mult;
        return s;
    }
};

#if KESTREL_HAVE_GEMMI
struct Gemmi_Entry {
    gemmi::Op::Miller hkl;
    int mult;
    double inv_d2;
};

struct Gemmi_List {
    gemmi::UnitCell cell;
    const gemmi::SpaceGroup* sg;
    gemmi::GroupOps ops;
    std::vector<Gemmi_Entry> refs;

    explicit Gemmi_List(const Case& c)
        : cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]),
          sg(gemmi::find_spacegroup_by_name(c.symbol)), ops(sg->operations()) {}

    void run() {
        refs.clear();
        const gemmi::ReciprocalAsu asu(sg);
        // A reflection on the limit (1/d^2 = 4 s_max^2 exactly) is kept, as
        // on the other side: its 1/d^2 may round just above the limit.
        const double limit = 4.0 * double(s_max) * double(s_max) * (1.0 + 1e-9);
        const int hm = int(2 * cell.a * s_max + 1), km = int(2 * cell.b * s_max + 1),
                  lm = int(2 * cell.c * s_max + 1);
        const bool centric = ops.is_centrosymmetric();
        const int n = static_cast<int>(ops.sym_ops.size());
        for (int h = -hm; h <= hm; ++h)
            for (int k = -km; k <= km; ++k)
                for (int l = -lm; l <= lm; ++l) {
                    const gemmi::Op::Miller hkl{{h, k, l}};
                    if ((h == 0 && k == 0 && l == 0) || !asu.is_in(hkl)) continue;
                    const double inv_d2 = cell.calculate_1_d2(hkl);
                    if (inv_d2 > limit || ops.is_systematically_absent(hkl)) continue;
                    // Orbit in the Laue group: its order over the stabiliser.
                    const gemmi::Op::Miller plus{{24 * h, 24 * k, 24 * l}}, minus{{-24 * h, -24 * k, -24 * l}};
                    int fixed = 0;
                    for (const gemmi::Op& op : ops.sym_ops) {
                        const gemmi::Op::Miller r = op.apply_to_hkl_without_division(hkl);
                        if (r == plus || (!centric && r == minus)) ++fixed;
                    }
                    refs.push_back({hkl, (centric ? n : 2 * n) / fixed, inv_d2});
                }
        std::sort(refs.begin(), refs.end(),
                  [](const Gemmi_Entry& a, const Gemmi_Entry& b) { return a.inv_d2 < b.inv_d2; });
    }
    long long sum_mult() const {
        long long s = 0;
        for (const Gemmi_Entry& e : refs) s += e.mult;
        return s;
    }
};
#endif

const Case cases[] = {
    {"P 1", {20, 21, 22, 81, 86, 79}},           {"P -1", {20, 21, 22, 81, 86, 79}},
    {"P 1 21/c 1", {12, 15, 18, 90, 105, 90}},
    {"C 1 2/c 1", {20, 12, 15, 90, 110, 90}},    {"P 21 21 21", {12, 15, 18, 90, 90, 90}},
    {"P n m a", {14, 10, 16, 90, 90, 90}},       {"I 4/m m m", {14, 14, 20, 90, 90, 90}},
    {"P 41 21 2", {12, 12, 22, 90, 90, 90}},     {"R -3 m", {12, 12, 30, 90, 90, 120}},
    {"P 63/m m c", {12, 12, 20, 90, 90, 120}},   {"F m -3 m", {10, 10, 10, 90, 90, 90}},
};

void kestrel_list(benchmark::State& state, const Case& c) {
    Kestrel_List k(c);
#if KESTREL_HAVE_GEMMI
    Gemmi_List g(c);
    k.run();
    g.run();
    if (k.n != static_cast<int>(g.refs.size()) || k.sum_mult() != g.sum_mult()) {
        std::fprintf(stderr, "%s: Kestrel %d reflections, sum of multiplicities %lld; gemmi %zu, %lld\n", c.symbol,
                     k.n, k.sum_mult(), g.refs.size(), g.sum_mult());
        std::abort();
    }
#endif
    for (auto _ : state) {
        k.run();
        benchmark::DoNotOptimize(k.refs.data());
    }
    state.counters["reflections"] = k.n;
}

#if KESTREL_HAVE_GEMMI
void gemmi_list(benchmark::State& state, const Case& c) {
    Gemmi_List g(c);
    for (auto _ : state) {
        g.run();
        benchmark::DoNotOptimize(g.refs.data());
    }
    state.counters["reflections"] = static_cast<double>(g.refs.size());
}
#endif

int register_all() {
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark((std::string("kestrel/") + c.symbol).c_str(), kestrel_list, c)
            ->Unit(benchmark::kMillisecond);
#if KESTREL_HAVE_GEMMI
        benchmark::RegisterBenchmark((std::string("gemmi/") + c.symbol).c_str(), gemmi_list, c)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return 0;
}
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
