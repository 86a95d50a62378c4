// SPDX-License-Identifier: GPL-3.0-or-later
// The spinsym console program: loads the magnetic database and serves its menu.
#pragma once

#include <iosfwd>

namespace kestrel::spinsym {

// The whole run on the given console; the exit status (non-zero after a
// failed load).
int Run_Spinsym(std::istream& in, std::ostream& out);

}  // namespace kestrel::spinsym
