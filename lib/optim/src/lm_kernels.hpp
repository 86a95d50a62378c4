// SPDX-License-Identifier: GPL-3.0-or-later
// The QR, damped-solve and damping-parameter kernels on raw column-major
// storage with caller-supplied work arrays, so that the iterations allocate
// nothing inside their loops. Private to lib/optim.
#pragma once

#include <cstddef>

namespace kestrel::optim::detail {

// Column-major storage of an m x n single-precision matrix: element (i, j) at
// p[i * rs + j * cs].
struct Mat {
    float* p;
    std::ptrdiff_t rs, cs;
    float& operator()(std::ptrdiff_t i, std::ptrdiff_t j) const noexcept { return p[i * rs + j * cs]; }
    float* col(std::ptrdiff_t j) const noexcept { return p + j * cs; }
};

// Euclidean norm of n elements with stride s, without overflow or underflow.
float enorm(int n, const float* x, std::ptrdiff_t s = 1) noexcept;

// Sum of a(i) b(i) over n elements of strides sa and sb, in a fixed blocked
// order whatever the strides.
float dot(int n, const float* a, std::ptrdiff_t sa, const float* b, std::ptrdiff_t sb) noexcept;
// y += t x over n elements of stride s.
void axpy(int n, float t, const float* x, float* y, std::ptrdiff_t s) noexcept;

// wa: n reals.
void qrfac(int m, int n, Mat a, bool pivot, int* ipvt, float* rdiag, float* acnorm, float* wa) noexcept;
// wa: n reals.
void qrsolv(int n, Mat r, const int* ipvt, const float* diag, const float* qtb, float* x, float* sdiag,
            float* wa) noexcept;
// wa1, wa2: n reals each.
void lmpar(int n, Mat r, const int* ipvt, const float* diag, const float* qtb, float delta, float& par,
           float* x, float* sdiag, float* wa1, float* wa2) noexcept;

}  // namespace kestrel::optim::detail

#include "kestrel/optim/lm_fit.hpp"

namespace kestrel::optim::detail {

// The iterations of LM_Iterate_Jacobian and LM_Iterate_Forward_Diff; the
// result tells whether fjac holds the factorisation of the final Jacobian
// (R in its upper triangle, the pivots in ipvt), which a stop before the
// first factorisation or while a later Jacobian is formed leaves it without.
bool lm_iterate_jacobian(const LM_Jacobian_Routine& fcn, int m, int n, core::VecView<float> x,
                         core::VecView<float> fvec, core::MatView<float> fjac, float ftol, float xtol,
                         float gtol, int maxfev, float factor, int nprint, int& info, int& nfev, int& njev,
                         core::VecView<int> ipvt);
bool lm_iterate_forward_diff(const LM_Residual_Routine& fcn, int m, int n, core::VecView<float> x,
                             core::VecView<float> fvec, float ftol, float xtol, float gtol, int maxfev,
                             float epsfcn, float factor, int nprint, int& info, int& nfev,
                             core::MatView<float> fjac, core::VecView<int> ipvt);

}  // namespace kestrel::optim::detail
