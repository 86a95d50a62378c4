// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointer/cursor.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/calc_marks.hpp"
#include "plot/graph2d.hpp"
#include "plot/highlights.hpp"
#include "plot/main_surface.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "pointer/pointer_units.hpp"
#include "shell/dispatch.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {

namespace {

// Strips trailing blanks only; leading ones stay. For an all-blank or empty string
// find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is erased and the
// result is empty.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The trailing blanks have to go because the callers compare the word for equality with "single",
// "multi" and "calculation".
std::string mode_word() { return trimmed(Plot().PlotMode); }

// The 1-based point of a profile whose interval holds x (Bisect_Locate_R
// counted from 1); 0 for a profile without points.
int locate(const instrument::Diffraction_Pattern& p, float x) {
    // The smallest of the declared count and the two array lengths, so a point number from here
    // indexes both x and y. A negative npts counts as 0.
    const int n = std::min({std::max(p.npts, 0), static_cast<int>(p.x.size()), static_cast<int>(p.y.size())});
    if (n < 1) return 0;
    return core::Bisect_Locate_R(core::VecView<const float>(p.x.data(), n), n, x) + 1;
}

// The enabled spectral lines at the plot abscissa x, each with its colour:
// K-alpha1 at x itself, the others where their wavelength puts the same
// reflection. A line without a place is left out.
struct Line_At {
    const char* colour;
    double x;
};
std::vector<Line_At> spectral_lines(double x) {
    const auto& p = Plot();
    // The first loaded profile supplies the wavelengths for the whole plot; w[0] is the reference
    // from which the other lines are placed.
    const auto& w = Store().Pattern(1).wavelengths;
    std::vector<Line_At> lines;
    if (p.LineKa1On == 1) lines.push_back({"Yellow", x});
    auto other = [&](int on, const char* colour, double lambda) {
        if (on != 1) return;
        if (const auto at = Spectral_Line_Position(x, w[0], lambda)) lines.push_back({colour, *at});
    };
    other(p.LineKa2On, "Magenta", w[1]);
    other(p.LineKbOn, "Green", w[3]);
    other(p.LineLa1WOn, "Cyan", Tungsten_L_Alpha1);
    return lines;
}

// The lines for the pointer at page x, drawn once (exclusive-or: a second
// drawing at the same place erases them).
void draw_spectral_lines(double gx, double gy) {
    const auto& p = Plot();
    // Only the abscissa decides where the lines stand; gy is needed just for the conversion from
    // page to plot units.
    const Plot_Point at = Plot_Of({gx, gy});
    // Plot units suit lines that run from PlotYmin to PlotYmax. The exclusive-or mode is set on
    // each call, since the same routine both draws and erases.
    Window_Plot_Units(gui::Gr_Mode::Xor);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    for (const Line_At& l : spectral_lines(at.x)) {
        gui::IGrColour(l.colour);
        gui::Gr_Line(l.x, p.PlotYmin, l.x, p.PlotYmax);
    }
}

void draw_band(const Pointer_Tracking& t, double gx, double gy) {
    // The caller chooses the page units and the draw mode beforehand: exclusive-or while the band
    // moves, normal for the final band on release.
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::IGrRectangle(t.Start_GX, t.Start_GY, gx, gy);
}

// The label box and highlight of the last look-up (display step).
void display_step(bool prf, double mx, double my) {
    Pointer_Tracking& t = Tracking();
    // The selection rule raises Erase_Info only for an empty list and Show_Info only for a filled
    // one, so the two branches never compete.
    if (t.Erase_Info) {
        Refresh_Plot_Overlays();
        return;
    }
    // Show_Info stays false while the pointer rests on an unchanged selection, which spares a
    // redraw at every small movement.
    if (!t.Show_Info || t.Found_Count < 1) return;
    const int n = t.Found_Count;
    std::vector<std::string> labels;
    if (prf) {
        const Prf_Data& rec = Store().Record(Store().Prf_Profile_Index);
        for (int k = 0; k < n; ++k) {
            // Found numbers count from 1, the vectors from 0. The search is bounded by the size of
            // Position, not of Label, so a reflection without a label is possible and gets an
            // empty text.
            const std::size_t r = static_cast<std::size_t>(t.Found_List[static_cast<std::size_t>(k)] - 1);
            const std::string label = r < rec.Label.size() ? rec.Label[r] : std::string();
            t.Found_Labels[static_cast<std::size_t>(k)] = label.substr(0, 30);
        }
    } else {
        const auto& m = Calc_Marks();
        for (int k = 0; k < n; ++k) {
            const std::size_t r = static_cast<std::size_t>(t.Found_List[static_cast<std::size_t>(k)] - 1);
            t.Found_Labels[static_cast<std::size_t>(k)] = m.Hkl_Marks[r].label.substr(0, 30);
        }
    }
    labels.assign(t.Found_Labels.begin(), t.Found_Labels.begin() + n);
    // The refresh comes before the highlight and the box. It is the same call that erases a
    // selection above, so in the other order it would undo what was just drawn.
    Refresh_Plot_Overlays();
    const std::span<const int> found(t.Found_List.data(), static_cast<std::size_t>(n));
    if (prf)
        Highlight_Prf_Reflections(found);
    else
        Highlight_HKLGen_Reflections(found);
    Draw_Info_Box(mx, my, prf ? 30 : 12, labels);
}

// Updates the read-out first, then does one of two things: without a drag it looks up reflections
// under the pointer, with a drag it moves the spectral lines or the band.
void pointer_move(const gui::Message& m) {
    Pointer_Tracking& t = Tracking();
    const auto& p = Plot();
    const Page_Point g = Page_Of(m);
    const Plot_Point q = Plot_Of(g);
    const float x = static_cast<float>(q.x), y = static_cast<float>(q.y);
    // Leaving the window does not end a drag, so there is no return here. left_release reads
    // Inside_Plot later to decide whether a click in "calculation" mode is handed over.
    if (!Inside_Drawn_Window(q)) {
        t.Inside_Plot = false;
        for (int part : {2, 3, 4}) gui::WindowOutStatusBar(part, " ");
    } else {
        t.X_Text = X_Read_Out(q.x);
        t.Y_Text = Y_Read_Out(q.y);
        const int n = Store().Profile_Count >= 1 ? locate(Store().Pattern(1), x) : 0;
        t.N_Text = core::fmt_int(n, 6);
        t.Inside_Plot = true;
        gui::WindowOutStatusBar(2, " N= " + trimmed(t.N_Text));
        gui::WindowOutStatusBar(3, " X= " + t.X_Text);
        gui::WindowOutStatusBar(4, " Y= " + t.Y_Text);
    }
    // Both look-ups may run for one movement, and they share Found_List, Found_Count, Show_Info
    // and Erase_Info. Each display_step must therefore follow its own search directly, before the
    // other search overwrites the results.
    if (t.Drag_Active == 0) {
        const auto& s = Store();
        if (Preferences().Refl_Live && s.Prf_Loaded && p.Show_Prf_Reflections) {
            Search_PRF_Refl(x, y);
            display_step(true, m.x, m.y);
        }
        const auto& marks = Calc_Marks();
        if (marks.HklMarksOn && marks.HklMarksCount >= 1) {
            Search_HKLGen_Refl(x, y);
            display_step(false, m.x, m.y);
        }
        return;
    }
    if (p.SpectralLinesOn) {
        // Outside the X limits the lines stay where they were last drawn. Last_GX is left alone
        // too, so the next drawing inside still erases them at the right place.
        if (q.x < p.PlotXmin || q.x > p.PlotXmax) return;
        // The first call repeats the old lines and so removes them; the second draws the new ones.
        draw_spectral_lines(t.Last_GX, t.Last_GY);
        draw_spectral_lines(g.gx, g.gy);
    } else {
        Window_Page_Units(gui::Gr_Mode::Xor);
        draw_band(t, t.Last_GX, t.Last_GY);
        draw_band(t, g.gx, g.gy);
    }
    // Stored only after the old figure is erased, because the next erasure must repeat exactly
    // what was drawn now.
    t.Last_GX = g.gx;
    t.Last_GY = g.gy;
}

void left_press(const gui::Message& m) {
    Pointer_Tracking& t = Tracking();
    const Page_Point g = Page_Of(m);
    // Release messages are wanted only while a drag is under way; left_release switches them off
    // again.
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
    t.Drag_Active = 1;
    // Start and last position begin equal, so the figure drawn below is the one that the first
    // movement erases.
    t.Start_GX = t.Last_GX = g.gx;
    t.Start_GY = t.Last_GY = g.gy;
    if (Plot().SpectralLinesOn) {
        draw_spectral_lines(g.gx, g.gy);
    } else {
        Window_Page_Units(gui::Gr_Mode::Xor);
        gui::IGrColour("Yellow");
        draw_band(t, t.Start_GX, t.Start_GY);
    }
}

void right_press() {
    auto& p = Plot();
    if (mode_word() == "calculation") {
        p.WinXmin = p.DataXmin;
        p.WinXmax = p.DataXmax;
        // A margin of 5 % of the data height goes above and below: data from 0 to 1000 give d = 50
        // and a window from -50 to 1050. The X range gets no margin.
        const float d = 0.05f * (p.DataYmax - p.DataYmin);
        p.WinYmin = p.DataYmin - d;
        p.WinYmax = p.DataYmax + d;
        Plot_Profiles();
    } else {
        Plot_ReMake();
    }
}

// Ends a drag in one of three ways: spectral lines are just removed, a band with some width
// becomes the new window, and a band without width counts as a click whose meaning depends on the
// plot mode.
void left_release(const gui::Message& m) {
    Pointer_Tracking& t = Tracking();
    auto& p = Plot();
    const Page_Point g = Page_Of(m);
    t.Drag_Active = 0;
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
    if (p.SpectralLinesOn) {
        // Repeating the lines at their last place removes them; the window limits are not touched
        // by this kind of drag.
        draw_spectral_lines(t.Last_GX, t.Last_GY);
        gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
        return;
    }
    Window_Page_Units(gui::Gr_Mode::Xor);
    // The moving band is erased in exclusive-or mode first. The final band is then drawn in normal
    // mode, so it does not depend on what lies beneath it.
    draw_band(t, t.Last_GX, t.Last_GY);
    gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
    draw_band(t, g.gx, g.gy);
    t.Last_GX = g.gx;
    t.Last_GY = g.gy;
    const Plot_Point a = Plot_Of({t.Start_GX, t.Start_GY}), b = Plot_Of(g);
    const float x1 = static_cast<float>(a.x), y1 = static_cast<float>(a.y);
    const float x2 = static_cast<float>(b.x), y2 = static_cast<float>(b.y);
    const std::string mode = mode_word();
    // The width in plot units separates a zoom from a click. Press at 30.000 and release at 30.001
    // is a click; release at 30.500 zooms to 30.000..30.500, in whichever direction the band was
    // drawn. A purely vertical drag is a click as well.
    if (std::fabs(x1 - x2) > 0.002f) {
        p.WinXmin = std::min(x1, x2);
        p.WinXmax = std::max(x1, x2);
        // A band of no height would make a window of no height: the Y
        // range stays as it was.
        if (y1 != y2) {
            p.WinYmin = std::min(y1, y2);
            p.WinYmax = std::max(y1, y2);
        }
        plot_graph2d(Store().Profile_Count, p.WinXmin, p.WinXmax, p.WinYmin, p.WinYmax);
        if (mode == "calculation") Plot_Profiles();
        return;
    }
    // A click keeps the view: the window takes the limits of the plot as drawn before any redraw
    // below uses it.
    p.WinXmin = p.PlotXmin;
    p.WinXmax = p.PlotXmax;
    p.WinYmin = p.PlotYmin;
    p.WinYmax = p.PlotYmax;
    if (mode == "single" || mode == "multi") {
        const auto& s = Store();
        if (!Preferences().Refl_Live) {
            Put_Plot_Bitmap();
        } else if (s.Prf_Loaded && p.Show_Prf_Reflections) {
            Log_Pointed_Reflections(
                std::span<const int>(t.Found_List.data(), static_cast<std::size_t>(std::max(t.Found_Count, 0))));
        } else {
            plot_graph2d(s.Profile_Count, p.WinXmin, p.WinXmax, p.WinYmin, p.WinYmax);
        }
        if (mode == "multi") {
            // Uses the point of the press, not of the release; the two may differ in y, since only
            // the X distance made this a click.
            const int k = Find_Pointed_Pattern(x1, y1);
            t.Pointed_Text = "Pointed Pattern " + core::fmt_int(k, 4);
            gui::WindowOutStatusBar(2, t.Pointed_Text);
        }
    } else if (mode == "calculation" && t.Inside_Plot) {
        // The editing routine runs before the redraw, so that its changes to the points or peaks
        // can appear at once.
        if (Calculation_Click()) Calculation_Click()(x1, y1);
        Plot_Profiles();
    }
}

}  // namespace

