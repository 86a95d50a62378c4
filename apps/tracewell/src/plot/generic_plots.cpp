// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/generic_plots.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/generic_data.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "plot/graph_kit.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

namespace {

// Draws the generic graph data as an XY plot, histogram, polar plot or pie chart. Each plot clears
// the area and sets its frame, then draws the title and the data, and a key or sector labels if
// any set asks for them. The XY plot and histogram first work out their limits and set the data
// range, since the scales and the data depend on it. Sets and points count from 1, and the value
// arrays hold one column of Rows values after another. The limit searches start from this constant
// with the signs reversed, so a search that meets no value ends with lo above hi.
constexpr double big = 1e36;

// Opens equal limits and replaces the empty ones.
void sound(double& lo, double& hi) {
    // Reversed limits mean that no value was found, and they become 0 to 1.
    if (lo > hi) {
        lo = 0, hi = 1;
    } else if (lo == hi) {
        // Equal limits would leave an axis without length. A constant 20 opens to 19 and 21, and a
        // constant 0 to -1 and 1.
        const double d = lo == 0 ? 1.0 : 0.05 * std::abs(lo);
        lo -= d, hi += d;
    }
}

// All slots are tested, not just the first Number_Of_Sets.
bool any_option(const std::array<bool, Generic_Max_Sets>& o) {
    return std::any_of(o.begin(), o.end(), [](bool b) { return b; });
}

const Line_Style& style_of(int set) {
    // Styles repeat after twelve sets, so set 13 looks like set 1. The set number must be at least
    // 1, or the index would be negative before the cast.
    return Preferences().Multi_Line_Styles[static_cast<std::size_t>((set - 1) % 12)];
}

// Position 1 is centred here like any other unlisted value, whereas the contour map takes it as no
// title.
char title_letter(int position) { return position == 2 ? 'L' : position == 4 ? 'R' : 'C'; }

std::string y_legend_code(int position) {
    std::string c = Y_Legend_Code(position);
    // "--" suppresses nothing here: the legend stands at the centre, upright.
    if (c == "--") c = "CV";
    return c;
}

std::vector<double> column(const std::vector<double>& a, int rows, int k, int n) {
    // Rows is the distance between columns, whatever number of points is in use. With 100 rows,
    // column 3 starts at element 200. The caller must keep n within the column.
    const auto from = a.begin() + static_cast<std::ptrdiff_t>(k - 1) * rows;
    return std::vector<double>(from, from + n);
}

// Steps 1 and 5 shared by every plot: the cleared area, user units 0..1
// over it, and the title.
void begin_plot(double x1, double y1, double x2, double y2) {
    gui::IGrAreaClear();
    gui::IGrUnits(0, 0, 1, 1);
    gui::Pg_Frame(x1, y1, x2, y2);
}

void draw_title() {
    const Plotter_Preferences& p = Preferences();
    Graph_Text_Font(p.Title_Font, p.Title_Style, p.Title_Size);
    Set_Colour(p.Title_Colour);
    Graph_Title(core::trim(Generic_Graph().Title), title_letter(p.Title_Position));
}

// Legends, frame and scales of the XY plot and the histogram.
void draw_axes() {
    const Plotter_Preferences& p = Preferences();
    const Generic_Graph_Data& g = Generic_Graph();
    Graph_Text_Font(p.XLegend_Font, p.XLegend_Style, p.XLegend_Size);
    Set_Colour(p.XLegend_Colour);
    Graph_Axis_Legend('X', core::trim(g.X_Legend), std::string(1, title_letter(p.XLegend_Position)));
    Graph_Text_Font(p.YLegend_Font, p.YLegend_Style, p.YLegend_Size);
    Set_Colour(p.YLegend_Colour);
    Graph_Axis_Legend('Y', core::trim(g.Y_Legend), y_legend_code(p.YLegend_Position));
    // The thick line is for the border only; the width returns to 1 before the scales are drawn.
    gui::Gr_Line_Width(2);
    gui::IGrColourN(0, 0, 0);
    gui::Pg_Border();
    gui::Gr_Line_Width(1);
    Graph_Text_Font(p.XScale_Font, p.XScale_Style, p.XScale_Size);
    Set_Colour(p.XScale_Colour);
    gui::Pg_X_Scale("NT");
    Graph_Text_Font(p.YScale_Font, p.YScale_Style, p.YScale_Size);
    Set_Colour(p.YScale_Colour);
    gui::Pg_Y_Scale("NT");
}

// The key of every set's label, in the box from (0.85, 0.5) to (0.95, 0.85)
// of the window, when a set asks for it.
void draw_key(bool lines) {
    const Generic_Graph_Data& g = Generic_Graph();
    if (!any_option(g.Legend) || g.Number_Of_Sets < 1) return;
    const Plotter_Preferences& p = Preferences();
    Graph_Text_Font(p.Legend_Font, p.Legend_Style, p.Legend_Size);
    gui::IGrColourN(0, 0, 0);
    std::vector<gui::Pg_Key_Entry> entries;
    for (int k = 1; k <= g.Number_Of_Sets; ++k) {
        const Line_Style& s = style_of(k);
        gui::Pg_Key_Entry e;
        e.name = std::string(core::trim(g.Labels[static_cast<std::size_t>(k - 1)]));
        e.line_colour = Colour_Of(s.Line_Colour);
        // A line type of -1 marks an entry without a line, as the histogram and polar plot ask
        // for.
        e.line_type = lines ? s.Line_Type : -1;
        e.line_width = s.Line_Pitch;
        e.marker_colour = Colour_Of(s.Marker_Colour);
        // The marker is dropped only when lines are shown and the set has its marker switched off.
        // Without lines the symbol is always given.
        e.marker = lines && !g.Marker[static_cast<std::size_t>(k - 1)] ? 0 : Marker_Symbol(s.Marker_Type);
        entries.push_back(e);
    }
    // Up to 8 sets keep a spacing of 0.04. More sets share the box height of 0.35, so 10 sets are
    // 0.035 apart.
    const double step = std::min(0.04, 0.35 / g.Number_Of_Sets);
    // The key's position is given in fractions of the window, so the units are set back to 0 to 1
    // first.
    gui::IGrUnits(0, 0, 1, 1);
    gui::Pg_Key(0.86, 0.85 - step / 2, step, entries);
}

}  // namespace

