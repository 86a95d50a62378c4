// SPDX-License-Identifier: GPL-3.0-or-later
// The convention table: the transformations of each space group to the ML, KO, BC and ZA conventions.
// Part of the space-group table module (spgr_tables.hpp). Depends on lib/core.
#pragma once

namespace kestrel::symmetry {

struct Convention_Table_Row {};  // filled in by the table's implementation

}  // namespace kestrel::symmetry
