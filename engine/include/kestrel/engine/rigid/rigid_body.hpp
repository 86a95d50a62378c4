// SPDX-License-Identifier: GPL-3.0-or-later
// Rigid-body phases (Jbt 4): the set-ups that build the groups of a phase
// from its atom list once per cycle (Rigid_Body_Group_Setup for the searches,
// Rigid_Body_TLS for the refinement, with rotations, TLS tensors, centres of
// mass, the Uij conversion of free atoms, the ORT file and the reports), the
// once-per-cycle switch shared by both, the geometry routines of the groups,
// and the two structure-factor kernels: Sfac_Rigid_Body_Simple without
// derivatives and Sfac_Rigid_Body_Phase with them.
//
// Cell matrices: P is the phase's Cartesian-to-fractional matrix (Orth_Cr,
// frac = P cart) and C its inverse (Cr_Orth). A Cartesian tensor U becomes
// the fractional one P U P^T (so beta = 2 pi^2 P U P^T), a fractional
// gradient d becomes the Cartesian one P^T d, and a reflection h' meets a
// Cartesian tensor through w = P^T h'.
//
// Threads: the set-up writes the atom table and the group table, so the
// callers that compute reflections on several threads prepare every
// rigid-body phase first (Prepare_Rigid_Body_Phase) and the kernels then
// only read. Depends on the engine's job and the crystal kernels' context.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/engine/rigid/rigid_groups.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Strf_Context;

// ---- Labels and masses -----------------------------------------------------------

// Splits a label at its first decimal digit (within its last non-blank
// character): prefix the characters before it, cut or blank-padded to 2;
// number the integer read from the digit on (0 when no integer reads). No
// digit: the first two characters and 0.
void Split_Label_Number(std::string_view label, int length, std::string& prefix, int& number);

// Upper-cases symbol (2 characters) and looks it up in the mass table: mass
// and missing 0, or missing 1 with mass unchanged.
void Mass_Table_Lookup(std::string& symbol, float& mass, int& missing);

// ---- Geometry ----------------------------------------------------------------------

// The frame Rz(phi) Ry(theta), Rz(chi), the rotation R = frame . Rz(chi) and
// its derivatives by theta, phi and chi, into the group.
void Set_Group_Matrices(Rigid_Group& g, float theta, float phi, float chi);

// D(p, k) = d X_k / d q_p for X = Rz(phi) Ry(theta) (r sin ta cos(pa + chi),
// r sin ta sin(pa + chi), r cos ta) and q = (theta, phi, chi, r, ta, pa).
void Group_Position_Derivatives(float theta, float phi, float chi, float r, float ta, float pa,
                                std::array<std::array<float, 3>, 6>& D);

// The position derivatives of atom (global, 1-based) of group g (1-based):
// rows 1-3 by the group's theta, phi, chi, rows 4-6 by the atom's internal
// coordinates in the system of its KIND (0 spherical, 1 Cartesian, 2
// cylindrical; another KIND gives zero rows 4-6). D(p, k) = d X_k / d q_p,
// X the atom's Cartesian position relative to the group origin.
void Group_Atom_Derivatives(const Engine_Job& job, int group, int atom, std::array<std::array<float, 3>, 6>& D);

// The TLS displacement tensor (Cartesian, square angstroms) of a group at the
// position r (angstroms, relative to the TLS origin): T + K L K^T + K S +
// (K S)^T with K(r) rows (0, z, -y), (-z, 0, x), (y, -x, 0).
Rigid_Mat3 Tls_U_Tensor(const Rigid_Group& g, const Rigid_Vec3& r);

// The derivatives of -q = -2 pi^2 w^T U w (w = P^T h') by the 21 TLS values
// in the stored order, with the trace of S held by its dependent element
// S22 = -(S11 + S33): the S11 and S33 entries carry the dependence, the S22
// entry is 0.
std::array<float, Rigid_TLS_Values> Tls_Exponent_Derivatives(const std::array<float, 3>& h, const Rigid_Mat3& P,
                                                             const Rigid_Vec3& r);

