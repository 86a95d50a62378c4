// SPDX-License-Identifier: GPL-3.0-or-later
// Form factors of atoms that do not scatter as points, and what is derived
// from them: spherical-harmonic shells ("SASH"), objects and model factors
// ("ANOM", "SPHS", "SPHE", "ELLI", "CYLI", "PARA"), hydrogen-like, Slater and
// tabulated radial integrals, the orbital and multipole magnetic form
// factors ("DIPO", "QUAD", "HXAP", "DISP", "MULT", "MPOL"), the flipping
// ratio of polarised-neutron data, and the output files and listing built on
// them (the magnetic structure-factor file and reflection list, the spin
// density grid, the moment coefficients of spherical magnetic phases).
//
// Derivative vectors are indexed by atomic parameter: parameter c (1-based)
// at [c - 1]; a null pointer is an absent vector. Depends on the engine's job
// and state records, lib/core's harmonics and lib/crystal's cells.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Engine_State;

using Atom_Derivs = std::array<float, NAT_P>;

// ---- Spherical-harmonic shells -------------------------------------------------------

// The highest order of a shell term (the reader refuses larger ones).
inline constexpr int Sash_Max_Order = 19;

// The form factor Fr + i Fi of a "SASH" atom (global number Atom, species
// index Species < 0) at the rotated reflection h: the shell of radius R
// (parameter 19) scaled by c0 (20) and modulated by the terms c_k (21..)
// of the atom's harmonics record (Spc), (A + iB) sum c_k i^l y_k j_l(QR).
// The derivative vectors present are cleared; derivatives of the refined
// radius, scale and coefficients are formed when the phase's derivatives are
// wanted and both vectors are present.
void Spherical_Harmonic_Form_Factor(const Engine_Job& job, int Pattern, int Phase, int Species, int Atom, float S2,
                                    const std::array<float, 3>& h, float& Fr, float& Fi, Atom_Derivs* dFr,
                                    Atom_Derivs* dFi);

// ---- Objects ------------------------------------------------------------------

inline constexpr int Max_Objects = 100;  // object atoms are numbered 1..100 over all phases

// What the set-up of an object keeps for the rest of the cycle.
struct Object_Setup_Entry {
    bool Done = false;
    std::array<float, 3> Angles{};                 // phi, theta, chi (radians)
    std::array<std::array<float, 3>, 3> Rotation{};  // [row][column]
    std::array<float, 9> Params{};                 // parameters 19..24, 29..31
};
struct Object_Setup_Table {
    std::array<Object_Setup_Entry, Max_Objects> Entry{};
    int Cycle = 0;  // the cycle number at the last clearing
    void clear() { *this = Object_Setup_Table{}; }
};

// The form factor of an object or model atom (Species < 0, not "SASH") at
// the rotated reflection Hvec. An object's orientation and parameters are
// copied once per cycle into the job's table (with its description in the
// listing); an object numbered above Max_Objects stops the run.
void Object_Form_Factor(const Engine_Job& job, int Pattern, int Phase, int Species, int Atom, float S2,
                        const std::array<float, 3>& Hvec, float& Fr, float& Fi, Atom_Derivs* dFr, Atom_Derivs* dFi);

// One object's amplitude: kind "ELLI", "CYLI" or "PARA"; p the parameters
// 19..24, 29..31 (R1/XL1, R2/YL1, H/R3/ZL1, eps/XL2, YL2, ZL2, rho1..3); Q the
// modulus of the scattering vector; theta, phi its direction in the object's
// frame. d (when not null) receives dF/dtheta', dF/dphi' at [0], [1] and the
// derivatives by the parameters 19..24 at [2..7], the density slots at [8..10].
float Object_Shape_Amplitude(const std::string& kind, const std::array<float, 9>& p, double Q, double theta,
                             double phi, std::array<double, 11>* d);

// The kernels' hook: the shell factor for "SASH" atoms, else the object one.
void Kernel_Object_Form_Factor(const Engine_Job& job, int Pattern, int Phase, int Species, int Atom, float S2,
                               const std::array<float, 3>& h, float& Or, float& Oi, Atom_Derivs& dOr,
                               Atom_Derivs& dOi);

// ---- Radial integrals -------------------------------------------------------------

// <j_L>(Q) of the normalised hydrogen-like R_nl of charge Zeff for L = 0, 2,
// .., Lmax into J[L/2], and d<j_L>/dZeff into dJ (both cleared first over
// their lengths). l >= n and Zeff <= 0 stop the run (their messages).
void Hydrogen_Radial_Function(int n, int l, int Lmax, double Zeff, double Q, std::span<double> J,
                              std::span<double> dJ);
// The normalised Slater density r^2n e^(-2 zeta r): <j_L> and d<j_L>/dzeta for
// L = 0, 2, .., Lmax; nothing when Lmax < 0.
void Slater_Radial_Integrals(int n, int Lmax, double zeta, double Q, std::span<double> J, std::span<double> dJ);

