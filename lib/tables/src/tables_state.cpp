// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/tables_state.hpp"

namespace kestrel::tables {

// Built on the first call and shared by all callers afterwards.
Tables_State& tables_state() noexcept {
    static Tables_State state;
    return state;
}

}  // namespace kestrel::tables
