// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor kernels of crystal phases: Calc_Strf_Jbt0, the kernel
// that the profile and intensity routines call for crystal phases (and the
// nuclear part of nuclear-and-magnetic phases), and Calc_Strf_Plain, its
// plain variant. Both take the job's records read-only, except the
// reflection's ASFA, BSFA and FHASEN in the job's arrays, and keep all their
// scratch in a caller-owned Strf_Context, so that several threads, each with
// its own context and derivative vector, can compute different reflections
// at once with identical results. Depends on the engine's state and arrays.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"

namespace kestrel::engine {

struct Engine_Job;

// The multiplicative form factor of an object or spherical-harmonic atom
// (negative species index) at the rotated reflection h' of one operator: its
// real and imaginary parts and their derivatives with respect to the atom's
// parameter slots (NAT_P each; slots 19..46, 0-based 18..45, are read).
// Atom is the global atom number (1-based), Species the atom's (negative)
// index. Without one the kernels take (1, 0).
using Object_Form_Factor_Fn =
    std::function<void(const Engine_Job& job, int Pattern, int Phase, int Species, int Atom, float S2,
                       const std::array<float, 3>& h_rot, float& Or, float& Oi,
                       std::array<float, NAT_P>& dOr, std::array<float, NAT_P>& dOi)>;

// Scratch of one kernel call, reused across calls by one thread (its vectors
// grow to the largest phase met and are not freed between calls).
struct Strf_Context {
    // The shell and object form factors of the engine unless a caller sets another.
    Object_Form_Factor_Fn object_form_factor = Kernel_Object_Form_Factor;
    // Per atom of the phase: form factor, weights and the operator sums.
    std::vector<float> atom_values;
    std::vector<double> atom_values_d;
    // Per operator of the list: h R, h.t and whether the operator is valid.
    std::vector<double> operator_terms;
    // Per operator trip of one atom: the operators taken, their phase
    // fractions, sines and cosines.
    std::vector<int> trips;
    std::vector<float> trip_values;
    std::vector<double> trip_values_d;
    // Per atom and parameter slot: the derivative accumulators.
    std::vector<float> slot_sums;
    std::vector<double> slot_sums_d;
};

// The structure factor of one reflection of a crystal phase.
//   Pattern, Phase: 1-based; Reflection_Row: the reflection's row (1-based)
//   in the pattern's reflection arrays; NSYM: operators of the phase's
//   reduced list (the phase's operator codes and translations); Nat: atoms
//   of the phase, the global atoms Atom_Offset + 1 .. Atom_Offset + Nat;
//   ICENT: 1 acentric, 2 centrosymmetric (sine sums skipped); Hvec: h, k, l
//   (a satellite passes h + k); S2: (sin(theta)/lambda)^2, positive.
// Returns F2 = Strf_Int_Factor (the phase's Centring_Multiplier_Sq) times
// the Friedel mean (|F(h)|^2 + |F(-h)|^2)/2 of the reduced-list sum, or
// |F(h)|^2 for integrated intensities (|Irf| 4) of single-crystal data
// (|Intensity_Data_Kind| < 2). Stores ASFA and BSFA (F(h) times
// Strf_Amp_Factor, the phase's Centring_Multiplier) unless Irf is 3 or -4,
// where they are the partial structure factor added to the sum, and FHASEN
// when the pattern's Fou is not 0 or Rpa is -1. When derivatives are on
// (refined parameters, |Cry| < 2, the phase's structure not fixed) adds
// sign(multiplier) Strf_Int_Factor dF2/dp to deriv[n - 1] for every refined
// atom slot of parameter number n (positions, Biso, occupancy, and for
// atoms with N_t > 1 the betas and object parameters); deriv is the
// reflection's DERIV vector, cleared by the caller.
void Calc_Strf_Jbt0(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM,
                    int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2, float& F2,
                    std::span<float> deriv);

// The plain kernel, same arguments: out = |sum|^2 over the operators taken,
// A^2 + B^2 + A''^2 + B''^2 (no factor applied), or the squared modulus of
// ASFA + i BSFA for integrated intensities (|Irf| 4) of non-powder data.
// ASFA = A - B'', BSFA = A'' + B (unless Irf is exactly 3, where the stored
// values are added to A and B). An atom with its own operator range In..Fin
// takes operator 1 and then In..Fin. Derivatives when refined parameters
// exist, |Cry| <= 1 and the phase has atoms, each exact.
void Calc_Strf_Plain(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM,
                     int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2, float& out,
                     std::span<float> deriv);

// The same two kernels in double precision: the arithmetic of the single
// precision kernels carried out in double (tests take central differences
// of these).
void Calc_Strf_Jbt0_Double(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase,
                           int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<double, 3>& Hvec,
                           double S2, double& F2, std::span<double> deriv);
void Calc_Strf_Plain_Double(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase,
                            int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<double, 3>& Hvec,
                            double S2, double& out, std::span<double> deriv);

}  // namespace kestrel::engine
