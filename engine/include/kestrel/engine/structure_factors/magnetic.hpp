// SPDX-License-Identifier: GPL-3.0-or-later
// Magnetic structure factors of one reflection of one phase: the kernels of
// phases described by magnetic matrices (with symmetry operators), by basis
// functions of irreducible representations, by helices and by cones, the
// row variants of the first two (magnetic form factors supplied by the
// caller, no derivatives), and the once-per-cycle preparation they share.
//
// Threading: the kernels read the job and the prepared record only and write
// nothing but their result, the caller's derivative span and their own
// context, so several threads may compute different reflections at once
// (each with its own context and derivative span) and get the results of a
// serial loop. What a kernel needs prepared (moment vectors, the reduced
// magnetic phases written back to the atom table, the cone axis) is made by
// Prepare_Magnetic_Phase, which the caller runs serially before the loop;
// Clear_Magnetic_Prep clears the per-phase flag at the start of a cycle or an
// annealing evaluation, and the engine reset clears all flags with the state.
//
// Depends on the engine's job and state records, lib/symmetry's standard
// rotations and lib/tables' magnetic form-factor table.
#pragma once

#include <array>
#include <complex>
#include <optional>
#include <span>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Engine_State;

// The arguments every structure-factor kernel takes (phase and pattern
// 1-based, Atom_Offset the atoms of the earlier phases, ICENT 1 acentric or
// 2 centric, Hvec the scattering vector in reciprocal-lattice units, S2 =
// (sin(theta)/lambda)^2 > 0).
struct Kernel_Call {
    int Pattern = 1, Reflection_Row = 1, Phase = 1, NSYM = 1, Nat = 0, Atom_Offset = 0, ICENT = 1;
    core::Vec3<float> Hvec{};
    float S2 = 0.0f;
};

// The optional arguments of the magnetic kernels; an empty optional is an
// absent argument. Domain_Matrix T(row, column); Domain_Option is read only
// together with Domain_Matrix ("T": T acts on the scattering vector, any
// other letter: on the moments). Kvec_Number replaces the reflection's
// propagation-vector number from IHKL.
struct Magnetic_Options {
    bool Chirality_Flag = false;
    std::optional<core::Mat3<int>> Domain_Matrix;
    std::optional<core::Vec3<float>> Domain_Shift;
    std::optional<char> Domain_Option;
    std::optional<int> Kvec_Number;
};

// What a magnetic kernel returns: F2 (the squared magnetic interaction
// vector times Strf_Int_Factor; the cone kernel applies no factor) and the
// structure-factor vector times Strf_Amp_Factor, complex components along
// the unit vectors of the cell axes, for the caller to store in Mhv.
struct Magnetic_Result {
    float F2 = 0.0f;
    std::array<std::complex<float>, 3> Mhv{};
};

// Work storage of one kernel call, reused from call to call by its owner
// (one per thread); it carries nothing from one call to the next.
struct Magnetic_Context {
    std::vector<float> tau_cos, tau_sin;  // per operator of the current atom
    std::vector<std::array<std::complex<float>, 3>> image_moment;  // basis kernel, per operator
    std::vector<std::complex<float>> phase_factor;                 // basis kernel, per operator
};

// The kernel a magnetic phase's reflections use (by Jbt, Hel and Isy).
enum class Magnetic_Kernel_Kind { None, Symop, Basis, Helix, Cone };
Magnetic_Kernel_Kind Magnetic_Kernel_For(const Engine_State& st, int phase);

// What the preparation of a phase keeps until its flag is cleared. Vectors
// are indexed by the atom of the phase (0-based); components along the unit
// vectors of the cell axes unless marked Cartesian.
struct Magnetic_Phase_Prep {
    bool Mag_Prep_Done = false;
    bool With_Derivatives = false;
    int Kind = 0;  // the Magnetic_Kernel_Kind that prepared it
    std::vector<std::array<float, 3>> Moment_Re, Moment_Im;
    // Per atom the moment-parameter directions: for spherical moments the
    // unit vectors of R and I and the Cartesian derivatives per degree
    // dR/dphi, dR/dtheta, dI/dphi, dI/dtheta; for helices u, v and the
    // Cartesian derivatives per degree dR/dChi, dR/dPhi, dR/dTheta, dI/dChi,
    // dI/dPhi, dI/dTheta.
    std::vector<std::array<std::array<float, 3>, 8>> Moment_Directions;
    // The cone axis as fractional components and its derivatives per degree.
    std::array<float, 3> Cone_Axis{}, Cone_Axis_dPhi{}, Cone_Axis_dTheta{};
    // Per propagation vector of the phase (vector c at [c - 1]): 1 when it is
    // equivalent to its negative.
    std::vector<int> Minus_K_Equivalent;
    bool operator==(const Magnetic_Phase_Prep&) const = default;
};

