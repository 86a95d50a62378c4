// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer's positions in the main window: a pointer message's position
// (0..1 across the pane) in the window's graphics space of 1200 x 800 page
// units, and that position in the plot units of the window last drawn, both
// ways, from the page and graph-area layout of the plot state; the
// read-out texts of the status bar; and the window surface set up for the
// marks that follow the pointer. Depends on plot_state and gui.
#pragma once

#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"

namespace kestrel::tracewell {

// A position in the graphics space of the main window (page units).
struct Page_Point {
    double gx = 0, gy = 0;
};
// A position in plot units.
struct Plot_Point {
    double x = 0, y = 0;
};

Page_Point Page_Of(const gui::Message& message);
// Plot units of the drawn window (PlotXmin..PlotXmax over the graph area).
Plot_Point Plot_Of(Page_Point g);
Page_Point Page_Of(Plot_Point p);

// The graph area's frame in page units: left 180, right 1020, bottom 120,
// top 680 on the 1200 x 800 page.
double Frame_Left();
double Frame_Right();
double Frame_Bottom();
double Frame_Top();

// The point lies in the drawn window, its limits included.
bool Inside_Drawn_Window(Plot_Point p);

// x by (f12.4) and y by (f12.1), as the read-out shows them.
std::string X_Read_Out(double x);
std::string Y_Read_Out(double y);
// Status-bar fields 3 and 4: " X= " and " Y= " with the numbers, or a
// single blank each when the point lies outside the drawn window.
void Show_XY_Read_Out(Plot_Point p, bool inside);

// The main window as target in page units (area the whole surface), in
// the given drawing mode.
void Window_Page_Units(gui::Gr_Mode mode);
// The main window as target with the graph area in the drawn window's units.
void Window_Plot_Units(gui::Gr_Mode mode);

}  // namespace kestrel::tracewell
