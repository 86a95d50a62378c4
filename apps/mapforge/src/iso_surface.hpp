// SPDX-License-Identifier: GPL-3.0-or-later
// The iso-surface view: the surface of one density level, its links file,
// the depth colours, the rotation by the mouse, and its commands.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>


namespace kestrel::mapforge {

// ---- The view and its links (iso_surface.cpp) ------------------------------

// Reads the links file (the job code followed by ".enl") when it has at
// least 2 lines: the entries, their atoms placed by their operators, turned
// Cartesian, centred, and the frame around them. Entries whose atom or
// operator number lies outside the map's lists, and links to entries
// outside 1..N, are ignored; the ignored items and unreadable lines are
// reported in one error box naming the file and the lines. A missing or
// too short file leaves the links as they were.
void Read_Links_File();
// Recomputes the Cartesian positions of the links from their fractional
// ones, centres them and sets the frame (only while links are loaded).
void Reset_Links_Frame();
// Turns the link atoms (when loaded) and every vertex in use by Iso_Rotation.
void Apply_Iso_Rotation();
// The depth colour of a value between vmin (95) and vmax (83); equal
// limits give the middle of the ramp, 89.
int Depth_Colour_Index(float value, float minimum, float maximum);
// Draws the view into Picture_Bitmap (taken of the drawing pane's size when
// there is none) and puts it on the pane: the links over the surface's
// polygons coloured by depth.
void Draw_Iso_Surface_View();

// The frame of the picture (H_Min, H_Max, V_Min, V_Max of Cartesian_Box)
// from the extremes of the points, widened by 20 % of each width on each
// side when asked. No points: -1..1 both ways; a width of 0 is opened to
// 1 angstrom on each side, so that the units stay usable.
void Iso_Set_Frame(const std::vector<float>& x, const std::vector<float>& y, bool widen);

// The notes of the last Read_Links_File about what it ignored (one per
// item, each naming the file and line), empty when nothing was ignored.
const std::vector<std::string>& Links_File_Notes();

// ---- Building the surface (iso_commands.cpp) -------------------------------

// The surface level: Iso_Sigma_Level x Density_Sigma + Density_Mean.
float Iso_Surface_Level();
// Builds the vertex list of the level within the fractional box (x min,
// x max, y min, y max, z min, z max; none: the whole cell), turned
// Cartesian and centred: on the mean of the vertices unless links are
// loaded (then on Link_Centre).
void Build_Iso_Surface(const std::optional<std::array<float, 6>>& box = std::nullopt);
// The frame of the vertices in use (x and y extremes), widened by 20 % of
// its width on each side when asked.
void Frame_Iso_Vertices(bool widen);

void Isosurface_Command();
// The Isosurface forms of the levels (dialog 120), initialisation, limits
// (dialog 121) commands and of the mouse-move handler, which the section
// commands call when Plot_Kind is 4.
void Iso_Levels_Command();
void Iso_Reset_Graphics();
void Iso_Limits_Command();
// Reads the pointer of the message the plot loop serves.
void Iso_Pointer_Move();
// The mouse move to the pointer position (x, y) in graphics units of the
// picture (0..1 across it, as Mouse_Position holds it).
void Iso_Pointer_Move_At(float x, float y);
// Registers dialogs 120 "IsoSurface Level" and 121 "IsoSurface Limits".
void Register_Iso_Dialogs();

}  // namespace kestrel::mapforge
