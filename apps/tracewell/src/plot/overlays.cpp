// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/overlays.hpp"

#include <algorithm>
#include <cmath>

#include "files/store.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/calc_marks.hpp"
#include "plot/graph_kit.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

namespace {

// Puts the finished plot picture back on its windows and draws marks over it, and builds the title
// screen and the version stamp. The refresh copies the stored bitmaps first and adds marks in the
// calculation mode only, so the marks lie over the picture and are redrawn at each refresh. Window
// limits, page units and mode come from the shared plot state, the mark positions from the
// calculation marks and the store. A mark routine that draws switches the target to data units and
// returns it to page units at the end.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A filled ellipse of horizontal radius rx (user x units) whose height is
// 0.75 of its width on the area.
void filled_ellipse(double x, double y, double rx) {
    double ux1, uy1, ux2, uy2;
    gui::Gr_Current_Units(ux1, uy1, ux2, uy2);
    // Scales the x radius to y units through the ratio of the two ranges, so the shape on the area
    // does not depend on the data. With x 0..100, y 0..1000 and rx 1, ry is 0.75 / 100 * 1000 =
    // 7.5. A zero x range skips the division, and the absolute value below covers a reversed axis.
    const double ry = ux2 != ux1 ? 0.75 * rx / (ux2 - ux1) * (uy2 - uy1) : 0.75 * rx;
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::Gr_Ellipse(x, y, rx, std::fabs(ry));
    gui::Gr_Fill_Style(gui::Gr_Outline);
}

// The mark symbol: a dark-yellow ring around a blue dot.
void mark_symbol(double x, double y, double r) {
    // The larger ellipse must come first: the dot then covers its middle and leaves a ring 0.2 r
    // wide. On return the colour is the dot's blue and the fill style is outline, so callers set
    // their line colour again after each symbol.
    gui::IGrColourN(128, 128, 0);
    filled_ellipse(x, y, 1.2 * r);
    gui::IGrColourN(0, 0, 200);
    filled_ellipse(x, y, r);
}

void to_graph_area(float xmin, float xmax, float ymin, float ymax) {
    const auto& p = Plot();
    // The limits arrive as x pair then y pair, but the units call takes the lower corner, then the
    // upper one. Each use needs a later to_page, or following drawings would be placed in data
    // units.
    gui::IGrArea(p.AreaLeft, p.AreaBottom, p.AreaRight, p.AreaTop);
    gui::IGrUnits(xmin, ymin, xmax, ymax);
}

void to_page() {
    const auto& p = Plot();
    gui::Gr_Line_Width(1);
    gui::IGrArea(0, 0, 1, 1);
    // PageWidth and PageHeight serve as the upper right corner here, not as extents counted from
    // PageX0 and PageY0.
    gui::IGrUnits(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
}

}  // namespace

Title_Screen_Texts& Title_Texts() {
    // Built at the first call and kept; a change made through the reference shows in both the
    // title screen and the stamp.
    static Title_Screen_Texts texts;
    return texts;
}

void Put_Quick_View_Bitmap() {
    const auto& p = Plot();
    if (p.QuickView_Open && p.QuickView_Window != 0 && p.QuickView_Bitmap != 0) {
        // The quick-view window stays selected afterwards, so a caller that goes on drawing
        // elsewhere must select its own target.
        gui::IGrSelect(gui::Gr_Select_Pane, p.QuickView_Window);
        gui::WBitmapPut(p.QuickView_Bitmap);
    }
}

void Refresh_Plot_Overlays() {
    auto& p = Plot();
    Put_Quick_View_Bitmap();
    std::string w = trimmed(p.PlotMode);
    // Selected after the quick view, which may have moved the selection to its own window. A mode
    // that matches none of the names below leaves the main window's picture as it is.
    Main_Surface_Select();
    if (w == "none" || w == "single" || w == "multi" || w == "graph3d" || w == "graph2dcontour" ||
        w == "graph_2dcontour" || w == "graph3dsurf") {
        Put_Plot_Bitmap();
    } else if (w == "calculation") {
        Put_Plot_Bitmap();
        Draw_Calculation_Marks();
    }
}

void Draw_Calculation_Marks() {
    if (Plot().Main_Pane == 0) return;  // no window surface to draw on yet
    Main_Surface_Select();
    Draw_Calculation_Marks_Here();
}

void Draw_Calculation_Marks_Here() {
    // Works on whatever target is selected, and selects none itself. Modes 2 to 4 test their
    // counts before touching area or units, so an empty list leaves the target unchanged.
    const auto& p = Plot();
    const auto& marks = Calc_Marks();
    switch (p.CalcMode) {
        case 1:
            // Fit marks are shown only until the fit is done.
            if (!Store().Fit.Fit_Done) Draw_Fit_Marks(p.WinXmin, p.WinXmax, p.WinYmin, p.WinYmax);
            break;
        case 2:
            if (marks.Detected_Count < 1) break;
            to_graph_area(p.WinXmin, p.WinXmax, p.WinYmin, p.WinYmax);
            gui::IGrColourN(0, 0, 0);
            gui::Gr_Line_Width(2);
            // The count is capped at the array's size, so a larger stored count cannot read past
            // its end.
            for (int k = 0; k < std::min(marks.Detected_Count, Max_Calc_Points); ++k) {
                const auto& d = marks.Detected_Peaks[static_cast<std::size_t>(k)];
                gui::Gr_Line(d.x, p.WinYmin, d.x, d.y);
            }
            to_page();
            break;
        case 3: {
            if (marks.Background_Count < 2) break;  // a single point gets no mark
            to_graph_area(p.WinXmin, p.WinXmax, p.WinYmin, p.WinYmax);
            // Half a percent of the window width, so symbols keep their size on screen at any
            // zoom: a window 10..110 gives 0.5.
            const double sz = 0.005 * (p.WinXmax - p.WinXmin);
            const int count = std::min(marks.Background_Count, Max_Calc_Points);
            gui::IGrColourN(0, 0, 255);
            gui::Gr_Line_Width(2);
            // Joins each point to the one before it. The lines are drawn before the symbols so
            // that the symbols cover the line ends.
            for (int k = 1; k < count; ++k) {
                const auto& a = marks.Background_Points[static_cast<std::size_t>(k)];
                const auto& b = marks.Background_Points[static_cast<std::size_t>(k - 1)];
                gui::Gr_Line(a.x, a.y, b.x, b.y);
            }
            for (int k = 0; k < count; ++k) {
                const auto& a = marks.Background_Points[static_cast<std::size_t>(k)];
                mark_symbol(a.x, a.y, sz);
            }
            to_page();
            break;
        }
        case 4:
            if (marks.HklMarksCount < 1) break;
            to_graph_area(p.WinXmin, p.WinXmax, p.WinYmin, p.WinYmax);
            gui::IGrColourN(0, 128, 0);
            gui::Gr_Line_Width(1);
            for (int k = 0; k < std::min(marks.HklMarksCount, Max_Hkl_Marks); ++k) {
                const auto& m = marks.Hkl_Marks[static_cast<std::size_t>(k)];
                // Each mark rises from the window's bottom edge to its own stored top.
                gui::Gr_Line(m.position, p.WinYmin, m.position, m.top);
            }
            to_page();
            break;
        default: break;
    }
}

void Draw_Fit_Marks(float xmin, float xmax, float ymin, float ymax) {
    const auto& fit = Store().Fit;
    const auto& marks = Calc_Marks();
    to_graph_area(xmin, xmax, ymin, ymax);
    // Symbol radius in x units, 0.3 percent of the window width.
    const double r = 0.003 * (xmax - xmin);
    // The background line through the two ends of the fit range (flat when
    // both ends share an abscissa).
    const double dx = fit.Line_X2 - fit.Line_X1;
    // For ends (10, 100) and (20, 200) the slope is 10 and the intercept 0, so a peak at 15 gets
    // its foot at 150.
    const double slope = dx != 0.0 ? (fit.Line_Y2 - fit.Line_Y1) / dx : 0.0;
    const double intercept = fit.Line_Y1 - fit.Line_X1 * slope;
    gui::IGrColourN(0, 0, 255);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    // The marks build up in stages: the first end alone, then background points and peaks once the
    // second end is set too, and a width bar for each drawn peak that has its width.
    if (fit.Line_1_Set) {
        mark_symbol(fit.Line_X1, fit.Line_Y1, r);
        if (fit.Line_2_Set) {
            gui::Gr_Line_Width(1);
            const int count = std::min(marks.Background_Count, Max_Calc_Points);
            for (int k = 0; k < count; ++k) {
                const auto& a = marks.Background_Points[static_cast<std::size_t>(k)];
                mark_symbol(a.x, a.y, r);
                if (k + 1 < count) {
                    const auto& b = marks.Background_Points[static_cast<std::size_t>(k + 1)];
                    // The symbol just drawn changed the colour, so the line colour is set again.
                    gui::IGrColourN(0, 0, 255);
                    gui::Gr_Line(a.x, a.y, b.x, b.y);
                }
            }
            const auto& s = Store();
            // Stops at the first peak without a position; peaks after such a gap are not drawn.
            for (int i = 0; i < Max_Fit_Peaks && s.Fit_Peaks[static_cast<std::size_t>(i)].Position_Set; ++i) {
                const auto& pk = s.Fit_Peaks[static_cast<std::size_t>(i)];
                mark_symbol(pk.Position, pk.Intensity, r);
                gui::IGrColourN(0, 0, 255);
                // Drops a vertical line from the peak's top to the background line at the same
                // abscissa.
                gui::Gr_Line(pk.Position, pk.Intensity, pk.Position, intercept + slope * pk.Position);
                if (pk.Width_Set) {
                    // Reflects the width point about the peak's centre: position 30 with Shift_A
                    // 29.5 gives 30.5, and the bar joins the two at equal height.
                    const double mirror = 2.0 * pk.Position - pk.Shift_A;
                    mark_symbol(pk.Shift_A, pk.Shift_B, r);
                    mark_symbol(mirror, pk.Shift_B, r);
                    gui::IGrColourN(0, 0, 255);
                    gui::Gr_Line(pk.Shift_A, pk.Shift_B, mirror, pk.Shift_B);
                }
            }
        }
    }
    gui::Gr_Fill_Style(gui::Gr_Outline);
    to_page();
}

void Draw_Title_Screen() {
    const auto& p = Plot();
    const auto& prefs = Preferences();
    const auto& t = Title_Texts();
    Recreate_Plot_Bitmap();
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
    gui::IGrAreaClear();
    Set_Colour(prefs.Title_Back_Colour);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    // Painting the whole page in the background colour has to precede the texts, which it would
    // otherwise cover.
    gui::IGrRectangle(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    Set_Colour(prefs.Title_Text_Colour);
    constexpr int courier = 101, bold = 1, bold_italic = 3;
    gui::WGrTextFont(courier, bold, 0.05, 0.07);
    gui::Gr_Text(0.5 * p.PageWidth, 0.6 * p.PageHeight, trimmed(t.Program_Name), 'C');
    gui::WGrTextFont(courier, bold_italic, 0.02, 0.04);
    gui::Gr_Text(0.5 * p.PageWidth, 0.5 * p.PageHeight, trimmed(t.Description_1), 'C');
    gui::Gr_Text(0.5 * p.PageWidth, 0.45 * p.PageHeight, trimmed(t.Description_2), 'C');
    gui::WGrTextFont(courier, bold, 0.015, 0.03);
    gui::Gr_Text(0.5 * p.PageWidth, 0.2 * p.PageHeight, trimmed(t.Version) + "  " + trimmed(t.Date), 'C');
    gui::WGrTextFont(courier, 0, 0.01, 0.02);
    Put_Plot_Bitmap();
}

void Draw_Version_Stamp() {
    const auto& p = Plot();
    const auto& t = Title_Texts();
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
    gui::IGrColour("Blue");
    gui::WGrTextFont(101, 0, 0.006, 0.015);
    // Anchored one percent of the page in from the right edge and two percent up from the bottom,
    // (0.99, 0.02) on a page 0..1. Right alignment makes a longer text grow leftwards, away from
    // the edge. Page units, blue and this small font stay in force afterwards.
    gui::Gr_Text(p.PageWidth - 0.01 * (p.PageWidth - p.PageX0), p.PageY0 + 0.02 * (p.PageHeight - p.PageY0),
                 trimmed(t.Program_Name) + " " + trimmed(t.Version), 'R');
}

}  // namespace kestrel::tracewell
