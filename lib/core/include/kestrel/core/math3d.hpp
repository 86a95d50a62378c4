// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D maths module: vectors and 3x3 matrices, rotations, coordinate
// conversions, small linear systems, checked inversion and Jacobi
// diagonalisation, with the module's tolerance and error pair. Depends on
// maths (degree trigonometry, safe length) and views.
#pragma once

#include "kestrel/core/maths.hpp"

namespace kestrel::core {}  // namespace kestrel::core
