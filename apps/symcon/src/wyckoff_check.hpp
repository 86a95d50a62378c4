// SPDX-License-Identifier: GPL-3.0-or-later
// The Wyckoff positions check: the special orbits of a group derived from the
// fixed points of its operators, compared in number with the library's
// Wyckoff table; when the counts differ both lists go to
// "Wyckoff_Positions.inf". Offered by no menu. Depends on the symmetry
// library (operators, orbit texts, the Wyckoff listing).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::symcon {

inline constexpr std::string_view Wyckoff_File_Name = "Wyckoff_Positions.inf";
inline constexpr std::string_view Wyckoff_Data_File_Name = "itgen.spg";

// A position as three vectors: the constant part x, the coefficients c and the
// free parameters p (0 for a fixed coordinate; 1, 2 or 3 for a coordinate that
// depends on the parameter x, y or z).
struct Position_Parts {
    core::Vec3<float> x{};
    core::Vec3<float> c{};
    core::Vec3<int> p{};
};

// Reads a coordinate triplet text ("x,1/4,-x+1/2") as an operator: x is its
// translation; for each row i, p(i) is the (1-based) column of a non-zero
// element and c(i) that element, the last such column winning; a row without
// one gives p(i) = 0 and c(i) = 0.
void Position_Text_Parts(std::string_view text, core::Vec3<float>& x, core::Vec3<float>& c, core::Vec3<int>& p);

// Every coordinate with p(i) != 0 gets c(i) = 1 and x(i) = 0; when exactly one
// coordinate is free it is also named after its own axis (p(i) = i + 1).
void Normalise_Free_Coordinates(core::Vec3<float>& x, core::Vec3<float>& c, core::Vec3<int>& p);

// The coordinate triplet text of the parts (the library's form, blank-padded
// to the 40 characters of an orbit text).
std::string Position_Text(const core::Vec3<float>& x, const core::Vec3<float>& c, const core::Vec3<int>& p);

// The outcome of the check of one group.
struct Wyckoff_Check {
    // The derived special orbits (at most 26, each of at most 48 texts).
    symmetry::Wyckoff_List computed;
    // More orbits were found than the list holds: the counts count as
    // different whatever the table says.
    bool overflow = false;
    int table_count = 0;
    // The table's and the derived counts differ (or the list overflowed).
    bool differ = false;
    // What the check writes to the file: the table's block, then the derived
    // one, when the counts differ; nothing otherwise.
    std::vector<std::string> records;
};

// The derivation for one built group. Writes no file and nothing on a screen.
Wyckoff_Check Derive_Wyckoff_Check(const symmetry::Space_Group_Data& group);

// The check of one group: "Wyckoff_Positions.inf" in the working directory is
// replaced by the group's blocks (empty when the counts agree). False, with
// message naming the file, when it cannot be written (an older file is then
// left as it was).
bool Symcon_Wyckoff_Info(const symmetry::Space_Group_Data& group, std::string& message);

}  // namespace kestrel::symcon
