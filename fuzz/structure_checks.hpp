// SPDX-License-Identifier: GPL-3.0-or-later
// The invariant of a structure reader that reports success: a cell of
// positive finite volume, a group that was built and atoms placed in it.
// Checked by the structure fuzz targets when the invariant switch is on.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <string_view>

namespace kestrel::fuzz {

// After a read that set no error: positive finite lengths and volume, a
// group of at least one operator holding its general multiplicity, and every
// atom of the list with a multiplicity of 1 to that order. Reports the first
// violation through invariant_violated; does nothing after a failed read.
void check_structure_read(std::string_view reader, bool failed, const crystal::Crystal_Cell& cell,
                          const symmetry::Space_Group_Data& group, const crystal::Atom_List& atoms);

}  // namespace kestrel::fuzz
