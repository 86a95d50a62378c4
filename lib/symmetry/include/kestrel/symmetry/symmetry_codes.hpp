// SPDX-License-Identifier: GPL-3.0-or-later
// Symmetry codes of atoms in distance listings and restraints: "_n" for
// operator n, "_n.abc" for operator n followed by the lattice translation
// (a-5, b-5, c-5). Depends on lib/core and the symmetry error state.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <string>
#include <string_view>

namespace kestrel::symmetry {

// The code of operator n (1-based) followed by the translation t, whose
// components are rounded to the nearest integer (halves away from zero), into
// the caller's text (cut or blank-padded): "_2", "_3.556", "_12.445". Blank
// for n < 1 and for operator 1 without translation. n above 999 shows as
// "***", a translation component outside -5..4 as "*". No error.
void Sym_Code_Text(int n, const core::Vec3<float>& t, std::string& code);

// Reads the code in the first 20 characters of label after its leading blanks
// (an atom name may stand in front: "Fe1_2.655"): n from between the "_" (or
// the start) and the ".", t from the digits after the "." read as one number
// k (t1 = k / 100 - 5, t2 = (k mod 100) / 10 - 5, t3 = k mod 10 - 5), t = 0
// without a ".". A blank label gives n = 1, t = 0. Clears the error pair. The
// operator part must be one integer (optional sign, blanks around it) and the
// translation part one unsigned integer, each within int32; otherwise n = 1,
// t = 0 and the error " Operator number of the symmetry code is not an
// integer: <code>" or " Translation of the symmetry code is not an integer:
// <code>" (the code as read, blanks trimmed).
void Sym_Code_From_Label(std::string_view label, int& n, core::Vec3<float>& t);

}  // namespace kestrel::symmetry
