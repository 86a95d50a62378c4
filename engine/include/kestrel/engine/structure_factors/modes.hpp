// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor kernel of phases refined in amplitudes of symmetry
// modes (Jbt 6 and -6): Calc_Strf_Jbt6, and the positions of their atoms
// made from the modes once per cycle (Mode_Position_Cache, owned by the job
// and filled by Prepare_Mode_Positions). The kernel is the crystal kernel
// with the displaced positions in its phases, and with the derivatives of
// coordinates that are not refined themselves passed on to the refined
// amplitudes. Depends on the engine's state and the crystal kernels.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Strf_Context;

// One refined amplitude's share in an atom's position: dr/dA of the mode.
struct Mode_Position_Term {
    int Mode = 0;                  // the mode number, 1..N_Modes of the phase
    std::array<double, 3> dr{};    // d r / d A_mode, fractions of the cell axes
};

// The positions of the atoms of the symmetry-mode phases of a job, made from
// the modes once per least-squares cycle. Per global atom (0-based) its
// displaced position and, for every refined amplitude that moves it, the
// derivative of the position (only the non-zero terms are kept, so the
// block grows with the polarisation vectors, not with atoms x modes).
struct Mode_Position_Cache {
    std::vector<std::array<double, 3>> Position;
    std::vector<std::vector<Mode_Position_Term>> Derivative;
    // Per phase: the positions are those of the current amplitudes.
    std::array<bool, NPHT> Ready{};
};

// Clears every phase's ready flag (the start of a cycle, before an
// annealing evaluation, the reset of a job).
void Clear_Mode_Positions(Mode_Position_Cache& cache) noexcept;

// Makes the positions of the phase's atoms (global atoms Atom_Offset + 1 ..
// Atom_Offset + Nat): the reference position (slots 1-3) plus, for every
// polarisation vector of the phase whose 6-character atom label equals the
// atom's exactly, A(NumMode) Coeff V; the derivative of the position by a
// refined amplitude (parameter number not 0) gathers Coeff V. A vector
// whose mode number lies outside 1..N_Modes (refused by the reader) moves
// nothing. Leaves the entries of other phases' atoms alone; sets the
// phase's ready flag. The amplitudes are the phase's further parameters of
// pattern 1 (slot 98 on).
void Prepare_Mode_Positions(const Engine_Job& job, Mode_Position_Cache& cache, int Phase, int Nat,
                            int Atom_Offset);

// The structure factor of one reflection of a symmetry-mode phase: the
// arguments, outputs and conventions of Calc_Strf_Jbt0, with the atoms at
// their mode positions. When the phase's positions are not ready the kernel
// prepares them first (a threaded loop prepares them before it starts and
// then only reads the cache). Derivatives: a coordinate with its own
// parameter number receives its term as in the crystal kernel; one without
// passes it to every refined amplitude that moves it, as sign(multiplier of
// the amplitude) (dr_c/dA) D_c.
void Calc_Strf_Jbt6(Engine_Job& job, Strf_Context& ctx, Mode_Position_Cache& cache, int Pattern,
                    int Reflection_Row, int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT,
                    const std::array<float, 3>& Hvec, float S2, float& F2, std::span<float> deriv);

// The same in double precision (tests take central differences of it).
void Calc_Strf_Jbt6_Double(Engine_Job& job, Strf_Context& ctx, Mode_Position_Cache& cache, int Pattern,
                           int Reflection_Row, int Phase, int NSYM, int Nat, int Atom_Offset, int ICENT,
                           const std::array<double, 3>& Hvec, double S2, double& F2, std::span<double> deriv);

}  // namespace kestrel::engine
