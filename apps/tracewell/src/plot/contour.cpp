// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/contour.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/instrument/map_contours.hpp"
#include "plot/graph_kit.hpp"
#include "plot/intensity_grid.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

namespace {

// Draws the intensity grid as a contour map into the plot bitmap and puts the finished bitmap on
// the window. The small functions turn preference values and the grid's intensity range into
// levels, colours, labels and line segments, and Plot_Graph2D_Contour gathers them into one map
// description according to Contour_Type. Colour, font, line width and data range are drawing
// state, so each is set just before the call that uses it. The data range must be in place before
// the map and the scales are drawn.
std::vector<gui::Pg_Level_Lines> line_segments(const Intensity_Grid& g, const std::vector<double>& levels) {
    return Contour_Segments(g.GridZ, g.NGridX, g.NGridY, g.GridX, g.GridY, levels);
}

// On a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// string is erased.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

std::vector<gui::Colour> Contour_Graded_Colours(std::int32_t from, std::int32_t to, int n) {
    const gui::Colour a = Colour_Of(from), b = Colour_Of(to);
    std::vector<gui::Colour> c;
    for (int k = 0; k < n; ++k) {
        // The fraction runs from 0 at the first colour to 1 at the last. A single colour takes
        // fraction 0, which avoids dividing by zero and yields the from colour. With n = 10, a
        // component going from 0 to 255 is 28 at k = 1 (28.33 rounded).
        const double t = n > 1 ? static_cast<double>(k) / (n - 1) : 0.0;
        const auto mix = [t](std::uint8_t p, std::uint8_t q) {
            return static_cast<std::uint8_t>(std::lround(p + t * (static_cast<double>(q) - p)));
        };
        c.push_back({mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)});
    }
    return c;
}

char Contour_Position_Code(int position) {
    switch (position) {
        case 1: return 'N';
        case 2: return 'L';
        case 4: return 'R';
        default: return 'C';
    }
}

int Contour_Custom_Levels(int requested) {
    // The result lies between 4 and 20, which bounds the palette index in the custom rendering.
    // Integer division rounds down to a multiple of 4: 7 gives 4, 11 gives 8 and 19 gives 16.
    if (requested < 5) return 4;
    if (requested > 20) return 20;
    return requested / 4 * 4;
}

int Contour_Custom_Granularity(int requested) {
    if (requested < 4) return 3;
    if (requested > 50) return 50;
    return requested;
}

std::vector<double> Contour_Band_Levels(double zmin, double zmax, int n) {
    std::vector<double> v;
    // The levels are upper ends of the bands, so zmin itself is not in the list. For 0 to 100 with
    // n = 4 they are 25, 50, 75 and 100.
    for (int k = 1; k <= n; ++k) v.push_back(zmin + (zmax - zmin) * k / n);
    return v;
}

std::vector<double> Contour_Line_Levels(double zmin, double zmax) {
    std::vector<double> v;
    // Dividing by 11 keeps both extremes out of the list. For 0 to 110 the levels are 10, 20, up
    // to 100.
    for (int k = 1; k <= 10; ++k) v.push_back(zmin + (zmax - zmin) * k / 11);
    return v;
}

std::vector<gui::Pg_Level_Lines> Contour_Segments(const std::vector<float>& z, int nx, int ny,
                                                  const std::vector<float>& x, const std::vector<float>& y,
                                                  const std::vector<double>& levels) {
    // The contouring takes float levels, so the doubles are narrowed here. The result keeps the
    // order of the segment sets that come back.
    const std::vector<float> zl(levels.begin(), levels.end());
    const auto found = instrument::Contour_Level_Segments(z, nx, ny, x, y, zl);
    std::vector<gui::Pg_Level_Lines> lines(found.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        lines[k].x1.assign(found[k].x1.begin(), found[k].x1.end());
        lines[k].y1.assign(found[k].y1.begin(), found[k].y1.end());
        lines[k].x2.assign(found[k].x2.begin(), found[k].x2.end());
        lines[k].y2.assign(found[k].y2.begin(), found[k].y2.end());
    }
    return lines;
}

