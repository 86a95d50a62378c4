// SPDX-License-Identifier: GPL-3.0-or-later
// Maths module: LU factorisation with scaled partial pivoting, determinants,
// inversion and Gauss-Jordan inversion of single-precision square matrices.
// Included by maths.hpp; depends on views and the maths error pair.
//
// Pivot records are 0-based: indx[j] is the 0-based row exchanged with row j
// at step j (indx[j] == j when no exchange took place).
//
// Singular matrices are reported through the singular argument only. The
// classical routines never touch the maths error pair; these set it (never
// clear it) in one case only, the refusal of operands of inconsistent shape,
// so that misuse is reported instead of writing past an array. A refusal
// writes nothing but the scalar outputs (singular = true, d = 1, det = 0).
#pragma once

#include "kestrel/core/views.hpp"

#include <complex>
#include <optional>

namespace kestrel::core {

// Pivot threshold and the row-scale threshold of LU_Factorize (1e-20 as a
// single), and the determinant below which Invert_Matrix_LU declines.
inline constexpr float lu_tiny = 1.0e-20f;
inline constexpr float lu_det_tiny = 1.0e-36f;

// Factorises the n x n matrix a (n = its row count) in place: U on and above
// the diagonal, the multipliers of the unit lower triangle below, for the
// row-permuted matrix. d = +1/-1, the parity of the row exchanges.
// A row whose largest magnitude is <= 1e-20 gives singular = true with a
// untouched (and indx unwritten); a pivot of magnitude <= 1e-20 is replaced
// by 1e-20, sets singular and ends the factorisation there.
// Refused (" Matrix A is not square in LU_Factorize",
// " Dimension of INDX too small in LU_Factorize"): a untouched.
void LU_Factorize(MatView<float> a, float& d, bool& singular,
                  std::optional<VecView<int>> indx = std::nullopt);

// Solves A x = b with the factors of A in a and its pivot record; x replaces
// b(0..n-1). Refused, b untouched: a not square or indx/b shorter than n
// (" Dimension of INDX or B too small in LU_Back_Substitute"), an indx entry
// outside 0..n-1 (" Pivot record out of range in LU_Back_Substitute").
void LU_Back_Substitute(MatView<const float> a, VecView<const int> indx, VecView<float> b);

// b = inverse of a (a untouched). When the factorisation fails or |det| <=
// 1e-36, singular = true and b holds the (partial) factorised matrix instead.
// Refused, b untouched: a not square (" Matrix A is not square in
// Invert_Matrix_LU"), b not of a's shape (" Matrix B is not of the shape of A
// in Invert_Matrix_LU"), indx shorter than n (" Dimension of INDX too small in
// Invert_Matrix_LU").
void Invert_Matrix_LU(MatView<const float> a, MatView<float> b, bool& singular,
                      std::optional<VecView<int>> indx = std::nullopt);

// Determinant of the leading n x n block of a, 0 when singular; 1 for n <= 0.
// Computed in single precision as d * prod(sign u_ii) * exp(sum ln|u_ii|).
// An n beyond a's extents gives 0 and " N exceeds the dimension of A in
// Determinant_Matrix".
void Determinant_Matrix(MatView<const float> a, int n, float& det);

// |det A|^2 of the leading n x n complex block A, as the determinant of the
// real 2n x 2n matrix [[Re A, -Im A], [Im A, Re A]]; 0 when singular. An n
// beyond a's extents gives 0 and " N exceeds the dimension of A in
// Determinant_Matrix_Cmplx".
void Determinant_Matrix_Cmplx(MatView<const std::complex<float>> a, int n, float& det);

// Replaces the leading n x n block of a by its inverse (full pivoting).
// When the remaining block has no non-zero pivot, or the result would not be
// finite, a is restored to its input; *singular, when a flag is passed (an
// addition to the classical (a, n) interface), tells so and is false
// otherwise. An n beyond a's extents leaves a untouched, sets *singular and
// " N exceeds the dimension of A in Gauss_Jordan_Invert". n <= 0 does nothing.
void Gauss_Jordan_Invert(MatView<float> a, int n, bool* singular = nullptr);

}  // namespace kestrel::core