Generic_Limits Generic_XY_Limits() {
    const Generic_Graph_Data& g = Generic_Graph();
    Generic_Limits l{big, -big, big, -big};
    for (int k = 1; k <= g.Number_Of_Sets; ++k)
        for (int i = 1; i <= g.Points[static_cast<std::size_t>(k - 1)]; ++i) {
            // Only the points in use count. A NaN changes nothing, because its comparisons are
            // false and the earlier limit is kept.
            l.x_min = std::min(l.x_min, g.x(i, k));
            l.x_max = std::max(l.x_max, g.x(i, k));
            l.y_min = std::min(l.y_min, g.y(i, k));
            l.y_max = std::max(l.y_max, g.y(i, k));
        }
    // The largest error of the whole array widens both ends, whichever point it belongs to: values
    // from 10 to 50 with a largest error of 3 give 7 to 53. Without points the limits stay
    // reversed for sound to replace.
    if (any_option(g.Error_Bar) && l.y_min <= l.y_max) {
        double m = 0;
        for (double e : g.E) m = std::max(m, std::abs(e));
        l.y_min -= m;
        l.y_max += m;
    }
    sound(l.x_min, l.x_max);
    sound(l.y_min, l.y_max);
    return l;
}

Generic_Limits Generic_Histogram_Limits() {
    const Generic_Graph_Data& g = Generic_Graph();
    Generic_Limits l{big, -big, big, -big};
    // Whole arrays are scanned here, in line with the histogram drawing all rows of a set and not
    // just its points in use.
    for (double x : g.X) l.x_min = std::min(l.x_min, x), l.x_max = std::max(l.x_max, x);
    for (double y : g.Y) l.y_min = std::min(l.y_min, y), l.y_max = std::max(l.y_max, y);
    // Positive bars start from zero, so values from 3 to 9 give 0 to 9. With no values the limits
    // are left reversed, to become 0 to 1.
    if (!g.Y.empty()) l.y_min = std::min(0.0, l.y_min);
    sound(l.x_min, l.x_max);
    sound(l.y_min, l.y_max);
    return l;
}

double Generic_Polar_Radius() {
    const Generic_Graph_Data& g = Generic_Graph();
    double r = -big;
    for (double x : g.X) r = std::max(r, x);
    // An empty, infinite or non-positive maximum falls back to 1, so the frame gets a usable
    // radius.
    return r > 0 && std::isfinite(r) ? r : 1.0;
}

std::string Pie_Sector_Label(const std::string& label, double percent) {
    return std::string(core::trim(label)) + " " + core::fmt_fixed(percent, 5, 1) + "%";
}

