// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointer/drag.hpp"

#include <algorithm>

#include "files/store.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "pointer/pointer_units.hpp"

namespace kestrel::tracewell {

namespace {

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The precondition of both pointer routines below; in another plot mode they raise a program fault
// before touching their state.
bool single_or_multi() {
    const std::string w = trimmed(Plot().PlotMode);
    return w == "single" || w == "multi";
}

// Positions are in plot units. The one instance is a function-local static, so it lasts from one
// message to the next.
struct Drag_State {
    bool dragging = false;
    Plot_Point current, previous;
};
Drag_State& drag() {
    static Drag_State d;
    return d;
}

// The edges are kept in page units, ready for drawing, and are converted to plot units only on
// release. No height is kept, as the band spans the whole frame.
struct Band_State {
    bool active = false;
    double fixed_gx = 0, moving_gx = 0;
    double press_y = 0;  // plot y of the press
};
Band_State& band() {
    static Band_State b;
    return b;
}

// The borders do not count as inside, so a press exactly on the frame starts no drag.
bool strictly_inside_window(Plot_Point q) {
    const auto& p = Plot();
    return p.WinXmin < q.x && q.x < p.WinXmax && p.WinYmin < q.y && q.y < p.WinYmax;
}

// The band's edge for a pointer position: the frame's sides outside the
// drawn X limits, the plot's 0 for a negative abscissa.
double band_edge(Page_Point g) {
    const auto& p = Plot();
    const Plot_Point q = Plot_Of(g);
    // Between the drawn limits the pointer's own page abscissa is the edge.
    double edge = g.gx;
    if (q.x < 0)
        edge = Page_Of(Plot_Point{0.0, q.y}).gx;
    else if (q.x < p.PlotXmin)
        edge = Frame_Left();
    // With PlotXmax = 80, a pointer at 95 gives the right side of the frame, so the band stops
    // there however far the pointer goes.
    if (q.x > p.PlotXmax) edge = Frame_Right();
    return edge;
}

// The band between its two edges over the height of the frame, filled,
// in the exclusive-or mode in force.
void draw_band(const Band_State& b) {
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrRectangle(b.fixed_gx, Frame_Bottom(), b.moving_gx, Frame_Top());
}

}  // namespace

Excluded_Region_Dialog& Add_Excluded_Region_Hook() {
    static Excluded_Region_Dialog dialog;
    return dialog;
}

void MouseMovement_DragPlot(const gui::Message& m) {
    if (!single_or_multi()) Program_Fault("Fault /pwk_win_root/MouseMovement_DragPlot/026 operation not permited");
    Drag_State& d = drag();
    auto& p = Plot();
    switch (m.kind) {
        case gui::Message_Kind::Mouse_Down:
            d.current = Plot_Of(Page_Of(m));
            if (m.value1 == 1) {
                // A press outside the window is ignored and leaves release messages off.
                if (strictly_inside_window(d.current)) {
                    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
                    d.dragging = true;
                    d.previous = d.current;
                }
            } else if (m.value1 == 3) {
                // A right press ends the drag and leaves the moving mode: the cursor and the two
                // commands change together with the mode.
                d.dragging = false;
                Set_Move_Mode(0);
                gui::WCursorShape(gui::Cursor_Shape::Arrow);
                Set_Command_Enabled(40113, false);
                Set_Command_Enabled(40105, true);
            }
            break;
        case gui::Message_Kind::Mouse_Up:
            gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
            d.dragging = false;
            break;
        case gui::Message_Kind::Mouse_Move:
            d.current = Plot_Of(Page_Of(m));
            // Both conditions are needed: movements without a pressed button also arrive here, and
            // a drag pauses while the pointer is outside the window.
            if (strictly_inside_window(d.current) && d.dragging) {
                // The window moves against the pointer by half its step.
                const float dx = static_cast<float>((d.previous.x - d.current.x) / 2);
                const float dy = static_cast<float>((d.previous.y - d.current.y) / 2);
                p.WinXmin += dx;
                p.WinXmax += dx;
                p.WinYmin += dy;
                p.WinYmax += dy;
                Plot_Profiles();
            }
            // Follows every movement, also outside the window or without a drag. A drag that comes
            // back into the window thus goes on from the last position instead of jumping by the
            // whole way made outside.
            d.previous = d.current;
            break;
        default:
            break;
    }
}

void MouseMovement_SelExclReg(const gui::Message& m) {
    if (!single_or_multi())
        Program_Fault("Fault /pwk_win_root/MouseMovement_SelExclReg/028 mode invalid for this subroutine");
    Band_State& b = band();
    const Page_Point g = Page_Of(m);
    switch (m.kind) {
        case gui::Message_Kind::Mouse_Down:
            if (m.value1 == 1) {
                gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
                b.active = true;
                // Both edges start at the press, so the band has no width yet, and the first
                // movement erases exactly this drawing.
                b.fixed_gx = b.moving_gx = band_edge(g);
                b.press_y = Plot_Of(g).y;
                Window_Page_Units(gui::Gr_Mode::Xor);
                gui::IGrColour("Yellow");
                draw_band(b);
            } else if (m.value1 == 3) {
                // A right press cancels the selection: no region is stored, and a later left
                // release finds active false and does nothing.
                b.active = false;
                Set_Command_Enabled(40110, true);
                gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
                Set_Move_Mode(0);
                gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
            }
            break;
        case gui::Message_Kind::Mouse_Move: {
            const Plot_Point q = Plot_Of(g);
            // The read-out follows the pointer whether or not a band is being drawn.
            Show_XY_Read_Out(q, Inside_Drawn_Window(q));
            if (b.active) {
                // Units, mode and colour are set anew for every movement, because exclusive-or
                // erases the old band only when it is repeated exactly as it was drawn.
                Window_Page_Units(gui::Gr_Mode::Xor);
                gui::IGrColour("Yellow");
                // Erases the band at its old edge; only then may moving_gx change for the second
                // drawing.
                draw_band(b);
                b.moving_gx = band_edge(g);
                draw_band(b);
            }
            break;
        }
        case gui::Message_Kind::Mouse_Up: {
            // A release of another button, or one without a band from this routine, stores
            // nothing.
            if (m.value1 != 1 || !b.active) break;
            b.active = false;
            // The mode is left before the region is stored, so one band gives at most one region,
            // also when storing it fails or is cancelled.
            Set_Command_Enabled(40110, true);
            gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
            Set_Move_Mode(0);
            gui::Gr_Fill_Style(gui::Gr_Outline);
            gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
            // Only the abscissa is used, so the 0 for the page ordinate is a filler.
            const float x1 = static_cast<float>(Plot_Of({b.fixed_gx, 0}).x);
            const float x2 = static_cast<float>(Plot_Of({b.moving_gx, 0}).x);
            auto& s = Store();
            // A single profile takes the region directly. With several, the dialog behind the hook
            // receives the limits; without a hook nothing is stored.
            if (s.Profile_Count == 1) {
                Prf_Data& rec = s.Record(1);
                // The test before the write keeps k inside the arrays of limits. A full list is
                // reported and left unchanged; a negative count is treated as 0.
                if (rec.N_Excluded < Max_Excluded_Regions) {
                    const std::size_t k = static_cast<std::size_t>(std::max(rec.N_Excluded, 0));
                    // A band drawn from 45 back to 40 is stored as 40..45, so low never exceeds
                    // high.
                    rec.Excluded_Low[k] = std::min(x1, x2);
                    rec.Excluded_High[k] = std::max(x1, x2);
                    rec.N_Excluded = static_cast<int>(k) + 1;
                } else {
                    formats::Error_Message("Profile No " + trimmed(rec.File_Name) +
                                           "has too much number of Excluded Regions");
                }
            } else if (s.Profile_Count > 1 && Add_Excluded_Region_Hook()) {
                int status = 0;
                std::string message;
                Add_Excluded_Region_Hook()(x1, x2, status, message);
                // A status other than 0 is reported to the user, except for "Cancelled", which is
                // the user's own choice.
                if (status != 0 && trimmed(message) != "Cancelled") formats::Error_Message(trimmed(message));
            }
            // One of the two redraws runs on every path, also after a refused or cancelled region.
            if (Preferences().Excluded_Out_Of_Limits)
                Plot_ReMake();
            else
                Plot_Profiles();
            break;
        }
        default:
            break;
    }
}

}  // namespace kestrel::tracewell
