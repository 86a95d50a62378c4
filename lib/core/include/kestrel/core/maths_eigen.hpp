// SPDX-License-Identifier: GPL-3.0-or-later
// Maths module: eigenvalues of symmetric and Hermitian matrices (Householder
// tridiagonalisation and implicit QL), singular value decomposition, rank and
// linear-dependence tests. Included by maths.hpp; depends on views and the maths error pair.
//
// Arrays are 0-based views; a count n selects the leading n elements or n x n
// block. Every routine refuses arrays smaller than it needs: it sets the maths
// error pair and leaves its array arguments untouched.
#pragma once

#include "kestrel/core/views.hpp"

#include <cmath>
#include <complex>
#include <optional>

namespace kestrel::core {

// ---------------------------------------------------------------------------
// Eigenvalues and eigenvectors (single precision). Only the diagonal and the
// lower triangle of a symmetric matrix are read.

// Near-zero threshold of the reductions and the QL iteration (1e-12 as a
// single), and the limit of QL iterations per eigenvalue. The reductions and
// the QL iteration apply the threshold to their input scaled as
// eigen_scale_exponent says, so that it is relative to the matrix.
inline constexpr float eigen_tiny = 1.0e-12f;
inline constexpr int eigen_max_iterations = 40;

// The power of two by which the eigen-solvers (these and Matrix_Diag_Eigen)
// multiply a matrix whose largest magnitude is largest: 0 (no scaling) for
// largest in [1/16, 32), where the fixed thresholds are already relative to
// within a factor of 32 and results stay those of the classical algorithm bit
// for bit, and for zero or non-finite largest; otherwise the exponent that
// brings largest into [1, 2). Scaling by it is exact, and the algorithms are
// homogeneous in the matrix's scale, so it makes the thresholds relative and
// keeps squares inside the single range.
inline int eigen_scale_exponent(float largest) noexcept {
    if (!(largest > 0.0f) || !std::isfinite(largest)) return 0;
    const int e = std::ilogb(largest);
    return e >= -4 && e <= 4 ? 0 : -e;
}

// Eigenvalues of the symmetric A(0..n-1, 0..n-1) in decreasing order in
// eigenvalues[0..n-1] (the whole vector is zeroed first); with eigenvectors,
// column k (rows 0..n-1) is the unit eigenvector of eigenvalue k. Of equal
// eigenvalues the later one in the unsorted order comes first. A smaller than
// n x n: " Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with
// m < n "; eigenvalues shorter than n or eigenvectors smaller than n x n:
// " Diagonalize_SYMM: Error in dimension of output arguments "; both leave
// everything but the zeroed eigenvalues untouched. No convergence: the QL
// message, with the values reached, sorted.
void Diagonalize_SYMM(MatView<const float> A, int n, VecView<float> eigenvalues,
                      std::optional<MatView<float>> eigenvectors = std::nullopt);

// The same for a Hermitian matrix (lower triangle of the real part, all of the
// imaginary part read), solved as the real symmetric problem of order 2n
// [[Re A, -Im A], [Im A, Re A]]. Eigenvectors of a repeated eigenvalue are
// made orthonormal in the complex sense (see the source).
void Diagonalize_HERM(MatView<const std::complex<float>> A, int n, VecView<float> eigenvalues,
                      std::optional<MatView<std::complex<float>>> eigenvectors = std::nullopt);

// Householder reduction of the symmetric a(0..n-1, 0..n-1) to tridiagonal
// form: d[0..n-1] the diagonal, e[1..n-1] the sub-diagonal, e[0] = 0; a is
// overwritten (by the orthogonal matrix of the reduction in _2). Refused when
// a is smaller than n x n or d, e shorter than n
// (" Tridiagonal_Reduce_1: Error in dimension of arguments").
void Tridiagonal_Reduce_1(MatView<float> a, int n, VecView<float> d, VecView<float> e);
void Tridiagonal_Reduce_2(MatView<float> a, int n, VecView<float> d, VecView<float> e);

// QL iteration with implicit shifts on the tridiagonal matrix of diagonal
// d[0..n-1] and sub-diagonal e[1..n-1] (e[0] not read, e destroyed); d gets the
// eigenvalues, unsorted. TQLI2 applies the rotations to the columns of z
// (rows 0..n-1). Clear the error pair first; 40 iterations without
// convergence set " Too many iterations in TQLI1" (TQLI2) and go on with the
// next eigenvalue. Refused: " TQLI1: Error in dimension of arguments".
void TQLI1(VecView<float> d, VecView<float> e, int n);
void TQLI2(VecView<float> d, VecView<float> e, int n, MatView<float> z);

// Sorts d[0..n-1] into decreasing order (selection sort; of equal values the
// last one is taken). With io == 1 the columns of v (rows 0..n-1) move with
// them. Refused: " Eigen_Sort: Error in dimension of arguments".
void Eigen_Sort(VecView<float> d, MatView<float> v, int n, int io);

// ---------------------------------------------------------------------------
// Singular value decomposition (Golub-Kahan-Reinsch) and rank. The _sp twins
// compute in single precision throughout.

// sqrt(a^2 + b^2) without intermediate overflow: |a|*sqrt(1+(b/a)^2) when
// |a| > |b|, else 0 when |b| is below the smallest normal number, else
// |b|*sqrt(1+(a/b)^2).
double Hypot_Safe_dp(double a, double b) noexcept;
float Hypot_Safe_sp(float a, float b) noexcept;
// sqrt(1 + x^2) without overflow.
double Sqrt_One_Plus_Sq_dp(double x) noexcept;
float Sqrt_One_Plus_Sq_sp(float x) noexcept;
// P(i, j) = x[i] * y[j].
Matrix<double> Outer_Product_dp(VecView<const double> x, VecView<const double> y);
Matrix<float> Outer_Product_sp(VecView<const float> x, VecView<const float> y);

// A = U diag(w) V^T for the m x n matrix a (any m, n >= 0): a is replaced by
// U (m x n), w[0..n-1] gets the singular values (non-negative, unsorted: each
// stays where the diagonalisation leaves it) and v the n x n matrix V itself.
// Clears the error pair. w not of n elements or v not n x n:
// " => Physical dimensions of arguments in SVDcmp_dp are not compatible ",
// nothing written. 500 passes without convergence for one value:
// " => SVDcmp_dp: convergence not reached ! ", immediate return.
void SVDcmp_dp(MatView<double> a, VecView<double> w, MatView<double> v);
void SVDcmp_sp(MatView<float> a, VecView<float> w, MatView<float> v);

// r = the number of singular values of a strictly greater than tol; 0 when
// the decomposition fails (its error pair then stays set). a is unchanged.
void Matrix_Rank_dp(MatView<const double> a, double tol, int& r);
void Matrix_Rank_sp(MatView<const float> a, float tol, int& r);

// ---------------------------------------------------------------------------
// Linear dependence: is vector[0..nv-1], added as a row (nv == nc) or else a
// column (nv == nr) to the block matrix(0..nr-1, 0..nc-1), linearly dependent
// on it? Decided by the rank of the stacked matrix (singular values > 1e-6,
// in double). result is true ("dependent") on every error. Extents smaller
// than nv, nr, nc, or a negative count: " Linear_DependentR: Error in
// dimension of input matrix or vector"; nv neither nc nor nr:
// " Linear_DependentR: input dimension of vector incompatible with matrix"
// (each routine with its own name). A complex row or column x + iy enters as
// the two real vectors (x, y) and (-y, x).
inline constexpr double lindep_tolerance = 1.0e-6;

void Linear_DependentR(VecView<const float> vector, int nv, MatView<const float> matrix, int nr,
                       int nc, bool& result);
void Linear_DependentI(VecView<const int> vector, int nv, MatView<const int> matrix, int nr,
                       int nc, bool& result);
void Linear_DependentC(VecView<const std::complex<float>> vector, int nv,
                       MatView<const std::complex<float>> matrix, int nr, int nc, bool& result);

}  // namespace kestrel::core