void Plot_Gen_XY() {
    const Generic_Graph_Data& g = Generic_Graph();
    const Plot_State& plot = Plot();
    begin_plot(plot.AreaLeft, plot.AreaBottom, plot.AreaRight, plot.AreaTop);
    const Generic_Limits l = Generic_XY_Limits();
    // The range must be set before draw_axes, whose scales are drawn from it.
    gui::Pg_Data_Range(l.x_min, l.x_max, l.y_min, l.y_max);
    draw_title();
    draw_axes();
    for (int k = 1; k <= g.Number_Of_Sets; ++k) {
        const auto kk = static_cast<std::size_t>(k - 1);
        const Line_Style& s = style_of(k);
        const int n = g.Points[kk];
        gui::Pg_XY_Set set;
        set.x = column(g.X, g.Rows, k, n);
        set.y = column(g.Y, g.Rows, k, n);
        // A set without error bars leaves e empty.
        if (g.Error_Bar[kk]) set.e = column(g.E, g.Rows, k, n);
        set.line = !g.Scatter[kk];
        set.line_colour = Colour_Of(s.Line_Colour);
        set.line_type = s.Line_Type;
        set.line_width = s.Line_Pitch;
        set.marker = g.Marker[kk] ? Marker_Symbol(s.Marker_Type) : 0;
        set.marker_colour = Colour_Of(s.Marker_Colour);
        set.marker_size = s.Marker_Size;
        gui::Pg_XY(set);
    }
    draw_key(true);
}

void Plot_Gen_Histogram() {
    const Generic_Graph_Data& g = Generic_Graph();
    const Plot_State& plot = Plot();
    begin_plot(plot.AreaLeft, plot.AreaBottom, plot.AreaRight, plot.AreaTop);
    const Generic_Limits l = Generic_Histogram_Limits();
    gui::Pg_Data_Range(l.x_min, l.x_max, l.y_min, l.y_max);
    draw_title();
    draw_axes();
    gui::IGrColourN(0, 0, 0);
    // The sets share the same x range, and each passes its zero-based index and the number of sets
    // along with its values.
    for (int k = 1; k <= g.Number_Of_Sets; ++k)
        gui::Pg_Histogram(column(g.Y, g.Rows, k, g.Rows), l.x_min, l.x_max, Colour_Of(style_of(k).Line_Colour),
                          gui::Gr_Solid, k - 1, g.Number_Of_Sets);
    draw_key(false);
}

void Plot_Gen_Polar() {
    const Generic_Graph_Data& g = Generic_Graph();
    const Plotter_Preferences& p = Preferences();
    // The frame is fixed and does not follow the plot area of the preferences.
    begin_plot(0.1, 0.1, 0.8, 0.8);
    draw_title();
    Graph_Text_Font(p.XScale_Font, p.XScale_Style, p.XScale_Size);
    Set_Colour(p.XLegend_Colour);
    gui::Pg_Polar_Frame(Generic_Polar_Radius(), "NT", gui::Gr_Dotted);
    for (int k = 1; k <= g.Number_Of_Sets; ++k) {
        const Line_Style& s = style_of(k);
        const int n = g.Points[static_cast<std::size_t>(k - 1)];
        gui::Pg_Polar_Markers(column(g.X, g.Rows, k, n), column(g.Y, g.Rows, k, n), Colour_Of(s.Marker_Colour),
                              Marker_Symbol(s.Marker_Type), s.Marker_Size);
    }
    draw_key(false);
}

void Plot_Gen_Piechart() {
    const Generic_Graph_Data& g = Generic_Graph();
    const Plotter_Preferences& p = Preferences();
    begin_plot(0.2, 0.2, 0.8, 0.8);
    draw_title();
    if (g.Number_Of_Sets < 1) return;
    // Only the first set is drawn. Its points are the sectors, so styles and labels are picked by
    // point number, not by set.
    const int n = g.Points[0];
    double total = 0;
    for (int i = 1; i <= n; ++i)
        if (g.y(i, 1) > 0) total += g.y(i, 1);
    const bool labelled = any_option(g.Legend);
    std::vector<gui::Pg_Pie_Sector> sectors;
    for (int i = 1; i <= n; ++i) {
        gui::Pg_Pie_Sector s;
        s.value = g.y(i, 1);
        s.colour = Colour_Of(style_of(i).Line_Colour);
        // The test on the total prevents a division by zero; sectors then stay unlabelled.
        if (labelled && total > 0)
            s.label = Pie_Sector_Label(g.Labels[static_cast<std::size_t>(i - 1)], 100.0 * std::max(0.0, s.value) / total);
        sectors.push_back(s);
    }
    Graph_Text_Font(p.Legend_Font, p.Legend_Style, p.Legend_Size);
    gui::IGrColourN(0, 0, 0);
    gui::Pg_Pie(sectors, 90.0);
}

}  // namespace kestrel::tracewell
