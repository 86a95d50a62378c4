// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the structure readers make of what they built before they report
// success: a space group that can carry atoms (private to lib/formats).
// Depends on lib/symmetry.
#pragma once

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <string>

namespace kestrel::formats::detail {

// Why the group just built by Set_SpaceGroup cannot serve a structure (the
// builder's message, or that it holds no operators, which would give every
// atom the multiplicity 0); empty when it can.
inline std::string group_failure(const symmetry::Space_Group_Data& group) {
    if (symmetry::Symmetry_Error())
        return std::string(core::trim(symmetry::Symmetry_Error_Message()));
    if (group.General_Multiplicity <= 0 ||
        static_cast<int>(group.Operators.size()) < group.General_Multiplicity)
        return "the group has no operators";
    return {};
}

}  // namespace kestrel::formats::detail
