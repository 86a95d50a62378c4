// SPDX-License-Identifier: GPL-3.0-or-later
// What the windowed program hands to its forms of the engine's services:
// the live plot that Update_Plot draws after a cycle. Depends on nothing.
#pragma once

#include <functional>

namespace kestrel::engine {

// Called by Update_Plot with the cycle count (empty: nothing is drawn).
void Set_Update_Plot_Hook(std::function<void(int count)> hook);

}  // namespace kestrel::engine
