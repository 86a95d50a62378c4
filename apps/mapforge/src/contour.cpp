// SPDX-License-Identifier: GPL-3.0-or-later
// The contour picture of the plot window: the section grid (plain, oblique
// or the defined plane), the layer sums, the levels, the contour lines,
// filled bands or 3-D surface through the GUI layer's presentation
// graphics, the frame and axes, the atoms near the section, the legend and
// the status line. Everything is drawn into the off-screen picture and then
// copied to the window.
#include "contour.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/crystal/atoms_in_cell.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/map_contours.hpp"
#include "map_data.hpp"
#include "plot.hpp"
#include "section_geometry.hpp"
#include "section_view.hpp"
#include "settings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrel::mapforge {

namespace {

constexpr float Snap = 1.0e-4f;

struct Section_Axes {
    int h, v, w;
};
Section_Axes axes_of(int section_axis) noexcept {
    const int a = std::clamp(section_axis, 1, 3);
    return {a - 1, a % 3, (a + 1) % 3};
}

const char* const Axis_Title[3] = {"x/a", "y/b", "z/c"};

void use_colour(int number) { Use_Palette_Colour(number); }


gui::Colour level_colour(int level) {
    const Mapforge_Settings& st = The_Mapforge_Settings();
    return Palette_Rgb(st.Level_Styles[static_cast<std::size_t>(std::clamp(level, 0, 19))].colour_index);
}

// The section's geometry as this call derived it.
struct Section_Frame {
    bool oblique = false;
    bool plane = false;
    int columns = 0, rows = 0;       // Nc, Nr of the plain grid (50 for a plane)
    int value_columns = 0, value_rows = 0;
    double h_min = 0, h_max = 1, v_min = 0, v_max = 1;  // the plot's user units
};

// Text pieces are written as the status line is composed: each right after
// the last non-blank character so far.
void append_after_text(std::string& text, const std::string& piece) {
    const std::size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    text += piece;
}

std::string signed_term(float value, int width) {
    const std::string field = core::fmt_fixed(value, width, 3);
    return value >= 0.0f ? "+ " + field : field;
}

// ---- The drawings of the GUI layer ----------------------------------------------

// Filled bands between the levels, each grid cell cut ten times in each
// direction for the fill: from level k to level k + 1 in level k's colour,
// above the last level in its colour, below the first the background. The
// layer's bands end at each level (a value belongs to the first level at
// or above it), so the levels are given with one more above the section's
// largest value and the colours with the background first.
void draw_filled_contour_bands(const std::vector<double>& x, const std::vector<double>& y,
                               const std::vector<float>& z, const std::vector<double>& levels,
                               const std::vector<gui::Colour>& colours) {
    if (levels.empty()) return;
    double top = levels.back();
    for (float v : z)
        if (std::isfinite(v)) top = std::max(top, static_cast<double>(v));
    gui::Pg_Contour_Map map;
    map.x = x;
    map.y = y;
    map.z = z;
    map.levels = levels;
    map.levels.push_back(top + 1.0);
    map.colours.push_back(Palette_Rgb(0));
    map.colours.insert(map.colours.end(), colours.begin(), colours.end());
    map.subdivisions = 10;
    gui::Pg_Contour_Fill(map);
}

// The 3-D contour view: the section as a surface over its grid, banded in
// the levels' colours.
void draw_contour_surface(const std::vector<double>& x, const std::vector<double>& y, const std::vector<float>& z,
                          const std::vector<gui::Colour>& band_colours) {
    gui::Pg_Surface surface;
    surface.x = x;
    surface.y = y;
    surface.z = z;
    surface.style = gui::Pg_Surface_Lattice | gui::Pg_Surface_Height;
    surface.bands = band_colours;
    surface.lattice = Palette_Rgb(120);
    surface.background = Palette_Rgb(0);
    gui::Pg_3D_Surface(surface);
}

std::vector<double> evenly(double from, double to, int n) {
    std::vector<double> r(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) r[i] = n == 1 ? from : from + (to - from) * i / (n - 1);
    return r;
}

// Plot units to graphics units of the target and pixel lengths in graphics
// units (the picture's own units are set to 0..1 over the whole target).
void to_graphics(float x, float y, double& gx, double& gy) { gui::Pg_To_Graphics(x, y, gx, gy); }
double pixels_x(double p) { return gui::Gr_Width() > 0 ? p / gui::Gr_Width() : 0.0; }
double pixels_y(double p) { return gui::Gr_Height() > 0 ? p / gui::Gr_Height() : 0.0; }

void whole_target_units() {
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, 1, 1);
}

}  // namespace

