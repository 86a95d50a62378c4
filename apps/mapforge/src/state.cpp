// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide state record.
#include "state.hpp"

namespace kestrel::mapforge {

Mapforge_State& The_Mapforge_State() {
    static Mapforge_State state;
    return state;
}

}  // namespace kestrel::mapforge
