// SPDX-License-Identifier: GPL-3.0-or-later
// One annealing move on the P1 search of the engine's tests (three atoms,
// the 347 reflections of tests/data/anneal/p1_three_atoms.txt): the move of
// one coordinate, the structure factors of every reflection and the
// R-factor, then the move undone; against lib/optim's structure-factor
// module doing the same update (the moved atom's terms recomputed and all
// reflections re-summed) with the same R-factor.
//   build/release/bench/engine_anneal_bench
// The counter "moves" is moves per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/job/profile_tables.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_state.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace {

using namespace kestrel;

struct Reference {
    std::array<float, 6> cell{};
    std::vector<std::array<float, 4>> atoms;  // f, x, y, z
    std::vector<std::array<float, 5>> refl;   // h, k, l, sin(theta)/lambda, F^2
};

const Reference& reference() {
    static const Reference r = [] {
        Reference out;
        std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/engine/tests/data/anneal/p1_three_atoms.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string key, label;
            s >> key;
            if (key == "cell") {
                for (float& v : out.cell) s >> v;
            } else if (key == "atom") {
                std::array<float, 4> a{};
                s >> label >> a[0] >> a[1] >> a[2] >> a[3];
                out.atoms.push_back(a);
            } else if (key == "refl") {
                std::array<float, 5> f{};
                for (float& v : f) s >> v;
                out.refl.push_back(f);
            }
        }
        return out;
    }();
    return r;
}

// The engine's job of the search, the atoms at the truth, parameter 1 the
// x of atom 2.
std::unique_ptr<engine::Engine_Job> engine_job() {
    using namespace engine;
    const Reference& ref = reference();
    const int nref = static_cast<int>(ref.refl.size());
    auto job = std::make_unique<Engine_Job>();
    job->dims = {4 * nref, nref, 4, 4};
    job->state.kept.header.NPATT = 1;
    Allocate_Dynamic_Arrays(*job);
    auto& st = job->state;
    auto& b = st.r.phase_params[0].ref();
    st.r.run.Nph = 1;
    st.r.run.Nre = 1;
    st.r.run.Refined_Parameter_Count = 1;
    auto& pc = st.r.phase[0];
    pc.Nat = 3;
    pc.Nsym = 1;
    pc.Cen = 1;
    st.r.symmetry[0].Operator_Code[0] = 1;
    st.r.phase_pattern[0][0].Irf = 4;
    std::array<float, 6> m{};
    Reciprocal_Metric_Coefficients(ref.cell, m);
    for (int j = 0; j < 6; ++j) b.Par_Value[0][5 + j] = m[j];
    b.Par_Value[0][0] = 1.0f;
    auto& a = job->arrays;
    for (int i = 0; i < nref; ++i) {
        const auto& f = ref.refl[i];
        const int r = nref - 1 - i;
        Reflection_At(a.IREFS, r, 0) = *Encode_Reflection_Code(int(f[0]), int(f[1]), int(f[2]), 0, 1);
        Reflection_At(a.ICOD, r, 0) = 1;
        Reflection_At(a.FOBS, r, 0) = f[4];
        Reflection_At(a.SIGM, r, 0) = 1.0f;
        REFS_at(a.REFS, r, 3, 0) = f[3];
    }
    for (int i = 0; i < 3; ++i) {
        Species_Slot& sp = st.r.species[0].Slot[i];
        sp.Name = "X" + std::to_string(i);
        sp.Coeff[8] = ref.atoms[i][0];
        Atom_Entry& e = st.r.atoms[i];
        Set_Species_Index(e, 1, 0, i + 1);
        e.Atom_Value[4] = 1.0f;
        for (int c = 0; c < 3; ++c) e.Atom_Value[c] = ref.atoms[i][c + 1];
    }
    st.r.species[0].N_Species = 3;
    st.r.atoms[1].Atom_Number[0] = 1;
    st.r.atoms[1].Atom_Code[0] = 1.0f;
    a.ILI.data[0] = 1;
    a.NUMPAR.data[0] = 1;
    std::array<std::array<float, 3>, 3> g{};
    g[0][0] = m[0], g[1][1] = m[1], g[2][2] = m[2], g[1][2] = m[3], g[0][2] = m[4], g[0][1] = m[5];
    Anneal_Form_Factors(*job, 1, 1, 0, nref, 1, g);
    return job;
}

void BM_engine_anneal_move(benchmark::State& state) {
    using namespace engine;
    engine_session().hooks.message_sink = [](std::string_view) {};
    auto job = engine_job();
    const int nref = static_cast<int>(reference().refl.size());
    double obs = 0;
    for (const auto& f : reference().refl) obs += f[4];
    Anneal_Move_Tables t;
    Build_Anneal_Move_Tables(*job, 1, 1, 3, 0, 1, t);
    Anneal_Context ctx;
    Anneal_Move_Undo undo;
    float step = 0.001f;
    for (auto _ : state) {
        int position = 1;
        float d = step;
        undo.clear();
        Anneal_Move_Parameter(*job, 1, 1, 1, position, t, d, &undo);
        benchmark::DoNotOptimize(Sim_Anneal_Cost(*job, ctx, 1, 1, 0, nref, 1, float(obs)));
        undo.restore();
        step = -step;
    }
    state.counters["moves"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// lib/optim: the same structure (constant scattering is not a species of its
// tables: C, O and S with their X-ray form factors, the cost of a term the
// same), one atom moved, its terms recomputed and every reflection summed,
// then the R-factor on F^2.
void BM_optim_update_move(benchmark::State& state) {
    const Reference& ref = reference();
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("P 1", group);
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({ref.cell[0], ref.cell[1], ref.cell[2]}, {ref.cell[3], ref.cell[4], ref.cell[5]}, cell);
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(3, atoms);
    const char* el[3] = {"C", "O", "S"};
    for (int i = 0; i < 3; ++i) {
        crystal::Atom_Record& a = atoms.Atoms[i];
        a.Chem_Symbol = core::fixed(el[i], 2);
        a.Scatt_Symbol = core::fixed(el[i], 4);
        a.Coords = {ref.atoms[i][1], ref.atoms[i][2], ref.atoms[i][3]};
        a.Occ = 1.0f;
    }
    crystal::Reflection_List reflex;
    crystal::Generate_Reflection_List(cell, group, true, 0.0f, 0.45f, "s", 2000, reflex);
    optim::Allocate_Form_Factor_Tables(reflex, atoms, group, "XRA", 1.54059f);
    optim::Setup_Structure_Factors(atoms, group, reflex, "XRA", 1.54059f);
    const int moved[] = {2};
    std::vector<float> fobs(static_cast<std::size_t>(reflex.Num_Refs));
    double obs = 0;
    for (int i = 0; i < reflex.Num_Refs; ++i) obs += fobs[i] = reflex.Refs[i].Fc * reflex.Refs[i].Fc;
    float shift = 0.001f;
    for (auto _ : state) {
        atoms.Atoms[1].Coords[0] += shift;
        optim::Update_Structure_Factors(reflex, atoms, group, moved, 1, "CO", "XRA");
        double sum = 0;
        for (int i = 0; i < reflex.Num_Refs; ++i) sum += std::abs(fobs[i] - reflex.Refs[i].Fc * reflex.Refs[i].Fc);
        benchmark::DoNotOptimize(100.0 * sum / obs);
        atoms.Atoms[1].Coords[0] -= shift;
        shift = -shift;
    }
    state.counters["moves"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["reflections"] = reflex.Num_Refs;
}

BENCHMARK(BM_engine_anneal_move)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_optim_update_move)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
