// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry operator of the whole library and the small operations on it:
// image of a point, equality, products, inverse, reduction of translations,
// and its Jones-faithful text in both directions. Depends on lib/core.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::symmetry {

// One operator (R, t): the image of x is R x + t. Rotation_Part(r, c), 0-based,
// is the coefficient of coordinate c in component r of the image; it is stored
// by columns. A B applies B first.
struct Sym_Op {
    core::Mat3<int> Rotation_Part{};
    core::Vec3<float> Translation_Part{};
};

}  // namespace kestrel::symmetry
