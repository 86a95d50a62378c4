// SPDX-License-Identifier: GPL-3.0-or-later
// The view geometry (plot units, axes key, caption, 3-D orientation) and the
// drawing of the plane view (2-D) and the lattice view (3-D).
#pragma once

#include <string>

#include "state.hpp"

namespace kestrel::spotscope {

void Set_View_Units();
void Draw_Axes_Key();
void Draw_View_Caption(const std::string& text, int length);
void Combine_View_Orientation();
void Orient_First_Cell_Axes();

// The whole 2-D picture in the current units; the whole 3-D picture into
// the lattice bitmap, then shown.
void Draw_View_Frame();
void Draw_Reciprocal_Lattice();

}  // namespace kestrel::spotscope
