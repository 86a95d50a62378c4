// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::instrument {

// Returns one shared Instrument_State, built on the first call and kept afterwards.
Instrument_State& instrument_state() noexcept {
    static Instrument_State state;
    return state;
}

}  // namespace kestrel::instrument
