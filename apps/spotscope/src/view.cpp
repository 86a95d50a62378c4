// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry every picture of the program shares: the plot units fitted to
// the window, the key of the two plane axes, the caption of the current
// layer, and the products of the 3-D orientation with the first cell's axes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "builders.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/gui/gr.hpp"
#include "view.hpp"

namespace kestrel::spotscope {

namespace {

View_Units& units_record() {
    static View_Units u;
    return u;
}

Mat3<float>& oriented_record() {
    static Mat3<float> m = Mat3<float>::identity();
    return m;
}

// The fonts of the key and the caption, and the plain font both restore.
constexpr int Key_Font = 101;
void restore_plain_font() { gui::WGrTextFont(Key_Font, 0, 0.013333, 0.033333); }

// The smallest and largest x and y of the first n points (empty limits for
// none: +huge for the minima, -huge for the maxima).
struct Extent {
    float x_min = std::numeric_limits<float>::max(), x_max = -std::numeric_limits<float>::max();
    float y_min = std::numeric_limits<float>::max(), y_max = -std::numeric_limits<float>::max();
    void add(float x, float y) {
        x_min = std::min(x_min, x), x_max = std::max(x_max, x);
        y_min = std::min(y_min, y), y_max = std::max(y_max, y);
    }
};

// One axis made symmetric about the origin: the larger magnitude wins. Both
// ends of one sign and equal magnitude give -m..m, never the turned pair
// m..-m, whose negative extent would flip the picture.
void symmetric(float& lo, float& hi) {
    const float m = std::max(std::fabs(lo), std::fabs(hi));
    lo = -m, hi = m;
}

// The cosine between two reciprocal vectors in the first cell's metric, kept
// inside [-1, 1]; 0 for vectors of no length (a cell not yet set).
float metric_cosine(float dot, float l1, float l2) {
    const float c = dot / (l1 * l2);
    if (!std::isfinite(c)) return 0.0f;
    return std::clamp(c, -1.0f, 1.0f);
}

std::string three_ints(const Vec3<int>& v) {
    return core::fmt_int(v[0], 4) + core::fmt_int(v[1], 4) + core::fmt_int(v[2], 4);
}

// An arrow of the key from (x0, y0) to (x1, y1): the shaft and a head of two
// strokes of the given size, 25 degrees off the shaft.
void key_arrow(double x0, double y0, double x1, double y1, double head) {
    gui::Gr_Line(x0, y0, x1, y1);
    const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    if (len <= 0.0) return;
    const double ux = dx / len, uy = dy / len;
    const double c = std::cos(25.0 * M_PI / 180.0), s = std::sin(25.0 * M_PI / 180.0);
    const double ax = -(ux * c - uy * s) * head, ay = -(ux * s + uy * c) * head;
    const double bx = -(ux * c + uy * s) * head, by = -(-ux * s + uy * c) * head;
    gui::Gr_Segments({x1, x1}, {y1, y1}, {x1 + ax, x1 + bx}, {y1 + ay, y1 + by});
}

Mat3<float> columns_of(const Vec3<float>& a, const Vec3<float>& b, const Vec3<float>& c) {
    Mat3<float> m;
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        m(i, 0) = a[k], m(i, 1) = b[k], m(i, 2) = c[k];
    }
    return m;
}

}  // namespace

const View_Units& Current_View_Units() { return units_record(); }

void Restore_View_Units(const View_Units& units) { units_record() = units; }

void Apply_View_Units() {
    const View_Units& u = units_record();
    gui::IGrUnits(u.left, u.bottom, u.right, u.top);
}

void Set_View_Units() {
    View_State& v = The_View();
    const float w = static_cast<float>(gui::Gr_Width());
    const float h = static_cast<float>(gui::Gr_Height());
    float x_min = v.plot_limits[0], x_max = v.plot_limits[1];
    float y_min = v.plot_limits[2], y_max = v.plot_limits[3];
    const Viewed_Crystal& crystal = The_Crystal();
    if (v.show_2d) {
        const Plane_Nodes& nodes = The_Nodes();
        const std::size_t n = std::min({static_cast<std::size_t>(std::max(nodes.list.Num_Refs, 0)),
                                        nodes.list.Refs.size(), nodes.coordinates.size()});
        Extent e;
        for (std::size_t i = 0; i < n; ++i) e.add(nodes.coordinates[i][0], nodes.coordinates[i][1]);
        x_min = e.x_min, x_max = e.x_max, y_min = e.y_min, y_max = e.y_max;
    } else if (v.show_3d) {
        if (crystal.planes_present && crystal.d_min > 0.0f) {
            x_min = y_min = -1.0f / crystal.d_min;
            x_max = y_max = 1.0f / crystal.d_min;
        } else {
            const Spot_Table& spots = The_Spots();
            const std::size_t n = std::min(static_cast<std::size_t>(std::max(spots.count, 0)), spots.rows.size());
            Extent e;
            for (std::size_t i = 0; i < n; ++i) e.add(spots.rows[i][0], spots.rows[i][1]);
            x_min = e.x_min, x_max = e.x_max, y_min = e.y_min, y_max = e.y_max;
            if (n > 0) symmetric(x_min, x_max), symmetric(y_min, y_max);
        }
    }
    if (v.show_2d || v.show_3d) v.plot_limits = {x_min, x_max, y_min, y_max};

    // A direction of no extent (the nodes on one line, none at all, a
    // single point) gives no scale of its own: the other one decides and
    // that direction's single value sits in the middle; with neither, or no
    // target to fit, the units and the scale stay as they were.
    const float ex = x_max - x_min, ey = y_max - y_min;
    const bool has_x = ex > 0.0f && std::isfinite(ex), has_y = ey > 0.0f && std::isfinite(ey);
    const float inf = std::numeric_limits<float>::infinity();
    const float s = std::min(has_x ? 0.9f * w / ex : inf, has_y ? 0.9f * h / ey : inf);
    if (!(w > 0.0f && h > 0.0f) || !std::isfinite(s) || !(s > 0.0f)) {
        Apply_View_Units();
        return;
    }
    v.scale = s;
    const float wx = has_x ? ex : 0.0f, wy = has_y ? ey : 0.0f;
    const float lx = std::isfinite(x_min) ? x_min : 0.0f, ly = std::isfinite(y_min) ? y_min : 0.0f;
    const float mx = (w - wx * s) / 2.0f, my = (h - wy * s) / 2.0f;
    View_Units& u = units_record();
    u.left = lx * s - mx;
    u.bottom = ly * s - my;
    u.right = (lx + wx) * s + mx;
    u.top = (ly + wy) * s + my;
    Apply_View_Units();
}

