// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/spgr_tables.hpp"

namespace kestrel::symmetry {

// Returns the one shared table state, built on the first call.
Spgr_Tables_State& spgr_tables_state() noexcept {
    static Spgr_Tables_State state;
    return state;
}

}  // namespace kestrel::symmetry
