// SPDX-License-Identifier: GPL-3.0-or-later
// The numerical kernels of the Levenberg-Marquardt iterations, in single
// precision: Householder QR with column pivoting, the damped least-squares
// solve by Givens rotations, and the trust-region (Levenberg-Marquardt)
// parameter. These are the MINPACK algorithms (qrfac, qrsolv, lmpar).
// Depends on lib/core only.
//
// Matrices are column-major views; pivot records are 0-based here: column j of
// A P is column ipvt[j] of A.
#pragma once

#include "kestrel/core/views.hpp"

namespace kestrel::optim {

// Single-precision machine epsilon and smallest positive normal number.
inline constexpr float lm_epsmch = 1.1920929e-7f;
inline constexpr float lm_dwarf = 1.1754944e-38f;

// Reduces the m x n matrix a to R by Householder transformations, choosing at
// each stage the remaining column of largest norm when pivot is true (ties go
// to the lowest index). On return the strict upper triangle of a holds R
// without its diagonal, rows j..m-1 of column j the Householder vector u_j,
// rdiag the diagonal of R and acnorm the norms of the input columns. ipvt is
// written only when pivot is true. Views too small for m and n (or m, n < 0)
// leave everything untouched.
void QR_Factor_Pivoted(int m, int n, core::MatView<float> a, bool pivot, core::VecView<int> ipvt,
                       core::VecView<float> rdiag, core::VecView<float> acnorm);

// Least-squares solution x of A x = b, D x = 0 given A P = Q R: r holds R in
// its full upper triangle (left unchanged); on return its strict lower
// triangle holds, transposed, the strict upper triangle of S with
// P^T (A^T A + D D) P = S^T S, and sdiag the diagonal of S. qtb holds the first
// n elements of Q^T b. A singular S (some sdiag zero) gives the solution of
// the leading non-singular block, the rest zero. A zero diag element leaves
// its row of S as the rotated row of R. Views too small leave all untouched.
void QR_Solve_Damped(int n, core::MatView<float> r, core::VecView<const int> ipvt,
                     core::VecView<const float> diag, core::VecView<const float> qtb,
                     core::VecView<float> x, core::VecView<float> sdiag);

// The Levenberg-Marquardt parameter par >= 0 and the step x for the trust
// radius delta > 0: x solves A x = b, sqrt(par) D x = 0 in the least-squares
// sense with par = 0 and ||D x|| <= 1.1 delta, or par > 0 and
// | ||D x|| - delta | <= 0.1 delta (at most ten refinements). r, ipvt, qtb as
// for QR_Solve_Damped (r's strict lower triangle and sdiag are its outputs);
// diag must have no zero element. par is the initial estimate on entry.
void LM_Damping_Parameter(int n, core::MatView<float> r, core::VecView<const int> ipvt,
                          core::VecView<const float> diag, core::VecView<const float> qtb, float delta,
                          float& par, core::VecView<float> x, core::VecView<float> sdiag);

}  // namespace kestrel::optim
