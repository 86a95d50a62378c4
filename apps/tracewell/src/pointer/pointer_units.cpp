// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointer/pointer_units.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

namespace {

// Converts pointer positions between the 0..1 range of a message, page units and the plot units of
// the window last drawn. A message becomes a page point first and plot units after that, and the
// second Page_Of overload leads back. Layout and limits are read from Plot() at the time of the
// call, so a plot point computed before a redraw with other limits no longer matches the picture.
double page_w() {
    const auto& p = Plot();
    return p.PageWidth - p.PageX0;
}
double page_h() {
    const auto& p = Plot();
    return p.PageHeight - p.PageY0;
}

}  // namespace

Page_Point Page_Of(const gui::Message& m) {
    const auto& p = Plot();
    return {p.PageX0 + m.x * page_w(), p.PageY0 + m.y * page_h()};
}

Plot_Point Plot_Of(Page_Point g) {
    const auto& p = Plot();
    // Undoes the page scaling first, then the graph area's share of the page. With a page of
    // 0..1200, an area of 0.15..0.85 and limits 10..90, gx 600 gives fx 0.5, half way along the
    // area, so x is 50. Outside the frame the result runs past the limits, which is what
    // Inside_Drawn_Window tests.
    const double fx = (g.gx - p.PageX0) / page_w(), fy = (g.gy - p.PageY0) / page_h();
    const double ax = p.AreaRight - p.AreaLeft, ay = p.AreaTop - p.AreaBottom;
    return {p.PlotXmin + (fx - p.AreaLeft) / ax * (p.PlotXmax - p.PlotXmin),
            p.PlotYmin + (fy - p.AreaBottom) / ay * (p.PlotYmax - p.PlotYmin)};
}

Page_Point Page_Of(Plot_Point q) {
    const auto& p = Plot();
    const double dx = p.PlotXmax - p.PlotXmin, dy = p.PlotYmax - p.PlotYmin;
    // A plot range of zero width puts the point on the left edge of the frame instead of dividing
    // by zero; fy does the same with the bottom edge.
    const double fx = p.AreaLeft + (dx != 0 ? (q.x - p.PlotXmin) / dx : 0.0) * (p.AreaRight - p.AreaLeft);
    const double fy = p.AreaBottom + (dy != 0 ? (q.y - p.PlotYmin) / dy : 0.0) * (p.AreaTop - p.AreaBottom);
    return {p.PageX0 + fx * page_w(), p.PageY0 + fy * page_h()};
}

double Frame_Left() { return Plot().PageX0 + Plot().AreaLeft * page_w(); }
double Frame_Right() { return Plot().PageX0 + Plot().AreaRight * page_w(); }
double Frame_Bottom() { return Plot().PageY0 + Plot().AreaBottom * page_h(); }
double Frame_Top() { return Plot().PageY0 + Plot().AreaTop * page_h(); }

bool Inside_Drawn_Window(Plot_Point q) {
    const auto& p = Plot();
    return !(q.x < p.PlotXmin || q.x > p.PlotXmax || q.y < p.PlotYmin || q.y > p.PlotYmax);
}

std::string X_Read_Out(double x) { return core::fmt_fixed(x, 12, 4); }
std::string Y_Read_Out(double y) { return core::fmt_fixed(y, 12, 1); }

void Show_XY_Read_Out(Plot_Point q, bool inside) {
    if (!inside) {
        gui::WindowOutStatusBar(3, " ");
        gui::WindowOutStatusBar(4, " ");
        return;
    }
    gui::WindowOutStatusBar(3, " X= " + X_Read_Out(q.x));
    gui::WindowOutStatusBar(4, " Y= " + Y_Read_Out(q.y));
}

void Window_Page_Units(gui::Gr_Mode mode) {
    const auto& p = Plot();
    Main_Surface_Select();
    gui::Gr_Draw_Mode(mode);
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
}

void Window_Plot_Units(gui::Gr_Mode mode) {
    const auto& p = Plot();
    Main_Surface_Select();
    gui::Gr_Draw_Mode(mode);
    gui::IGrArea(p.AreaLeft, p.AreaBottom, p.AreaRight, p.AreaTop);
    gui::IGrUnits(p.PlotXmin, p.PlotYmin, p.PlotXmax, p.PlotYmax);
}

}  // namespace kestrel::tracewell