Contour_Work& The_Contour_Work() {
    static Contour_Work work;
    return work;
}

void Free_Cell_Atoms() {
    Contour_Work& w = The_Contour_Work();
    w.Cell_Atoms = crystal::Atom_List{};
    w.Cell_Atoms_Ready = false;
}

std::vector<float> Contour_Levels(float minimum, float maximum, int count) {
    std::vector<float> levels;
    const int n = std::clamp(count, 0, Max_Levels);
    for (int k = 1; k <= n; ++k)
        levels.push_back(minimum + static_cast<float>(k) * (maximum - minimum) / static_cast<float>(n + 1));
    return levels;
}



std::string Section_Status_Text() {
    const Map_Data& m = The_Map_Data();
    Section_View& s = The_Section_View();
    const Section_Axes ax = axes_of(s.Section_Axis);
    const char axis_letter = "ZXY"[std::clamp(s.Section_Axis, 1, 3) - 1];
    std::string text;
    if (s.Plane_Mode && s.Added_Layers) {
        text = " ";
    } else if (s.Plane_Mode) {
        const float a = s.Plane_Normal[0], b = s.Plane_Normal[1], c = s.Plane_Normal[2];
        // d = -n . P for a point P of the plane: the corner of the shown box
        // (in the plane's frame, depth Plane_Offset) taken back to Cartesian.
        const core::Vec3<float> corner = Rotate_From_Plane({s.Plane_U_Range[0], s.Plane_V_Range[0], s.Plane_Offset});
        const float d = -(a * corner[0] + b * corner[1] + c * corner[2]);
        s.Plane_Normal[3] = d;
        text = "Plane " + core::fmt_fixed(a, 10, 3);
        append_after_text(text, "X");
        append_after_text(text, signed_term(b, 10));
        append_after_text(text, "Y");
        append_after_text(text, signed_term(c, 10));
        append_after_text(text, "Z");
        append_after_text(text, signed_term(d, 12));
        append_after_text(text, " = 0");
    } else if (s.Added_Layers) {
        text = std::string(" Add Layers ") + axis_letter + " ";
        append_after_text(text, std::string(10, ' ') + core::fmt_fixed(s.Added_Range[0], 7, 4));
        append_after_text(text, " <->");
        append_after_text(text, core::fmt_fixed(s.Added_Range[1], 7, 4));
    } else {
        const int layer = s.Layer[ax.w];
        text = std::string(" Layer ") + axis_letter + ": ";
        append_after_text(text, core::fmt_int(layer, 3));
        append_after_text(text, "/");
        append_after_text(text, core::fmt_int(m.Grid_Size[ax.w] + 1, 3));
        append_after_text(text, std::string(10, ' ') + " " + axis_letter + ": ");
        const float w = static_cast<float>(layer - 1) * m.Box_Step[ax.w] + m.Box_Limits[2 * ax.w];
        append_after_text(text, core::fmt_fixed(w, 7, 4));
    }
    if (m.Nonfinite_Count > 0)
        text += "   " + std::to_string(m.Nonfinite_Count) +
                (m.Nonfinite_Count == 1 ? " density value is not finite" : " density values are not finite");
    if (text.size() > 100) text.resize(100);
    const std::size_t end = text.find_last_not_of(' ');
    if (end != std::string::npos && end + 1 < text.size()) text.resize(end + 1);
    return text;
}

void Show_Section_Status() {
    Contour_Work& w = The_Contour_Work();
    w.Status_Text = Section_Status_Text();
    gui::WindowOutStatusBar(1, w.Status_Text);
}

