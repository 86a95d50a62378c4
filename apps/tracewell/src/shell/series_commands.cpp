// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/series_commands.hpp"

#include <string>

#include "files/store.hpp"
#include "kestrel/formats/messages.hpp"
#include "plot/contour.hpp"
#include "plot/graph3d.hpp"
#include "plot/intensity_grid.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_state.hpp"
#include "pointer/grid_pointer.hpp"

namespace kestrel::tracewell {

// Needs no grid and so has no refusal to handle. Each call sets the angles back to the start view,
// discarding an earlier rotation.
void Graph3D_Command() {
    auto& p = Plot();
    Enter_Graph3D_Mode();
    p.Rotation3D = 0;
    p.Elevation3D = 22;
    Plot_Graph3D(Store().Profile_Count, p.WinXmin, p.WinXmax, p.DataYmin, p.DataYmax, p.Rotation3D, p.Elevation3D);
    Show_View_Angles();
}

// The two grid commands must call this before they enter their mode, so that a refusal leaves the
// current mode in place.
bool Build_Window_Grid(int first, int last) {
    const auto& p = Plot();
    bool failed = false;
    std::string message;
    Build_Grid_From_Profiles(p.WinXmin, p.WinXmax, first, last, failed, message);
    // A refused build leaves the previous grid, which may belong to other
    // profiles or never have been made: nothing is drawn from it.
    if (failed) formats::Error_Message("ERROR: " + message);
    return !failed;
}

void Graph2D_Contour_Command() {
    auto& p = Plot();
    if (!Build_Window_Grid(p.RangeFirst, p.RangeLast)) return;
    Enter_Graph2DContour_Mode();
    // The range has to be the one the grid was just built for.
    Plot_Graph2D_Contour(p.WinXmin, p.WinXmax, p.RangeFirst, p.RangeLast);
}

void Graph3D_Surface_Command() {
    auto& p = Plot();
    if (!Build_Window_Grid(1, Store().Profile_Count)) return;
    Enter_Graph3DSurf_Mode();
    p.Rotation3D = 0;
    p.Elevation3D = 22;
    // Receives the angles alone; the profiles and the X window were settled by the grid built
    // above.
    Plot_Graph3D_Surface(p.Rotation3D, p.Elevation3D);
    Show_View_Angles();
}

// The command ids are those of the menu rows and of tool bar 30103. The lambdas capture nothing,
// so they hold no reference to the two arguments.
void Wire_Series_Views(Command_Handlers& commands, Pointer_Routines& pointer) {
    Register_Grid_Plots();
    commands.Set(40028, [] { Graph3D_Command(); });
    commands.Set(40031, [] { Graph2D_Contour_Command(); });
    commands.Set(40125, [] { Graph3D_Surface_Command(); });
    pointer.MouseMovement_graph2dcontour = [](const gui::Message& m) { MouseMovement_graph2dcontour(m); };
    pointer.MouseMovement_Graph3D = [](const gui::Message& m) { MouseMovement_Graph3D(m); };
}

}  // namespace kestrel::tracewell
