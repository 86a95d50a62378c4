// SPDX-License-Identifier: GPL-3.0-or-later
// The main plot's two redraws: the full rebuild after the loaded profiles
// changed (limits, the displayed profile file and its tick rows, the x-space
// commands, the single or multi mode, the graph) and the plain redraw in the
// current mode. The grid plots (contour, 3-D stack and surface) are drawn by
// routines registered in Grid_Plots(). Depends on plot_modes, plot_limits,
// graph2d, overlays, files/store and the gui layer.
#pragma once

namespace kestrel::tracewell {

// Valid only in "none", "single" or "multi"; in another mode a program fault.
void Plot_ReMake();
// Redraws in the current mode.
void Plot_Profiles();

// The drawing routines of the grid modes, set by their module at start-up;
// a mode whose routine is not set draws nothing.
struct Grid_Plot_Routines {
    void (*Contour)(float xmin, float xmax, int first, int last) = nullptr;
    void (*Graph3D)(int n, float xmin, float xmax, float ymin, float ymax, float rotation, float elevation) = nullptr;
    void (*Surface)(float rotation, float elevation) = nullptr;
};
Grid_Plot_Routines& Grid_Plots();

}  // namespace kestrel::tracewell
