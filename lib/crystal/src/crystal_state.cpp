// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/crystal_state.hpp"

namespace kestrel::crystal {

// One instance shared by all callers, built on the first call.
Crystal_State& crystal_state() noexcept {
    static Crystal_State state;
    return state;
}

}  // namespace kestrel::crystal
