// SPDX-License-Identifier: GPL-3.0-or-later
#include "coolsearch_state.hpp"

namespace kestrel::coolsearch {

Cost_Setup& cost_setup() noexcept {
    // Built on the first call, so other static initialisers may use it.
    static Cost_Setup s;
    return s;
}

Observation_State& observation_state() noexcept {
    static Observation_State s;
    return s;
}

Driver_State& driver_state() noexcept {
    static Driver_State s;
    return s;
}

void Reset_Coolsearch_State() {
    // Assigning in place keeps references from the accessors valid, but references to elements of
    // the old vectors dangle.
    cost_setup() = Cost_Setup{};
    observation_state() = Observation_State{};
    driver_state() = Driver_State{};
}

}  // namespace kestrel::coolsearch
