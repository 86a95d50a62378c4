// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for callers that run their own fitting loop: the weighted
// chi-square, the divergence check that puts diverging free parameters back,
// and a forward-difference Jacobian. Depends on lib/core and the fit records.
#pragma once

#include "kestrel/core/views.hpp"
#include "kestrel/optim/fit_records.hpp"

#include <functional>

namespace kestrel::optim {

// A residual routine without Jacobian: (m, n, x, fvec, iflag). It fills the m
// residuals at x; setting iflag negative asks the caller to stop.
using Forward_Diff_Residual =
    std::function<void(int m, int n, core::VecView<float> x, core::VecView<float> fvec, int& iflag)>;

// Sum of w(i) (a(i) - b(i))^2 over i < n, divided by the divisor; 0 when
// n <= 0. A divisor below 1 divides by 1, so the result stays finite. An n
// beyond the arrays is reported (module error) and cut to them.
float Weighted_Chi2(int divisor, int n, core::VecView<const float> a, core::VecView<const float> w,
                    core::VecView<const float> b);

// True when the free value moved from the stored value v by more than limit
// (a fraction) relative to |v|. A stored value of magnitude 1e-7 or less has
// no relative change and is never put back.
bool diverges_from(float free_value, float v, float limit) noexcept;

// The divergence rule applied to free parameter k (0-based) of model
// parameter i (0-based) with stored value v: the free value goes back to v,
// the free name (module storage) gains "-*" (kept to 40 characters), and the
// model parameter's new value and shift become v and 0.
void mark_restored_parameter(int k, int i, float v);

// Puts back every free parameter whose relative change exceeds
// change_limit_percent of its stored value: x(k) = value, shifts(k) = 0, and
// the mark above. x and shifts are in free order.
void Restore_Diverging_Parameters(core::VecView<float> x, core::VecView<float> shifts, bool& restored,
                                  const Fit_Conditions& conditions, const Fit_Parameter_Vector& parameters);

// Forward differences of the residuals: column j of fjac (m x n) is
// (f(x + h e_j) - fvec) / h with h = sqrt(max(epsfcn, epsmch)) |x(j)| (or that
// root itself when x(j) = 0). A negative iflag from the routine stops at once,
// x(j) keeping its perturbed value and the columns from j on unfilled.
// Arrays smaller than m and n ask for are reported (module error), nothing
// evaluated.
void Forward_Diff_Jacobian(const Forward_Diff_Residual& residual, int m, int n, core::VecView<float> x,
                           core::VecView<const float> fvec, core::MatView<float> fjac, int& iflag,
                           float epsfcn);

}  // namespace kestrel::optim