Pointer_Tracking& Tracking() {
    static Pointer_Tracking t;
    return t;
}

std::function<void(float, float)>& Calculation_Click() {
    static std::function<void(float, float)> routine;
    return routine;
}

// Button value 1 is the left button and 3 the right. A left release counts only if its press was
// seen here, which Drag_Active records; otherwise there would be no valid start position.
void MouseMovement_Cursor(const gui::Message& m) {
    switch (m.kind) {
        case gui::Message_Kind::Mouse_Move:
            pointer_move(m);
            break;
        case gui::Message_Kind::Mouse_Down:
            if (m.value1 == 1) left_press(m);
            if (m.value1 == 3) right_press();
            break;
        case gui::Message_Kind::Mouse_Up:
            if (m.value1 == 1 && Tracking().Drag_Active == 1) left_release(m);
            break;
        default:
            break;
    }
}

// With {4, 5} selected, finding {4, 5} again sets neither flag, while finding {4, 6} sets show.
// The first hit after an empty spell sets show without any comparison.
void Apply_Selection_Rule(bool& active, std::array<int, Max_Found_Reflections>& selection,
                          const std::array<int, Max_Found_Reflections>& found, int count, bool& show, bool& erase) {
    show = erase = false;
    // Erase takes the old value of active, so it is raised once when the pointer leaves the
    // reflections. Further empty look-ups find active false and ask for nothing.
    if (count < 1) {
        erase = active;
        active = false;
        selection.fill(0);
        return;
    }
    if (!active) {
        show = true;
    } else {
        for (int i = 0; i < std::min(count, Max_Found_Reflections); ++i)
            if (found[static_cast<std::size_t>(i)] != selection[static_cast<std::size_t>(i)]) show = true;
    }
    active = true;
    selection = found;
}

