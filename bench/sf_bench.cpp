// SPDX-License-Identifier: GPL-3.0-or-later
// Structure factors of 5000 reflections from 100 atoms in P 4 3 2 (24
// operators, a = 25 A): the table allocation, the set-up (thermal and
// geometric tables and the X-ray sum) and the update after one atom moved
// with its re-sum, against gemmi's StructureFactorCalculatorX on the same
// structure. The structure is written to the temporary directory
// (kestrel_sf_bench_structure.txt) for cctbx's direct summation, timed by
// tools/optim/sf_bench_cctbx.py in the same run:
//   build/release/bench/sf_bench && /usr/bin/python3 tools/optim/sf_bench_cctbx.py
// The counter "per_term" is the time per atom x operator x reflection term.
#include <benchmark/benchmark.h>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#ifdef KESTREL_HAVE_GEMMI
#include <gemmi/it92.hpp>
#include <gemmi/sfcalc.hpp>
#include <gemmi/small.hpp>
#endif

#include "random_structure.hpp"

namespace {

using namespace kestrel;

using namespace bench_structure;

using Bench_Structure = Random_Structure;

const Bench_Structure& structure() {
    static const Bench_Structure b = [] {
        Bench_Structure s;
        build_random_structure(20261227, s);
        // The same structure for the cctbx script.
        write_structure_file(s, "kestrel_sf_bench_structure.txt");
        return s;
    }();
    return b;
}

void BM_allocate_tables(benchmark::State& state) {
    const Bench_Structure& s = structure();
    crystal::Reflection_List reflex = s.reflex;
    for (auto _ : state) {
        optim::Allocate_Form_Factor_Tables(reflex, s.atoms, s.group, "XRA", 1.54059f);
        benchmark::DoNotOptimize(optim::sf_state().AF0.data());
    }
    state.counters["reflections"] = reflex.Num_Refs;
}

void BM_setup(benchmark::State& state) {
    const Bench_Structure& s = structure();
    crystal::Reflection_List reflex = s.reflex;
    optim::Allocate_Form_Factor_Tables(reflex, s.atoms, s.group, "XRA", 1.54059f);
    for (auto _ : state) {
        optim::Setup_Structure_Factors(s.atoms, s.group, reflex, "XRA", 1.54059f);
        benchmark::DoNotOptimize(reflex.Refs.data());
    }
    per_term(state, s.terms);
}

void BM_update_one_atom(benchmark::State& state) {
    const Bench_Structure& s = structure();
    crystal::Atom_List atoms = s.atoms;
    crystal::Reflection_List reflex = s.reflex;
    optim::Allocate_Form_Factor_Tables(reflex, atoms, s.group, "XRA", 1.54059f);
    optim::Setup_Structure_Factors(atoms, s.group, reflex, "XRA", 1.54059f);
    const int moved[] = {17};
    float shift = 0.001f;
    for (auto _ : state) {
        atoms.Atoms[16].Coords[0] += shift;
        shift = -shift;
        optim::Update_Structure_Factors(reflex, atoms, s.group, moved, 1, "CO", "XRA");
        benchmark::DoNotOptimize(reflex.Refs.data());
    }
    per_term(state, s.terms / n_atoms);
}

#ifdef KESTREL_HAVE_GEMMI
void BM_gemmi_sum(benchmark::State& state) {
    const Bench_Structure& s = structure();
    gemmi::SmallStructure small;
    small.cell.set(cell_a, cell_a, cell_a, 90, 90, 90);
    small.spacegroup_hm = "P 4 3 2";
    for (const auto& a : s.atoms.Atoms) {
        gemmi::SmallStructure::Site site;
        site.label = std::string(core::trim(a.Chem_Symbol));
        site.type_symbol = site.label;
        site.element = gemmi::Element(site.label);
        site.fract = gemmi::Fractional(a.Coords[0], a.Coords[1], a.Coords[2]);
        site.occ = 1.0;
        site.u_iso = a.Biso / (8 * gemmi::pi() * gemmi::pi());
        small.sites.push_back(site);
    }
    small.setup_cell_images();
    gemmi::StructureFactorCalculator<gemmi::IT92<double>> calc(small.cell);
    std::vector<std::complex<double>> f(static_cast<std::size_t>(s.reflex.Num_Refs));
    for (auto _ : state) {
        for (int i = 0; i < s.reflex.Num_Refs; ++i) {
            const auto& h = s.reflex.Refs[static_cast<std::size_t>(i)].H;
            f[static_cast<std::size_t>(i)] = calc.calculate_sf_from_small_structure(small, {{h[0], h[1], h[2]}});
        }
        benchmark::DoNotOptimize(f.data());
    }
    per_term(state, s.terms);
}
BENCHMARK(BM_gemmi_sum)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_allocate_tables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_setup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_update_one_atom)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
