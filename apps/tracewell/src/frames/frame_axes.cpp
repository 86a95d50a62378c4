// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frame_axes.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "plot/contour.hpp"
#include "plot/graph_kit.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

namespace {

// Draws the visible part of the frame map with its titles, scales and border, and remembers the
// geometry used. Show_Frame_Axes chooses between a pane-sized bitmap and the selected surface, and
// Draw_Frame_Axes does the drawing: Frame_Map_Section turns plot limits into cell indices, and
// Frame_Cell_Colours turns those cells into an image. The attribute table and the bitmap handle
// live in function-local statics, so they persist between calls and are shared by all callers. The
// drawing also writes the viewer's plot limits and attribute set 1.
std::array<Plot2D_Attrib, 3>& attribute_table() noexcept {
    static std::array<Plot2D_Attrib, 3> table = [] {
        std::array<Plot2D_Attrib, 3> t{};
        for (auto& a : t)
            for (std::size_t w = 0; w < a.size(); ++w) a[w] = w % 2 == 0 ? 0.0f : 1.0f;
        return t;
    }();
    return table;
}

// Rounding half away from zero.
int nint(float v) { return static_cast<int>(std::lround(v)); }

// Index from 1 with a(i) <= v < a(i+1); 1 below the first value, n at or
// above the last.
int locate(const std::vector<float>& a, float v) {
    const int n = static_cast<int>(a.size());
    if (n < 1) return 1;
    if (v < a.front()) return 1;
    if (v >= a.back()) return n;
    // The first entry above v sits one place after the wanted one, so its offset from 0 is already
    // the index from 1. With the axis 1, 2, 3 and v = 2.5 it points at 3, offset 2, and the result
    // is 2. The axis must be ascending for this search.
    const auto it = std::upper_bound(a.begin(), a.end(), v);
    return static_cast<int>(it - a.begin());
}

std::string trimmed(std::string s) {
    // For a string of blanks the search gives npos, and npos + 1 wraps to 0, so the whole string
    // is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Keeps the low 24 bits, so a sign or top byte in the stored colour never reaches the image cell.
std::uint32_t image_colour(std::int32_t rgb) { return static_cast<std::uint32_t>(rgb) & 0xFFFFFFu; }

// n colours evenly from one colour to another, as image cells.
std::vector<std::uint32_t> graded(std::int32_t from, std::int32_t to, int n) {
    std::vector<std::uint32_t> c;
    for (const gui::Colour& g : Contour_Graded_Colours(from, to, n)) c.push_back(gui::Gr_Rgb(g.red, g.green, g.blue));
    return c;
}

// Returns a reference so that Show_Frame_Axes can replace the handle in place; 0 means that no
// bitmap exists yet.
int& frame_bitmap() noexcept {
    static int handle = 0;
    return handle;
}

}  // namespace

// The reference is to the live table, so a write through it changes the set for every later
// reader.
Plot2D_Attrib& Plot2D_Attrib_Set(int set) noexcept {
    return attribute_table()[static_cast<std::size_t>(std::clamp(set, 1, 3) - 1)];
}

void Reset_Plot2D_Attrib(int set) noexcept {
    auto& a = Plot2D_Attrib_Set(set);
    for (std::size_t w = 0; w < a.size(); ++w) a[w] = w % 2 == 0 ? 0.0f : 1.0f;
}

int Plot2D_Attrib_Word(int argument) noexcept {
    // Four quadruples given as left, bottom, right, top (storage left,
    // right, bottom, top), the spare pair as stored, then the presentation
    // units x min, y min, x max, y max and the z pair as stored.
    static constexpr std::array<int, 20> word = {0, 2, 1, 3, 4, 6, 5, 7, 8, 9, 10, 12, 11, 13, 14, 16, 15, 17, 18, 19};
    // Argument 1, the bottom of the graphics area, goes to word 2, and argument 2, its right, to
    // word 1. The table only swaps such pairs, so it is its own inverse and serves both the setter
    // and the getter.
    return word[static_cast<std::size_t>(std::clamp(argument, 0, 19))];
}

// A list shorter than twenty leaves its tail empty, so a caller can set the leading arguments and
// keep the rest.
void Set_Plot2D_Attrib(int set, const std::array<std::optional<float>, 20>& arguments) noexcept {
    auto& a = Plot2D_Attrib_Set(set);
    for (int k = 0; k < 20; ++k)
        if (arguments[static_cast<std::size_t>(k)])
            a[static_cast<std::size_t>(Plot2D_Attrib_Word(k))] = *arguments[static_cast<std::size_t>(k)];
}

// Reads through the same table as the setter, so a value comes back at the argument position it
// was given in. After a reset each quadruple reads 0, 0, 1, 1.
std::array<float, 20> Get_Plot2D_Attrib(int set) noexcept {
    const auto& a = Plot2D_Attrib_Set(set);
    std::array<float, 20> out{};
    for (int k = 0; k < 20; ++k) out[static_cast<std::size_t>(k)] = a[static_cast<std::size_t>(Plot2D_Attrib_Word(k))];
    return out;
}

Frame_Section Frame_Map_Section(const Plot2D_Map& map, float x_min, float x_max, float y_min, float y_max,
                                bool reciprocal_space, View_Axis axis) {
    Frame_Section s;
    if (!reciprocal_space) {
        // Pixel axes count from 1 in steps of 1, so the rounded limit is itself the index: 10.4 to
        // 20.5 gives columns 10 to 21.
        s.i1 = nint(x_min), s.i2 = nint(x_max), s.j1 = nint(y_min), s.j2 = nint(y_max);
    } else {
        // The map's own axes are those of the view (Extract_RecSpace_Slice
        // fills them: H and K along L, H and L along K, K and L along H).
        (void)axis;
        s.i1 = locate(map.x_axis, x_min), s.i2 = locate(map.x_axis, x_max);
        s.j1 = locate(map.y_axis, y_min), s.j2 = locate(map.y_axis, y_max);
    }
    // Limits beyond the grid would read cells it does not hold.
    if (s.i1 > s.i2) std::swap(s.i1, s.i2);
    if (s.j1 > s.j2) std::swap(s.j1, s.j2);
    // The swap has to come before this clamping. Limits wholly outside then leave the first index
    // above the last: 300 to 310 on 256 columns becomes 300 to 256, nx() is -43, and callers treat
    // a count below 1 as empty.
    s.i1 = std::max(s.i1, 1), s.j1 = std::max(s.j1, 1);
    s.i2 = std::min(s.i2, map.columns), s.j2 = std::min(s.j2, map.rows);
    const std::size_t held = map.cells.size();
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // unsigned numbers, and the product is formed in the wider type.
    if (static_cast<std::size_t>(std::max(map.columns, 0)) * static_cast<std::size_t>(std::max(map.rows, 0)) > held)
        s.i2 = s.i1 - 1;  // a map whose cells are short: nothing
    return s;
}

std::string Frame_X_Title(bool reciprocal_space, View_Axis axis) {
    if (!reciprocal_space) return "X-Horizontal PIXEL";
    return axis == View_Axis::H ? " K-(r.l.u.)" : " H-(r.l.u.)";
}

std::string Frame_Y_Title(bool reciprocal_space, View_Axis axis) {
    if (!reciprocal_space) return "Y-Vertical PIXEL";
    return axis == View_Axis::L ? " K-(r.l.u.)" : " L-(r.l.u.)";
}

std::vector<std::uint32_t> Frame_Cell_Colours(const Plot2D_Map& map, const Frame_Section& s,
                                              const std::vector<double>& levels,
                                              const std::vector<std::uint32_t>& colours) {
    std::vector<std::uint32_t> out;
    // The section must come from Frame_Map_Section for this same map, because the row pointer
    // below is not checked against the cells.
    if (s.nx() < 1 || s.ny() < 1 || colours.empty()) return out;
    out.reserve(static_cast<std::size_t>(s.nx()) * static_cast<std::size_t>(s.ny()));
    const int last = static_cast<int>(colours.size()) - 1;
    for (int r = s.j1; r <= s.j2; ++r) {
        // Rows are stored one after another, so row r starts at (r - 1) * columns; with 256
        // columns, row 3 starts at cell 512.
        const float* row = &map.cells[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(map.columns)];
        for (int c = s.i1; c <= s.i2; ++c) {
            // The cap keeps the index inside the palette when a band number exceeds the colours
            // supplied.
            const int band = std::min(gui::Pg_Contour_Band(levels, row[c - 1]), last);
            out.push_back(colours[static_cast<std::size_t>(band)]);
        }
    }
    return out;
}

void Draw_Frame_Axes(float x_min, float x_max, float y_min, float y_max) {
    auto& mode = Detector_Mode();
    auto& prefs = Preferences();
    const Plot_State& plot = Plot();
    const Plot2D_Map& map = Frame_Map();
    mode.plot_limits = {x_min, x_max, y_min, y_max};

    const Frame_Section s = Frame_Map_Section(map, x_min, x_max, y_min, y_max, mode.reciprocal_space, mode.view_axis);

    // Graphics area the whole surface, units the plotter's page.
    const float W = plot.PageWidth, H = plot.PageHeight;
    // Set 1 is filled in two steps: the page units here, and the plotting rectangle, limits and z
    // range once the section has been scanned.
    Set_Plot2D_Attrib(1, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0f, 0.0f, W, H});
    const float bottom = plot.AreaBottom, top = plot.AreaTop;
    // These are fractions of the page. A bottom of 0.15 puts the rectangle between 0.15 and 0.85
    // across, leaving a margin on the right where the colour key goes.
    const float left = bottom, right = 1.0f - bottom;

    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, W, H);
    gui::IGrAreaClear();
    gui::Gr_Fill_Style(gui::Gr_Solid);
    Set_Colour(prefs.Contour_Background);
    gui::IGrRectangle(0, 0, W, H);
    Set_Colour(prefs.Contour_Foreground);
    // The units in force are the page's, so the fractions are multiplied by W and H here, while
    // Pg_Frame below takes them as they are.
    gui::IGrRectangle(left * W, bottom * H, right * W, top * H);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::Pg_Frame(left, bottom, right, top);
    gui::Pg_Data_Range(x_min, x_max, y_min, y_max);

    // z range of the section.
    float zmin = 0, zmax = 0;
    const bool section = s.nx() >= 1 && s.ny() >= 1;
    if (section) {
        // Starting from the first cell instead of 0 keeps the true minimum of a section whose
        // values are all positive.
        zmin = zmax = map.at(s.i1, s.j1);
        for (int r = s.j1; r <= s.j2; ++r)
            for (int c = s.i1; c <= s.i2; ++c) {
                zmin = std::min(zmin, map.at(c, r));
                zmax = std::max(zmax, map.at(c, r));
            }
    }
    // Stored for an empty section too, whose z range is then 0 to 0.
    Set_Plot2D_Attrib(1, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, left, bottom, right, top, x_min,
                          y_min, x_max, y_max, zmin, zmax});

    // The section's cell rectangle in plot units: each cell centred on its
    // axis value (pixel number), so the image spans half a cell beyond the
    // first and last axis values.
    auto axis_value = [](const std::vector<float>& a, int i) {
        return i >= 1 && i <= static_cast<int>(a.size()) ? a[static_cast<std::size_t>(i - 1)] : static_cast<float>(i);
    };
    auto edges = [&](const std::vector<float>& a, int i1, int i2, double& lo, double& hi) {
        const double first = axis_value(a, i1), last = axis_value(a, i2);
        // Takes the mean step of the section as the cell size, which assumes even spacing. Axis
        // values 1 to 4 give half = 0.5 and an image from 0.5 to 4.5; a single column at 7 has no
        // step and spans 6.5 to 7.5.
        const double half = i2 > i1 ? 0.5 * (last - first) / (i2 - i1) : 0.5;
        lo = first - half, hi = last + half;
    };

    const int style = prefs.Contour_Type;
    if (section && style >= 1 && style <= 5) {
        // The image reaches half a cell past the outer axis values, so clipping must be on while
        // the map is drawn. It goes off again before the key, which lies outside the frame.
        gui::Gr_Clip(true);
        if (style <= 2) {
            // A contour line is traced between neighbouring grid points, so a section one cell
            // wide or high draws none.
            if (s.nx() >= 2 && s.ny() >= 2) {
                gui::Pg_Contour_Map m;
                std::vector<float> xs, ys;
                for (int c = s.i1; c <= s.i2; ++c) xs.push_back(axis_value(map.x_axis, c));
                for (int r = s.j1; r <= s.j2; ++r) ys.push_back(axis_value(map.y_axis, r));
                m.x.assign(xs.begin(), xs.end());
                m.y.assign(ys.begin(), ys.end());
                m.z.reserve(static_cast<std::size_t>(s.nx()) * static_cast<std::size_t>(s.ny()));
                for (int r = s.j1; r <= s.j2; ++r)
                    for (int c = s.i1; c <= s.i2; ++c) m.z.push_back(map.at(c, r));
                m.levels = Contour_Line_Levels(zmin, zmax);
                m.colours = Contour_Graded_Colours(prefs.Contour_Zmin_Colour, prefs.Contour_Zmax_Colour, 10);
                m.line_width = style == 1 ? 1 : 2;
                m.lines = Contour_Segments(m.z, s.nx(), s.ny(), xs, ys, m.levels);
                gui::Pg_Contour(m);
            }
        } else {
            std::vector<double> levels;
            std::vector<std::uint32_t> colours;
            if (style == 3) {
                levels = Contour_Band_Levels(zmin, zmax, 10);
                colours = graded(prefs.Contour_Zmin_Colour, prefs.Contour_Zmax_Colour, 10);
            } else if (style == 4) {
                // Smooth: a fine grading of 256 steps.
                levels = Contour_Band_Levels(zmin, zmax, 256);
                colours = graded(prefs.Contour_Zmin_Colour, prefs.Contour_Zmax_Colour, 256);
            } else {
                // The adjusted count is written back to the preferences because the key below
                // reads it again; bands, colours and key entries thus agree in number.
                prefs.Contour_Levels = Contour_Custom_Levels(prefs.Contour_Levels);
                prefs.Contour_Granularity = Contour_Custom_Granularity(prefs.Contour_Granularity);
                const int n = prefs.Contour_Levels;
                levels = Contour_Band_Levels(zmin, zmax, n);
                for (int k = 0; k < n; ++k) colours.push_back(image_colour(prefs.Contour_Palette[static_cast<std::size_t>(k)]));
            }
            double gx1 = 0, gx2 = 0, gy1 = 0, gy2 = 0;
            edges(map.x_axis, s.i1, s.i2, gx1, gx2);
            edges(map.y_axis, s.j1, s.j2, gy1, gy2);
            // The image in plot units over the plotting rectangle, clipped
            // to it.
            gui::IGrArea(left, bottom, right, top);
            // The image edges are axis values, so the plot limits become the units for this one
            // image.
            gui::IGrUnits(x_min, y_min, x_max, y_max);
            gui::Gr_Tag("frame_map");
            gui::Gr_Image(gx1, gy1, gx2, gy2, s.nx(), s.ny(), Frame_Cell_Colours(map, s, levels, colours));
            gui::Gr_Tag("");
            // Page units are restored because the colour key below is placed with W and H.
            gui::IGrArea(0, 0, 1, 1);
            gui::IGrUnits(0, 0, W, H);
        }
        gui::Gr_Clip(false);
        if (style == 5) {
            // The key right of the frame, "1 Min" at the bottom.
            const int n = prefs.Contour_Levels;
            std::vector<std::string> labels = Contour_Key_Labels(n);
            // Labels are reversed and the palette is walked from n - 1 down to 0, so both lists
            // start with the highest band. Changing one order alone would pair labels with the
            // wrong colours.
            std::reverse(labels.begin(), labels.end());
            std::vector<gui::Colour> colours;
            for (int k = n - 1; k >= 0; --k) colours.push_back(Colour_Of(prefs.Contour_Palette[static_cast<std::size_t>(k)]));
            Set_Colour(prefs.YScale_Colour);
            gui::WGrTextFont(Font_Family(prefs.YScale_Font), Style_Bits(prefs.YScale_Style),
                             0.8 * prefs.YScale_Size / 1000.0, 1.6 * prefs.YScale_Size / 1000.0);
            // Each entry gets an equal share of the rectangle's height, the first centred half a
            // step below the top. With H = 20, top 0.9, bottom 0.15 and n = 5 the step is 3 and
            // the first centre is at 18 - 1.5 = 16.5.
            const double step = (top - bottom) * H / n;
            gui::Pg_Colour_Key((right + 0.015) * W, top * H - step / 2, step, labels, colours);
        }
    }

    // Title, axis titles, scales.
    gui::Gr_Line_Width(1);
    // Position 1 means that no title is drawn.
    if (prefs.Title_Position != 1) {
        Set_Colour(prefs.Title_Colour);
        Graph_Text_Font(prefs.Title_Font, prefs.Title_Style, prefs.Title_Size);
        Graph_Title(trimmed(prefs.Contour_Title), Contour_Position_Code(prefs.Title_Position));
    }
    Set_Colour(prefs.XLegend_Colour);
    Graph_Text_Font(prefs.XLegend_Font, prefs.XLegend_Style, prefs.XLegend_Size);
    Graph_Axis_Legend('X', Frame_X_Title(mode.reciprocal_space, mode.view_axis),
                      std::string(1, Contour_Position_Code(prefs.XLegend_Position)));
    Set_Colour(prefs.YLegend_Colour);
    Graph_Text_Font(prefs.YLegend_Font, prefs.YLegend_Style, prefs.YLegend_Size);
    Graph_Axis_Legend('Y', Frame_Y_Title(mode.reciprocal_space, mode.view_axis), Y_Legend_Code(prefs.YLegend_Position));
    Draw_Contour_Scales();

    // The border in black.
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, W, H);
    gui::IGrColourN(0, 0, 0);
    gui::Pg_Border();
}

int Frame_Bitmap() noexcept { return frame_bitmap(); }

void Show_Frame_Axes(float x_min, float x_max, float y_min, float y_max) {
    const int pane = Detector_Mode().frame_pane;
    // The size is asked for only with a positive pane handle. Without one, or with a pane of no
    // size, both stay below 1 or fail the test, and the drawing goes straight to the selected
    // surface.
    const int w = pane > 0 ? gui::Pane_Width(pane) : 0, h = pane > 0 ? gui::Pane_Height(pane) : 0;
    if (w < 1 || h < 1) {
        Draw_Frame_Axes(x_min, x_max, y_min, y_max);
        return;
    }
    int& bitmap = frame_bitmap();
    // The old bitmap goes first, so at most one is held, and the new one follows the pane's
    // present size.
    if (bitmap != 0) gui::WBitmapDestroy(bitmap);
    bitmap = gui::WBitmapCreate(w, h);
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    Draw_Frame_Axes(x_min, x_max, y_min, y_max);
    // Drawing goes to whatever is selected, so the pane must be selected again before the bitmap
    // is put.
    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    gui::WBitmapPut(bitmap);
}

}  // namespace kestrel::tracewell
