// SPDX-License-Identifier: GPL-3.0-or-later
// The two pictures of the program: one reciprocal plane (its cell grid, its
// nodes, the observed reflections of the current layer as discs whose size
// and colour grow with the intensity, the absences, the resolution circles,
// the axes key and the caption) and the 3-D lattice view (the observed
// points, the reciprocal axes and grids of up to three cells) drawn into the
// off-screen bitmap and copied to the window.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "shell.hpp"
#include "view.hpp"

namespace kestrel::spotscope {

namespace {

constexpr int Blue = 255 * 65536;
constexpr int White = 16777215;

// The 2-D grid draws (2N + 1)^2 cells per direction pair: a node count
// beyond this bound (a d_min far below the cell's spacings) would draw
// millions of lines and hang the window, so the net stops there.
constexpr long Max_Grid_Steps = 200;
// Likewise for the span of one axis of a 3-D cell grid.
constexpr int Max_Grid_Span_3D = 200;
// The radius (pixels) of a node's dot: a circle of a tenth of a pixel, as
// the plane's nodes were once drawn, paints nothing on an antialiasing
// painter, so each node gets a dot of about one and a half pixels.
constexpr double Node_Dot_Radius = 0.75;

void colour(int rgb) { gui::IGrColourN(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255); }

void circle(double x, double y, double r) { gui::Gr_Ellipse(x, y, r, r); }

// The pictures are drawn on black (the nodes and the key are white, the
// caption yellow); the layer's clear leaves the area white, so the area is
// painted black over its whole extent in the units in force.
void clear_to_black() {
    gui::IGrAreaClear();
    double l = 0, b = 0, r = 1, t = 1;
    gui::Gr_Current_Units(l, b, r, t);
    gui::IGrColourN(0, 0, 0);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrRectangle(l, b, r, t);
    gui::Gr_Fill_Style(gui::Gr_Outline);
}

// The number of entries a walk over a list may visit: its count, never
// beyond what it holds.
std::size_t walk(int count, std::size_t held) {
    return std::min(static_cast<std::size_t>(std::max(count, 0)), held);
}

std::size_t node_count() {
    const Plane_Nodes& n = The_Nodes();
    return std::min(walk(n.list.Num_Refs, n.list.Refs.size()), n.coordinates.size());
}

std::size_t observed_count() {
    const crystal::Reflection_List& r = The_Crystal().reflections;
    return walk(r.Num_Refs, r.Refs.size());
}

bool principal(int direction) { return direction >= 1 && direction <= 3; }

// A node's indices with the index along the viewing direction replaced by
// the current layer (principal views only).
crystal::Hkl substituted(const crystal::Hkl& h) {
    const View_State& v = The_View();
    crystal::Hkl s = h;
    if (principal(v.view_direction)) {
        const auto d = static_cast<std::size_t>(v.view_direction - 1);
        s[d] = v.layer[d];
    }
    return s;
}

// The value a reflection shows in the current intensity mode.
float shown_value(const crystal::Reflection& r, int mode) {
    if (mode == 1) return r.Fc;
    if (mode == 2) return r.Aux2;
    return r.Fobs;
}

// The key of the plane drawing's match: the two in-plane indices in a
// principal view (the third set to 0), all three in a user plane.
crystal::Hkl match_key(const crystal::Hkl& h, int direction) {
    crystal::Hkl k = h;
    if (principal(direction)) k[static_cast<std::size_t>(direction - 1)] = 0;
    return k;
}

struct Keyed_Node {
    crystal::Hkl key;
    int node;
    friend bool operator<(const Keyed_Node& a, const Keyed_Node& b) {
        return a.key != b.key ? a.key < b.key : a.node < b.node;
    }
};

}  // namespace

int Intensity_Class(float value, float i_min, float width, int classes) {
    if (!(width > 0.0f) || !std::isfinite(width)) return 1;
    const double q = (double(value) - double(i_min)) / double(width);
    if (!std::isfinite(q)) return q > 0 ? classes : 1;
    // Kept inside the classes before the conversion, which would overflow
    // an int for a huge quotient.
    const double c = std::round(std::clamp(q, 0.0, double(classes)));
    return std::clamp(static_cast<int>(c), 1, classes);
}

std::vector<std::pair<int, int>> Observed_Node_Pairs(Spot_Matching matching) {
    std::vector<std::pair<int, int>> pairs;
    const View_State& v = The_View();
    const auto& refs = The_Crystal().reflections.Refs;
    const auto& nodes = The_Nodes().list.Refs;
    const std::size_t nr = observed_count(), nn = node_count();
    const int dir = v.view_direction;
    auto in_layer = [&](const crystal::Hkl& h) {
        if (!principal(dir)) return true;
        const auto d = static_cast<std::size_t>(dir - 1);
        return h[d] == v.layer[d];
    };
    if (matching == Spot_Matching::Every_Pair) {
        for (std::size_t r = 0; r < nr; ++r) {
            const crystal::Hkl& h = refs[r].H;
            if (!in_layer(h)) continue;
            const crystal::Hkl kr = match_key(h, dir);
            for (std::size_t n = 0; n < nn; ++n)
                if (const crystal::Hkl kn = match_key(nodes[n].H, dir); core::Equal_Vector_Int(kr, kn, 3))
                    pairs.emplace_back(static_cast<int>(r), static_cast<int>(n));
        }
        return pairs;
    }
    // The nodes sorted by their key (node order kept within a key), so each
    // reflection finds its nodes by a binary search in the order the
    // every-pair comparison meets them.
    std::vector<Keyed_Node> index(nn);
    for (std::size_t n = 0; n < nn; ++n) index[n] = {match_key(nodes[n].H, dir), static_cast<int>(n)};
    std::sort(index.begin(), index.end());
    for (std::size_t r = 0; r < nr; ++r) {
        const crystal::Hkl& h = refs[r].H;
        if (!in_layer(h)) continue;
        const Keyed_Node probe{match_key(h, dir), -1};
        for (auto it = std::lower_bound(index.begin(), index.end(), probe); it != index.end() && it->key == probe.key;
             ++it)
            pairs.emplace_back(static_cast<int>(r), it->node);
    }
    return pairs;
}

void Draw_Cell_Grid(const Vec3<float>& u1, const Vec3<float>& u2, float d_min) {
    const View_State& v = The_View();
    const Mat3<float>& gr = The_Crystal().cells[0].GR;
    const float l1 = core::Metric_Length(u1, gr.view()), l2 = core::Metric_Length(u2, gr.view());
    // No net for axes of no length or a resolution that gives no bound.
    const double r1 = 1.0 / (double(d_min) * l1), r2 = 1.0 / (double(d_min) * l2);
    if (!(d_min > 0.0f) || !(l1 > 0.0f) || !(l2 > 0.0f) || !std::isfinite(r1) || !std::isfinite(r2)) return;
    const long n1 = std::min(std::lround(r1) + 1, Max_Grid_Steps);
    const long n2 = std::min(std::lround(r2) + 1, Max_Grid_Steps);
    float c = core::Metric_Dot(u1, u2, gr.view()) / (l1 * l2);
    if (!std::isfinite(c)) c = 0.0f;
    const double s = v.scale;
    const double e1x = l1, e1y = 0.0;
    const double e2x = l2 * c, e2y = l2 * std::sqrt(1.0 - std::min(1.0, double(c) * c));
    gui::Gr_Line_Type(gui::Gr_Solid_Line);
    gui::Gr_Line_Width(1);
    int current = -1;
    for (long i = -n1; i <= n1; ++i)
        for (long j = -n2; j <= n2; ++j) {
            const int want = (i == 0 && j == 0) ? Blue : v.grid_colour;
            if (want != current) colour(want), current = want;
            const double px = double(i) * e1x + double(j) * e2x, py = double(i) * e1y + double(j) * e2y;
            if (i < n1) gui::Gr_Line(px * s, py * s, (px + e1x) * s, (py + e1y) * s);
            if (j < n2) gui::Gr_Line(px * s, py * s, (px + e2x) * s, (py + e2y) * s);
        }
}

void Draw_Lattice_Points() {
    const View_State& v = The_View();
    const Plane_Nodes& nodes = The_Nodes();
    const crystal::Reflection_Absence_Test absence(The_Crystal().space_group);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    colour(v.point_colour);
    const std::size_t n = node_count();
    for (std::size_t i = 0; i < n; ++i) {
        if (absence.absent(substituted(nodes.list.Refs[i].H))) continue;
        circle(nodes.coordinates[i][0] * v.scale, nodes.coordinates[i][1] * v.scale, Node_Dot_Radius);
    }
    gui::Gr_Fill_Style(gui::Gr_Outline);
    colour(Blue);
    gui::Gr_Markers({0.0}, {0.0}, 1);
}

void Draw_Intensity_Spots(Spot_Matching matching) {
    View_State& v = The_View();
    auto& refs = The_Crystal().reflections.Refs;
    const std::size_t nr = observed_count();
    if (nr < 1) return;
    if (v.intensity_mode == 2)
        for (std::size_t r = 0; r < nr; ++r) refs[r].Aux2 = refs[r].Fobs - refs[r].Fc;
    float i_min = std::numeric_limits<float>::max(), i_max = -std::numeric_limits<float>::max();
    for (std::size_t r = 0; r < nr; ++r) {
        const float x = shown_value(refs[r], v.intensity_mode);
        if (!std::isfinite(x)) continue;
        i_min = std::min(i_min, x), i_max = std::max(i_max, x);
    }
    const float w = i_max >= i_min ? std::fabs(i_max - i_min) / 18.0f : 0.0f;
    const Plane_Nodes& nodes = The_Nodes();
    gui::Gr_Fill_Style(gui::Gr_Solid);
    for (const auto& [r, n] : Observed_Node_Pairs(matching)) {
        const int k = Intensity_Class(shown_value(refs[static_cast<std::size_t>(r)], v.intensity_mode), i_min, w, 18);
        colour(v.intensity_colours[static_cast<std::size_t>(k - 1)]);
        const auto& p = nodes.coordinates[static_cast<std::size_t>(n)];
        circle(p[0] * v.scale, p[1] * v.scale, double(k) * v.spot_size / 36.0 * v.scale);
    }
    gui::Gr_Fill_Style(gui::Gr_Outline);
}

void Draw_Absences() {
    const View_State& v = The_View();
    const Plane_Nodes& nodes = The_Nodes();
    const float d_min = The_Crystal().d_min;
    const crystal::Reflection_Absence_Test absence(The_Crystal().space_group);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    colour(v.absence_colour);
    const double radius = 0.15 * v.spot_size * v.scale;
    const std::size_t n = node_count();
    for (std::size_t i = 0; i < n; ++i) {
        if (nodes.list.Refs[i].S < d_min) continue;
        if (!absence.absent(substituted(nodes.list.Refs[i].H))) continue;
        circle(nodes.coordinates[i][0] * v.scale, nodes.coordinates[i][1] * v.scale, radius);
    }
}

void Draw_Resolution_Circles() {
    const View_State& v = The_View();
    const Plane_Nodes& nodes = The_Nodes();
    const float d_min = The_Crystal().d_min;
    const std::size_t n = node_count();
    if (n < 1) return;
    gui::Gr_Fill_Style(gui::Gr_Outline);
    const int count = std::clamp(v.resolution_circle_count, 0, static_cast<int>(v.resolution_circles.size()));
    for (int i = 0; i < count; ++i) {
        const Resolution_Circle& rc = v.resolution_circles[static_cast<std::size_t>(i)];
        if (!(rc.d >= d_min)) continue;
        // The node whose spacing is nearest to the circle's, the first one
        // within 0.001 taken at once.
        float best = 10000.0f;
        std::size_t pick = n;
        for (std::size_t j = 0; j < n; ++j) {
            const float diff = std::fabs(nodes.list.Refs[j].S - rc.d);
            if (diff <= 0.001f) {
                pick = j;
                break;
            }
            if (diff < best) best = diff, pick = j;
        }
        if (pick == n) continue;
        const auto& p = nodes.coordinates[pick];
        colour(rc.colour);
        circle(0.0, 0.0, std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]) * v.scale);
    }
}

