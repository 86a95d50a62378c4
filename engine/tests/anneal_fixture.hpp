// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs for the tests of the annealing search: the dynamic arrays allocated
// for small limits, the first phase block made, and helpers that place
// reflections and parameters.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/structure_factors/species.hpp"

namespace kestrel::engine::anneal_test {

inline std::unique_ptr<Engine_Job> anneal_job(int reflections, int parameters, int points = 4000) {
    auto job = test::small_job(1, points, reflections, parameters);
    Allocate_Dynamic_Arrays(*job);
    job->state.r.phase_params[0].ref();
    job->state.r.run.Nph = 1;
    job->state.r.phase[0].Nsym = 1;
    job->state.r.phase[0].Cen = 1;
    job->state.r.symmetry[0].Operator_Code[0] = 1;  // the identity
    return job;
}

// Marks parameter n as selected with its limits, as limit line v (1-based).
inline void select(Engine_Job& job, int v, int n, float lo, float hi, float step = 0.1f, int bound = 0) {
    auto& a = job.arrays;
    a.ILI.data[v - 1] = n;
    a.NUMPAR.data[n - 1] = 1;
    a.VLIM1.data[n - 1] = lo;
    a.VLIM2.data[n - 1] = hi;
    a.NAMPAR.data[n - 1] = "Par" + std::to_string(n);
    auto& lim = job.state.r.limits;
    if (static_cast<int>(lim.Step.size()) < v) {
        lim.Step.resize(v);
        lim.Bound.resize(v);
        lim.Negative_Step.resize(v);
    }
    lim.Step[v - 1] = step;
    lim.Bound[v - 1] = bound;
    job.state.r.run.Nre = std::max(job.state.r.run.Nre, v);
    job.state.r.run.Refined_Parameter_Count = std::max(job.state.r.run.Refined_Parameter_Count, n);
}

// Atom column p (1-based) of global atom i (1-based): value, parameter, multiplier.
inline void set_atom_slot(Engine_Job& job, int i, int p, float value, int number = 0, float mult = 1.0f) {
    Atom_Entry& e = job.state.r.atoms[i - 1];
    e.Atom_Value[p - 1] = value;
    e.Atom_Number[p - 1] = number;
    e.Atom_Code[p - 1] = mult;
}
inline float& atom_value(Engine_Job& job, int i, int p) { return job.state.r.atoms[i - 1].Atom_Value[p - 1]; }

inline void set_phase_slot(Engine_Job& job, int slot, float value, int number = 0, float mult = 1.0f) {
    auto& b = job.state.r.phase_params[0].ref();
    b.Par_Value[0][slot - 1] = value;
    b.Par_Number[0][slot - 1] = number;
    b.Par_Code[0][slot - 1] = mult;
}
inline float& phase_value(Engine_Job& job, int slot) { return job.state.r.phase_params[0].ref().Par_Value[0][slot - 1]; }

// A domain set of n domains for phase 1; the last population is the dependent one.
inline Magnetic_Domain_Record& domain_set(Engine_Job& job, int n, bool chiral = false) {
    auto& recs = job.state.kept.domain_records;
    recs.assign(1, Magnetic_Domain_Record{});
    job.state.kept.phase[0].Domain_Record_Index = 1;
    Magnetic_Domain_Record& d = recs[0];
    d.Domain_Count = n;
    d.Domain.resize(n);
    d.Chirality_Domains = chiral;
    return d;
}

// Reflection row r (1-based) of pattern 1.
inline void reflection(Engine_Job& job, int r, int h, int k, int l, float stl, float fobs, float sigma = 1.0f,
                       int icod = 1) {
    auto& a = job.arrays;
    Reflection_At(a.IREFS, r - 1, 0) = *Encode_Reflection_Code(h, k, l, 0, 1);
    Reflection_At(a.IHKL, r - 1, 0) = 0;
    Reflection_At(a.ICOD, r - 1, 0) = icod;
    Reflection_At(a.FOBS, r - 1, 0) = fobs;
    Reflection_At(a.SIGM, r - 1, 0) = sigma;
    Reflection_At(a.CORR, r - 1, 0) = 1.0f;
    REFS_at(a.REFS, r - 1, 3, 0) = stl;
}

// Species slot s of pattern 1 with a constant scattering factor f.
inline void constant_species(Engine_Job& job, int s, float f) {
    Species_Table& t = job.state.r.species[0];
    t.N_Species = std::max(t.N_Species, s);
    t.Slot[s - 1] = Species_Slot{};
    t.Slot[s - 1].Name = "X" + std::to_string(s);
    t.Slot[s - 1].Coeff[8] = f;
}

// A scripted source of deviates; counts the draws.
struct Script {
    std::vector<float> values;
    std::size_t next = 0;
    std::function<float()> fn() {
        return [this] {
            EXPECT_LT(next, values.size()) << "more deviates drawn than scripted";
            return next < values.size() ? values[next++] : 0.5f;
        };
    }
};

}  // namespace kestrel::engine::anneal_test
