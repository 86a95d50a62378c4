// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/graph2d.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "plot/graph_kit.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_limits.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

namespace {

// Tick colours of a list of distances, by line number modulo 20.
constexpr std::array<std::int32_t, 20> distance_colours{65280,   255,    16711680, 65535,   16711935,
                                                        16776960, 0,     12092191, 12517376, 60138,
                                                        4079359, 255,    612345,   22222,   4444444,
                                                        5555,    111111, 33321,    667211,  88822};

// Strips trailing blanks only; leading blanks and tabs stay. A string of nothing but blanks comes
// out empty, because find_last_not_of then gives npos and npos + 1 wraps to 0, so the erase starts
// at the first character.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Points that can be drawn: npts, never beyond x or y.
std::size_t drawn_points(const instrument::Diffraction_Pattern& p) {
    // A negative npts is raised to 0 before the cast; cast directly, it would turn into a huge
    // unsigned count and drop out of the minimum.
    return std::min({static_cast<std::size_t>(std::max(p.npts, 0)), p.x.size(), p.y.size()});
}

// The first n values; n must not exceed v.size(), since nothing is checked here. Callers pass
// drawn_points() for x and y and compare the length of sigma, y_calc or background with it before
// converting those.
std::vector<double> as_double(const std::vector<float>& v, std::size_t n) {
    return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
}

// A line of a style's type (0 solid, 1 dotted, 2 dashed, 3 dot-dash, 4
// dot-dot-dash), colour and width.
void plot_line(const std::vector<double>& x, const std::vector<double>& y, int line_type, std::int32_t colour,
               int width) {
    gui::Pg_Data_Set set;
    set.kind = gui::Pg_Line_Plot;
    set.colour = Colour_Of(colour);
    set.line_width = std::max(1, width);
    // The clamp turns a negative type into a solid line, so a style whose negative type means "no
    // line" has to be tested by the caller, as draw_profile does.
    set.line_type = std::clamp(line_type, gui::Gr_Solid_Line, gui::Gr_Dot_Dot_Dash);
    set.x = x;
    set.y = y;
    gui::Pg_Plot(set);
}

// Markers of a size in thousandths of the target's width, in pixels.
void plot_markers(const std::vector<double>& x, const std::vector<double>& y, std::int32_t colour, int symbol,
                  int size) {
    gui::Pg_Data_Set set;
    set.kind = gui::Pg_Marker_Plot;
    set.colour = Colour_Of(colour);
    set.marker = symbol;
    // The size scales with the target: 8 thousandths on a target 1000 pixels wide gives 8 pixels,
    // and on a narrow target the marker never falls below 1 pixel.
    set.marker_size = std::max(1, static_cast<int>(std::lround(Thousandths(size) * gui::Gr_Width())));
    set.x = x;
    set.y = y;
    gui::Pg_Plot(set);
}

// Serves the title and the X legend. Position 1 means "not drawn" and is handled by the callers
// before they ask, so it would come out centred here like any other unlisted value.
char title_code(int position) {
    switch (position) {
        case 2: return 'L';
        case 4: return 'R';
        default: return 'C';
    }
}

// The title cut before "CELL:".
std::string cut_title(const std::string& title) {
    const auto at = title.find("CELL:");
    return trimmed(at == std::string::npos ? title : title.substr(0, at));
}

// Draws profile i (counted from 1) in layers: markers, error bars, joining line, calculated curve,
// and last the excluded points again in their own colour, which must come after the rest to cover
// the normal colours.
void draw_profile(int i, const Line_Style& style) {
    const auto& prefs = Preferences();
    auto& s = Store();
    const auto& pat = s.Pattern(i);
    const auto& rec = s.Record(i);
    const std::size_t n = drawn_points(pat);
    if (n == 0) return;
    // A MONO record is drawn as separate points: it gets error bars where it has sigmas, and no
    // joining line, neither here nor in the excluded regions.
    const bool mono = trimmed(rec.Kind) == "MONO";
    const auto x = as_double(pat.x, n), y = as_double(pat.y, n);
    const int symbol = Marker_Symbol(style.Marker_Type);

    Graph_Text_Font(1, 1, style.Marker_Size);
    if (symbol != 0) plot_markers(x, y, style.Marker_Colour, symbol, style.Marker_Size);
    // The length test is needed because as_double reads n values from sigma whatever its size.
    if (mono && pat.sigma.size() >= n) {
        Set_Colour(style.Line_Colour);
        Graph_Error_Bars(x, y, as_double(pat.sigma, n));
    }
    if (style.Line_Type >= 0 && !mono) plot_line(x, y, style.Line_Type, style.Line_Colour, style.Line_Pitch);
    // The flag belongs to the slot and can outlive the record it was set for, so the pattern
    // itself must also prove that it holds a curve as long as its points.
    if (s.Rietveld_Flag[static_cast<std::size_t>(i - 1)] && Holds_Calculated_Curve(pat)) {
        gui::WGrTextFont(Font_Family(1), 0, 0.008, 0.01);
        plot_line(x, as_double(pat.y_calc, n), prefs.Ycalc_Line_Type, prefs.Ycalc_Colour, prefs.Ycalc_Pitch);
    }
    if (!prefs.Show_Excluded || rec.N_Excluded <= 0) return;
    const float x_first = pat.x.front(), x_last = pat.x[n - 1];
    const float xmax = Plot().PlotXmax, xmin = Plot().PlotXmin;
    // The count in the record is not relied on: regions beyond Max_Excluded_Regions are ignored.
    const int nexcl = std::min(rec.N_Excluded, Max_Excluded_Regions);
    for (int k = 0; k < nexcl; ++k) {
        const float low = rec.Excluded_Low[static_cast<std::size_t>(k)];
        const float high = rec.Excluded_High[static_cast<std::size_t>(k)];
        // Passes over inverted regions and those wholly outside the plot window or the data.
        // Taking the first and last x as the data's limits presumes that x ascends.
        if (low > high || low >= xmax || high <= xmin || low > x_last || high < x_first) continue;
        // j1 becomes the first point inside the region and j2 one past the last. With x = 10, 11,
        // 12, 13, 14 and a region 11..13, j1 = 1 and j2 = 4, so three points are redrawn. With no
        // point inside, j1 runs to n and the region is passed over.
        std::size_t j1 = 0;
        while (j1 < n && !(pat.x[j1] >= low && pat.x[j1] <= high)) ++j1;
        std::size_t j2 = n;
        while (j2 > 0 && !(pat.x[j2 - 1] >= low && pat.x[j2 - 1] <= high)) --j2;
        if (j1 >= n || j2 < j1 + 2) continue;  // fewer than two points inside
        const std::vector<double> xs(x.begin() + static_cast<std::ptrdiff_t>(j1),
                                     x.begin() + static_cast<std::ptrdiff_t>(j2));
        const std::vector<double> ys(y.begin() + static_cast<std::ptrdiff_t>(j1),
                                     y.begin() + static_cast<std::ptrdiff_t>(j2));
        // Same symbol, size and line type as the first pass, so the excluded colour falls exactly
        // on what was drawn before.
        if (symbol != 0) plot_markers(xs, ys, prefs.Excluded_Colour, symbol, style.Marker_Size);
        if (style.Line_Type >= 0 && !mono) plot_line(xs, ys, style.Line_Type, prefs.Excluded_Colour, style.Line_Pitch);
    }
}

// Adds the profile file's parts over the profiles already drawn: calculated curve, difference,
// background and reflection ticks, each with its own switch in Plot(). Data units must still be in
// force, as everything is placed by x and intensity.
void draw_profile_file(int p) {
    const auto& prefs = Preferences();
    const auto& plot = Plot();
    auto& s = Store();
    const auto& pat = s.Pattern(p);
    const auto& rec = s.Record(p);
    const std::size_t n = drawn_points(pat);
    const bool mono = trimmed(rec.Kind) == "MONO";
    const auto x = as_double(pat.x, n), y = as_double(pat.y, n);
    // The n > 0 test matters: for a pattern without points Holds_Calculated_Curve compares 0 with
    // 0 and can answer true.
    const bool calc = n > 0 && Holds_Calculated_Curve(pat);

    if (plot.Show_Prf_Calc && calc) {
        const auto yc = as_double(pat.y_calc, n);
        if (!mono) {
            plot_line(x, yc, prefs.Ycalc_Line_Type, prefs.Ycalc_Colour, prefs.Ycalc_Pitch);
        } else {
            plot_markers(x, yc, prefs.Ycalc_Colour, Marker_Symbol(prefs.Ycalc_Marker), prefs.Ycalc_Marker_Size);
        }
    }
    if (plot.Show_Prf_Difference && calc) {
        std::vector<double> d(n);
        const int nexcl = std::clamp(rec.N_Excluded, 0, Max_Excluded_Regions);
        for (std::size_t j = 0; j < n; ++j) {
            float v = pat.y[j] - pat.y_calc[j];
            if (!mono) {
                for (int k = 0; k < nexcl; ++k) {
                    // The region limits count as whole numbers here.
                    const float lo = std::trunc(rec.Excluded_Low[static_cast<std::size_t>(k)]);
                    const float hi = std::trunc(rec.Excluded_High[static_cast<std::size_t>(k)]);
                    // With limits 10.2 and 12.9 the tested range is 10..12: a point at 10.1 has
                    // its difference set to zero, one at 12.5 keeps it. Zeroed points stay in the
                    // curve, so the line runs flat there instead of breaking. MONO records skip
                    // this step.
                    if (pat.x[j] >= lo && pat.x[j] <= hi) v = 0.0f;
                }
            }
            // The curve is shifted so that a zero difference lies at TickBase, the same base from
            // which the reflection rows below are measured.
            d[j] = static_cast<double>(v) + plot.TickBase;
        }
        if (!mono) {
            plot_line(x, d, prefs.Ydif_Line_Type, prefs.Ydif_Colour, prefs.Ydif_Pitch);
        } else {
            plot_markers(x, d, prefs.Ydif_Colour, Marker_Symbol(prefs.Ydif_Marker), prefs.Ydif_Marker_Size);
        }
    }
    // The background does not depend on a calculated curve and so has its own length test. It
    // shares colour, marker and size with the difference curve.
    if (plot.Show_Prf_Background && n > 0 && pat.background.size() >= n)
        plot_markers(x, as_double(pat.background, n), prefs.Ydif_Colour, Marker_Symbol(prefs.Ydif_Marker),
                     prefs.Ydif_Marker_Size);

    if (!plot.Show_Prf_Reflections || rec.N_Phases < 1) return;
    // Ticks are coloured by reflection code only for a list of distances. Searching for "ixel"
    // catches both "Pixel" and "pixel" in the axis label.
    const bool by_line = trimmed(pat.scat_var) == "Distance" && pat.x_axis_label.find("ixel") == std::string::npos;
    // The stored count is cut to the shorter of the two arrays read in the loop, so a count larger
    // than the data cannot index past them.
    const std::size_t nrefl = std::min({static_cast<std::size_t>(std::max(rec.N_Reflections, 0)),
                                        rec.Position.size(), rec.Phase_Index.size()});
    gui::Gr_Line_Width(std::max(1, prefs.Refl_Pitch));
    for (std::size_t r = 0; r < nrefl; ++r) {
        const int h = rec.Phase_Index[r];
        if (h < 1 || h > plot.NPhasesTicks) continue;  // no row laid out for it
        if (by_line && r < rec.Reflection_Code.size()) {
            // Code 23 leaves 3 and takes the third colour. A multiple of 20 leaves 0 and a
            // negative code leaves 0 or less; both are raised to 1 and take the first colour,
            // which keeps the index in the table.
            const int k = std::max(1, rec.Reflection_Code[r] % 20);
            Set_Colour(distance_colours[static_cast<std::size_t>(k - 1)]);
        } else {
            Set_Colour(prefs.Refl_Colour);
        }
        const double pos = rec.Position[r];
        gui::Pg_Line(pos, plot.TickBase + plot.TickTop[static_cast<std::size_t>(h - 1)], pos,
                     plot.TickBase + plot.TickBottom[static_cast<std::size_t>(h - 1)]);
    }
    // Undoes the tick width for whatever is drawn next; the early return above leaves before the
    // width is changed.
    gui::Gr_Line_Width(1);
}

}  // namespace

