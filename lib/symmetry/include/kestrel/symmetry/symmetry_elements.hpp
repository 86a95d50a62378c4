// SPDX-License-Identifier: GPL-3.0-or-later
// Symmetry-element symbols of operators ("2 (0,0,1/2) 0,0,z", "-3+ x,x,x; 0,0,0")
// and the validity test of operator texts given as generators. Depends on lib/core.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <string>
#include <string_view>

namespace kestrel::symmetry {

// The element of (R, t): kind, sense, screw or glide vector and location,
// cut or blank-padded to symbol's length; blank when R is no crystallographic
// rotation. Clears the module error and never sets it.
void Sym_Op_Symbol(const core::Mat3<int>& rotation, const core::Vec3<float>& translation,
                   std::string& symbol);
void Sym_Op_Record_Symbol(const Sym_Op& op, std::string& symbol);
// The operator is read from column 1 of text; an unreadable text gives a blank
// symbol and no error.
void Sym_Op_Text_Symbol(std::string_view text, std::string& symbol);

// A point, vector, line or plane as a blank-free triplet ("1/4,0,0", "x,2x,1/4"),
// 80 characters. The set is the one Solve_System_3x3 returns: coordinate i is
// base[i] when index[i] == -1, else base[i] + slope[i] * p, p the free
// parameter named after coordinate index[i] (0-based: x, y, z).
std::string Translation_Fraction_Text(const core::Vec3<float>& base,
                                      const core::Vec3<float>& slope,
                                      const core::Vec3<int>& index);

// Whether the operator text has an integral rotation part of determinant +1
// or -1. Clears the module error; valid is false on failure, with the error
// "The matrix corresponding to a generator has non-integer values!" or
// "The matrix corresponding to a generator has a determinant with absolute
// value different of 1.0". *kind (of the caller's length) receives the
// coarse kind ("2 or 21  [undet. loc.]"), also for a rejected text.
void Sym_Element_From_Text(std::string_view text, bool& valid, std::string* kind = nullptr);

}  // namespace kestrel::symmetry
