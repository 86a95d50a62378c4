// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointer/grid_pointer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/contour.hpp"
#include "plot/graph3d.hpp"
#include "plot/intensity_grid.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_limits.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

namespace {

// An all-blank string becomes empty, because npos + 1 wraps to 0.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The contour handler's state between messages: the drag flag, the press
// and the last corner drawn (graphics units of the pane).
struct Contour_Drag {
    bool dragging = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Contour_Drag& drag() {
    static Contour_Drag d;
    return d;
}

// The 3-D handler's state: the turning flag and the last position.
struct Turn_State {
    bool turning = false;
    double x = 0, y = 0;
};
Turn_State& turn() {
    static Turn_State t;
    return t;
}

// The rubber band on the window (never into PlotBitmap): a dashed yellow
// outline in graphics units of the pane, exclusive-or unless normal.
void band(double x0, double y0, double x1, double y1, bool exclusive_or) {
    Main_Surface_Select();
    gui::Gr_Line_Type(gui::Gr_Dashed);
    gui::IGrColour("Yellow");
    gui::Gr_Draw_Mode(exclusive_or ? gui::Gr_Mode::Xor : gui::Gr_Mode::Normal);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::Gr_Tag("zoom_band");
    gui::IGrRectangle(x0, y0, x1, y1);
    gui::Gr_Tag("");
    gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
}

// The integer part of v + 0.5.
int nearest_row(double v) { return static_cast<int>(std::trunc(v + 0.5)); }

// 1-based position of v among the temperatures of profiles 1..n (the
// library's search gives 0-based i with t[i] < v <= t[i + 1]).
int temperature_slot(double v, int n) {
    std::vector<float> t(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) t[static_cast<std::size_t>(k - 1)] = Store().Pattern(k).sample_temperature;
    return core::Bisect_Locate_R(t, n, static_cast<float>(v)) + 1;
}

// Draws from the requested window and row range, so callers set or restore these first. It does
// not build the grid itself.
void redraw_contour() {
    const auto& p = Plot();
    Plot_Graph2D_Contour(p.WinXmin, p.WinXmax, p.RangeFirst, p.RangeLast);
}

// Replaces the requested window and rows by those of the map on display, undoing what a rejected
// zoom has written.
void back_to_drawn() {
    auto& p = Plot();
    p.WinXmin = p.PlotXmin;
    p.WinXmax = p.PlotXmax;
    p.RangeFirst = p.DrawnFirst;
    p.RangeLast = p.DrawnLast;
}

}  // namespace

// Maps a position linearly from the plot area to the map's units. With an area from 0.1 to 0.9 and
// abscissae 10 to 90, gx = 0.5 gives 50. Positions outside the area are extrapolated and not
// limited, so callers check or clamp them. An area without width or height gives the lower limit
// instead of a division by zero.
void Contour_Pointer_Units(double gx, double gy, double& x, double& p) {
    const auto& plot = Plot();
    const Intensity_Grid& g = Grid();
    // The map's units are those it was drawn with: the grid's extremes.
    double x1 = plot.PlotXmin, x2 = plot.PlotXmax, y1 = 0, y2 = 1;
    // The emptiness checks matter because minmax_element returns the end iterator for an empty
    // range, which must not be dereferenced. Without a grid the rows run from 0 to 1.
    if (g.Allocated && !g.GridX.empty() && !g.GridY.empty()) {
        const auto [a, b] = std::minmax_element(g.GridX.begin(), g.GridX.end());
        const auto [c, d] = std::minmax_element(g.GridY.begin(), g.GridY.end());
        x1 = *a, x2 = *b, y1 = *c, y2 = *d;
    }
    const double w = plot.AreaRight - plot.AreaLeft, h = plot.AreaTop - plot.AreaBottom;
    x = w > 0 ? x1 + (gx - plot.AreaLeft) / w * (x2 - x1) : x1;
    p = h > 0 ? y1 + (gy - plot.AreaBottom) / h * (y2 - y1) : y1;
}

void Show_View_Angles() {
    const auto& p = Plot();
    gui::WindowOutStatusBar(3, core::trim_right(" Rotation : " + core::fmt_fixed(p.Rotation3D, 8, 2)));
    gui::WindowOutStatusBar(4, core::trim_right(" Elevation : " + core::fmt_fixed(p.Elevation3D, 8, 2)));
}

// The left button drags a zoom band, and its release rebuilds the grid for the marked part. The
// right button returns to the full data range and all profiles.
void MouseMovement_graph2dcontour(const gui::Message& m) {
    auto& plot = Plot();
    auto& d = drag();
    const int n = Store().Profile_Count;
    double x = 0, p = 0;
    Contour_Pointer_Units(m.x, m.y, x, p);
    switch (m.kind) {
        case gui::Message_Kind::Mouse_Down:
            if (m.value1 == 1) {
                gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
                d.dragging = true;
                d.x0 = d.x1 = m.x;
                d.y0 = d.y1 = m.y;
                // This first band has no extent, but it must be drawn so that the erasing call of
                // the first move has something to cancel.
                band(d.x0, d.y0, d.x1, d.y1, true);
            } else if (m.value1 == 3) {
                if (trimmed(plot.PlotMode) != "graph2dcontour")
                    Program_Fault("Fault : /pwk_graphics/MouseMovement_graph2dcontour/013");
                // The data limits are recomputed before they are used as the range of the new
                // grid.
                Compute_Plot_Limits();
                bool failed = false;
                std::string message;
                Build_Grid_From_Profiles(plot.DataXmin, plot.DataXmax, 1, n, failed, message);
                // The window and rows are changed only once the grid has been built, so a failure
                // leaves the stored values as they were.
                if (!failed) {
                    plot.WinXmin = plot.DataXmin;
                    plot.WinXmax = plot.DataXmax;
                    plot.RangeFirst = 1;
                    plot.RangeLast = n;
                    redraw_contour();
                } else {
                    formats::Error_Message("ERROR: " + message);
                    Plot_Graph2D_Contour(plot.WinXmin, plot.WinXmax, 1, n);
                }
            }
            break;
        case gui::Message_Kind::Mouse_Move:
            if (x < plot.PlotXmin || x > plot.PlotXmax || p < 1 || p > n) {
                gui::WindowOutStatusBar(3, " ");
                gui::WindowOutStatusBar(4, " ");
            } else {
                gui::WindowOutStatusBar(3, core::trim_right(" X= " + core::fmt_fixed(x, 12, 4)));
                gui::WindowOutStatusBar(4, core::trim_right(" Pattern: " + core::fmt_int(nearest_row(p), 3)));
            }
            if (d.dragging) {
                // The old corner is erased before the new one is drawn and stored; another order
                // would leave traces on the map.
                band(d.x0, d.y0, d.x1, d.y1, true);  // erases the last one
                band(d.x0, d.y0, m.x, m.y, true);
                d.x1 = m.x;
                d.y1 = m.y;
            }
            break;
        case gui::Message_Kind::Mouse_Up: {
            if (m.value1 != 1 || !d.dragging) break;
            d.dragging = false;
            gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
            // The exclusive-or band is removed and the final one drawn in normal mode, so it stays
            // visible until the map is redrawn.
            band(d.x0, d.y0, d.x1, d.y1, true);
            band(d.x0, d.y0, m.x, m.y, false);
            d.x1 = m.x;
            d.y1 = m.y;
            gui::Gr_Line_Type(gui::Gr_Solid_Line);
            double x1, p1, x2, p2;
            Contour_Pointer_Units(d.x0, d.y0, x1, p1);
            Contour_Pointer_Units(d.x1, d.y1, x2, p2);
            // Taking the smaller and the larger value lets the band be dragged in any direction.
            plot.WinXmin = static_cast<float>(std::min(x1, x2));
            plot.WinXmax = static_cast<float>(std::max(x1, x2));
            // The legend tells what the vertical units are: with "Patt" they are row numbers and
            // can be rounded, otherwise they are temperatures and must be looked up among the
            // profiles.
            if (Grid().GridYLegend.find("Patt") != std::string::npos) {
                plot.RangeFirst = nearest_row(std::min(p1, p2));
                plot.RangeLast = nearest_row(std::max(p1, p2));
            } else {
                const int a = temperature_slot(std::min(p1, p2), n), b = temperature_slot(std::max(p1, p2), n);
                plot.RangeFirst = a <= 1 ? 1 : a;
                plot.RangeLast = b <= 0 ? n : b;
            }
            // A band at most 0.02 wide in X counts as a click and not as a zoom: from 10.00 to
            // 10.01 the previous window and rows come back, and the grid is left as it is.
            if (std::abs(x1 - x2) <= 0.02) {
                back_to_drawn();
                redraw_contour();
                break;
            }
            // The band may have been dragged beyond the map, so rows and abscissae are cut to what
            // exists before the grid is built from them.
            plot.RangeFirst = std::max(plot.RangeFirst, 1);
            plot.RangeLast = std::min(plot.RangeLast, n);
            plot.WinXmin = std::max(plot.WinXmin, plot.PlotXmin);
            plot.WinXmax = std::min(plot.WinXmax, plot.PlotXmax);
            bool failed = false;
            std::string message;
            Build_Grid_From_Profiles(plot.WinXmin, plot.WinXmax, plot.RangeFirst, plot.RangeLast, failed, message);
            if (failed) {
                formats::Error_Message("ERROR: " + message);
                // The failed range is dropped so that the redraw below uses the limits of the last
                // map.
                back_to_drawn();
            }
            redraw_contour();
            break;
        }
        default: break;
    }
}

// Any button starts the turning, and the view is redrawn on each move until the release.
void MouseMovement_Graph3D(const gui::Message& m) {
    auto& plot = Plot();
    auto& t = turn();
    switch (m.kind) {
        case gui::Message_Kind::Mouse_Down:
            gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
            t.turning = true;
            t.x = m.x;
            t.y = m.y;
            break;
        case gui::Message_Kind::Mouse_Up:
            gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
            t.turning = false;
            break;
        case gui::Message_Kind::Mouse_Move: {
            if (!t.turning) break;
            // The angles change by 1 per move message, however far the pointer went, so the speed
            // of turning depends on the number of messages. Rotation is kept between -180 and 180
            // and elevation between 0 and 45.
            if (m.x > t.x) {
                if (plot.Rotation3D < 180) plot.Rotation3D += 1;
            } else if (plot.Rotation3D > -180) {
                plot.Rotation3D -= 1;
            }
            if (m.y > t.y) {
                if (plot.Elevation3D < 45) plot.Elevation3D += 1;
            } else if (plot.Elevation3D > 0) {
                plot.Elevation3D -= 1;
            }
            Show_View_Angles();
            // The next move is compared with this position and not with the press, so reversing
            // the pointer reverses the turning at once.
            t.x = m.x;
            t.y = m.y;
            const std::string mode = trimmed(plot.PlotMode);
            // The two views take different input: the first is given the profile count and data
            // limits, the surface only the angles. In another mode the angles change without a
            // redraw.
            if (mode == "graph3d")
                Plot_Graph3D(Store().Profile_Count, plot.DataXmin, plot.DataXmax, plot.DataYmin, plot.DataYmax,
                             plot.Rotation3D, plot.Elevation3D);
            else if (mode == "graph3dsurf")
                Plot_Graph3D_Surface(plot.Rotation3D, plot.Elevation3D);
            break;
        }
        default: break;
    }
}

}  // namespace kestrel::tracewell
