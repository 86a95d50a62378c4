// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::symmetry {

Symmetry_State& symmetry_state() noexcept {
    static Symmetry_State state;
    return state;
}

}  // namespace kestrel::symmetry