void Draw_View_Frame(Spot_Matching matching) {
    const View_State& v = The_View();
    const Viewed_Crystal& crystal = The_Crystal();
    clear_to_black();
    if (v.show_cell_grid) {
        // A user plane is drawn from its own axes; the plane axes keep
        // those of the last principal view, whose net is another plane.
        const auto [u1, u2] = Current_Plane_Axes();
        Draw_Cell_Grid(u1, u2, crystal.d_min);
    }
    Draw_Lattice_Points();
    if (v.show_observed && observed_count() > 0) Draw_Intensity_Spots(matching);
    if (v.show_absences) Draw_Absences();
    if (v.show_resolution_circles) Draw_Resolution_Circles();
    Draw_Axes_Key();
    const std::string caption = Build_View_Caption();
    Draw_View_Caption(caption, static_cast<int>(caption.size()));
    gui::Gr_Fill_Style(gui::Gr_Outline);
}

void Draw_Cell_Axes(int cell) {
    if (cell < 0 || cell >= Max_Cells) return;
    const View_State& v = The_View();
    const auto d = static_cast<std::size_t>(cell);
    const double s = v.scale, px = v.pan[0], py = v.pan[1];
    for (std::size_t k = 0; k < 3; ++k) {
        const Vec3<float>& a = v.cell_frames[d][k + 1];
        colour(v.cell_axis_colours[d][k]);
        gui::Gr_Line(px * s, py * s, (px + a[0]) * s, (py + a[1]) * s);
    }
    // The crystal-system code of the dialogs reads the first cell's turned
    // axes from here after every 3-D drawing.
    Orient_First_Cell_Axes();
}

