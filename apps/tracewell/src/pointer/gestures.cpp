// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointer/gestures.hpp"

#include <algorithm>
#include <cmath>

#include "files/store.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/records.hpp"
#include "pointer/pointer_units.hpp"

namespace kestrel::tracewell {

namespace {

constexpr char CR = '\r';

// A string of blanks only gives npos, and npos + 1 wraps to 0, so everything is erased and the
// result is empty. Only spaces are stripped, not tabs or line ends.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The test for npos keeps substr from throwing on an empty or all-blank string.
std::string left_adjusted(const std::string& s) {
    const auto at = s.find_first_not_of(' ');
    return at == std::string::npos ? std::string() : trimmed(s.substr(at));
}

// The gestures call this on the release that completes them, before a profile is changed. PlotMode
// is compared without its trailing blanks.
void check_mode() {
    const std::string w = trimmed(Plot().PlotMode);
    if (w != "single" && w != "multi")
        Program_Fault("Fault /pwk_win_root/MouseMovement_OffsetAlign/029 mode invalid for this subroutine");
}

// Profile numbers k start at 1 and the flags at index 0, so profile 3 reads selection[2]. A
// selection shorter than the profile count is allowed: a profile without a flag counts as not
// chosen, as does a flag other than 1.
bool chosen(const std::vector<int>& selection, int k) {
    return k >= 1 && static_cast<std::size_t>(k) <= selection.size() && selection[static_cast<std::size_t>(k - 1)] == 1;
}

// The confirmation: the head, then each chosen profile's file name on a
// line of its own, at most 500 characters; true for Yes.
bool confirmed(std::string text, const std::vector<int>& selection) {
    // The cut to 500 characters concerns the text alone. A chosen profile whose name falls off the
    // end is still changed after Yes, since the callers go through the selection again and not
    // through this list.
    auto& s = Store();
    for (int k = 1; k <= s.Profile_Count; ++k)
        if (chosen(selection, k)) text += trimmed(s.Record(k).File_Name) + CR;
    if (text.size() > 500) text.resize(500);
    gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 1, text, "Confirmation");
    // The button is read straight after the box closes, because a later box could replace the
    // answer.
    return gui::Last_Box_Button() == 1;
}

// An arrow from a to b in page units: the shaft and, when it has a length,
// a head of two strokes at b.
void draw_arrow(Page_Point a, Page_Point b) {
    gui::Gr_Line(a.gx, a.gy, b.gx, b.gy);
    const double dx = b.gx - a.gx, dy = b.gy - a.gy, len = std::hypot(dx, dy);
    // Without this return a press that has not moved yet would divide by zero in the unit vector
    // below.
    if (len <= 0) return;
    // The head is 12 units long, but at most half the shaft, and its strokes spread by half that
    // length to each side. From (0,0) to (100,0) the head runs (88,-6), (100,0), (88,6); a shaft
    // of 10 gets a head of 5 with a spread of 2.5.
    const double ux = dx / len, uy = dy / len, h = std::min(12.0, 0.5 * len), w = 0.5 * h;
    gui::Gr_Polyline({b.gx - h * ux + w * uy, b.gx, b.gx - h * ux - w * uy},
                     {b.gy - h * uy - w * ux, b.gy, b.gy - h * uy + w * ux});
}

// Leaves the pointer mode and puts the line type and drawing mode back to solid and normal.
// Exclusive-or marks still on the window must be erased before this call, while the state still
// holds the points they were drawn with.
void end_of_mode() {
    Set_Move_Mode(0);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
    gui::Gr_Line_Type(gui::Gr_Solid_Line);
    gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
}

// ---- scaling ----

struct Scale_State {
    bool inside = false;
    bool down = false;
    bool reference_line = false;
    bool reference_positive = false;
    Page_Point reference, current;
};

// What differs between the X and the Y scaling.
struct Scale_Axis {
    bool x;  // true: abscissae
    const char* pivot_prompt;
    const char* factor_prompt;
    const char* ref_error;
    const char* upper_warning;
    const char* lower_warning;
    const char* head;
    const char* name;  // "X" or "Y"
    int offset_decimals;
};

constexpr Scale_Axis axis_x{true,
                            "Select pivot reference point to scaling X.",
                            "Select multiply factor to scaling X.",
                            "Error selecting X ref. Try again!",
                            "Warning, X final value can't be upper that X ref selected.",
                            "Warning, X final value can't be lower that X ref selected.",
                            "The following profiles will be scaling at X according",
                            "X",
                            4};
constexpr Scale_Axis axis_y{false,
                            "Select pivot reference point to scaling Y.",
                            "Select multiply factor to scaling Y.",
                            "Error selecting Y ref. Try again!",
                            "Warning, Y final value can't be upper that Y ref selected.",
                            "Warning, Y final value can't be lower that Y ref selected.",
                            "The following profiles will be scaling at Y according",
                            "Y",
                            3};

// X and Y keep separate states, so a guide line placed for one axis does not count for the other.
// The reference returned is to a static object, which carries the gesture from one message to the
// next.
Scale_State& scale_state(bool x) {
    static Scale_State sx, sy;
    return x ? sx : sy;
}

// The coordinate being scaled; across gives the other one, which is used only to judge whether the
// first press and release stayed level.
double along(const Scale_Axis& a, Plot_Point q) { return a.x ? q.x : q.y; }
double across(const Scale_Axis& a, Plot_Point q) { return a.x ? q.y : q.x; }

// A line across the frame through a page point: vertical for X, horizontal for Y.
void frame_line(const Scale_Axis& a, Page_Point g) {
    if (a.x)
        gui::Gr_Line(g.gx, Frame_Bottom(), g.gx, Frame_Top());
    else
        gui::Gr_Line(Frame_Left(), g.gy, Frame_Right(), g.gy);
}

// The arrow and the moving line of a factor gesture (exclusive-or).
void draw_factor_marks(const Scale_Axis& a, const Scale_State& s) {
    Window_Page_Units(gui::Gr_Mode::Xor);
    gui::IGrColour("Yellow");
    gui::Gr_Line_Type(gui::Gr_Dashed);
    draw_arrow(s.reference, s.current);
    gui::Gr_Line_Type(gui::Gr_Solid_Line);
    frame_line(a, s.current);
}

// Changes the stored data in place, with no copy kept for undoing. The extremes are multiplied
// like the points instead of being searched again; they keep their order because the gesture holds
// the factor at 0 or above.
void scale_apply(const Scale_Axis& a, float f, const std::vector<int>& selection) {
    auto& st = Store();
    for (int k = 1; k <= st.Profile_Count; ++k) {
        if (!chosen(selection, k)) continue;
        auto& pat = st.Pattern(k);
        if (a.x) {
            for (float& v : pat.x) v *= f;
            pat.xmin *= f;
            pat.xmax *= f;
            Prf_Data& rec = st.Record(k);
            // Excluded regions are stored in abscissae, so they must follow the X scaling to cover
            // the same points. The clamp keeps the index within the arrays whatever count the
            // record holds.
            const int n = std::clamp(rec.N_Excluded, 0, Max_Excluded_Regions);
            for (int r = 0; r < n; ++r) {
                rec.Excluded_Low[static_cast<std::size_t>(r)] *= f;
                rec.Excluded_High[static_cast<std::size_t>(r)] *= f;
            }
        } else {
            for (float& v : pat.y) v *= f;
            // The variances belong to the intensities and have to follow their factor; the X
            // branch leaves them alone.
            Scale_Intensity_Variances(pat, f);
            pat.ymin *= f;
            pat.ymax *= f;
        }
    }
}

// Handles one message of the gesture for either axis. Moves update the inside flag and the marks,
// presses set the points, and the second release computes the factor, asks for confirmation and
// applies it.
void scaling(const Scale_Axis& a, const gui::Message& m, std::vector<int>& selection) {
    Scale_State& s = scale_state(a.x);
    auto& p = Plot();
    const Page_Point g = Page_Of(m);
    switch (m.kind) {
        case gui::Message_Kind::Mouse_Move: {
            const Plot_Point q = Plot_Of(g);
            // The press handler relies on this flag from the last move, so a press is ignored
            // until the pointer has moved inside the drawn window.
            s.inside = Inside_Drawn_Window(q);
            if (!s.inside)
                gui::WindowOutStatusBar(1, "Warning, out of plotting zone.");
            else
                gui::WindowOutStatusBar(1, s.reference_line ? a.factor_prompt : a.pivot_prompt);
            Show_XY_Read_Out(q, s.inside);
            // Marks exist only during the second drag; in the first one a move updates just the
            // status bar and the read-out.
            if (!s.down || !s.reference_line) break;
            // Must come before current changes, since the erasing stroke has to repeat the last
            // one exactly.
            draw_factor_marks(a, s);  // erases them
            s.current = g;
            Plot_Point c = Plot_Of(s.current);
            if (!s.inside) {
                if (a.x)
                    c.x = std::clamp(c.x, static_cast<double>(p.WinXmin), static_cast<double>(p.WinXmax));
                else
                    c.y = std::clamp(c.y, static_cast<double>(p.WinYmin), static_cast<double>(p.WinYmax));
            }
            const double r = along(a, Plot_Of(s.reference));
            double& v = a.x ? c.x : c.y;
            // The moving end may reach 0 but not cross it, which keeps the ratio from turning
            // negative. With the pivot at 20, a drag to -3 is held at 0; with the pivot at -20, a
            // drag to 5 is held at 0 as well.
            if (r <= 0 && v >= 0) {
                v = 0;
                gui::WindowOutStatusBar(1, a.upper_warning);
            } else if (r > 0 && v <= 0) {
                v = 0;
                gui::WindowOutStatusBar(1, a.lower_warning);
            }
            // Converted back to page units so that the marks and the final ratio use the limited
            // point and not the raw pointer position.
            s.current = Page_Of(c);
            // The arrow stays along the scaled axis.
            if (a.x)
                s.current.gy = s.reference.gy;
            else
                s.current.gx = s.reference.gx;
            draw_factor_marks(a, s);
            break;
        }
        case gui::Message_Kind::Mouse_Down:
            if (m.value1 == 3) {
                if (s.down && s.reference_line) draw_factor_marks(a, s);  // erased
                // The reset also clears the inside flag and the guide line, so the next scaling on
                // this axis starts from its first step.
                s = Scale_State{};
                end_of_mode();
                gui::WindowOutStatusBar(1, " ");
                break;
            }
            if (m.value1 != 1 || !s.inside) break;
            // Release messages are switched on only for the duration of a press and switched off
            // again when it ends.
            gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
            s.down = true;
            s.reference = s.current = g;
            if (!s.reference_line) {
                gui::WindowOutStatusBar(1, a.factor_prompt);
                break;
            }
            s.reference_positive = along(a, Plot_Of(s.reference)) > 0;
            // The pivot line is drawn in normal mode and is not part of the erasable marks, which
            // follow in exclusive-or with current still equal to reference.
            Window_Page_Units(gui::Gr_Mode::Normal);
            gui::IGrColourN(0, 0, 0);
            gui::Gr_Line_Type(gui::Gr_Solid_Line);
            frame_line(a, s.reference);
            draw_factor_marks(a, s);
            break;
        case gui::Message_Kind::Mouse_Up: {
            if (m.value1 != 1 || !s.down) break;
            s.down = false;
            if (!s.reference_line) {
                gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
                s.current = g;
                // The guide line is accepted only if the pointer stayed within 0.02 plot units in
                // the other coordinate. For X, a press at intensity 10.00 and a release at 10.01
                // pass, while a release at 10.05 is refused. After a refusal the mode stays active
                // and the first step can be repeated.
                if (std::fabs(across(a, Plot_Of(s.reference)) - across(a, Plot_Of(s.current))) > 0.02) {
                    formats::Error_Message(a.ref_error);
                    break;
                }
                Window_Page_Units(gui::Gr_Mode::Normal);
                gui::IGrColourN(0, 0, 0);
                gui::Gr_Line_Type(gui::Gr_Dashed);
                frame_line(a, g);
                gui::Gr_Line_Type(gui::Gr_Solid_Line);
                s.reference_line = true;
                break;
            }
            check_mode();
            // Erased before end_of_mode restores the normal drawing mode and before the
            // confirmation box opens.
            draw_factor_marks(a, s);  // the last marks erased
            s.reference_line = false;
            end_of_mode();
            gui::WindowOutStatusBar(1, " ");
            // The end point is the one left by the last move, already held within the window and
            // on the pivot's side of 0; the position in the release message is not used. A drag
            // from 20 to 25 gives the factor 1.25.
            const double r = along(a, Plot_Of(s.reference)), c = along(a, Plot_Of(s.current));
            const float f = static_cast<float>(c / r);
            // A pivot within a thousandth of the window of 0 (about a pixel)
            // cannot be told from 0, where the factor is infinite or undefined.
            const double extent = a.x ? p.WinXmax - p.WinXmin : p.WinYmax - p.WinYmin;
            // In a window from 0 to 100 the limit is 0.1, so a pivot at 0.05 is refused and one at
            // 0.2 goes on.
            if (std::fabs(r) <= 0.001 * std::fabs(extent) || !std::isfinite(f)) {
                formats::Error_Message(Scaling_At_Zero_Message);
                break;
            }
            // The scaling has no offset, so the second term is a constant 0, shown with four
            // decimals for X and three for Y.
            const std::string equation = std::string(a.name) + "' = " + left_adjusted(core::fmt_fixed(f, 12, 4)) +
                                         a.name + " " + left_adjusted(core::fmt_fixed(0.0, 12, a.offset_decimals));
            const std::string text =
                std::string(a.head) + CR + "to following equation: " + equation + CR;
            if (confirmed(text, selection)) {
                scale_apply(a, f, selection);
                Plot_Profiles();
            }
            break;
        }
        default:
            break;
    }
}

// ---- offset ----

struct Offset_State {
    bool inside = false;
    bool down = false;
    Page_Point reference, current;
};
Offset_State& offset_state() {
    static Offset_State s;
    return s;
}

// Exclusive-or as for the scaling marks: a second call with the same points erases the arrow.
void draw_offset_arrow(const Offset_State& s) {
    Window_Page_Units(gui::Gr_Mode::Xor);
    gui::IGrColour("Yellow");
    gui::Gr_Line_Type(gui::Gr_Dashed);
    draw_arrow(s.reference, s.current);
}

}  // namespace

