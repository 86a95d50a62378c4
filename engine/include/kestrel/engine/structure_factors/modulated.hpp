// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor kernel of commensurate modulated phases (Jbt 15 and
// -15): Calc_Strf_Jbt15 sums every atom over the operators of the phase and
// over the basic cells of the supercell in which the modulation repeats,
// each atom displaced by its waves as they stand in that cell, normalised to
// one basic cell. The supercell and the reduction of the refined wave phases
// are made once per cycle (Modulated_Cycle_Cache, owned by the job, filled by
// Prepare_Modulated_Phase). Depends on the engine's state and the crystal
// kernels' context.
#pragma once

#include <array>
#include <span>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Strf_Context;

// The propagation vectors that enter the supercell, at most.
inline constexpr int N_SUPERCELL_VECTORS = 48;
// Displacive waves of an atom, at most (slots 19..60).
inline constexpr int N_WAVES = 6;

// The denominator of a component of a propagation vector: the first t of
// the search over numerators o = 1..500 (outer) and denominators t =
// 2..1000 (inner) with |o/t - |k|| < 0.001; 1 for an integral component
// (within the maths tolerance); 0 when the search finds none.
int Fraction_Denominator(float k) noexcept;

// The supercell of a modulated phase: along each axis the least common
// multiple of the denominators of the components of its vectors (the given
// ones when the reader appended their negatives; magnetic vectors count as
// integral). Missing: components whose denominator the search did not find,
// taken as 1.
struct Modulated_Supercell {
    std::array<int, 3> N{1, 1, 1};
    int Missing = 0;
};
Modulated_Supercell Supercell_Of(const Engine_Job& job, int Phase);

// Per phase: the supercell of the current vectors, ready once per cycle.
struct Modulated_Cycle_Cache {
    std::array<bool, NPHT> Ready{};
    std::array<Modulated_Supercell, NPHT> Supercell{};
};

// Clears every phase's ready flag (the start of a cycle, before an
// annealing evaluation, the reset of a job).
void Clear_Modulated_Phases(Modulated_Cycle_Cache& cache) noexcept;

// The once-per-cycle preparation of a modulated phase: the refined MagPh
// (slot 12) of its atoms reduced to its signed fractional part in the atom
// table, the supercell made, and a warning line for every vector component
// whose fraction was not found (its denominator is taken as 1).
void Prepare_Modulated_Phase(Engine_Job& job, Modulated_Cycle_Cache& cache, int Phase, int Nat, int Atom_Offset);

// The structure factor of one main or satellite reflection (Hvec = h or
// h + k) of a modulated phase, the arguments of Calc_Strf_Jbt0. Prepares the
// phase first when it is not ready (a threaded loop prepares it before it
// starts). F = A + iB is the structure factor of one basic cell, averaged
// over the ICENT partners (ICENT 2 adds the inversion partner of every term
// explicitly); F2 = the mean of |F(h)|^2 and |F(-h)|^2, or |F(h)|^2 for
// integrated intensities (|Irf| 4) of single-crystal data; no centring
// factors. ASFA, BSFA = A, B unless Irf is 3 or -4 (then added to the sum),
// FHASEN when the pattern's Fou is not 0. Object atoms (negative species)
// take the complex factor (Or + i Oi) of the object routine of the context
// per operator. Derivatives (refined parameters, |Cry| < 2, atoms present):
// sign(multiplier) dF2/dp for positions, Biso, occupancy, the waves'
// amplitudes and phases, and for atoms with N_t 2 or 3 the betas and the
// object parameters.
void Calc_Strf_Jbt15(Engine_Job& job, Strf_Context& ctx, Modulated_Cycle_Cache& cache, int Pattern,
                     int Reflection_Row, int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT,
                     const std::array<float, 3>& Hvec, float S2, float& F2, std::span<float> deriv);

// The same in double precision (tests take central differences of it).
void Calc_Strf_Jbt15_Double(Engine_Job& job, Strf_Context& ctx, Modulated_Cycle_Cache& cache, int Pattern,
                            int Reflection_Row, int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT,
                            const std::array<double, 3>& Hvec, double S2, double& F2, std::span<double> deriv);

}  // namespace kestrel::engine