void Draw_Cell_Axes_Sorted(int cell) {
    if (cell < 0 || cell >= Max_Cells) return;
    const View_State& v = The_View();
    const auto d = static_cast<std::size_t>(cell);
    std::array<float, 3> z{};
    for (std::size_t k = 0; k < 3; ++k) z[k] = v.cell_frames[d][k + 1][2];
    std::array<int, 3> order{0, 1, 2};
    core::SORT(z, 3, order);
    const double s = v.scale, px = v.pan[0], py = v.pan[1];
    for (int k : order) {
        const auto kk = static_cast<std::size_t>(k);
        const Vec3<float>& a = v.cell_frames[d][kk + 1];
        colour(v.cell_axis_colours[d][kk]);
        gui::Gr_Line(px * s, py * s, (px + a[0]) * s, (py + a[1]) * s);
    }
}

void Draw_Cell_Grid_3D(int cell) {
    if (cell < 0 || cell >= Max_Cells) return;
    const View_State& v = The_View();
    const auto d = static_cast<std::size_t>(cell);
    const Vec3<float>& a1 = v.cell_frames[d][1];
    const Vec3<float>& a2 = v.cell_frames[d][2];
    const Vec3<float>& a3 = v.cell_frames[d][3];
    std::array<int, 3> lo{}, hi{};
    for (std::size_t k = 0; k < 3; ++k) {
        lo[k] = v.cell_grid_range[d][k][0];
        hi[k] = std::min(v.cell_grid_range[d][k][1], lo[k] + Max_Grid_Span_3D);
    }
    const double s = v.scale, px = v.pan[0], py = v.pan[1];
    auto point = [&](int i, int j, int k, double& x, double& y) {
        x = (px + i * double(a1[0]) + j * double(a2[0]) + k * double(a3[0])) * s;
        y = (py + i * double(a1[1]) + j * double(a2[1]) + k * double(a3[1])) * s;
    };
    auto line = [&](int i1, int j1, int k1, int i2, int j2, int k2) {
        double x1, y1, x2, y2;
        point(i1, j1, k1, x1, y1);
        point(i2, j2, k2, x2, y2);
        gui::Gr_Line(x1, y1, x2, y2);
    };
    colour(v.cell_axis_colours[d][0]);
    for (int i = lo[2]; i <= hi[2]; ++i)
        for (int j = lo[1]; j <= hi[1]; ++j) line(lo[0], j, i, hi[0], j, i);
    colour(v.cell_axis_colours[d][1]);
    for (int k = lo[0]; k <= hi[0]; ++k)
        for (int j = lo[2]; j <= hi[2]; ++j) line(k, lo[1], j, k, hi[1], j);
    colour(v.cell_axis_colours[d][2]);
    for (int k = lo[0]; k <= hi[0]; ++k)
        for (int l = lo[1]; l <= hi[1]; ++l) line(k, l, lo[2], k, l, hi[2]);
}

