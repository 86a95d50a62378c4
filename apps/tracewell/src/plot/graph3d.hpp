// SPDX-License-Identifier: GPL-3.0-or-later
// The two three-dimensional plots of a series: the stack of the loaded
// profiles as lines in a box (patterns, abscissa, intensity) and the surface
// of the intensity grid, both projected by the gui layer's presentation
// graphics with the view's rotation and elevation, drawn into PlotBitmap and
// put on the main window; and the registration of the three grid plots with
// the redraw. Depends on plot/intensity_grid, plot/contour, plot_state,
// preferences, graph_kit, main_surface, files/store and gui pg.
#pragma once

namespace kestrel::tracewell {

// The style word of the surface for Surface3D_Type 1..5 (2065, 513, 33, 17,
// 5); another type takes the first.
int Surface_Style_Flags(int surface_type);

// The stack of profiles 1..n (at most 500) over their first m points, m the
// shortest profile, in x1..x2 and intensities z1..z2.
void Plot_Graph3D(int n, float x1, float x2, float z1, float z2, float rotation, float elevation);
// The surface of the current grid (a grid never built: the frame only).
void Plot_Graph3D_Surface(float rotation, float elevation);

// Sets the contour, stack and surface routines of Grid_Plots().
void Register_Grid_Plots();

}  // namespace kestrel::tracewell
