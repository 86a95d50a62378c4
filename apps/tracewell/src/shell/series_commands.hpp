// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's series views: the commands "Graph 3D" (40028), "Graph
// 2D Contour" (40031) and "Graph 3D Surface" (40125), the grid plots of the
// redraw and the pointer handlers of the contour and 3-D modes, wired in
// one call. Depends on plot/intensity_grid, plot/contour, plot/graph3d,
// plot_modes, pointer/grid_pointer, shell/dispatch and lib/formats.
#pragma once

#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

// "Graph 3D": the view 0 / 22 degrees, the "graph3d" mode, the stack of all
// profiles in the X window and the data's intensity range, the angles in the
// status bar.
void Graph3D_Command();
// "Graph 2D Contour": the grid of the profile range in the X window; on a
// refusal "ERROR: " and the builder's message, the mode unchanged; else the
// "graph2dcontour" mode and the map.
void Graph2D_Contour_Command();

// The series' common grid over the window's abscissae for profiles
// first..last; a refusal shows "ERROR: " and why, and gives false.
bool Build_Window_Grid(int first, int last);
// "Graph 3D Surface": the grid of every profile in the X window; a refusal
// as for the contour (nothing drawn, the mode unchanged); else the
// "graph3dsurf" mode, the view 0 / 22 degrees, the surface, the angles.
void Graph3D_Surface_Command();

// Registers the grid plots and wires the three commands and the two
// pointer handlers.
void Wire_Series_Views(Command_Handlers& commands, Pointer_Routines& pointer);

}  // namespace kestrel::tracewell
