// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the geometry menu that work on the current cell: the cell
// itself, the zone axis of two planes, the change of basis, the directions
// and angles in direct and reciprocal space, and the frame built from Euler
// angles; with the small helpers they share (reading numbers from one typed
// line, the titled screen, the cell test).
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "kestrel/core/math3d.hpp"
#include "symcon_screen.hpp"
#include "symcon_state.hpp"

namespace kestrel::symcon {

// Entry 1: enter the cell (frame x // a or z // c) or show the current one.
void Symcon_Cell_Entry(Symcon_Screen& screen, Symcon_State& state);
// Entry 2: the zone axis common to two planes (no cell needed).
void Symcon_Zone_Axis_Two_Planes(Symcon_Screen& screen, Symcon_State& state);
// Entry 8: the cell in a new basis a'_i = M(i,0) a + M(i,1) b + M(i,2) c,
// printed and not kept.
void Symcon_Basis_Change(Symcon_Screen& screen, Symcon_State& state);

// Entries 3 to 7: angles between directions and unit vectors of a direction.
void Symcon_Angle_Two_Direct(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Angle_Two_Reciprocal(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Angle_Reciprocal_Direct(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Direct_To_Reciprocal(Symcon_Screen& screen, Symcon_State& state);
void Symcon_Reciprocal_To_Direct(Symcon_Screen& screen, Symcon_State& state);

// Entry 12: the frame u, v, w of three Euler angles and the angles of a
// direct and a reciprocal direction with it.
void Symcon_Euler_Cartesian(Symcon_Screen& screen, Symcon_State& state);

// When a structure has been loaded and no cell given yet, its cell becomes
// the current cell. A cell given once is kept.
void Adopt_Structure_Cell(Symcon_State& state);

// Exactly values.size() numbers from one typed line (separated by blanks or
// commas, anything after the last one ignored). False when fewer can be
// read, an item is not a number, an item is left empty ("1,,2") or a value
// is not finite; values are then unspecified.
bool Read_Line_Reals(std::string_view line, std::span<float> values);
// The same for integers; a value beyond +-30000 is refused as well, so that
// the products of two of them (cross products) stay within an int.
bool Read_Line_Integers(std::string_view line, std::span<int> values);

// True when the rows of the matrix span no volume: its determinant is below
// 1e-5 of the product of the rows' lengths (or not a finite number).
bool Singular_Transformation(const core::Mat3<float>& matrix) noexcept;

// The angle in degrees (0 to 180) between two Cartesian vectors of non-zero
// length: the arc tangent of |a x b| over a . b, in double. It is the angle
// whose cosine is a . b / (|a| |b|), but keeps its accuracy next to 0 and 180
// degrees, where the arc cosine of a rounded single-precision cosine is off
// by hundredths of a degree (parallel directions would not give 0).
float Cartesian_Angle(const core::Vec3<float>& a, const core::Vec3<float>& b) noexcept;

// The rotation Rz(phi) Ry(theta) Rz(chi) (degrees); its columns are the
// frame vectors u, v and w.
core::Mat3<float> Euler_Frame(float chi, float phi, float theta) noexcept;

// The message of the options that need the cell.
inline constexpr std::string_view No_Cell_Text = " -> The unit cell must be given first !";

// A titled geometry screen: cleared, then a line of one blank, the banner,
// a line of one blank, the title lines (its underline the last of them) and
// two lines of one blank.
void Geometry_Screen(Symcon_Screen& screen, std::string_view banner,
                     std::initializer_list<std::string_view> title);

}  // namespace kestrel::symcon