void MouseMovement_ScaleX(const gui::Message& m, std::vector<int>& selection) { scaling(axis_x, m, selection); }

void MouseMovement_ScaleY(const gui::Message& m, std::vector<int>& selection) { scaling(axis_y, m, selection); }

void MouseMovement_OffsetAlign(const gui::Message& m, std::vector<int>& selection) {
    Offset_State& s = offset_state();
    auto& p = Plot();
    const Page_Point g = Page_Of(m);
    switch (m.kind) {
        case gui::Message_Kind::Mouse_Move: {
            const Plot_Point q = Plot_Of(g);
            s.inside = Inside_Drawn_Window(q);
            Show_XY_Read_Out(q, s.inside);
            if (!s.down) break;
            draw_offset_arrow(s);  // erases it
            Plot_Point c = q;
            // Outside the window the arrow's tip is held at the border, so the offset cannot
            // exceed what the window shows.
            if (!s.inside) {
                c.x = std::clamp(c.x, static_cast<double>(p.WinXmin), static_cast<double>(p.WinXmax));
                c.y = std::clamp(c.y, static_cast<double>(p.WinYmin), static_cast<double>(p.WinYmax));
            }
            s.current = Page_Of(c);
            draw_offset_arrow(s);
            break;
        }
        case gui::Message_Kind::Mouse_Down:
            if (m.value1 == 3) {
                if (s.down) draw_offset_arrow(s);
                s = Offset_State{};
                end_of_mode();
                break;
            }
            if (m.value1 != 1 || !s.inside) break;
            gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
            s.down = true;
            s.reference = s.current = g;
            draw_offset_arrow(s);
            break;
        case gui::Message_Kind::Mouse_Up: {
            if (m.value1 != 1 || !s.down) break;
            check_mode();
            draw_offset_arrow(s);  // the last arrow erased
            s.down = false;
            end_of_mode();
            // The offset is the difference in plot units between the press and the last drawn tip.
            // From (20.0, 100) to (20.5, 150) it is 0.5 in X and 50 in Y.
            const Plot_Point a = Plot_Of(s.reference), b = Plot_Of(s.current);
            const float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
            const std::string text = std::string("The following profiles will be shift to") + CR +
                                     "the relative position: " + trimmed(core::fmt_fixed(dx, 8, 3)) + " , " +
                                     trimmed(core::fmt_fixed(dy, 8, 1)) + CR;
            // On No the profiles are still untouched and the arrow is already erased, so nothing
            // has to be redrawn.
            if (!confirmed(text, selection)) break;
            auto& st = Store();
            for (int k = 1; k <= st.Profile_Count; ++k) {
                if (!chosen(selection, k)) continue;
                auto& pat = st.Pattern(k);
                for (float& v : pat.x) v += dx;
                for (float& v : pat.y) v += dy;
                pat.xmin += dx;
                pat.xmax += dx;
                pat.ymin += dy;
                pat.ymax += dy;
                // The regions move by dx only, since they are intervals in X; they stay over the
                // same points.
                Prf_Data& rec = st.Record(k);
                const int n = std::clamp(rec.N_Excluded, 0, Max_Excluded_Regions);
                for (int r = 0; r < n; ++r) {
                    rec.Excluded_Low[static_cast<std::size_t>(r)] += dx;
                    rec.Excluded_High[static_cast<std::size_t>(r)] += dx;
                }
            }
            Plot_Profiles();
            break;
        }
        default:
            break;
    }
}

}  // namespace kestrel::tracewell
