// SPDX-License-Identifier: GPL-3.0-or-later
// Niggli reduction of a Niggli matrix, six parameters, a cell record or three
// basis vectors, with the reduced cell, the normalised Niggli values and the
// integer transformation to the reduced basis. Depends on the cell and lib/core.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"

#include <array>

namespace kestrel::crystal {

// Column by column (A, D, B, E, C, F): A = a.a, B = b.b, C = c.c, D = b.c,
// E = a.c, F = a.b in square angstroms.
using Niggli_Matrix = core::Mat2x3<float>;
// (A/C, B/C, 2D/C, 2E/C, 2F/C) of the reduced form.
using Niggli_Values = std::array<float, 5>;

// The optional outputs of every routine below (null when not wanted): the
// Niggli values, the reduced cell (default frame, no sigmas) and the
// transformation, whose rows give the reduced axes in terms of the input ones
// (a'_i = M(i,0) a + M(i,1) b + M(i,2) c). The reduction follows Krivy and
// Gruber with the tolerance eps = 1e-4 (A B C)^(1/6), in double precision.
// The transformation is the first integer matrix with elements
// -2..2 and determinant +1, elements taken in the order M(0,0) outermost,
// M(1,0), M(2,0), M(0,1), ... M(2,2) innermost, each from -2 to 2, that maps
// the input metric onto the reduced one: every element of M G M^T within eps
// of the reduced metric's.
// When none does (the reduction needs larger elements) the transformation is
// the product of the integer matrices of the reduction's own steps
// (determinant +1), which maps the input metric onto the reduced one by
// construction; the cell error stays clear and the other outputs are filled
// as usual. Asking for the transformation alone builds the reduced cell for
// the search all the same.

// Reduces the matrix in place. A form that is no lattice (a value that is not
// finite, A, B or C not positive) sets " Bad cell parameters " and leaves
// everything unchanged. After 100 passes without reaching the reduced form
// it stops with " The limit of iterations in Niggli_Cell_NiggliMat has been
// reached!", the matrix holding the last pass's values and no output filled.
void Niggli_Cell_NiggliMat(Niggli_Matrix& matrix, Niggli_Values* values = nullptr,
                           Crystal_Cell* reduced = nullptr, Mat3<float>* transformation = nullptr);

// (a, b, c, alpha, beta, gamma) replaced by the reduced parameters; left
// unchanged on an error of the reduction.
void Niggli_Cell_Params(std::array<float, 6>& params, Niggli_Values* values = nullptr,
                        Crystal_Cell* reduced = nullptr, Mat3<float>* transformation = nullptr);

// Clears the cell error; refuses angles of which one plus 1 degree exceeds the
// sum of the other two (" The provided angles cannot set a unit cell!").
// With a cell output the reduced cell goes there and the six values stay as
// given; without one the six values receive the reduced parameters.
void Niggli_Cell_Angles(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                        Niggli_Values* values = nullptr, Crystal_Cell* reduced = nullptr,
                        Mat3<float>* transformation = nullptr);

// Clears the cell error and reduces the cell's metric; the reduced cell goes
// to reduced when given, else replaces cell.
void Niggli_Cell_Record(Crystal_Cell& cell, Niggli_Values* values = nullptr,
                        Crystal_Cell* reduced = nullptr, Mat3<float>* transformation = nullptr);

// The lattice spanned by three Cartesian vectors (taken in that order as a,
// b, c). Refuses vectors whose triple product is below 1e-4 in magnitude
// (" The three input vectors are nor linearly independent!"). Does not clear
// the cell error on entry.
void Niggli_Cell_Vectors(const Vec3<float>& p, const Vec3<float>& q, const Vec3<float>& r,
                         Niggli_Values* values = nullptr, Crystal_Cell* reduced = nullptr,
                         Mat3<float>* transformation = nullptr);

}  // namespace kestrel::crystal
