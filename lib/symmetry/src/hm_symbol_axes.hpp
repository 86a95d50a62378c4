// SPDX-License-Identifier: GPL-3.0-or-later
// Internal: the operators of orthorhombic, tetragonal, trigonal, hexagonal and
// cubic Hermann-Mauguin symbols, built on the working data of hm_symbol.hpp.
#pragma once

#include "kestrel/symmetry/hm_symbol.hpp"

namespace kestrel::symmetry {

// Each builder fills work.rotations/translations (operator 0 the identity),
// sets work.op_count and may clear work.reading.Centric_Flag. Translations
// are left unreduced. A builder returns false (nothing usable written) when
// the directions name no group of its system; the product step may also set
// the symmetry error, which the caller tests.
bool hm_orthorhombic_operators(HM_Operator_Work& work);
bool hm_tetragonal_operators(HM_Operator_Work& work);
// Trigonal and hexagonal symbols, both in hexagonal axes.
bool hm_hexagonal_operators(HM_Operator_Work& work);
bool hm_cubic_operators(HM_Operator_Work& work);

}  // namespace kestrel::symmetry
