// SPDX-License-Identifier: GPL-3.0-or-later
// Freeing one coordinate of a position under its site symmetry, as every
// vary routine of the module does it (atoms, molecular crystals, molecules).
// Internal to the refinement-code module. Depends on the special-position
// routines and the parameter list of refcodes.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "refcodes.hpp"

namespace kestrel::coolsearch {

enum class Site_Vary {
    Unchanged,      // the coordinate was refined already: nothing changed
    New_Parameter,  // its code is the new RefParam_Count; the caller fills the entry
    Tied,           // symmetry fixed it or tied it to another: no new number
    Refused,        // the list has no room (the module's error names the parameter)
};

// Coordinate i (0-based) of the position, when its code is 0. The special-
// position routine hands a number to every unrefined coordinate with a
// non-zero multiplier, so the other unrefined coordinates enter with
// multiplier 0 and only coordinate i (multiplier 1) can take one. Whether
// that number stays (the coordinate became a parameter of its own) or is
// given back (fixed by symmetry or tied to another coordinate) is read from
// its code afterwards, so the numbering stays dense. On Tied the codes and
// multipliers are those the symmetry gave; on Refused nothing is changed.
// name is the new parameter's name, for the refusal's message.
inline Site_Vary Vary_Site_Coordinate(int i, const core::Vec3<float>& position,
                                      const symmetry::Space_Group_Data& group, std::array<int, 3>& codes,
                                      core::Vec3<float>& multipliers, std::string_view name) {
    const auto k = static_cast<std::size_t>(i);
    if (codes[k] != 0) return Site_Vary::Unchanged;
    std::array<int, 3> new_codes = codes;
    core::Vec3<float> new_mults = multipliers;
    for (std::size_t j = 0; j < 3; ++j)
        if (j != k && new_codes[j] < 1) new_mults[j] = 0.0f;
    new_mults[k] = 1.0f;
    int& list_count = refcode_module().params.RefParam_Count;
    int count = list_count;
    Constrain_Site_Position(position, group, count, new_codes, new_mults);
    if (count == list_count) return Site_Vary::Unchanged;  // no number handed out
    if (count == new_codes[k]) {
        if (list_count >= RefParam_Room()) {
            Refuse_Full_RefParam_List(name);
            return Site_Vary::Refused;
        }
        list_count = count;
        codes = new_codes;
        multipliers = new_mults;
        return Site_Vary::New_Parameter;
    }
    codes = new_codes;
    multipliers = new_mults;
    return Site_Vary::Tied;
}

}  // namespace kestrel::coolsearch