void Search_PRF_Refl(float x, float y) {
    Pointer_Tracking& t = Tracking();
    const auto& p = Plot();
    auto& s = Store();
    const int slot = s.Prf_Profile_Index;
    if (slot < 1) Program_Fault("Fault: /pwk_win_root/ ProfilePRFactive=0");
    if (slot > s.Profile_Count) Program_Fault("Fault: /pwk_win_root/ ProfilePRFactive>nperfiles");
    const Prf_Data& rec = s.Record(slot);
    t.Found_List.fill(0);
    int n = 0;
    // The reach on each side is 2 % of the window width, so it shrinks with the zoom. A window
    // from 10 to 60 gives 1.0, and x = 30 finds positions strictly between 29 and 31.
    const float tol = 0.02f * (p.WinXmax - p.WinXmin);
    const int count = std::min(std::max(rec.N_Reflections, 0), static_cast<int>(rec.Position.size()));
    const int rows = std::clamp(p.NPhasesTicks, 0, static_cast<int>(p.TickTop.size()));
    // The band reaches from the bottom of the last tick row to the top of the first, both relative
    // to TickBase. Testing rows first keeps the index rows - 1 from becoming negative.
    const bool in_band = rows >= 1 && y >= p.TickBase + p.TickBottom[static_cast<std::size_t>(rows - 1)] &&
                         y <= p.TickBase + p.TickTop[0];
    if (count >= 1 && x >= p.WinXmin && x <= p.WinXmax && in_band) {
        // The limit on n keeps the write inside Found_List. When more reflections are within
        // reach, those with the lowest numbers are kept.
        for (int i = 1; i <= count && n < Max_Found_Reflections; ++i) {
            const float pos = rec.Position[static_cast<std::size_t>(i - 1)];
            if (x - tol < pos && pos < x + tol) t.Found_List[static_cast<std::size_t>(n++)] = i;
        }
    }
    t.Found_Count = n;
    // Each of the two look-ups has its own selection, so an empty result of one does not end the
    // selection of the other.
    Apply_Selection_Rule(t.Prf_Selection_Active, t.Prf_Selection, t.Found_List, n, t.Show_Info, t.Erase_Info);
}