void Draw_Section_Frame(const std::array<std::array<float, 2>, 4>& corners) {
    const Section_View& s = The_Section_View();
    std::array<double, 4> gx{}, gy{};
    for (int k = 0; k < 4; ++k) to_graphics(corners[k][0], corners[k][1], gx[k], gy[k]);
    whole_target_units();
    use_colour(120);
    gui::Gr_Polyline({gx[0], gx[1], gx[2], gx[3], gx[0]}, {gy[0], gy[1], gy[2], gy[3], gy[0]});
    // Ticks every tenth: down from the first edge (P1 to P4), left from the
    // second (P1 to P2).
    std::vector<double> x1, y1, x2, y2;
    for (int t = 0; t <= 10; ++t) {
        const double f = t / 10.0;
        const double ax = gx[0] + f * (gx[3] - gx[0]), ay = gy[0] + f * (gy[3] - gy[0]);
        x1.push_back(ax), y1.push_back(ay), x2.push_back(ax), y2.push_back(ay - pixels_y(4));
        const double bx = gx[0] + f * (gx[1] - gx[0]), by = gy[0] + f * (gy[1] - gy[0]);
        x1.push_back(bx), y1.push_back(by), x2.push_back(bx - pixels_x(4)), y2.push_back(by);
    }
    gui::Gr_Segments(x1, y1, x2, y2);
    if (!s.Plane_Mode) {
        gui::Gr_Text(gx[0], gy[0] - pixels_y(15), core::fmt_fixed(s.Grid_Min[0], 4, 1), 'C');
        gui::Gr_Text(gx[3], gy[3] - pixels_y(15), core::fmt_fixed(s.Grid_Max[0], 4, 1), 'C');
        gui::Gr_Text(gx[0] - pixels_x(15), gy[0], core::fmt_fixed(s.Grid_Min[1], 4, 1), 'R');
        gui::Gr_Text(gx[1] - pixels_x(15), gy[1], core::fmt_fixed(s.Grid_Max[1], 4, 1), 'R');
    }
}

void Mask_Oblique_Corners(const std::array<std::array<float, 2>, 4>& corners, int alignment) {
    std::array<double, 4> gx{}, gy{};
    for (int k = 0; k < 4; ++k) to_graphics(corners[k][0], corners[k][1], gx[k], gy[k]);
    whole_target_units();
    use_colour(0);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    // The third point of each triangle: the box corner made of one end's
    // horizontal and the other end's vertical coordinate that lies outside
    // the section.
    auto triangle = [](double ax, double ay, double bx, double by, double cx, double cy) {
        gui::Gr_Polygon({ax, bx, cx}, {ay, by, cy});
    };
    if (alignment == 1) {
        // Second edge vertical: the slanted edges P1-P4 (box corner below it)
        // and P2-P3 (above it).
        const double low = std::min(gy[0], gy[3]), high = std::max(gy[1], gy[2]);
        triangle(gx[0], gy[0], gx[3], gy[3], gy[0] < gy[3] ? gx[3] : gx[0], low);
        triangle(gx[1], gy[1], gx[2], gy[2], gy[1] > gy[2] ? gx[2] : gx[1], high);
    } else {
        // The slanted edges P1-P2 (box corner left of it) and P4-P3 (right).
        const double left = std::min(gx[0], gx[1]), right = std::max(gx[3], gx[2]);
        triangle(gx[0], gy[0], gx[1], gy[1], left, gx[0] < gx[1] ? gy[1] : gy[0]);
        triangle(gx[3], gy[3], gx[2], gy[2], right, gx[3] > gx[2] ? gy[2] : gy[3]);
    }
    gui::Gr_Fill_Style(gui::Gr_Outline);
    use_colour(120);
}

