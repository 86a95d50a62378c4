// SPDX-License-Identifier: GPL-3.0-or-later
// Displacement parameters in their three conventions: B and U in square
// angstroms (B = 8 pi^2 U) and the dimensionless betas of
// exp(-(b11 h^2 + b22 k^2 + b33 l^2 + 2 b12 h k + 2 b13 h l + 2 b23 k l)),
// converted through a cell; the equivalent isotropic value of a tensor.
// Tensors are (11, 22, 33, 12, 13, 23). Depends on the cell record.
#pragma once

#include "kestrel/crystal/cell.hpp"

#include <array>

namespace kestrel::crystal {

using Tensor6 = std::array<float, 6>;

// The conversions through the reciprocal lengths need a cell built without
// error.
Tensor6 Convert_B_Betas(const Tensor6& b, const Crystal_Cell& cell);
Tensor6 Convert_B_U(const Tensor6& b);
Tensor6 Convert_Betas_B(const Tensor6& beta, const Crystal_Cell& cell);
Tensor6 Convert_Betas_U(const Tensor6& beta, const Crystal_Cell& cell);
Tensor6 Convert_U_B(const Tensor6& u);
Tensor6 Convert_U_Betas(const Tensor6& u, const Crystal_Cell& cell);
// The betas of an isotropic B: B/4 times the (i, j) element of
// Orth_Cr_cel . Orth_Cr_cel^T.
Tensor6 Betas_From_Biso(float biso, const Crystal_Cell& cell);
// U_eq (or B_eq of a B tensor): a third of the trace of the tensor in
// Cartesian axes.
float Equivalent_Isotropic_U(const Crystal_Cell& cell, const Tensor6& u);

}  // namespace kestrel::crystal
