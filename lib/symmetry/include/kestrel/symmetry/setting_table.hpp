// SPDX-License-Identifier: GPL-3.0-or-later
// The setting table: the 612 settings with their symbols, Laue class, point group, asymmetric-unit box and setting code, and their look-ups.
// Part of the space-group table module (spgr_tables.hpp). Depends on lib/core.
#pragma once

namespace kestrel::symmetry {

struct Spgr_Table_Row {};  // filled in by the table's implementation

}  // namespace kestrel::symmetry
