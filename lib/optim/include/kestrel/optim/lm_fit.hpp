// SPDX-License-Identifier: GPL-3.0-or-later
// Levenberg-Marquardt fitting in single precision: the iterations with the
// caller's Jacobian and with a forward-difference Jacobian (MINPACK lmder and
// lmdif), the fit drivers over a Fit_Parameter_Vector or a plain array with
// standard deviations from the curvature matrix, and the simple drivers.
// Depends on lib/core only.
//
// Pivot records are 0-based: column j of J P is column ipvt[j] of J.
#pragma once

#include "kestrel/core/views.hpp"
#include "kestrel/optim/fit_records.hpp"

#include <functional>
#include <optional>
#include <string>

namespace kestrel::optim {

// Residuals and Jacobian at x: iflag 1 asks for fvec (fjac untouched), 2 for
// fjac(i, j) = d fvec(i) / d x(j) (fvec untouched), 0 is a monitoring call.
// Setting iflag negative stops the fit.
using LM_Jacobian_Routine =
    std::function<void(int m, int n, core::VecView<const float> x, core::VecView<float> fvec,
                       core::MatView<float> fjac, int& iflag)>;
// Residuals at x: iflag 1 at the starting and trial points, 2 at the points
// perturbed for the difference Jacobian, 0 a monitoring call. Setting iflag
// negative stops the fit.
using LM_Residual_Routine =
    std::function<void(int m, int n, core::VecView<const float> x, core::VecView<float> fvec, int& iflag)>;

// End codes of the iterations: 0 improper input; 1 the sum of squares
// converged (ftol); 2 x converged (xtol); 3 both; 4 fvec orthogonal to the
// Jacobian's columns (gtol); 5 maxfev evaluations reached; 6 ftol too small;
// 7 xtol too small; 8 gtol too small; negative: the iflag of a stop.
//
// Improper input (info 0, nothing evaluated but the closing monitoring call
// when nprint > 0): n <= 0, m < n, a negative tolerance, maxfev <= 0,
// factor <= 0, or views too small for m and n. Every mode scales the
// variables internally (no argument carries caller's scale factors).
void LM_Iterate_Jacobian(const LM_Jacobian_Routine& fcn, int m, int n, core::VecView<float> x,
                         core::VecView<float> fvec, core::MatView<float> fjac, float ftol, float xtol,
                         float gtol, int maxfev, int mode, float factor, int nprint, int& info, int& nfev,
                         int& njev, core::VecView<int> ipvt);

// As LM_Iterate_Jacobian with the Jacobian by forward differences of step
// sqrt(max(epsfcn, epsmch)) * |x(j)| (that root itself for x(j) = 0). nfev
// counts every evaluation. A stop during the difference Jacobian returns the
// last accepted x (the perturbed component is put back).
void LM_Iterate_Forward_Diff(const LM_Residual_Routine& fcn, int m, int n, core::VecView<float> x,
                             core::VecView<float> fvec, float ftol, float xtol, float gtol, int maxfev,
                             float epsfcn, int mode, float factor, int nprint, int& info, int& nfev,
                             core::MatView<float> fjac, core::VecView<int> ipvt);

// The whole fit of the free parameters of a vector with the caller's
// Jacobian: values and sigmas written back, J^T J and the inverse of the
// scaled curvature matrix left in the module storage, the free names in
// Free_Names, chi2 and the outcome message. flag is accepted and not used.
// Beyond the classical input check, a free_count above 3000, a count outside
// 0..3000 or codes that do not match free_count are improper input too: the
// message and the module error say what was wrong. When the iteration ends
// without a factorised Jacobian (max_cycles <= 0, or a stop before the
// factorisation of the final Jacobian) the sigmas stay 0 and the module
// matrices are left alone.
void LM_Fit_Jacobian(const LM_Jacobian_Routine& fcn, int m, Fit_Conditions& conditions,
                     Fit_Parameter_Vector& parameters, float& chi2, bool flag, std::string& message,
                     std::optional<core::VecView<float>> residuals_out = std::nullopt);

// The same with a forward-difference Jacobian; a max_cycles below 5n becomes
// 200(n + 1) and is written back. With a unit, the diagnostic listing of the
// factorised Jacobian and of the curvature and correlation matrices is
// written on it (a failed write sets the module error).
void LM_Fit_Forward_Diff(const LM_Residual_Routine& fcn, int m, Fit_Conditions& conditions,
                         Fit_Parameter_Vector& parameters, float& chi2, std::string& message,
                         std::optional<core::VecView<float>> residuals_out = std::nullopt,
                         std::optional<int> unit = std::nullopt);

// The fit of a plain array x of free_count values with the caller's
// Jacobian; sx receives the standard deviations. A max_cycles below 5n
// becomes 100(n + 1) and is written back. Free_Names is not written. A
// free_count above 3000 or arrays shorter than it are improper input, and a
// fit without a factorised final Jacobian leaves sx at 0, as LM_Fit_Jacobian.
void LM_Fit_Jacobian_Array(const LM_Jacobian_Routine& fcn, int m, Fit_Conditions& conditions,
                           core::VecView<float> x, core::VecView<float> sx, float& chi2, bool flag,
                           std::string& message, std::optional<core::VecView<float>> residuals_out = std::nullopt);

// Default-limit drivers: ftol = xtol = tol, gtol 0, factor 100, maxfev
// 100(n + 1) (caller's Jacobian) or 200(n + 1) (differences, epsfcn 0); end
// code 8 is reported as 4. n < 1, m < n or tol < 0 give info 0 without any
// evaluation. No message and no module storage.
void LM_Simple_Jacobian(const LM_Jacobian_Routine& fcn, int m, int n, core::VecView<float> x,
                        core::VecView<float> fvec, core::MatView<float> fjac, float tol, int nprint,
                        int& info, core::VecView<int> ipvt);
void LM_Simple_Forward_Diff(const LM_Residual_Routine& fcn, int m, int n, core::VecView<float> x,
                            core::VecView<float> fvec, float tol, int nprint, int& info,
                            core::VecView<int> ipvt);

}  // namespace kestrel::optim
