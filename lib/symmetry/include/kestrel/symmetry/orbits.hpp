// SPDX-License-Identifier: GPL-3.0-or-later
// Orbits, multiplicities and site symmetry of positions in a complete space
// group, the coordinate texts of an orbit, and the listing of special Wyckoff
// positions. Depends on lib/core, the space-group record and the lattice module.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::symmetry {

// Operator numbers in this module are 1-based, as users see them: number k is
// group.Operators[k - 1], number 1 the identity; operator lists end at the
// first 0. Positions are fractional coordinates; a position handed in is
// never reduced to the cell (it stands unchanged as the first orbit point).
//
// Every routine here clears the module error on entry. The only failures are
// the caller's arrays being too small for the result and records whose counts
// do not fit their arrays; they set the module error, write nothing beyond an
// array's end and leave a count of the entries written.

// A site has at most this many symmetry operations.
inline constexpr int Max_Site_Symmetry_Ops = 48;
// The length of the coordinate texts of an orbit.
inline constexpr int Orbit_Text_Length = 40;

// The special Wyckoff orbits of a group as one free-standing record: the two
// fields Orbit_Count and Orbits of Space_Group_Data.
struct Wyckoff_List {
    int Orbit_Count = 0;
    std::array<Wyckoff_Orbit, Max_Wyckoff_Orbits> Orbits{};
};

// A copy of the group's orbits.
Wyckoff_List Wyckoff_List_Of(const Space_Group_Data& group);

// The multiplicity of x: its distinct images in the cell, counted modulo the
// group's lattice (Lattice_Letter; Z: the current lattice), times
// Centring_Count. Images are compared with Math_Epsilon 0.001, and
// Math_Epsilon is 1e-5 on return whatever it was. A Centring_Count outside
// 0..192 gives " Centring count of the group out of range" and the product
// with the count clamped into that range.
int Position_Orbit(const core::Vec3<float>& x, const Space_Group_Data& group);

// Position_Orbit over General_Multiplicity: 1 for a general position. A group
// without operators gives 0 and the error " The group has no operators".
float Site_Multiplicity_Ratio(const core::Vec3<float>& x, const Space_Group_Data& group);

// The orbit of x: orbit[0] = x, then each image (reduced to the cell) that
// differs from every point kept by more than a whole-cell translation, or
// with group_lattice by more than a lattice translation of the group.
// image_operators, when not empty, receives the operator number of each
// point. shift subtracts 1 once from every coordinate that is 0.5 or more.
// Comparisons use Math_Epsilon as the caller left it. The orbit (and a
// non-empty image_operators) needs room for every point; a point that does
// not fit stops the call with " Dimension of the orbit array exceeded".
void Orbit_With_Ops(const core::Vec3<float>& x, const Space_Group_Data& group, int& n,
                    std::span<core::Vec3<float>> orbit, std::span<int> image_operators = {},
                    bool group_lattice = false, bool shift = false);

// The orbit of x modulo the group's lattice (modulo whole cells with
// p_lattice), split into classes by the operators of the list (operator
// numbers; the list ends at its first 0, after General_Multiplicity entries or
// at its end). Each point q still without a class, in order, is sent through
// the list; each image gives class number c to the first point without a
// class it lands on, and c (from 1) grows by one after each such q; q keeps 0
// unless an operator of the list maps it onto itself. classes[j] belongs to
// orbit[j]. Errors: an operator number outside 1..General_Multiplicity
// (" Operator number out of range in the operator list", nothing computed,
// n = 0), the orbit array too small (as Orbit_With_Ops), the class array
// shorter than the orbit (" Dimension of the class array exceeded", no class
// written).
void Orbit_Split_By_Ops(const core::Vec3<float>& x, const Space_Group_Data& group,
                        std::span<const int> operator_list, int& n,
                        std::span<core::Vec3<float>> orbit, std::span<int> classes,
                        bool p_lattice = false);

// The operators that leave x in place: entry j is operator number
// operators[j] with the lattice translation translations[j] (components -1,
// 0, 1), that is R x + t + translation = x within 0.0004 summed over the three
// components. Entry 0 is the identity with no translation; the others come
// ordered by translation (a, b, c with c innermost), then by operator. Both
// arrays are zeroed first (callers pass 48 entries); more entries than they
// hold stop the call with " Dimension of the site-symmetry arrays exceeded".
void Site_Symmetry_Ops(const core::Vec3<float>& x, const Space_Group_Data& group, int& n,
                       std::span<int> operators, std::span<core::Vec3<float>> translations);

// The coordinate texts of the orbit of a coordinate text ("x,1/4,z"): entry 0
// is the text itself left-adjusted, then the distinct images under the
// operators without a centring translation, written as operator texts; an
// image equal to a kept text after adding a centring vector is dropped. The
// given text is compared in the writer's form (lower case, no blanks,
// constants in [0, 1)), so a text in another form is not counted twice. Every
// entry becomes a blank text of Orbit_Text_Length first. The text is read as
// an operator; the error flag that reading leaves is cleared (its message
// stays). More texts than the array holds stop the call with " Dimension of
// the texts array exceeded".
void Wyckoff_Orbit_Texts(const Space_Group_Data& group, std::string_view coordinate_text, int& n,
                         std::span<std::string> texts);

// The listing of special Wyckoff positions, one string per record: a title
// with the symbol, then per orbit its multiplicity, letter and positions three
// to a record (109 characters each) and a record holding one blank. The
// orbits print from the last to the first, or with sort by their number of
// positions from the largest, and the last one printed is lettered "a".
// Nothing is written for an orbit count of 0. An orbit count outside
// 0..orbits.size() (at most 26), or a position count outside 0..48, writes
// nothing and gives " Wyckoff list counts out of range".
void Special_Wyckoff_Records(int orbit_count, std::span<const Wyckoff_Orbit> orbits,
                             std::string_view symbol, bool sort, std::vector<std::string>& records);

// The same listing written to a unit (standard output when absent).
void Write_Special_Wyckoff(const Wyckoff_List& list, std::string_view symbol,
                           std::optional<int> unit = std::nullopt, bool sort = false);

}  // namespace kestrel::symmetry
