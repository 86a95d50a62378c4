// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the detector-frame viewer's map: the three attribute sets that
// keep the geometry each of the viewer's plots was last drawn with (1 the
// map, 2 the omega scan, 3 the cross section), and Draw_Frame_Axes, which
// draws the visible section of Frame_Map() on the selected surface as a
// colour map (one raster image of cells, or contour lines) with its title,
// axis titles, scales, the colour key of the custom rendering and the
// border. Reads the contour and graph preferences and the viewer's state.
// Depends on frames/frame_state, plot (contour levels, graph kit,
// preferences) and gui gr/pg.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frames/frame_state.hpp"

namespace kestrel::tracewell {

// Words in storage order: graphics area left, right, bottom, top (0-3);
// graphics units left, right, bottom, top (4-7); the spare pair (8, 9);
// presentation area left, right, bottom, top (10-13); presentation units
// x min, x max, y min, y max (14-17); z min, z max (18, 19).
using Plot2D_Attrib = std::array<float, 20>;

// Set 1, 2 or 3 (another number is clamped into 1..3).
Plot2D_Attrib& Plot2D_Attrib_Set(int set) noexcept;
// Every pair 0 .. 1: even words (from 0) 0, odd words 1.
void Reset_Plot2D_Attrib(int set) noexcept;

// The argument order of the setter and getter differs from the storage
// order: graphics area left, bottom, right, top; graphics units left,
// bottom, right, top; the spare pair; presentation area left, bottom, right,
// top; presentation units x min, y min, x max, y max; z min, z max.
// Storage word (from 0) of argument a (from 0).
int Plot2D_Attrib_Word(int argument) noexcept;
// Stores each argument present; the others keep their words.
void Set_Plot2D_Attrib(int set, const std::array<std::optional<float>, 20>& arguments) noexcept;
// All twenty words in argument order.
std::array<float, 20> Get_Plot2D_Attrib(int set) noexcept;

// Columns i1..i2 and rows j1..j2 of the map section shown by the limits:
// the rounded limits (halves away from zero) in the detector view, the
// limits located in the view's axes (index i with a(i) <= v < a(i+1), 1
// below the first, n above the last) in the reciprocal-space view; then
// kept inside the map so that no cell outside it is read.
struct Frame_Section {
    int i1 = 1, i2 = 0, j1 = 1, j2 = 0;
    int nx() const { return i2 - i1 + 1; }
    int ny() const { return j2 - j1 + 1; }
};
Frame_Section Frame_Map_Section(const Plot2D_Map& map, float x_min, float x_max, float y_min, float y_max,
                                bool reciprocal_space, View_Axis axis);

// The axis titles of the view.
std::string Frame_X_Title(bool reciprocal_space, View_Axis axis);
std::string Frame_Y_Title(bool reciprocal_space, View_Axis axis);

// The colours of the map's cells for a rendering: the section's nx * ny
// cells, row j1 first, column fastest (Gr_Image's order). Filled styles:
// each cell the colour of its band among levels (colours[band]); the smooth
// style (4) mixes the zmin and zmax colours linearly by the value.
std::vector<std::uint32_t> Frame_Cell_Colours(const Plot2D_Map& map, const Frame_Section& s,
                                              const std::vector<double>& levels,
                                              const std::vector<std::uint32_t>& colours);

// Draws the map section of the limits on the selected surface (the caller
// selects the frame pane or a bitmap and puts it): stores the limits as the
// viewer's plot limits and attribute set 1; clears the surface to the
// contour background, fills the plotting rectangle (left margin equal to
// the bottom one) with the foreground; styles 1 and 2 contour lines, 3 and
// 4 a raster image graded from the zmin to the zmax colour (granulated or
// smooth), 5 a raster image in the custom colours with its key; then the
// title (the contour title), axis titles, scales and the black border. A
// style outside 1..5, or an empty section, draws no map.
void Draw_Frame_Axes(float x_min, float x_max, float y_min, float y_max);

// The same on the viewer's frame pane when it is open (frame_pane of the
// state): the previous off-screen bitmap destroyed, a new one of the pane's
// size drawn by Draw_Frame_Axes and put on the pane, which stays selected.
// Without a frame pane it draws on the selected surface.
void Show_Frame_Axes(float x_min, float x_max, float y_min, float y_max);
// The frame map's off-screen bitmap (0 before the first drawing on a pane).
int Frame_Bitmap() noexcept;

}  // namespace kestrel::tracewell
