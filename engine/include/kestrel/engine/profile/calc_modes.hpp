// SPDX-License-Identifier: GPL-3.0-or-later
// The optimised calculation modes of a constant-wavelength (2theta) pattern,
// chosen at set-up from the phases that contribute to it (Calculation_Mode
// of the pattern's set-up record):
// - the routine modes 1 (neutrons) and 5 (X-rays): plain crystal phases of
//   profile codes 5, 7 and 12 without size or strain models; the peak
//   position, the widths (Caglioti U V W, GauSiz, and for code 7 the
//   Lorentzian X tan(theta) + Y / cos(theta) with the instrument's term) and
//   F^2 through the routine structure factor; no satellites, special
//   reflections, instrumental Gaussian term, strain, size, hkl-dependent
//   shift or phase shifts;
// - the pseudo-Voigt modes 10, 11 and 15: every contributing phase of code
//   7; the general peak parameters without the phase shifts, and one shape
//   (the TCH pseudo-Voigt with axial divergence) at every point.
// The routines fill the same reflection rows and per-point derivative
// vectors as the general ones (cw_profile.hpp), so that the walk over the
// points, the background, the weights and the normal equations are shared.
// Every derivative is the exact one of the mode's own model: for the plain
// phases the modes serve, the modes give the general path's results.
// Depends on the constant-wavelength profile records.
#pragma once

#include <span>
#include <string>

#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

// The calculation-mode numbers that select a routine.
inline constexpr int CM_NEUTRONS_N = 1, CM_XRAYS = 5, CM_PSEUDO_VOIGT = 10, PV_NEUTRONS_N = 11, PV_XRAYS = 15;

inline bool Is_Routine_Mode(int mode) noexcept { return mode == CM_NEUTRONS_N || mode == CM_XRAYS; }
inline bool Is_PV_Mode(int mode) noexcept { return mode >= CM_PSEUDO_VOIGT; }

// ---- Routine modes (1, 5) ----------------------------------------------------------

// The peak parameters of reflection k (1-based) of a routine-mode pattern:
// REFS (bare Bragg angle, d, H), HALFG, and for code 7 HALFL and GAM; FF =
// F^2 (the routine structure factor for Jbt 0, the stored value for Jbt
// +-2, +-3), CORR; the row's TANN, TANN2 and I times the derivative of the
// peak quantity each refined parameter moves. For code 7 the width entries
// carry dH/dHG and dH/dHL already (U, V, W, GauSiz: I gG (t^2, t, 1,
// 1/cos^2); X: 2 I gL t; Y: 2 I gL / cos). A negative HG^2 or HL is fixed at
// 1e-10 with its listing line in line and the flag set to -1.
void Calc_Profile_Routine(Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                          CW_Reflection_Rows& rows, int k, int& ierG, int& ierL, std::string& line);

// The point-independent terms of reflection k's profile: the position with
// Zero, SyCos and SySin (no phase shifts), eta (Shape1 + X 2theta for codes
// 5 and 12, GAM for code 7) and the TCH derivatives of code 7.
void Prepare_Routine_Peak_Terms(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                                CW_Reflection_Rows& rows, int k);

// The Bragg intensity at point i (1-based) of abscissa x from reflections
// first..last, with the point's derivative vector in deriv (Npar, zeroed
// here; the background derivatives included). Codes 5 (pseudo-Voigt value
// and slope), 7 and 12 (the pseudo-Voigt with axial divergence, whose
// position and width slopes come from the library's derivatives); any other
// code stops the job with " Illegal profile function request".
float Profile_Shape_Routine(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                            const CW_Reflection_Rows& rows, int i, float x, int first, int last,
                            std::span<float> deriv);

// The value of the current peak of ctx.Peak (Delta, Fwhm, eta of its phase
// in ctx.Shapes) for code 5, 7 or 12 at x2 = (Delta/H)^2; sets Dlog_Dx. Any
// other code reports " Illegal profile function request" and gives 0.
float Profile_Value_Routine(CW_Thread_Context& ctx, int pattern, int code, float x2);

// ---- Pseudo-Voigt modes (10, 11, 15) -----------------------------------------------

// The peak parameters of reflection k: those of Peak_Params_CW for a phase
// of code 7 without phase shifts (the set-up of Prepare_Calc_Mode_Pattern).
void Calc_Profile_PV_Mode(Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                          CW_Reflection_Rows& rows, int k, int& ierG, int& ierL, std::string& line);

void Prepare_PV_Mode_Peak_Terms(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                                CW_Reflection_Rows& rows, int k);

// One point: every reflection by the TCH pseudo-Voigt with axial divergence
// and its derivatives, no profile-code dispatch.
float Profile_Shape_PV_Mode(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                            const CW_Reflection_Rows& rows, int i, float x, int first, int last,
                            std::span<float> deriv);

// ---- Selection ------------------------------------------------------------------------

// The routines of a calculation mode; nullptr for the general path.
const CW_Mode_Routines* Calc_Mode_Routines(int mode) noexcept;

// The pattern's set-up for its calculation mode: Prepare_CW_Pattern, and for
// the pseudo-Voigt modes every phase taken as code 7 without phase shifts.
CW_Pattern_Setup Prepare_Calc_Mode_Pattern(const Engine_Job& job, int pattern, int mode,
                                           const Structure_Factor_Kernels& kernels);

// A routine-mode pattern whose contributing phase has a profile code other
// than 5, 7 and 12 (which the mode rule keeps away) stops the job with
// " Illegal profile function request" before any point is computed; false
// then (the stop box returns under a test's capture).
bool Check_Calc_Mode_Pattern(const CW_Pattern_Setup& setup, int mode);

// Whether the pattern asks for something the mode's routines leave out,
// which the mode rule of the set-up does not look at: phase shifts (both
// kinds of mode); for the routine modes also a resolution file's
// instrumental Gaussian term, propagation vectors, an hkl-dependent shift,
// special reflections and the strain coefficient xi. Such a pattern is
// calculated by the general routines, whose results the modes stand for.
bool Calc_Mode_Leaves_Out(const Engine_Job& job, int pattern, int mode) noexcept;

// The calculation mode the cycle uses for pattern (1-based): the set-up's
// for a 2theta pattern (Uni 0), unless the mode leaves out something the
// pattern needs; 0 otherwise.
int Pattern_Calculation_Mode(const Engine_Job& job, int pattern) noexcept;

}  // namespace kestrel::engine
