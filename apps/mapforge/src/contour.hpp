// SPDX-License-Identifier: GPL-3.0-or-later
// The contour drawing of a density section: layer sums, levels, the frame,
// the atoms near the section and the status line.
#pragma once

#include <array>

namespace kestrel::mapforge {

void Draw_Contour_Map();
void Draw_Section_Frame(const std::array<std::array<float, 2>, 4>& corners);
void Mask_Oblique_Corners(const std::array<std::array<float, 2>, 4>& corners, int alignment);
void Draw_Section_Atoms();
void Show_Section_Status();

}  // namespace kestrel::mapforge
