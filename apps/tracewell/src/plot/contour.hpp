// SPDX-License-Identifier: GPL-3.0-or-later
// The contour map of the intensity grid: the abscissa across, the profile
// number or temperature upwards, the intensity as contour lines or filled
// bands in one of five renderings of the preferences (fine or gross lines,
// granulated or smooth bands, custom bands with their own levels, palette
// and colour key), with title, legends and scales of the 2-D graph's
// preferences. Drawn into PlotBitmap, then put on the main window. Depends
// on plot/intensity_grid, plot_state, preferences, graph_kit, main_surface
// and gui pg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/gui/pg.hpp"

namespace kestrel::tracewell {

// The levels of the custom rendering: 4 below 5, a multiple of 4 (rounded
// down) from 5 to 20, 20 above.
int Contour_Custom_Levels(int requested);
// Its granularity: 3 below 4, 50 above 50, else as asked.
int Contour_Custom_Granularity(int requested);
// The n band boundaries zmin + (zmax - zmin) k / n, k = 1..n.
std::vector<double> Contour_Band_Levels(double zmin, double zmax, int n);
// The key's n labels of 8 characters: "1 Min", then 2, 3, ... left-aligned,
// the last "n Max".
std::vector<std::string> Contour_Key_Labels(int n);
// The contour levels of the line renderings: ten levels evenly inside
// zmin..zmax, zmin + (zmax - zmin) k / 11, k = 1..10.
std::vector<double> Contour_Line_Levels(double zmin, double zmax);

// n colours evenly from one 24-bit colour to another (the first is from,
// the last to), rounded to the nearest component.
std::vector<gui::Colour> Contour_Graded_Colours(std::int32_t from, std::int32_t to, int n);

// The kit's justification letter of a title position setting: 1 "N"
// (none), 2 "L", 4 "R", otherwise "C".
char Contour_Position_Code(int position);
// The contour segments of a grid z[i + nx j] at (x[i], y[j]) for each level,
// by the library's contouring of map sections, as the presentation
// graphics' contour map takes them.
std::vector<gui::Pg_Level_Lines> Contour_Segments(const std::vector<float>& z, int nx, int ny,
                                                  const std::vector<float>& x, const std::vector<float>& y,
                                                  const std::vector<double>& levels);

// Draws the map of the current grid with the window xmin..xmax and the
// profile range first..last noted as drawn (PlotXmin, PlotXmax, DrawnFirst,
// DrawnLast); the custom rendering stores its clamped levels and
// granularity back into the preferences. A grid never built draws the
// frame and texts only.
// The X and Y scales of a contour map ("TN": ticks and numbers) in the
// scale colours and fonts of the preferences, on the current frame.
void Draw_Contour_Scales();

void Plot_Graph2D_Contour(float xmin, float xmax, int first, int last);

}  // namespace kestrel::tracewell