std::vector<std::string> Contour_Key_Labels(int n) {
    std::vector<std::string> labels;
    for (int k = 1; k <= n; ++k) {
        std::string t = std::to_string(k);
        // The first test wins when n is 1, so a single row reads "1 Min" and has no "Max".
        if (k == 1) t += " Min";
        else if (k == n) t += " Max";
        t.resize(8, ' ');
        labels.push_back(t);
    }
    return labels;
}

void Draw_Contour_Scales() {
    const auto& prefs = Preferences();
    Set_Colour(prefs.XScale_Colour);
    Graph_Text_Font(prefs.XScale_Font, prefs.XScale_Style, prefs.XScale_Size);
    gui::Pg_X_Scale("TN");
    Set_Colour(prefs.YScale_Colour);
    Graph_Text_Font(prefs.YScale_Font, prefs.YScale_Style, prefs.YScale_Size);
    gui::Pg_Y_Scale("TN");
}

void Plot_Graph2D_Contour(float xmin, float xmax, int first, int last) {
    auto& plot = Plot();
    auto& prefs = Preferences();
    const Intensity_Grid& g = Grid();
    // The window and profile range are only recorded here. The map itself spans the grid's own
    // coordinates, whatever xmin and xmax are.
    plot.PlotXmin = xmin;
    plot.PlotXmax = xmax;
    plot.DrawnFirst = first;
    plot.DrawnLast = last;

    // Page, background, the filled presentation area.
    Recreate_Plot_Bitmap();
    Paint_Plot_Page(prefs.Contour_Background, prefs.Contour_Foreground);

    // Data units over the grid.
    const bool grid = g.Allocated && g.NGridX >= 2 && g.NGridY >= 2;
    // These unit ranges stand in when there is no usable grid, so that the frame and the scales
    // still get a span that is not zero.
    double gx1 = 0, gx2 = 1, gy1 = 0, gy2 = 1, zmin = 0, zmax = 1;
    if (grid) {
        // The extremes are found by scanning, so the coordinates need not be in ascending order.
        // Dereferencing the iterators relies on the arrays not being empty, hence the test on
        // grid.
        const auto [xa, xb] = std::minmax_element(g.GridX.begin(), g.GridX.end());
        const auto [ya, yb] = std::minmax_element(g.GridY.begin(), g.GridY.end());
        const auto [za, zb] = std::minmax_element(g.GridZ.begin(), g.GridZ.end());
        gx1 = *xa, gx2 = *xb, gy1 = *ya, gy2 = *yb, zmin = *za, zmax = *zb;
    }
    gui::Pg_Data_Range(gx1, gx2, gy1, gy2);

    if (grid) {
        gui::Pg_Contour_Map m;
        m.x.assign(g.GridX.begin(), g.GridX.end());
        m.y.assign(g.GridY.begin(), g.GridY.end());
        m.z = g.GridZ;
        bool draw = true, key = false;
        switch (prefs.Contour_Type) {
            case 1:
            case 2:
                // Ten levels go with ten colours, so a change to the number of levels needs the
                // same change in the colour call. Only the line renderings compute segments; the
                // filled ones leave m.lines empty.
                m.levels = Contour_Line_Levels(zmin, zmax);
                m.colours = Contour_Graded_Colours(prefs.Contour_Zmin_Colour, prefs.Contour_Zmax_Colour, 10);
                m.line_width = prefs.Contour_Type == 1 ? 1 : 2;
                m.lines = line_segments(g, m.levels);
                break;
            case 3:
            case 4:
                m.levels = Contour_Band_Levels(zmin, zmax, 10);
                m.colours = Contour_Graded_Colours(prefs.Contour_Zmin_Colour, prefs.Contour_Zmax_Colour, 10);
                m.filled = true;
                // Type 3 uses the clamped preference, from 3 to 50, while type 4 passes 0.
                m.granularity = prefs.Contour_Type == 3 ? Contour_Custom_Granularity(prefs.Contour_Granularity) : 0;
                break;
            case 5: {
                // Clamping comes before any use, because the palette loop and the key both read
                // the stored value. A request for 11 levels is stored as 8, and the key then has 8
                // rows.
                prefs.Contour_Levels = Contour_Custom_Levels(prefs.Contour_Levels);
                prefs.Contour_Granularity = Contour_Custom_Granularity(prefs.Contour_Granularity);
                const int n = prefs.Contour_Levels;
                m.levels = Contour_Band_Levels(zmin, zmax, n);
                for (int k = 0; k < n; ++k) m.colours.push_back(Colour_Of(prefs.Contour_Palette[static_cast<std::size_t>(k)]));
                m.filled = true;
                m.granularity = prefs.Contour_Granularity;
                key = true;
                break;
            }
            // An unknown type draws no map, but the title, legends, scales and border below still
            // appear.
            default: draw = false; break;
        }
        if (draw) gui::Pg_Contour(m);
        if (key) {
            // The key right of the frame, "1 Min" at the bottom, the rows
            // sharing the frame's height.
            const int n = prefs.Contour_Levels;
            std::vector<std::string> labels = Contour_Key_Labels(n);
            // The rows are placed from the top of the frame downwards, so labels and colours are
            // both reversed to bring the lowest level to the bottom. Reversing only one would pair
            // labels with the wrong colours.
            std::reverse(labels.begin(), labels.end());
            std::vector<gui::Colour> colours(m.colours.rbegin(), m.colours.rend());
            Set_Colour(prefs.YScale_Colour);
            gui::WGrTextFont(Font_Family(prefs.YScale_Font), Style_Bits(prefs.YScale_Style),
                             0.8 * prefs.YScale_Size / 1000.0, 1.6 * prefs.YScale_Size / 1000.0);
            const double step = (plot.AreaTop - plot.AreaBottom) * plot.PageHeight / n;
            // The first row sits half a step below the frame's top, which centres each row in its
            // share of the height. With a frame height of 0.7 and 20 levels the step is 0.035.
            gui::Pg_Colour_Key((plot.AreaRight + 0.015) * plot.PageWidth, plot.AreaTop * plot.PageHeight - step / 2,
                               step, labels, colours);
        }
    }

    // Title, legends, scales.
    gui::Gr_Line_Width(1);
    // Position 1 means no title, so the call is skipped altogether.
    if (prefs.Title_Position != 1) {
        Set_Colour(prefs.Title_Colour);
        Graph_Text_Font(prefs.Title_Font, prefs.Title_Style, prefs.Title_Size);
        Graph_Title(trimmed(prefs.Contour_Title), Contour_Position_Code(prefs.Title_Position));
    }
    Set_Colour(prefs.XLegend_Colour);
    Graph_Text_Font(prefs.XLegend_Font, prefs.XLegend_Style, prefs.XLegend_Size);
    Graph_Axis_Legend('X', trimmed(plot.XLegend), std::string(1, Contour_Position_Code(prefs.XLegend_Position)));
    Set_Colour(prefs.YLegend_Colour);
    Graph_Text_Font(prefs.YLegend_Font, prefs.YLegend_Style, prefs.YLegend_Size);
    // A grid legend containing "Patt" gives "Pattern"; every other text, an empty one included,
    // gives "Temperature".
    Graph_Axis_Legend('Y', g.GridYLegend.find("Patt") != std::string::npos ? "Pattern" : "Temperature",
                      Y_Legend_Code(prefs.YLegend_Position));
    Draw_Contour_Scales();

    // The frame's border, then on the window.
    gui::IGrArea(0, 0, 1, 1);
    // The area and units are set to the whole page again before the border is drawn.
    gui::IGrUnits(plot.PageX0, plot.PageY0, plot.PageWidth, plot.PageHeight);
    gui::Gr_Line_Width(2);
    gui::IGrColourN(0, 0, 0);
    gui::Pg_Border();
    gui::Gr_Line_Width(1);
    // This comes last because everything above was drawn into the bitmap, and later drawing would
    // not be in the copy on the window.
    Put_Plot_Bitmap();
}

}  // namespace kestrel::tracewell
