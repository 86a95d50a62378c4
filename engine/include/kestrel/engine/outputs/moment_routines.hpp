// SPDX-License-Identifier: GPL-3.0-or-later
// Small routines of the structure writers and the global search: a moment
// given by its modulus and two angles (degrees) as components along crystal
// axes, in a general cell and in an oblique two-axis frame; a vector moved
// by an operator; a vector re-expressed after an origin shift; the moment
// part of a magnetic operator as text; and the replacement of every
// occurrence of a text. Single precision; matrices indexed (row, column).
#pragma once

#include <string>
#include <string_view>

#include "kestrel/core/math3d.hpp"

namespace kestrel::engine {

// out(i) = s(i) * sum_j A(i, j) M(j), M = m (sin t cos p, sin t sin p, cos t)
// with p = phi the azimuth from x towards y and t = theta from z. With the
// cell's Orth_Cr_cel and lengths a, b, c: the components in Bohr magnetons
// along the unit vectors of the axes.
void Spherical_Moment_Components(float m, float phi, float theta, const core::Mat3<float>& A,
                                 const core::Vec3<float>& s, core::Vec3<float>& out);

// The components along the unit vectors of a and b (gamma between them) and
// along their normal; gamma strictly between 0 and 180.
void Spherical_Moment_Oblique(float m, float phi, float theta, float gamma, core::Vec3<float>& out);

// out = R v + n t; out may be v.
void Apply_Sym_Op_Factor(const core::Mat3<float>& R, const core::Vec3<float>& v, core::Vec3<float>& out,
                         const core::Vec3<float>& t, int n);

// v(j) <- sum_i (v(i) - o(i)) M(i, j).
void Transform_Origin_Shift(const core::Mat3<float>& M, const core::Vec3<float>& o, core::Vec3<float>& v);

// The moment part of the operator of rotation R with time-reversal sign p
// (+1 or -1) in u, v, w, into text (its length kept): the rotation times p,
// and times -1 for an improper rotation, as an axial vector transforms.
void Msym_Uvw_Text(const core::Mat3<int>& R, int p, std::string& text);

// Replaces in text (its length kept) every occurrence of find (compared at
// its whole length) by repl (at its whole length); the part after an
// occurrence resumes len_trim(find) characters after its start. find must
// not be blank and must not occur in repl.
void Replace_All_Substrings(std::string& text, std::string_view find, std::string_view repl);

}  // namespace kestrel::engine
