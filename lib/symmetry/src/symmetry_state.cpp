// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/symmetry_state.hpp"

#include "symmetry_caches.hpp"

namespace kestrel::symmetry {

// Builds one shared state on the first symmetry_state() call; it owns its caches and deletes them
// when destroyed.
Symmetry_State::Symmetry_State() : caches(new Symmetry_Caches) {}
Symmetry_State::~Symmetry_State() { delete caches; }

Symmetry_State& symmetry_state() noexcept {
    static Symmetry_State state;
    return state;
}

}  // namespace kestrel::symmetry