// Listing lines of the cone kernel's preparation (warnings), written to the
// listing unit by Prepare_Magnetic_Phase when it is open.
inline constexpr const char* Cone_Icent_Warning = " Warning! ICENT should be equal to 1";
inline constexpr const char* Cone_Nsym_Warning = " Warning! NSYM should be equal to 0";

// Once per phase and cycle, serially: when the phase's flag is clear,
// reduces the refined magnetic phases (MagPh; the cone phase tau) to their
// fractional part with the sign kept, in the atom table, fills the prepared
// vectors for the phase's kernel with the cell of the phase in the pattern,
// and sets the flag. Icent and nsym are those the callers pass to the
// kernels (the cone kernel warns when they are not 1 and 0). A set flag
// leaves everything as it is.
void Prepare_Magnetic_Phase(Engine_Job& job, int pattern, int phase, int icent = 1, int nsym = 0);
// Clears the flag of one phase (the start of a cycle, an annealing
// evaluation) or of every phase (phase 0).
void Clear_Magnetic_Prep(Engine_Job& job, int phase = 0);

// Whether derivatives are formed for the phase: refined parameters exist,
// |Cry| < 2 and the phase's structure is not fixed.
bool Magnetic_Derivatives_Wanted(const Engine_State& st, int phase);

// The magnetic form factor of a global atom (1-based) at S2 from its
// magnetic species slot in the pattern: the user table at 2000
// sin(theta)/lambda when the pattern's Nsc is negative and the slot is one
// of its |Nsc| tabulated species (preset 1), else the slot's <j0> expansion.
// An atom without a slot takes the <j0> row whose key is its type word (0
// when no row has it).
float Magnetic_Atom_Form_Factor(const Engine_State& st, int pattern, int atom, float S2);

// The kernels. prep is the phase's prepared record (Prepare_Magnetic_Phase
// must have run for the phase in this cycle). deriv holds DERIV: element
// n - 1 receives the derivative of F2 with respect to parameter n; the
// kernels only add to it, and only when derivatives are wanted and deriv is
// not empty.
Magnetic_Result Calc_Strf_Mag_Symop(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                    const Kernel_Call& call, const Magnetic_Options& opt,
                                    Magnetic_Context& ctx, std::span<float> deriv);
Magnetic_Result Calc_Strf_Mag_Basis(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                    const Kernel_Call& call, const Magnetic_Options& opt,
                                    Magnetic_Context& ctx, std::span<float> deriv);
Magnetic_Result Calc_Strf_Mag_Helix(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                    const Kernel_Call& call, const Magnetic_Options& opt,
                                    Magnetic_Context& ctx, std::span<float> deriv);
// The cone kernel takes the integer indices H of the reflection besides Hvec
// (H plus the propagation vector for a satellite).
Magnetic_Result Calc_Strf_Jbt5(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                               const Kernel_Call& call, const core::Vec3<int>& Hkl_Int,
                               std::optional<int> Kvec_Number, std::span<float> deriv);

// Row variants: the magnetic form factor of atom i (1-based) of the phase is
// form_factors[(First_Reflection - Reflection_Row) * Nat + i - 1] (the second
// column of VAR in the annealing path); no derivatives; the propagation
// vector is always that of IHKL (opt.Kvec_Number is not read).
Magnetic_Result Calc_Strf_Mag_Symop_Row(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                        int First_Reflection, const Kernel_Call& call,
                                        const Magnetic_Options& opt,
                                        std::span<const float> form_factors, Magnetic_Context& ctx);
Magnetic_Result Calc_Strf_Mag_Basis_Row(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                                        int First_Reflection, const Kernel_Call& call,
                                        const Magnetic_Options& opt,
                                        std::span<const float> form_factors, Magnetic_Context& ctx);

}  // namespace kestrel::engine
