// SPDX-License-Identifier: GPL-3.0-or-later
// The space group that the conventional-looking operators of a group form in
// another cell and origin. Depends on lib/core, the setting change, the lattices,
// Set_SpaceGroup and the identification of generated groups.
#pragma once

#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <string_view>

namespace kestrel::symmetry {

// Room of the generator list handed to Set_SpaceGroup, and its texts' length.
inline constexpr int Max_Related_Generators = 60;
inline constexpr std::size_t Related_Generator_Length = 40;
inline constexpr std::size_t Related_Setting_Text_Length = 80;

// Fills new_group (reset first) with the group generated, in the new setting,
// by the centring of the new cell and the operators of old_group that stay
// conventional there: integral rotations with entries -1, 0, 1 along the new
// axes and translations 0 or within the window of the crystal system. The
// basis matrix, origin and kind follow Setting_Change_NonConv. lattice_letter
// (first character; upper case adds its centring) names the new cell's lattice;
// without it the lattice is found from the old lattice seen in the new cell.
// The group is built with Set_SpaceGroup ("GEN") and named from the table of
// settings; Setting_Type is the setting text ("a'=a, b'=b, c'=c -> Origin:
// (0,0,0)"). A group the table lacks is "Unknown", as every generated group.
//
// Sets the error flag false on entry (the message stays). Failures, new_group
// left at its defaults: "Inversion Matrix Failed on: similar_SG" and the
// messages below. An error of the build or of the naming is left as they set
// it; a failed build is not named.
void similar_SG(const core::Mat3<float>& matrix, const core::Vec3<float>& origin,
                const Space_Group_Data& old_group, Space_Group_Data& new_group,
                std::optional<std::string_view> kind = std::nullopt,
                std::optional<std::string_view> lattice_letter = std::nullopt);

inline constexpr std::string_view Related_Not_Finite =
    " The basis matrix or origin is not finite: similar_SG";
inline constexpr std::string_view Related_Too_Many_Translations =
    " The new cell holds more than 192 lattice translations: similar_SG";
inline constexpr std::string_view Related_Too_Many_Generators =
    " More than 60 generators retained: similar_SG";

}  // namespace kestrel::symmetry
