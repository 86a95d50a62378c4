// SPDX-License-Identifier: GPL-3.0-or-later
// The plot mode of the main window and the section view commands: kinds,
// section axis and layers, animation, layer sums, levels with their colours
// and styles, the defined plane, the map limits, the pointer's density,
// printing and the exports.
#pragma once

namespace kestrel::mapforge {

void Plot_Map_Window();
// Draws the current view (the iso-surface view or the contour map).
void Draw_Current_View();

void Add_Layers_Command();
void Levels_Command();
void Reset_Graphics_Command();
void Plane_Command();
void Map_Limits_Command();
void Pointer_Move_Handler();

}  // namespace kestrel::mapforge
