// SPDX-License-Identifier: GPL-3.0-or-later
// The spot window: the intensity around one node as a contour map of the
// gridded measured reflections, or as a surface while dragging.
#pragma once

#include <optional>

#include "state.hpp"

namespace kestrel::spotscope {

void Show_Reflection_Window(const Vec3<int>& hkl, std::optional<int> kind = std::nullopt);

}  // namespace kestrel::spotscope
