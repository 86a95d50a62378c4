// SPDX-License-Identifier: GPL-3.0-or-later
// The constraints that one rotation of a site symmetry puts on the anisotropic
// displacement parameters beta11 beta22 beta33 beta12 beta13 beta23, derived
// exactly from the invariance of beta. Depends on lib/core and sym_op.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <array>
#include <string_view>

namespace kestrel::symmetry {

// Element i (0-based) describes parameter number i + 1 in the order beta11,
// beta22, beta33, beta12, beta13, beta23. Codes hold 1-based parameter numbers:
//   code i+1, multiplier 1: the parameter is free;
//   code i+1, multiplier 0: the parameter is fixed at zero;
//   code j,   multiplier m: the parameter equals m times free parameter j;
//   code -1,  multiplier 0: the parameter depends on two or more free
//                            parameters and cannot be written in this form.
using Adp_Codes = std::array<int, 6>;
using Adp_Multipliers = std::array<float, 6>;

// The tensors beta with R beta R^T = beta, R acting on fractional coordinates
// as x' = R x, found as the exact null space of that linear map. The free
// parameters are the lowest-numbered ones that can be chosen freely. Any
// integer matrix is accepted (the zero matrix fixes every parameter at zero).
// Clears the error pair; a parameter of code -1, or a matrix too large for
// exact 64-bit arithmetic (every code -1), sets
// "Symmetry relations in B Factors are wrong! ".
void B_Factor_Constraints(const core::Mat3<int>& rotation, Adp_Codes& codes,
                          Adp_Multipliers& multipliers);

// The same for the rotation of an operator text such as "-y,x,z" (its
// translation is ignored), read by Read_Sym_Op_Text without the determinant
// check, so a singular rotation is analysed like any matrix. An unreadable
// text keeps the reader's error and gives every code -1, every multiplier 0.
void B_Factor_Constraints_Text(std::string_view text, Adp_Codes& codes,
                               Adp_Multipliers& multipliers);

}  // namespace kestrel::symmetry
