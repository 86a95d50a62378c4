// SPDX-License-Identifier: GPL-3.0-or-later
// The printed description of a space group: symbols, classes, lattice,
// asymmetric unit, centrings, operators and, in full, the symmetry element of
// every operator and the special Wyckoff positions. Depends on lib/core, the
// space-group record, the symmetry-element symbols and the orbit listing.
#pragma once

#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kestrel::symmetry {

// The report as records (one string per output line; records is replaced).
// Side-by-side entries (centrings, the reduced operators) are set two to a
// line in at most 192 lines; the operator lines stop at the 192nd with
// "   <= Maximum number of lines exhausted!". Entries are taken only as far
// as the record's arrays hold them. With full the module error is clear on
// return (the symbol of each operator clears it), unless the group's Wyckoff
// counts are out of range (see Special_Wyckoff_Records).
void SpaceGroup_Report_Records(const Space_Group_Data& group, bool full,
                               std::vector<std::string>& records);

// The same report written to a unit (standard output when absent). Errors
// of the unit are the unit's: writing stops at the first record it refuses.
void Print_SpaceGroup_Report(const Space_Group_Data& group, std::optional<int> unit = std::nullopt,
                             bool full = false);

}  // namespace kestrel::symmetry
