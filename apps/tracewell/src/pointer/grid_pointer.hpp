// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer in the grid modes of the main window. On the contour map: the
// read-out of the pointer's abscissa and profile in the status bar, a
// rubber band (exclusive-or, erased by drawing it again) that zooms in x
// and in the profile range when the left button is released, and a reset
// to the whole series on a right press. On the 3-D stack and surface:
// turning and tilting the view by one degree per pointer move while a
// button is held. Depends on plot/intensity_grid, plot/contour,
// plot/graph3d, plot_state, plot_limits, plot_fault, files/store, the gui
// layer and lib/formats (messages).
#pragma once

#include "kestrel/gui/core.hpp"

namespace kestrel::tracewell {

// The contour map's handler, valid in "graph2dcontour" (a right press in
// another mode is a program fault).
void MouseMovement_graph2dcontour(const gui::Message& message);
// The 3-D views' handler ("graph3d", "graph3dsurf").
void MouseMovement_Graph3D(const gui::Message& message);

// The pointer's graphics position (0..1 across the main window's pane) in
// the contour map's units, those it was drawn with: x from the grid's
// smallest to its largest abscissa, p along its rows (profile number or
// temperature) from the smallest to the largest.
void Contour_Pointer_Units(double gx, double gy, double& x, double& p);

// The status-bar texts of the view angles: " Rotation : " and
// " Elevation : " followed by the angle in 8 characters with 2 decimals.
void Show_View_Angles();

}  // namespace kestrel::tracewell