void Draw_Reciprocal_Lattice() {
    const View_State& v = The_View();
    const Viewed_Crystal& crystal = The_Crystal();
    const int pane = gui::Window_Canvas(gui::Root_Window);
    // The shell keeps the bitmap at the window's size; one that is not open
    // (none made yet, or destroyed) or of another size than the window is
    // made again here, so that the picture always fills the window.
    int& bitmap = The_Shell().lattice_bitmap;
    const int w = std::max(1, gui::Pane_Width(pane)), h = std::max(1, gui::Pane_Height(pane));
    const gui::Gr_Surface* surface = gui::Bitmap_Surface(bitmap);
    if (surface == nullptr || surface->width != w || surface->height != h) {
        if (surface != nullptr) gui::WBitmapDestroy(bitmap);
        bitmap = gui::WBitmapCreate(w, h);
    }
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    Apply_View_Units();
    clear_to_black();
    colour(White);
    gui::Gr_Fill_Style(gui::Gr_Solid);

    const Spot_Table& spots = The_Spots();
    const std::size_t n = walk(spots.count, spots.rows.size());
    if (v.show_observed && n > 0) {
        std::vector<float> values(n);
        for (std::size_t i = 0; i < n; ++i) values[i] = spots.rows[i][3];
        float i_min = std::numeric_limits<float>::max(), i_max = -std::numeric_limits<float>::max();
        for (float x : values)
            if (std::isfinite(x)) i_min = std::min(i_min, x), i_max = std::max(i_max, x);
        const float w = i_max >= i_min ? std::fabs(i_max - i_min) / 20.0f : 0.0f;
        // Ascending values: the strongest points are drawn last, on top.
        std::vector<int> order(n);
        core::SORT(values, static_cast<int>(n), order);
        const double s = v.scale;
        for (int idx : order) {
            const auto i = static_cast<std::size_t>(idx);
            const auto& row = spots.rows[i];
            if (!(row[4] >= crystal.d_min)) continue;
            if (i >= spots.visible.size() || !spots.visible[i]) continue;
            const int k = Intensity_Class(row[3], i_min, w, 20);
            colour(v.intensity_colours[static_cast<std::size_t>(k - 1)]);
            circle((row[0] + v.pan[0]) * s, (row[1] + v.pan[1]) * s, 0.004 * s);
        }
    }
    gui::Gr_Fill_Style(gui::Gr_Outline);
    const int cells = std::clamp(crystal.cell_count, 0, Max_Cells);
    for (int d = 0; d < cells; ++d) {
        Draw_Cell_Axes(d);
        if (v.cell_grid_shown[static_cast<std::size_t>(d)]) Draw_Cell_Grid_3D(d);
    }
    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    Apply_View_Units();
    gui::WBitmapPut(bitmap);
}

}  // namespace kestrel::spotscope
