// SPDX-License-Identifier: GPL-3.0-or-later
// The families of refinable values that the cycle results move and list by
// routines of their own: form-factor parameters, the distance and angle
// restraints report, the eigen-analysis of anisotropic displacements, the
// Laue pattern's global coefficients, the Revavuz-filtered background, the
// magnetic parameters, and the phase-dependent profile families (TLS and
// symmetry-mode listings, integrated-intensity overall parameters, peak
// shifts, multi-axial March-Dollase, anisotropic strain and size, special
// reflections). The results driver and the shift loops call them in the
// order of a cycle.
#pragma once

#include <array>

#include "kestrel/engine/cycle/cycle.hpp"

namespace kestrel::engine {

// ---- Atom families of phase n (called from the results driver) -----------

// Shifts and listing of the form-factor parameters of the atoms of phase n.
// A shift larger than Form_Factor_Shift_Limit in absolute value is refused
// (also for the betas and rigid-body slots that this family shares with the
// atom families, which move them).
constexpr float Form_Factor_Shift_Limit = 10.0f;
void Form_Factor_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes);
// The distance, angle and moment restraints report of phase n.
void Restraint_Reports(Engine_Job& job, Cycle_Call& call, int n);
// The magnetic parameters of phase n: moments, their components and
// standard deviations, domain populations, magnetic listings.
void Magnetic_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes);
// The eigen-analysis of the displacement ellipsoid of one atom of phase n,
// written to the listing when the atom's betas go to the summary (betas
// times 10^4 in the order B11, B22, B33, B12, B13, B23).
void Adp_Eigen_Analysis(Engine_Job& job, int n, const std::array<float, 6>& betas_e4);

// ---- Pattern families -----------------------------------------------------

// The spectrum, absorption and detector coefficients of Laue pattern k,
// listed with the shifts and standard deviations its slots were given in
// this cycle (slot s at [s - 1]); without them, those the shift rule gives.
void Laue_Global_Shifts(Engine_Job& job, Cycle_Call& call, int k);
void Laue_Global_Shifts(Engine_Job& job, Cycle_Call& call, int k, const std::array<float, NGL>& shift,
                        const std::array<float, NGL>& sigma);
// The background of pattern k by low-pass filtering of the residual,
// with a transform of at least w points.
void Background_Revavuz_Filter(Engine_Job& job, int k, int w);

// ---- Phase-dependent profile families (one phase in one pattern) ----------

// Pattern 1 only: limits and listings of the TLS parameters and the
// symmetry-mode amplitudes.
void Further_Parameter_Listing(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
// The summary of the overall parameters of an integrated-intensity phase.
void Integrated_Overall_Summary(Engine_Job& job, const Cycle_Call& call, Profile_Call& pc);
// Phase-dependent shift parameters, multi-axial March-Dollase checks and
// listing, additional peak-shift parameters.
void Phase_Dependent_Shifts(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
void Multiaxial_Preferred_Orientation(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
void Additional_Shift_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
// The microstructure stage, in this order: the additional strain
// parameters, the size block of the size model, the strain block of the
// generalized switch with the Lorentzian mixing parameter, the generalized
// size parameters, the user-selected special reflections.
void Additional_Strain_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
void Anisotropic_Size_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
void Anisotropic_Strain_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
void Generalized_Size_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
void Special_Reflection_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);

}  // namespace kestrel::engine