void Search_HKLGen_Refl(float x, float y) {
    Pointer_Tracking& t = Tracking();
    const auto& p = Plot();
    const auto& m = Calc_Marks();
    t.Found_List.fill(0);
    int n = 0;
    // Half the reach of the profile file's look-up: 1 % of the window width, or 0.5 for a window
    // from 10 to 60.
    const float tol = 0.01f * (p.WinXmax - p.WinXmin);
    if (x >= p.WinXmin && x <= p.WinXmax && y >= p.WinYmin && y <= p.WinYmax) {
        const int count = std::min(m.HklMarksCount, Max_Hkl_Marks);
        for (int i = 1; i <= count && n < Max_Found_Reflections; ++i) {
            const HKLGen_Mark& mark = m.Hkl_Marks[static_cast<std::size_t>(i - 1)];
            // In height the pointer only has to be below the top of the mark; the lower limit is
            // the window's own.
            if (x - tol < mark.position && mark.position < x + tol && y < mark.top)
                t.Found_List[static_cast<std::size_t>(n++)] = i;
        }
    }
    t.Found_Count = n;
    Apply_Selection_Rule(t.Hkl_Selection_Active, t.Hkl_Selection, t.Found_List, n, t.Show_Info, t.Erase_Info);
}

int Find_Pointed_Pattern(float x, float y) {
    auto& s = Store();
    int best = 0;
    float nearest = 1.0e30f;
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const auto& pat = s.Pattern(i);
        if (!(pat.xmin <= x && x <= pat.xmax)) continue;
        const int k = locate(pat, x);
        if (k < 1) continue;
        // The distance is vertical only, measured to the point that locate picks, without
        // interpolation between points. The strict comparison below leaves a tie with the pattern
        // of the lower number.
        const float d = std::fabs(pat.y[static_cast<std::size_t>(k - 1)] - y);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

std::optional<double> Spectral_Line_Position(double x, double lambda1, double lambda_other) {
    // Written as a negation so that a wavelength that is not a number is rejected together with
    // zero and negative ones, before the division.
    if (!(lambda1 > 0)) return std::nullopt;
    // By Bragg's law the sine of half the angle grows with the wavelength for the same lattice
    // spacing. For x = 60 and wavelengths 1.5 and 1.8, s = 1.2 * 0.5 = 0.6 and the line stands at
    // about 73.74. For x = 120, s is about 1.04 and there is no place.
    const double s = lambda_other / lambda1 * core::Sind_dp(x / 2);
    if (!std::isfinite(s) || std::fabs(s) > 1.0) return std::nullopt;
    return 2 * core::Asind_dp(s);
}

void Log_Pointed_Reflections(std::span<const int> list) {
    if (list.empty()) return;
    Shell_State& sh = Shell();
    // The flag prevents a second load of a dialog that is already open; its text is then kept and
    // extended.
    if (!sh.Clipboard_Open_Flag) {
        gui::WDialogLoad(Clipboard_Dialog_Id);
        gui::WDialogShow(200, 100, 0, gui::Dialog_Mode::Modeless);
        sh.Clipboard_Open_Flag = true;
    }
    gui::WDialogSelect(Clipboard_Dialog_Id);
    std::string previous = gui::WDialogGetString(Clipboard_Text_Field);
    if (previous.size() > 10000) previous.resize(10000);
    const Prf_Data& rec = Store().Record(std::max(Store().Prf_Profile_Index, 1));
    std::string block;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::size_t r = static_cast<std::size_t>(list[i] - 1);
        const double pos = r < rec.Position.size() ? rec.Position[r] : 0.0;
        const std::string label = r < rec.Label.size() ? trimmed(rec.Label[r].substr(0, 80)) : std::string();
        // Each new line goes in front of the block, so list {7, 9} gives "2)" for reflection 9
        // above "1)" for reflection 7. The cut to 2000 characters therefore takes the earliest
        // entries of the list, at the end.
        block = core::fmt_int(static_cast<long long>(i + 1), 4) + ") " + core::fmt_fixed(pos, 10, 4) + label +
                "\r\n" + block;
        if (block.size() > 2000) block.resize(2000);
    }
    // The newest block stands on top, and the final cut to 10000 characters drops the oldest text
    // at the bottom.
    std::string text = block + "---------" + "\r\n" + previous;
    if (text.size() > 10000) text.resize(10000);
    gui::WDialogPutString(Clipboard_Text_Field, text);
}

}  // namespace kestrel::tracewell