// Whether atom (global, 1-based) of group (1-based) is a TLS atom: of a TLS
// group, or of a satellite of one; tls_group the TLS group and r the atom's
// position from the TLS origin (the centre of mass, or the group origin).
bool Rigid_TLS_Atom(const Engine_Job& job, int group, int atom, int& tls_group, Rigid_Vec3& r);

// The name of the ORT file of a phase: the control code, the phase number
// in decimal and ".ort".
std::string Ort_File_Name(std::string_view code, int phase);

// One atom of a Z-matrix on Cartesian 3-vectors, zmat = (distance, bond
// angle, torsion angle), angles in degrees: pos at the distance from a, with
// the bond angle (pos, a, b) and the torsion (pos, a, b, c); and back (a
// torsion within 0.001 of -180 is given as 180).
void Zmatrix_Atom_to_Cartesian(const std::array<float, 3>& zmat, std::array<float, 3>& pos,
                               const std::array<float, 3>& a, const std::array<float, 3>& b,
                               const std::array<float, 3>& c);
void Cartesian_Atom_to_Zmatrix(std::array<float, 3>& zmat, const std::array<float, 3>& p,
                               const std::array<float, 3>& a, const std::array<float, 3>& b,
                               const std::array<float, 3>& c);

// ---- Set-ups ----------------------------------------------------------------------

// Builds the groups of the phase for the searches (types 1, 2 placed; types
// 3, 5 opened, their atoms kept; type 4 listed) and sets its counters.
void Rigid_Body_Group_Setup(Engine_Job& job, int phase, int nat, int off);

// Builds the groups of the phase for the refinement (all five types; TLS
// values from the phase parameters of pattern), the centres of mass, the
// Uij conversion of free atoms, the ORT file and the reports.
void Rigid_Body_TLS(Engine_Job& job, int pattern, int phase, int nat, int off);

// The once-per-cycle switch: when the job's cycle number differs from the
// stamp every phase's switch is cleared; then a phase whose switch is off is
// built (Rigid_Body_TLS when with_derivatives, else Rigid_Body_Group_Setup,
// then Rigid_Body_Groups when it has type 4 groups). Phases are built in
// increasing order: the earlier rigid-body phases of the job not yet built
// in this cycle are built first, so the group numbering through the phases
// holds whatever phase a caller starts with.
void Prepare_Rigid_Body_Phase(Engine_Job& job, int pattern, int phase, bool with_derivatives);

// The TL diagonalisation report of a TLS group (T in square angstroms, L in
// square radians, each T11 T22 T33 T12 T13 T23): on u7 always, on u8 too when
// cycle equals last.
void TL_Tensor_Report(std::string_view prefix, const std::array<float, 6>& T, const std::array<float, 6>& L,
                      int group, int u7, int u8, int cycle, int last);

// ---- Kernels -----------------------------------------------------------------------

// The structure factor of a reflection of a rigid-body phase without
// derivatives (arguments as Calc_Strf_Jbt0's): spherical atoms, betas for
// free atoms, no TLS. Stores ASFA and BSFA (times the centring factor)
// unless Irf is 3 or -4, where they are added; result is the centring
// factor squared times the Friedel mean, or |F(h)|^2 for single-crystal
// integrated intensities.
void Sfac_Rigid_Body_Simple(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase,
                            int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec,
                            float S2, float& result);

// The refinement kernel: the structure factor of Sfac_Rigid_Body_Simple with
// TLS atoms and non-spherical form factors, the phase angle when asked, and
// sign(multiplier) d result / d p added into deriv[n - 1] for every refined
// slot: atom positions, B, occupancy, betas and form-factor slots of free
// atoms; origins, orientation angles and internal coordinates of groups; the
// 21 TLS values of TLS groups.
void Sfac_Rigid_Body_Phase(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase, int NSYM,
                           int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2,
                           float& result, std::span<float> deriv);
// The same arithmetic in double (tests take central differences of it).
void Sfac_Rigid_Body_Phase_Double(Engine_Job& job, Strf_Context& ctx, int Pattern, int Reflection_Row, int Phase,
                                  int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<double, 3>& Hvec,
                                  double S2, double& result, std::span<double> deriv);

}  // namespace kestrel::engine
