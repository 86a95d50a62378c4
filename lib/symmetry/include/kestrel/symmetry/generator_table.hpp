// SPDX-License-Identifier: GPL-3.0-or-later
// The generator table: the generators of the 230 space groups in their standard settings, and their look-up by number or symbol.
// Part of the space-group table module (spgr_tables.hpp). Depends on lib/core.
#pragma once

namespace kestrel::symmetry {



}  // namespace kestrel::symmetry
