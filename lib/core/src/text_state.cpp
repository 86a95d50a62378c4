// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/text_state.hpp"

namespace kestrel::core {

// Holds the one text state, created at the first call and shared by all callers.
Text_State& text_state() noexcept {
    static Text_State state;
    return state;
}

}  // namespace kestrel::core
