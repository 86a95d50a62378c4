// SPDX-License-Identifier: GPL-3.0-or-later
// The iso-surface view: the surface of one density level, its links file,
// the depth colours, the rotation by the mouse, and its commands.
#pragma once

namespace kestrel::mapforge {

void Read_Links_File();
void Reset_Links_Frame();
void Apply_Iso_Rotation();
int Depth_Colour_Index(float value, float minimum, float maximum);
void Draw_Iso_Surface_View();
void Isosurface_Command();

}  // namespace kestrel::mapforge
