// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the program after a fatal error: every open unit is flushed and
// closed (replaced files committed), then the process exits with a failure
// status, so that callers and scripts see the failure. Depends on lib/core.
#pragma once

#include <cstdlib>

#include "kestrel/core/units.hpp"

namespace kestrel::formats {

inline constexpr int Fatal_Exit_Status = 1;

[[noreturn]] inline void End_Program(int status = Fatal_Exit_Status) {
    core::close_all_units();
    std::exit(status);
}

}  // namespace kestrel::formats
