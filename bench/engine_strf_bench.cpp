// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's crystal structure-factor kernel on 100 atoms in P 4 3 2 (24
// operators, a = 25 A) and 5000 reflections: F^2 alone, and F^2 with the
// derivatives of the positions, Biso and occupancy of every atom (500
// parameters), against lib/optim's structure-factor set-up (thermal and
// geometric tables and the X-ray sum) on the same structure. The structure
// is written to the temporary directory (kestrel_strf_bench_structure.txt)
// for cctbx's direct summation and direct gradients, timed by
// tools/engine/strf_bench_cctbx.py in the same run:
//   build/release/bench/engine_strf_bench && /usr/bin/python3 tools/engine/strf_bench_cctbx.py
// The counter "per_term" is the time per atom x operator x reflection term.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "random_structure.hpp"

namespace {

using namespace kestrel;

using namespace bench_structure;

struct Bench_Structure : Random_Structure {
    std::unique_ptr<engine::Engine_Job> job;
};

Bench_Structure& structure() {
    static Bench_Structure b = [] {
        Bench_Structure s;
        build_random_structure(20261228, s);

        // The engine's job: phase 1 with the group's operators as codes,
        // the species of the built-in table, 5 refined slots per atom.
        s.job = std::make_unique<engine::Engine_Job>();
        engine::Engine_State& st = s.job->state;
        st.r.phase[0].Nat = n_atoms;
        st.r.phase[0].Nsym = s.group.Reduced_Op_Count;
        for (int n = 0; n < s.group.Reduced_Op_Count; ++n) {
            int code = 0;
            symmetry::Standard_Rotation_Index(s.group.Operators[static_cast<std::size_t>(n)].Rotation_Part, 1, 36, code);
            st.r.symmetry[0].Operator_Code[static_cast<std::size_t>(n)] = code;
            const auto& t = s.group.Operators[static_cast<std::size_t>(n)].Translation_Part;
            st.r.symmetry[0].Operator_Translation[static_cast<std::size_t>(n)] = {t[0], t[1], t[2]};
        }
        for (int j = 0; j < n_atoms; ++j) {
            const crystal::Atom_Record& a = s.atoms.Atoms[static_cast<std::size_t>(j)];
            engine::Atom_Entry& e = st.r.atoms[static_cast<std::size_t>(j)];
            e.Typ = elements[j % 5];
            e.Atom = e.Typ + std::to_string(j);
            for (int k = 0; k < 3; ++k) e.Atom_Value[static_cast<std::size_t>(k)] = a.Coords[k];
            e.Atom_Value[3] = a.Biso;
            e.Atom_Value[4] = 1.0f;
            for (int k = 0; k < 5; ++k) {
                e.Atom_Number[static_cast<std::size_t>(k)] = 5 * j + k + 1;
                e.Atom_Code[static_cast<std::size_t>(k)] = 1.0f;
            }
        }
        st.r.run.Refined_Parameter_Count = 5 * n_atoms;
        engine::Set_Scattering_Coefficients(*s.job, 1, 1, n_atoms, 0, 3, 0);

        write_structure_file(s, "kestrel_strf_bench_structure.txt");
        return s;
    }();
    return b;
}

void run_kernel(benchmark::State& state, bool derivatives) {
    Bench_Structure& s = structure();
    engine::Strf_Context ctx;
    std::vector<float> deriv(5 * n_atoms);
    const int nsym = s.group.Reduced_Op_Count;
    float sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < s.reflex.Num_Refs; ++i) {
            const auto& r = s.reflex.Refs[static_cast<std::size_t>(i)];
            float f2 = 0;
            if (derivatives) std::fill(deriv.begin(), deriv.end(), 0.0f);
            engine::Calc_Strf_Jbt0(*s.job, ctx, 1, i + 1, 1, nsym, n_atoms, 0, 1,
                                   {float(r.H[0]), float(r.H[1]), float(r.H[2])}, r.S * r.S, f2,
                                   derivatives ? std::span<float>(deriv) : std::span<float>());
            sum += f2;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(deriv.data());
    }
    per_term(state, s.terms);
}

void BM_jbt0_f2(benchmark::State& state) { run_kernel(state, false); }
void BM_jbt0_f2_and_derivatives(benchmark::State& state) { run_kernel(state, true); }

void BM_optim_setup(benchmark::State& state) {
    Bench_Structure& s = structure();
    crystal::Reflection_List reflex = s.reflex;
    optim::Allocate_Form_Factor_Tables(reflex, s.atoms, s.group, "XRA", 1.54059f);
    for (auto _ : state) {
        optim::Setup_Structure_Factors(s.atoms, s.group, reflex, "XRA", 1.54059f);
        benchmark::DoNotOptimize(reflex.Refs.data());
    }
    per_term(state, s.terms);
}

BENCHMARK(BM_jbt0_f2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jbt0_f2_and_derivatives)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_optim_setup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
