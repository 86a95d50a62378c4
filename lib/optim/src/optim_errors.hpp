// SPDX-License-Identifier: GPL-3.0-or-later
// The module error for improper input to one of the fitting routines.
// Private to lib/optim.
#pragma once

#include "kestrel/optim/fit_records.hpp"

#include <string>
#include <string_view>

namespace kestrel::optim::detail {

// " => Improper input in <routine>: <what>" as the module error.
inline void improper(std::string_view routine, std::string_view what) {
    std::string s(" => Improper input in ");
    s += routine;
    s += ": ";
    s += what;
    optim_state().error.set(s);
}

}  // namespace kestrel::optim::detail