bool Holds_Calculated_Curve(const instrument::Diffraction_Pattern& pattern) {
    return pattern.calc_allocated && pattern.y_calc.size() >= drawn_points(pattern);
}

// Works in fractions of the current drawing area, using the current area, units and font, so all
// three must already be set as they will be for Pg_Key. It may leave a smaller font behind, which
// the key then needs.
double Key_Inside_Frame(double x, const std::vector<gui::Pg_Key_Entry>& entries) {
    if (entries.empty()) return x;
    const auto& plot = Plot();
    double a1, b1, a2, b2, u1, v1, u2, v2;
    gui::Gr_Current_Area(a1, b1, a2, b2);
    gui::Gr_Current_Units(u1, v1, u2, v2);
    // Both differences are divisors below; without a usable area or unit range the position is
    // returned as it came.
    if (!(a2 > a1) || u2 == u1) return x;
    int font = 0, style = 0;
    double cw = 0, ch = 0;
    gui::Gr_Current_Font(font, style, cw, ch);
    std::size_t longest = 0;
    for (const auto& e : entries) longest = std::max(longest, e.name.size());
    // The key's box as Pg_Key draws it, in fractions of the area: a pad of
    // 0.01 each side, the 0.04 sample, a 0.01 gap, the longest name.
    constexpr double pad = 0.01, fixed = 0.04 + 0.01, margin = 0.005;
    // The frame edges, stored as fractions of the page, become fractions of the current area, each
    // drawn in by the margin.
    const double left = (plot.AreaLeft - a1) / (a2 - a1) + margin, right = (plot.AreaRight - a1) / (a2 - a1) - margin;
    double at = (x - u1) / (u2 - u1);  // the units run linearly across the area
    const double names = static_cast<double>(longest) * cw;
    // The box starts one pad left of the position. With 20 characters of 0.01 it is 0.27 wide, so
    // from 0.87 it would end at 1.13; against a right limit of 0.945 the position moves to 0.685
    // and the box spans 0.675 to 0.945.
    if (at - pad + 2 * pad + fixed + names <= right) return x;
    at = right - pad - fixed - names;
    if (at - pad < left) {
        // Too long for the frame: the font shrinks until the key fits.
        const double room = right - left - 2 * pad - fixed;
        // Width and height shrink by the same factor, keeping the letters' proportions. With no
        // names or no room left the font stays as it is.
        if (names > 0 && room > 0) gui::WGrTextFont(font, style, cw * room / names, ch * room / names);
        at = left + pad;
    }
    return u1 + at * (u2 - u1);
}

