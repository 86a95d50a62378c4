// SPDX-License-Identifier: GPL-3.0-or-later
// The Wyckoff table: the special positions of 273 settings, their look-up and orbit expansion.
// Part of the space-group table module (spgr_tables.hpp). Depends on lib/core.
#pragma once

namespace kestrel::symmetry {

struct Wyckoff_Table_Row {};  // filled in by the table's implementation

}  // namespace kestrel::symmetry
