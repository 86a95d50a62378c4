// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/formats_state.hpp"

namespace kestrel::formats {

// Returns a reference to one shared state, built on first call.
Formats_State& formats_state() noexcept {
    static Formats_State state;
    return state;
}

}  // namespace kestrel::formats
