// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the annealing sources: the places of the model that carry
// parameters (atom columns, phase slots, domain populations) and the
// per-parameter work arrays, each with its bounds checked.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
struct Strf_Call;
}

namespace kestrel::engine::anneal_detail {

inline std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// The kernel call for reflection h (1-based) of a phase in a pattern: its
// indices with the propagation vector it belongs to added, and s^2 from the
// reflection list (defined with the cost's intensities).
Strf_Call Reflection_Kernel_Call(Engine_Job& job, int pattern, int phase, int atom_offset, int h);

// A place of the model: its value, multiplier and parameter number.
struct Place {
    float* value = nullptr;
    float multiplier = 0.0f;
    int number = 0;
};

inline Place atom_place(Engine_Job& job, int n, int p) {  // n, p 1-based
    Atom_Entry& a = job.state.r.atoms[ix(n - 1)];
    return {&a.Atom_Value[ix(p - 1)], a.Atom_Code[ix(p - 1)], a.Atom_Number[ix(p - 1)]};
}
inline Place phase_place(Engine_Job& job, int pattern, int phase, int j) {  // all 1-based
    Phase_Params_Block& b = job.state.r.phase_params[ix(pattern - 1)].ref();
    return {&b.Par_Value[ix(phase - 1)][ix(j - 1)], b.Par_Code[ix(phase - 1)][ix(j - 1)],
            b.Par_Number[ix(phase - 1)][ix(j - 1)]};
}

// The phase's domain set, or null.
inline Magnetic_Domain_Record* domain_set(Engine_Job& job, int phase) {
    const int idx = job.state.kept.phase[ix(phase - 1)].Domain_Record_Index;
    auto& recs = job.state.kept.domain_records;
    if (idx < 1 || idx > static_cast<int>(recs.size())) return nullptr;
    return &recs[ix(idx - 1)];
}
inline int domain_count(const Magnetic_Domain_Record& d) {
    return std::clamp(d.Domain_Count, 0, static_cast<int>(d.Domain.size()));
}
// Population q: d (population of domain d) or count + d (its chiral one).
inline Domain_Population& population(Magnetic_Domain_Record& d, int q) {
    const int n = domain_count(d);
    return q <= n ? d.Domain[ix(q - 1)][0] : d.Domain[ix(q - n - 1)][1];
}
inline Place population_place(Domain_Population& p) {
    return {&p.Value, p.Code, static_cast<int>(p.Number)};
}

// The atoms of the phase that lie in the atom table.
inline int atoms_in_table(int atom_offset, int nat) { return std::clamp(nat, 0, std::max(0, NATS - atom_offset)); }

// Per-parameter arrays: element of parameter n (1-based), or null outside.
template <class T>
T* param_at(Engine_Array<T>& a, int n) {
    return n >= 1 && n <= a.size() ? &a.data[ix(n - 1)] : nullptr;
}
inline bool selected(Engine_Job& job, int n) {
    const int* s = param_at(job.arrays.NUMPAR, n);
    return s != nullptr && *s == 1;
}
inline void clear_marks(Engine_Job& job) { std::fill(job.arrays.IANA.data.begin(), job.arrays.IANA.data.end(), 0); }

// Visits every place of the phase in the order of the configuration pass:
// atoms (columns 1..64), phase slots 1..1800, then population and chiral
// population of each domain. f(Place&) for every place with a number.
template <class F>
void for_each_place(Engine_Job& job, int pattern, int phase, int atom_offset, int nat, bool populations, F&& f) {
    const int na = atoms_in_table(atom_offset, nat);
    for (int i = 1; i <= na; ++i)
        for (int p = 1; p <= NAT_P; ++p) {
            Place pl = atom_place(job, atom_offset + i, p);
            if (pl.number != 0) f(pl);
        }
    if (pattern >= 1 && pattern <= static_cast<int>(job.state.r.phase_params.size()))
        for (int j = 1; j <= MPAR; ++j) {
            Place pl = phase_place(job, pattern, phase, j);
            if (pl.number != 0) f(pl);
        }
    if (!populations) return;
    if (Magnetic_Domain_Record* d = domain_set(job, phase))
        for (int k = 0; k < domain_count(*d); ++k)
            for (Domain_Population& pop : d->Domain[ix(k)]) {
                Place pl = population_place(pop);
                if (pl.number != 0) f(pl);
            }
}

// The reciprocal-metric coefficients A ... F of a phase (slots 6 ... 11 of
// the pattern, n 0-based) as the form-factor table takes them: A, B, C on
// the diagonal, D, E, F at (2, 3), (1, 3), (1, 2).
inline std::array<std::array<float, 3>, 3> reciprocal_metric(const Engine_State& st, int n, int phase) {
    std::array<std::array<float, 3>, 3> cell{};
    cell[0][0] = Phase_Param(st, n, phase - 1, 6);
    cell[1][1] = Phase_Param(st, n, phase - 1, 7);
    cell[2][2] = Phase_Param(st, n, phase - 1, 8);
    cell[1][2] = Phase_Param(st, n, phase - 1, 9);
    cell[0][2] = Phase_Param(st, n, phase - 1, 10);
    cell[0][1] = Phase_Param(st, n, phase - 1, 11);
    return cell;
}

// The observation statistics of a phase's intensity data in a pattern
// (1-based): those the intensity calculation keeps, or, before it has any,
// those the intensity-file reader counted.
struct Observation_Stats {
    int count = 0;
    float sum = 0.0f, mean_variance = 0.0f;
    int refined = 0;  // the refined parameters of the phase
};
inline Observation_Stats observation_stats(const Engine_Job& job, int pattern, int phase) {
    const auto& d = job.state.r.intensities.Data[ix(pattern - 1)][ix(phase - 1)];
    Observation_Stats s{d.Sums.Nobserv, d.Sums.SumF2, d.Sums.Mean_Variance, d.Phase_Param_Count};
    if (s.count == 0) {
        const auto& f = job.state.r.intensity.Phase[ix(pattern - 1)][ix(phase - 1)];
        s.count = f.Nobs;
        s.sum = f.SumF2;
        s.mean_variance = f.MeanVariance;
    }
    return s;
}

}  // namespace kestrel::engine::anneal_detail