// Each step draws over the earlier ones, so their order decides what stays visible. Profiles and
// profile-file curves need data units, while the target marks and the key need the page units
// restored in step 12.
void plot_graph2d(int n, float xmin, float xmax, float ymin, float ymax) {
    auto& plot = Plot();
    auto& s = Store();
    const auto& prefs = Preferences();
    // The profile file's index is tested against the caller's n, before n is clamped.
    if (s.Prf_Loaded && s.Prf_Profile_Index < 1) Program_Fault("Fault /pwk_graphics/plot_graph2d/034");
    if (s.Prf_Loaded && s.Prf_Profile_Index > n) Program_Fault("Fault /pwk_graphics/plot_graph2d/035");
    n = std::clamp(n, 0, Max_Profiles);

    // 1-2: a fresh bitmap; the window as drawn (never of no width or height).
    Recreate_Plot_Bitmap();
    Widen_Window(xmin, xmax);
    Widen_Window(ymin, ymax);
    // Stored after the widening, since draw_profile compares the excluded regions with these
    // limits.
    plot.PlotXmin = xmin;
    plot.PlotXmax = xmax;
    plot.PlotYmin = ymin;
    plot.PlotYmax = ymax;

    // 3: page, background, filled graph area, data units.
    Paint_Plot_Page(prefs.Graph2D_Background, prefs.Graph2D_Foreground);
    gui::Pg_Data_Range(xmin, xmax, ymin, ymax);

    // 4: the shown profiles, profile i in style entry ((i - 1) mod 12) + 1.
    for (int i = 1; i <= n; ++i)
        if (s.Selected[static_cast<std::size_t>(i - 1)])
            draw_profile(i, prefs.Multi_Line_Styles[static_cast<std::size_t>((i - 1) % 12)]);

    // 5: title.
    gui::Gr_Line_Width(1);
    // Title and Y legend come from the first pattern, whether or not it is among the shown ones.
    const auto& first = s.Pattern(1);
    if (prefs.Title_Position != 1) {
        Set_Colour(prefs.Title_Colour);
        std::string text;
        if (n >= 2) {
            text = trimmed(prefs.Graph2D_Title_Multi);
        } else {
            const std::string single = trimmed(prefs.Graph2D_Title_Single);
            // The preferences' title counts only from five characters on; a shorter one gives way
            // to the pattern's own title.
            text = single.size() >= 5 ? single : cut_title(first.title);
        }
        // A character is size/1000 of the page wide: a title longer than
        // the page takes a smaller size, so that all of it stays in view.
        int size = prefs.Title_Size;
        // A title of 70 characters at size 20 would need 1400, so the size drops to 980 / 70 = 14;
        // one of 49 characters needs exactly 980 and keeps its size.
        if (!text.empty() && static_cast<double>(text.size()) * size > 980.0)
            size = std::max(1, static_cast<int>(980.0 / static_cast<double>(text.size())));
        Graph_Text_Font(prefs.Title_Font, prefs.Title_Style, size);
        Graph_Title(text, title_code(prefs.Title_Position));
    }

    // 6-8: scales, then the Y-scale numbers below intensity zero hidden.
    Set_Colour(prefs.YScale_Colour);
    Graph_Text_Font(prefs.YScale_Font, prefs.YScale_Style, prefs.YScale_Size);
    gui::Pg_Axes(ymin);
    // Finds the page height of intensity zero and, when that lies above the frame's bottom, paints
    // the strip left of the frame in the page colour. It has to follow Pg_Axes, whose numbers it
    // covers. Both ends are taken at 0.9: on a page 800 high with the bottom at 0.1 and zero at
    // 200, the strip runs from 72 to 180.
    if (s.Prf_Loaded && prefs.Hide_Negative) {
        double gx = 0, gy = 0;
        gui::Pg_To_Graphics(0.0, 0.0, gx, gy);
        const double page_y = plot.PageY0 + gy * (plot.PageHeight - plot.PageY0);
        if (page_y > plot.AreaBottom * plot.PageHeight) {
            Set_Colour(prefs.Graph2D_Background);
            gui::Gr_Fill_Style(gui::Gr_Solid);
            gui::IGrRectangle(0, 0.9 * plot.AreaBottom * plot.PageHeight, plot.AreaLeft * plot.PageWidth,
                              0.9 * page_y);
            gui::Gr_Fill_Style(gui::Gr_Outline);
        }
    }

    // 9-10: axis legends.
    if (prefs.YLegend_Position != 1) {
        const std::string own = trimmed(first.y_axis_label);
        // The pattern's label replaces the shared legend in Plot() and stays there for later
        // drawings; with a profile file loaded the legend already held is kept.
        if (!own.empty() && !s.Prf_Loaded) plot.YLegend = own;
        Set_Colour(prefs.YLegend_Colour);
        Graph_Text_Font(prefs.YLegend_Font, prefs.YLegend_Style, prefs.YLegend_Size);
        Graph_Axis_Legend('Y', trimmed(plot.YLegend), Y_Legend_Code(prefs.YLegend_Position));
    }
    if (prefs.XLegend_Position != 1) {
        Set_Colour(prefs.XLegend_Colour);
        Graph_Text_Font(prefs.XLegend_Font, prefs.XLegend_Style, prefs.XLegend_Size);
        Graph_Axis_Legend('X', trimmed(plot.XLegend), std::string(1, title_code(prefs.XLegend_Position)));
    }

    // 11: the displayed profile file.
    if (s.Prf_Loaded) draw_profile_file(s.Prf_Profile_Index);

    // 12: back to page units; the target marks.
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(plot.PageX0, plot.PageY0, plot.PageWidth, plot.PageHeight);
    if (plot.TargetAtCentre) {
        gui::Gr_Line_Width(1);
        gui::Gr_Fill_Style(gui::Gr_Outline);
        gui::IGrColourN(0, 0, 0);
        gui::Gr_Line(plot.PageWidth / 2, plot.AreaBottom * plot.PageHeight, plot.PageWidth / 2,
                     plot.AreaTop * plot.PageHeight);
        gui::Gr_Line(plot.AreaLeft * plot.PageWidth, plot.PageHeight / 2, plot.AreaRight * plot.PageWidth,
                     plot.PageHeight / 2);
        // Both boxes have fixed page coordinates and are centred on (600, 400).
        gui::IGrRectangle(500, 320, 700, 480);
        gui::IGrRectangle(400, 240, 800, 560);
    }

    // 13: frame.
    gui::Gr_Line_Width(2);
    gui::IGrColourN(0, 0, 0);
    gui::Pg_Border();
    gui::Gr_Line_Width(1);

    // 14: legend, every profile (hidden ones too) under 33 loaded.
    if (prefs.Legend_Position != 1 && s.Profile_Count < 33) {
        Graph_Text_Font(prefs.Legend_Font, prefs.Legend_Style, prefs.Legend_Size);
        const double x = (prefs.Legend_Position == 2 ? 0.18 : prefs.Legend_Position == 4 ? 0.87 : 0.7) * plot.PageWidth;
        // One row per profile from 0.8 of the page height down, 0.02 apart.
        std::vector<gui::Pg_Key_Entry> entries;
        for (int j = 1; j <= n; ++j) {
            // The same choice of style as in step 4, so each sample matches its curve; profile 13
            // takes the first entry again.
            const auto& style = prefs.Multi_Line_Styles[static_cast<std::size_t>((j - 1) % 12)];
            gui::Pg_Key_Entry e;
            e.name = trimmed(s.Record(j).File_Name);
            e.line_colour = Colour_Of(style.Line_Colour);
            e.line_type = style.Line_Type;
            e.line_width = style.Line_Pitch;
            e.marker_colour = Colour_Of(style.Marker_Colour);
            e.marker = Marker_Symbol(style.Marker_Type);
            e.marker_size = style.Marker_Size;
            entries.push_back(e);
        }
        gui::IGrColourN(0, 0, 0);
        // Key_Inside_Frame is evaluated before Pg_Key is entered, so a font it shrinks is already
        // in force when the key is drawn.
        gui::Pg_Key(Key_Inside_Frame(x, entries), 0.8 * plot.PageHeight, 0.02 * plot.PageHeight, entries);
    }

    // 15: on the window.
    Put_Plot_Bitmap();
}

}  // namespace kestrel::tracewell