void Draw_Section_Atoms() {
    const Map_Data& m = The_Map_Data();
    const Section_View& s = The_Section_View();
    Contour_Work& work = The_Contour_Work();
    if (!work.Cell_Atoms_Ready) {
        crystal::Atoms_In_Cell_List(m.Space_Group, m.Atoms, work.Cell_Atoms, true);
        work.Cell_Atoms_Ready = true;
    }
    const Section_Axes ax = axes_of(s.Section_Axis);
    const bool oblique = !s.Plane_Mode && s.Oblique_Cell[static_cast<std::size_t>(std::clamp(s.Section_Axis, 1, 3) - 1)];
    const int layer = s.Layer[ax.w];

    // The box the atoms must lie in, and the lattice translations tried.
    float u_lo, u_hi, v_lo, v_hi, w_lo, w_hi;
    std::array<int, 3> t_lo{-1, -1, -1}, t_hi{1, 1, 1};
    if (s.Plane_Mode) {
        u_lo = std::min(s.Plane_U_Range[0], s.Plane_U_Range[1]);
        u_hi = std::max(s.Plane_U_Range[0], s.Plane_U_Range[1]);
        v_lo = std::min(s.Plane_V_Range[0], s.Plane_V_Range[1]);
        v_hi = std::max(s.Plane_V_Range[0], s.Plane_V_Range[1]);
        w_lo = s.Plane_Offset - 0.1f;
        w_hi = s.Plane_Offset + 0.1f;
    } else {
        u_lo = s.Grid_Min[0], u_hi = s.Grid_Max[0];
        v_lo = s.Grid_Min[1], v_hi = s.Grid_Max[1];
        if (s.Added_Layers) {
            w_lo = s.Added_Range[0], w_hi = s.Added_Range[1];
        } else {
            w_lo = s.Grid_Min[2] + static_cast<float>(layer - 2) * s.Grid_Step[2];
            w_hi = s.Grid_Min[2] + static_cast<float>(layer) * s.Grid_Step[2];
        }
        // Limits held to a million cells: a larger one cannot be cast.
        auto cells = [](float limit) { return static_cast<int>(std::lround(std::clamp(limit, -1e6f, 1e6f))); };
        for (int a = 0; a < 3; ++a) {
            t_lo[a] = cells(m.Box_Limits[2 * a]) - 1;
            t_hi[a] = cells(m.Box_Limits[2 * a + 1]);
        }
    }
    u_hi += Snap, v_hi += Snap, w_hi += Snap;

    // The marker radius: 15 pixels measured horizontally, in graphics units.
    const double radius = pixels_x(15);
    struct Marker {
        double gx, gy;
        int colour;
        std::string label;
    };
    std::vector<Marker> markers;
    for (const crystal::Atom_Record& atom : work.Cell_Atoms.Atoms) {
        if (!s.Show_Peaks && core::Upper_Case(atom.Label.substr(0, 2)) == "PK") continue;
        // Of the translations of the box, those that can bring this atom
        // within the section's ranges (one cell of margin): the rest are
        // never drawn, and a box of hundreds of cells would take minutes.
        std::array<int, 3> a_lo = t_lo, a_hi = t_hi;
        std::array<std::array<float, 2>, 3> range{};
        range[static_cast<std::size_t>(ax.h)] = {u_lo, u_hi};
        range[static_cast<std::size_t>(ax.v)] = {v_lo, v_hi};
        range[static_cast<std::size_t>(ax.w)] = {w_lo, w_hi};
        for (int a = 0; a < 3 && !s.Plane_Mode; ++a) {
            const double lo = std::floor(range[a][0] - atom.Coords[a]) - 1.0;
            const double hi = std::ceil(range[a][1] - atom.Coords[a]) + 1.0;
            if (std::isfinite(lo)) a_lo[a] = std::max(a_lo[a], static_cast<int>(std::clamp(lo, -1e6, 1e6)));
            if (std::isfinite(hi)) a_hi[a] = std::min(a_hi[a], static_cast<int>(std::clamp(hi, -1e6, 1e6)));
        }
        for (int i = a_lo[0]; i <= a_hi[0]; ++i)
            for (int j = a_lo[1]; j <= a_hi[1]; ++j)
                for (int k = a_lo[2]; k <= a_hi[2]; ++k) {
                    const core::Vec3<float> f{atom.Coords[0] + i, atom.Coords[1] + j, atom.Coords[2] + k};
                    float pu = 0, pv = 0, distance = 0;
                    if (s.Plane_Mode) {
                        const core::Vec3<float> p = Rotate_To_Plane(Transform_Map_Vector(f));
                        pu = p[0], pv = p[1], distance = p[2];
                        if (pu < u_lo || pu > u_hi || pv < v_lo || pv > v_hi || distance < w_lo || distance > w_hi)
                            continue;
                        distance -= s.Plane_Offset;
                    } else {
                        const float fu = f[ax.h], fv = f[ax.v], fw = f[ax.w];
                        if (fu < u_lo || fu > u_hi || fv < v_lo || fv > v_hi || fw < w_lo || fw > w_hi) continue;
                        distance = fw - s.Grid_Min[2] - static_cast<float>(layer - 1) * s.Grid_Step[2];
                        if (oblique) {
                            const core::Vec3<float> c = Transform_Map_Vector(f);
                            pu = c[ax.h], pv = c[ax.v];
                        } else {
                            pu = fu, pv = fv;
                        }
                    }
                    const int colour = std::fabs(distance) <= Snap ? 16 : distance < 0 ? 128 : 192;
                    Marker mk;
                    to_graphics(pu, pv, mk.gx, mk.gy);
                    mk.colour = colour;
                    const std::size_t end = atom.Label.find_last_not_of(' ');
                    mk.label = end == std::string::npos ? std::string{} : atom.Label.substr(0, std::min<std::size_t>(end + 1, 20));
                    markers.push_back(std::move(mk));
                }
    }
    whole_target_units();
    const double ry = gui::Gr_Height() > 0 ? radius * gui::Gr_Width() / gui::Gr_Height() : radius;
    for (const Marker& mk : markers) {
        use_colour(mk.colour);
        gui::Gr_Fill_Style(gui::Gr_Solid);
        gui::Gr_Ellipse(mk.gx, mk.gy, radius, ry);
        gui::Gr_Fill_Style(gui::Gr_Outline);
        use_colour(120);
        gui::Gr_Text(mk.gx, mk.gy, mk.label, 'L');
    }
}