void Draw_Axes_Key() {
    const View_State& v = The_View();
    double l = 0, b = 0, r = 1, t = 1;
    gui::Gr_Current_Units(l, b, r, t);
    gui::IGrUnits(0.0, 0.0, 1.0, 1.0);
    gui::IGrColour("white");
    gui::WGrTextFont(Key_Font, 3, 0.008, 0.02);

    const Mat3<float>& gr = The_Crystal().cells[0].GR;
    bool drawn = true;
    float c = 0.0f;
    std::string first, second;
    if (v.view_direction >= 1 && v.view_direction <= 3) {
        static const char* const names[3][2] = {{"b*", "c*"}, {"a*", "c*"}, {"a*", "b*"}};
        static const int axes[3][2] = {{1, 2}, {0, 2}, {0, 1}};
        const int d = v.view_direction - 1;
        Vec3<float> p{}, q{};
        p[static_cast<std::size_t>(axes[d][0])] = 1.0f;
        q[static_cast<std::size_t>(axes[d][1])] = 1.0f;
        c = metric_cosine(core::Metric_Dot(p, q, gr.view()), core::Metric_Length(p, gr.view()),
                          core::Metric_Length(q, gr.view()));
        first = names[d][0], second = names[d][1];
    } else if (v.view_direction == 4) {
        const Vec3<int>& p = v.user_axes[0];
        const Vec3<int>& q = v.user_axes[1];
        c = metric_cosine(core::Metric_Dot_Int(p, q, gr.view()), core::Metric_Length_Int(p, gr.view()),
                          core::Metric_Length_Int(q, gr.view()));
        first = std::string(core::trim_right(three_ints(p)));
        second = std::string(core::trim_right(three_ints(q)));
    } else {
        drawn = false;
    }
    if (drawn) {
        const double ox = 0.02, oy = 0.02, head = 0.015;
        key_arrow(ox, oy, 0.08, 0.02, head);
        gui::Gr_Text(0.09, 0.02, first, 'L');
        const double tx = 0.02 + 0.08 * c, ty = 0.02 + 0.08 * std::sqrt(std::max(0.0, 1.0 - double(c) * c));
        key_arrow(ox, oy, tx, ty, head);
        gui::Gr_Text(tx + 0.01, ty, second, 'L');
    }
    restore_plain_font();
    gui::IGrUnits(l, b, r, t);
}

std::string Build_View_Caption() {
    View_State& v = The_View();
    std::string number;
    if (v.view_direction >= 1 && v.view_direction <= 3) {
        static const char* const prefixes[3] = {"H= ", "K= ", "L= "};
        const int d = v.view_direction - 1;
        number = core::fmt_int(v.layer[static_cast<std::size_t>(d)], 4);
        v.caption = std::string(prefixes[d]) + std::string(core::trim_right(core::adjustl(number)));
    } else if (v.view_direction == 4) {
        number = three_ints(v.zone_axis);
        v.caption = "View [uvw]= " + std::string(core::trim_right(core::adjustl(number)));
    }
    if (v.caption.size() > 80) v.caption.resize(80);
    return v.caption;
}

void Draw_View_Caption(const std::string& text, int length) {
    const std::size_t n = static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(text.size())));
    double l = 0, b = 0, r = 1, t = 1;
    gui::Gr_Current_Units(l, b, r, t);
    gui::IGrUnits(0.0, 0.0, 1.0, 1.0);
    gui::WGrTextFont(Key_Font, 1, 0.01, 0.03);
    gui::IGrColour("Yellow");
    gui::Gr_Text(0.95, 0.95, core::trim_right(std::string_view(text).substr(0, n)), 'R');
    restore_plain_font();
    gui::IGrUnits(l, b, r, t);
}

// The first cell's base frame as the mouse has turned it (its a*, b*, c*
// as columns; the drawn copy alone carries the zoom), times the inverse of
// its unturned frame: the user's turn, which the rebuilds apply.
void Combine_View_Orientation() {
    Builder_Results& results = The_Builder_Results();
    Mat3<float> base = results.base_frame;
    if (The_Crystal().cell_count >= 1) {
        const Cell_Frame& f = The_Cell_Axes().axes[0];
        base = columns_of(f[1], f[2], f[3]);
    }
    results.combined = core::matrix_product(base, The_View().orientation);
}

void Orient_First_Cell_Axes() {
    const View_State& v = The_View();
    if (The_Crystal().cell_count < 1) return;
    const Cell_Frame& f = v.cell_frames[0];
    oriented_record() = core::matrix_product(columns_of(f[1], f[2], f[3]), v.orientation);
}

const Mat3<float>& Oriented_First_Cell_Axes() { return oriented_record(); }

}  // namespace kestrel::spotscope