// ---- Magnetic form factors of orbital and multipole atoms ---------------------------

inline constexpr float Bohr_Magneton_Amplitude = 0.269542f;
inline constexpr const char* Zero_Norm_Message = "Zero norm of an orbital, nothing is calculated";

// The kind routines (no 0.269542 factor). v: the scattering vector in the
// orbital's local frame. They write back the atom's phases reduced modulo 360.
void Dipo_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v, float& Fr,
                      float& Fi, Atom_Derivs* dre, Atom_Derivs* dim);
void Quad_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v, float& Fr,
                      float& Fi, Atom_Derivs* dre, Atom_Derivs* dim);
void Hxap_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v, float& Fr,
                      float& Fi, Atom_Derivs* dre, Atom_Derivs* dim);
void Disp_Form_Factor(Engine_Job& job, int Atom, float S2, const std::array<float, 3>& v, float& Fr, float& Fi,
                      Atom_Derivs* dre, Atom_Derivs* dim);
void Mult_Form_Factor(Engine_Job& job, int Atom, float S2, const std::array<float, 3>& v, float& Fr, float& Fi,
                      Atom_Derivs* dre, Atom_Derivs* dim);

// The first of "DIPO", "QUAD", "HXAP", "DISP", "MULT" that the atom's type
// is, without derivatives, times 0.269542 (a type none of them keeps the
// caller's values, scaled).
void Magnetic_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v,
                          float& Fr, float& Fi);
// The same with derivatives (cleared first; those of unrefined parameters
// 19..32 zero), all scaled by 0.269542.
void Orbital_Form_Factor(Engine_Job& job, int Pattern, int Atom, float S2, const std::array<float, 3>& v,
                         float& Fr, float& Fi, Atom_Derivs* dFr, Atom_Derivs* dFi);
// An "MPOL" atom of magnetic species slot k: 0.269542 (W0 <j0> + W2 <j2> +
// W4 <j4> + W6 <j6>) with the weights in parameters 19..22.
void Mpol_Form_Factor(const Engine_State& st, int Pattern, int k, int Atom, float S2, float& Fr, float& Fi,
                      Atom_Derivs* dFr, Atom_Derivs* dFi);
float Mpol_Form_Factor_Value(const Engine_State& st, int Pattern, int k, int Atom, float S2);

// ---- Flipping ratios ------------------------------------------------------------

// What the header of a flipping-ratio file gives the calculation.
struct Flipping_Data {
    float Polarisation_Plus = 1.0f, Polarisation_Minus = 1.0f;
    int Nuclear_Strf_From_File = 0;
    float Wavelength = 1.0f;
};

// The flipping ratio R = I+/I- of one reflection of a phase (the common
// kernel arguments); stores GGI, CCI, ASFA, BSFA, BK and FHASEN of the row and
// adds dR/dp to deriv for the refined scale, extinction and form-factor
// parameters.
float Calc_Flipping_Ratio(Engine_Job& job, const Flipping_Data& fd, int Pattern, int Reflection_Row, int Phase,
                          int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2,
                          std::span<float> deriv);

// The magnetic structure factor (A, B) of the phase at h, as the spin density
// uses it: no nuclear part, scale or extinction, times the centring count
// and ICENT.
std::array<float, 2> Spin_Density_Strf(Engine_Job& job, int Pattern, int Phase, int NSYM, int Nat, int Atom_Offset,
                                       int ICENT, const std::array<float, 3>& Hvec, float S2);

// The extinction factor of Becker and Coppens (mosaic 1 Gaussian, 2
// Lorentzian) with its derivatives by Pa and Pb (when not null). y = 1 where
// the extinction vanishes (Pa = 0 or F2 = 0), with the limits of the
// derivatives there.
float Becker_Coppens_Extinction(float F2, const std::array<float, 4>& C, float Pa, float Pb, int Mosaic,
                                float* dy_dPa, float* dy_dPb);

// The per-phase reports made once in a run (a bad scale code, an orbital of
// zero norm), kept with the job.
struct Form_Factor_Reports {
    std::array<bool, NPHT> Bad_Scale_Shown{}, Zero_Norm_Shown{};
    void clear() { *this = Form_Factor_Reports{}; }
};

// ---- Outputs ---------------------------------------------------------------------

// The magnetic structure factor of reflection row (1-based) of the pattern,
// as the magnetic kernels left it; stored by Store_Mhv.
void Store_Mhv(Engine_Job& job, int Pattern, int Row, const std::array<std::array<float, 2>, 3>& m);

// The listing's table of the crystallographic components of the moments of
// a phase given in spherical form.
void Write_Moment_Revavuz_Coeffs(Engine_Job& job, int Pattern, int Phase, int Atom_Offset);

}  // namespace kestrel::engine