void Draw_Contour_Map() {
    Map_Data& m = The_Map_Data();
    Section_View& s = The_Section_View();
    Contour_Work& work = The_Contour_Work();
    const Mapforge_Settings& st = The_Mapforge_Settings();
    const Section_Axes ax = axes_of(s.Section_Axis);

    // 1. The picture, cleared to the background.
    gui::IGrSelect(gui::Gr_Select_Bitmap, s.Picture_Bitmap);
    gui::IGrAreaClear();
    whole_target_units();
    use_colour(0);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrRectangle(0, 0, 1, 1);
    gui::Gr_Fill_Style(gui::Gr_Outline);

    const int nu = m.Grid_Size[ax.h], nv = m.Grid_Size[ax.v], nw = m.Grid_Size[ax.w];
    const bool drawable = nu >= 1 && nv >= 1 && nw >= 1 &&
                          m.Box_Density.size() == Box_Point_Count(m.Grid_Size) &&
                          m.Density.size() == Grid_Point_Count(m.Grid_Size);
    Section_Frame fr;
    fr.plane = s.Plane_Mode;
    if (drawable) {
        // 2. The plain section grid.
        if (!s.Plane_Mode) {
            const int idx[3] = {ax.h, ax.v, ax.w};
            const int counts[3] = {nu, nv, nw};
            for (int k = 0; k < 3; ++k) {
                s.Grid_Min[k] = m.Box_Limits[2 * idx[k]];
                s.Grid_Max[k] = m.Box_Limits[2 * idx[k] + 1];
                s.Grid_Step[k] = std::fabs(s.Grid_Max[k] - s.Grid_Min[k]) / static_cast<float>(counts[k]);
            }
        }
        fr.columns = nu + 1;
        fr.rows = nv + 1;
        fr.h_min = s.Grid_Min[0], fr.h_max = s.Grid_Max[0];
        fr.v_min = s.Grid_Min[1], fr.v_max = s.Grid_Max[1];
        fr.oblique = !s.Plane_Mode && s.Oblique_Cell[static_cast<std::size_t>(std::clamp(s.Section_Axis, 1, 3) - 1)];
        const int layer = s.Layer[ax.w];
        // 3. The oblique section on its Cartesian box.
        if (fr.oblique) {
            const float w = s.Grid_Min[2] + static_cast<float>(layer - 1) * s.Grid_Step[2];
            const float uv[4][2] = {{s.Grid_Min[0], s.Grid_Min[1]},
                                    {s.Grid_Min[0], s.Grid_Max[1]},
                                    {s.Grid_Max[0], s.Grid_Max[1]},
                                    {s.Grid_Max[0], s.Grid_Min[1]}};
            for (int k = 0; k < 4; ++k) {
                core::Vec3<float> f{};
                f[ax.h] = uv[k][0], f[ax.v] = uv[k][1], f[ax.w] = w;
                const core::Vec3<float> c = Transform_Map_Vector(f);
                work.Section_Corners[k] = {c[ax.h], c[ax.v]};
            }
            const auto& P = work.Section_Corners;
            work.Corner_Alignment = std::fabs(P[0][1] - P[3][1]) <= Snap   ? 2
                                    : std::fabs(P[0][0] - P[1][0]) <= Snap ? 1
                                                                           : 0;
            float hmin = P[0][0], hmax = P[0][0], vmin = P[0][1], vmax = P[0][1];
            for (const auto& p : P) {
                hmin = std::min(hmin, p[0]), hmax = std::max(hmax, p[0]);
                vmin = std::min(vmin, p[1]), vmax = std::max(vmax, p[1]);
            }
            s.Cartesian_Box = {hmin, (hmax - hmin) / static_cast<float>(2 * fr.columns - 2), hmax,
                               vmin, (vmax - vmin) / static_cast<float>(2 * fr.rows - 2),    vmax};
            fr.h_min = hmin, fr.h_max = hmax, fr.v_min = vmin, fr.v_max = vmax;
            fr.value_columns = 2 * fr.columns - 1;
            fr.value_rows = 2 * fr.rows - 1;
        } else if (s.Plane_Mode) {
            // 4. The defined plane.
            const float u0 = s.Plane_U_Range[0], u1 = s.Plane_U_Range[1];
            const float v0 = s.Plane_V_Range[0], v1 = s.Plane_V_Range[1];
            work.Section_Corners = {{{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}}};
            work.Corner_Alignment = 2;
            fr.h_min = u0, fr.h_max = u1, fr.v_min = v0, fr.v_max = v1;
            fr.columns = fr.rows = fr.value_columns = fr.value_rows = 50;
        } else {
            work.Section_Corners = {{{s.Grid_Min[0], s.Grid_Min[1]},
                                     {s.Grid_Min[0], s.Grid_Max[1]},
                                     {s.Grid_Max[0], s.Grid_Max[1]},
                                     {s.Grid_Max[0], s.Grid_Min[1]}}};
            work.Corner_Alignment = 2;
            fr.value_columns = fr.columns;
            fr.value_rows = fr.rows;
        }

        // 6. The section values.
        s.Section_Columns = fr.value_columns;
        s.Section_Rows = fr.value_rows;
        s.Section_Values.assign(static_cast<std::size_t>(fr.value_columns) * fr.value_rows, 0.0f);
        if (s.Plane_Mode) {
            Add_Plane_Section();
        } else {
            std::vector<int> layers;
            if (!s.Added_Layers) {
                s.Layer_Range_Count = 1;
                layers.push_back(layer);
            } else {
                // The layers whose coordinate (layer l at Grid_Min w + (l - 1)
                // Grid_Step w) lies in a range, ends included; a range whose
                // start is above its end adds nothing. A layer a whole cell
                // (or two) above one already taken is the same plane of the
                // crystal (the last layer of a whole cell repeats the first)
                // and is not added twice: 0 to 1 sums every layer of the cell once.
                const int count = std::clamp(s.Layer_Range_Count, 0, 2);
                const double w0 = s.Grid_Min[2], dw = s.Grid_Step[2];
                const int top = dw > 0.0 ? nw + 1 : 1;
                const double eps = dw > 0.0 ? 1.0e-3 * dw : 1.0e-6;
                auto z_of = [&](int l) { return w0 + static_cast<double>(l - 1) * dw; };
                std::vector<char> taken(static_cast<std::size_t>(top) + 1, 0);
                for (int r = 0; r < count; ++r) {
                    const double start = s.Layer_Ranges[2 * r], end = s.Layer_Ranges[2 * r + 1];
                    for (int l = 1; l <= top; ++l)
                        if (z_of(l) >= start - eps && z_of(l) <= end + eps) taken[static_cast<std::size_t>(l)] = 1;
                }
                for (int l = 1; l <= top; ++l) {
                    if (!taken[static_cast<std::size_t>(l)]) continue;
                    bool repeat = false;
                    for (int k = 1; k < l && !repeat; ++k) {
                        const double cells = z_of(l) - z_of(k);
                        repeat = taken[static_cast<std::size_t>(k)] && cells > 0.5 &&
                                 std::fabs(cells - std::round(cells)) <= eps;
                    }
                    if (!repeat) layers.push_back(l);
                }
            }
            for (const int l : layers) {
                if (fr.oblique) {
                    int h = 0, v = 0;
                    Add_Oblique_Layer(l, h, v);
                    continue;
                }
                // Box_Density at (u index i, v index j, layer) along the
                // grid axes of the section; the layer within the box.
                const int lw = std::clamp(l, 1, nw + 1) - 1;
                for (int j = 0; j < fr.rows; ++j)
                    for (int i = 0; i < fr.columns; ++i) {
                        std::array<int, 3> at{};
                        at[ax.h] = i, at[ax.v] = j, at[ax.w] = lw;
                        const float value = m.Box_Density[m.box_index(at[0], at[1], at[2])];
                        if (s.Sum_All || (s.Sum_Positive && value >= 0.0f) || (s.Sum_Negative && value < 0.0f))
                            s.Section_Values[static_cast<std::size_t>(i) + static_cast<std::size_t>(fr.columns) * j] +=
                                value;
                    }
            }
        }

        // 7. and 8. The level range and the levels.
        float lo, hi;
        if (s.Levels_Fixed) {
            const auto& r = s.Levels_In_Sigma ? s.Sigma_Level_Range : s.Density_Level_Range;
            lo = r[0], hi = r[1];
        } else if (m.Density.empty()) {
            hi = std::numeric_limits<float>::max();
            lo = -hi;
        } else {
            // The extremes of the finite values: one value that is not a
            // number (a damaged map) would otherwise decide every level.
            lo = std::numeric_limits<float>::max(), hi = -lo;
            for (float v : m.Density)
                if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        }
        if (s.Added_Layers && !s.Section_Values.empty()) {
            const auto [a, b] = std::minmax_element(s.Section_Values.begin(), s.Section_Values.end());
            lo = *a, hi = *b;
        }
        work.Level_Values = Contour_Levels(lo, hi, s.Level_Count);
        const int n_levels = static_cast<int>(work.Level_Values.size());
        // A range without width (a flat map or section) has no contours, as
        // the toolkit refuses such a range.
        const bool contoured = hi > lo && std::isfinite(lo) && std::isfinite(hi);

        // 5. The plot area: one angstrom the same length both ways.
        const double W = std::max(gui::Gr_Width(), 1), H = std::max(gui::Gr_Height(), 1);
        const double usable_w = (s.Show_Legend ? 0.68 : 0.75) * W, centre = s.Show_Legend ? 0.45 : 0.5;
        const double usable_h = 0.68 * H;
        double Lu, Lv;
        if (fr.oblique || fr.plane) {
            Lu = std::fabs(fr.h_max - fr.h_min), Lv = std::fabs(fr.v_max - fr.v_min);
        } else {
            Lu = m.Cell.Lengths[ax.h] * std::fabs(s.Grid_Max[0] - s.Grid_Min[0]);
            Lv = m.Cell.Lengths[ax.v] * std::fabs(s.Grid_Max[1] - s.Grid_Min[1]);
        }
        double scale = std::min(Lu > 0 ? usable_w / Lu : 0.0, Lv > 0 ? usable_h / Lv : 0.0);
        if (!(scale > 0) || !std::isfinite(scale)) scale = std::min(usable_w, usable_h);
        const double half_w = std::min(0.5, Lu * scale / (2 * W)), half_h = std::min(0.5, Lv * scale / (2 * H));
        const double fx1 = centre - (half_w > 0 ? half_w : usable_w / (2 * W)), fx2 = 2 * centre - fx1;
        const double fy1 = 0.5 - (half_h > 0 ? half_h : usable_h / (2 * H)), fy2 = 1.0 - fy1;

        // 9. The contour plot.
        std::vector<gui::Colour> colours;
        for (int k = 0; k < n_levels; ++k) colours.push_back(level_colour(k));
        const std::vector<double> xs = evenly(fr.h_min, fr.h_max, fr.value_columns);
        const std::vector<double> ys = evenly(fr.v_min, fr.v_max, fr.value_rows);
        gui::Pg_Frame(fx1, fy1, fx2, fy2);
        gui::WGrTextFont(gui::Gr_Font_Times, 1, 0, 0);
        if (s.Plot_Kind == Plot_Contour_3D) {
            // Transposed: the first index runs along v.
            const int nr = fr.value_rows, nc = fr.value_columns;
            std::vector<float> t(static_cast<std::size_t>(nr) * nc);
            for (int j = 0; j < nr; ++j)
                for (int i = 0; i < nc; ++i)
                    t[static_cast<std::size_t>(j) + static_cast<std::size_t>(nr) * i] =
                        s.Section_Values[static_cast<std::size_t>(i) + static_cast<std::size_t>(nc) * j];
            const std::vector<double> xv = evenly(s.Grid_Min[1], s.Grid_Max[1], nr);
            const std::vector<double> yu = evenly(s.Grid_Min[0], s.Grid_Max[0], nc);
            gui::Pg_3D_View(s.View_Azimuth, s.View_Elevation);
            const bool flat = !(hi > lo);
            gui::Pg_3D_Range(xv.front(), xv.back(), yu.front(), yu.back(), flat ? 0.0 : lo, flat ? 1.0 : hi);
            std::vector<gui::Colour> bands = colours;
            if (!bands.empty()) bands.push_back(bands.back());
            draw_contour_surface(xv, yu, t, bands);
            use_colour(120);
            if (!s.Plane_Mode) {
                gui::Pg_3D_Axes("TN", "TN", "");
                use_colour(60);
                gui::Pg_3D_Axes("", "", "TN");
                use_colour(120);
                gui::Pg_3D_Label(1, Axis_Title[ax.v]);
                gui::Pg_3D_Label(2, Axis_Title[ax.h]);
                gui::Pg_3D_Label(3, "Density", "V");
            } else {
                gui::Pg_3D_Axes("TN", "TN", "TN");
            }
        } else {
            gui::Pg_Data_Range(fr.h_min, fr.h_max, fr.v_min, fr.v_max);
            std::vector<double> levels(work.Level_Values.begin(), work.Level_Values.end());
            if (s.Plot_Kind == Plot_Fill_Contour_2D) {
                if (contoured && !levels.empty()) draw_filled_contour_bands(xs, ys, s.Section_Values, levels, colours);
            } else if (contoured && !levels.empty()) {
                std::vector<float> xf(xs.begin(), xs.end()), yf(ys.begin(), ys.end());
                const auto lines =
                    instrument::Contour_Level_Segments(s.Section_Values, fr.value_columns, fr.value_rows, xf, yf,
                                                       work.Level_Values);
                // One map for every level (its grid copied once), drawn level
                // by level since each has its own line width.
                gui::Pg_Contour_Map one;
                one.x = xs;
                one.y = ys;
                one.z = s.Section_Values;
                for (int k = 0; k < n_levels && k < static_cast<int>(lines.size()); ++k) {
                    one.levels = {levels[k]};
                    one.colours = {colours[k]};
                    gui::Pg_Level_Lines l;
                    l.x1.assign(lines[k].x1.begin(), lines[k].x1.end());
                    l.y1.assign(lines[k].y1.begin(), lines[k].y1.end());
                    l.x2.assign(lines[k].x2.begin(), lines[k].x2.end());
                    l.y2.assign(lines[k].y2.begin(), lines[k].y2.end());
                    one.lines = {std::move(l)};
                    one.line_width = std::max(1, st.Level_Styles[static_cast<std::size_t>(k)].line_width);
                    one.line_types = {Line_Style_Of(st.Level_Styles[static_cast<std::size_t>(k)].line_style)};
                    gui::Pg_Contour(one);
                }
            }
            if (s.Show_Atoms) Draw_Section_Atoms();
            if (fr.oblique) Mask_Oblique_Corners(work.Section_Corners, work.Corner_Alignment);

            // 10. Axes and titles.
            use_colour(120);
            if (!fr.oblique && !fr.plane) {
                gui::Pg_Border();
                gui::Pg_X_Scale("TN");
                gui::Pg_Y_Scale("TN");
                gui::Pg_X_Legend(Axis_Title[ax.h], 'C');
                gui::Pg_Y_Legend(Axis_Title[ax.v], "C9");
            } else {
                Draw_Section_Frame(work.Section_Corners);
                gui::Pg_Frame(fx1, fy1, fx2, fy2);
                gui::Pg_Data_Range(fr.h_min, fr.h_max, fr.v_min, fr.v_max);
                if (!fr.plane) {
                    gui::Pg_X_Legend(Axis_Title[ax.h], 'C');
                    gui::Pg_Y_Legend(Axis_Title[ax.v], "C9");
                }
            }
        }
        gui::Gr_Fill_Style(gui::Gr_Outline);

        // 11. The legend.
        for (int k = 0; k < Max_Levels; ++k) {
            s.Legend_Texts[static_cast<std::size_t>(k)] =
                k < n_levels ? (core::fmt_fixed(work.Level_Values[k], 10, 3) + std::string(5, ' ')) : std::string(15, ' ');
        }
        if (s.Show_Legend) {
            use_colour(120);
            std::string title = m.Title;
            const std::size_t e = title.find_last_not_of(' ');
            title.resize(e == std::string::npos ? 0 : e + 1);
            gui::Pg_Title(title, 'L');
            whole_target_units();
            std::vector<std::string> labels(s.Legend_Texts.begin(), s.Legend_Texts.begin() + n_levels);
            const double step = n_levels > 0 ? 0.8 / n_levels : 0.0;
            gui::Pg_Colour_Key(0.86, 0.9 - step / 2, step, labels, colours);
        }
    }

    // 12. Show.
    gui::WGrTextFont(gui::Gr_Font_Courier, 0, 0, 0);
    gui::IGrSelect(gui::Gr_Select_Pane, gui::Window_Canvas(gui::Root_Window));
    gui::WBitmapPut(s.Picture_Bitmap);
    Show_Section_Status();
}

}  // namespace kestrel::mapforge
