// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry of sections: the change between the map's fractional and
// Cartesian coordinates, the passive rotations of the plane frame and the
// 3-D views, the resampling of the periodic density onto the Cartesian box
// of an oblique section and onto the defined plane, and the value of the
// displayed section under a point. Single precision throughout, as the
// sections are stored.
#include "section_geometry.hpp"

#include "map_data.hpp"
#include "section_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestrel::mapforge {

namespace {

constexpr float Snap = 1.0e-4f;
constexpr double Degree = 3.14159265358979323846 / 180.0;

using V3 = core::Vec3<float>;

V3 zeroed(V3 v) noexcept {
    for (float& c : v)
        if (std::fabs(c) <= Snap) c = 0.0f;
    return v;
}

// A fractional coordinate reduced into [0, 1) by whole periods. Taken with
// floor rather than as the fractional part of (value + 10): that form loses
// about 1e-6 to the added 10 in single precision and leaves values below
// -10 negative, which no interval holds. A value that is not finite counts
// as 0.
float reduced(float t) noexcept {
    if (!std::isfinite(t)) return 0.0f;
    float whole;
    if (std::fabs(t) < 1.0e9f) {
        // floor by truncation, cheaper than the library call in the loops
        int k = static_cast<int>(t);
        if (t < static_cast<float>(k)) --k;
        whole = static_cast<float>(k);
    } else {
        whole = std::floor(t);
    }
    const float r = t - whole;
    return r >= 1.0f ? 0.0f : r;  // a tiny negative value rounds up to 1
}

// The grid axes of a section axis (1..3), 0-based: horizontal, vertical and
// the layer axis, following the section axis cyclically.
struct Section_Axes {
    int h, v, w;
};
Section_Axes axes_of(int section_axis) noexcept {
    const int a = std::clamp(section_axis, 1, 3);
    return {a - 1, a % 3, (a + 1) % 3};
}

bool grid_usable(const Map_Data& m) noexcept {
    return m.Grid_Size[0] >= 1 && m.Grid_Size[1] >= 1 && m.Grid_Size[2] >= 1 &&
           m.Density.size() == Grid_Point_Count(m.Grid_Size);
}

float density_at(const Map_Data& m, const std::array<int, 3>& p) noexcept {
    return m.Density[m.density_index(p[0], p[1], p[2])];
}

// Adds a value to S(i, j) (0-based) when the section holds that point.
void add_to_section(Section_View& s, int i, int j, float value) noexcept {
    if (i < 0 || j < 0 || i >= s.Section_Columns || j >= s.Section_Rows) return;
    const std::size_t k = static_cast<std::size_t>(i) + static_cast<std::size_t>(s.Section_Columns) * j;
    if (k < s.Section_Values.size()) s.Section_Values[k] += value;
}

}  // namespace

V3 Transform_Map_Vector(const V3& fractional) { return zeroed(core::matrix_vector(The_Map_Data().Cell.Cr_Orth_cel, fractional)); }

V3 Inverse_Map_Vector(const V3& cartesian) { return zeroed(core::matrix_vector(The_Map_Data().Cell.Orth_Cr_cel, cartesian)); }

// The rotations turn the frame, not the vector (passive): a rotation by t
// about z takes (1, 0, 0) to (cos t, -sin t, 0).
V3 Rotate_About_X(const V3& v, float degrees) {
    const float c = static_cast<float>(std::cos(degrees * Degree)), s = static_cast<float>(std::sin(degrees * Degree));
    return {v[0], c * v[1] + s * v[2], -s * v[1] + c * v[2]};
}

V3 Rotate_About_Y(const V3& v, float degrees) {
    const float c = static_cast<float>(std::cos(degrees * Degree)), s = static_cast<float>(std::sin(degrees * Degree));
    return {c * v[0] - s * v[2], v[1], s * v[0] + c * v[2]};
}

V3 Rotate_About_Z(const V3& v, float degrees) {
    const float c = static_cast<float>(std::cos(degrees * Degree)), s = static_cast<float>(std::sin(degrees * Degree));
    return {c * v[0] + s * v[1], -s * v[0] + c * v[1], v[2]};
}

V3 Rotate_To_Plane(const V3& v) {
    const Section_View& s = The_Section_View();
    return Rotate_About_Y(Rotate_About_Z(v, s.Plane_Turn), s.Plane_Tilt);
}

V3 Rotate_From_Plane(const V3& v) {
    const Section_View& s = The_Section_View();
    return Rotate_About_Z(Rotate_About_Y(v, -s.Plane_Tilt), -s.Plane_Turn);
}

void Add_Oblique_Layer(int layer, int& horizontal, int& vertical) {
    const Map_Data& m = The_Map_Data();
    Section_View& s = The_Section_View();
    const Section_Axes ax = axes_of(s.Section_Axis);
    const int nh = m.Grid_Size[ax.h], nv = m.Grid_Size[ax.v], nc = m.Grid_Size[ax.w];
    horizontal = 2 * (nh + 1) - 1;
    vertical = 2 * (nv + 1) - 1;
    if (!grid_usable(m)) return;

    // Layer nc + 1 is layer 1 again (the periodic density); any other index
    // outside 1..nc wraps the same way, where the bare remainder would leave
    // it outside the grid.
    const int density_layer = ((layer - 1) % nc + nc) % nc;

    // The layer's origin: its Cartesian coordinate along the layer axis.
    const float w = static_cast<float>(layer - 1) * s.Grid_Step[2] + s.Grid_Min[2];
    V3 origin{};
    origin[ax.h] = s.Grid_Min[0];
    origin[ax.v] = s.Grid_Min[1];
    origin[ax.w] = w;
    const float c0 = Transform_Map_Vector(origin)[ax.w];

    const float h_min = s.Cartesian_Box[0], h_step = s.Cartesian_Box[1];
    const float v_min = s.Cartesian_Box[3], v_step = s.Cartesian_Box[4];
    const core::Mat3<float>& to_fractional = m.Cell.Orth_Cr_cel;

    // Only the two in-plane fractions are needed. Each is M' (h, v, C0) of
    // the Cartesian point, summed in the order of the full product (the x,
    // y, z components of the point in turn), so that the products of the
    // horizontal and vertical coordinates can be formed once per column and
    // row with the same rounding.
    std::array<int, 3> cart_of{};  // which Cartesian component holds h, v, C0
    cart_of[0] = ax.h, cart_of[1] = ax.v, cart_of[2] = ax.w;
    const int fraction_rows[2] = {ax.h, ax.v};
    std::vector<float> term_h[2], term_v[2];
    float term_c[2];
    for (int r = 0; r < 2; ++r) {
        const int row = fraction_rows[r];
        term_h[r].resize(static_cast<std::size_t>(horizontal));
        term_v[r].resize(static_cast<std::size_t>(vertical));
        for (int i = 0; i < horizontal; ++i)
            term_h[r][i] = to_fractional(row, ax.h) * (static_cast<float>(i) * h_step + h_min);
        for (int j = 0; j < vertical; ++j)
            term_v[r][j] = to_fractional(row, ax.v) * (static_cast<float>(j) * v_step + v_min);
        term_c[r] = to_fractional(row, ax.w) * c0;
    }
    // The Cartesian components in the order x, y, z: which of h (0), v (1)
    // or C0 (2) each is.
    std::array<int, 3> role{};
    for (int k = 0; k < 3; ++k) role[cart_of[k]] = k;

    // The density of the layer: a plane with its strides along the two
    // in-plane grid axes.
    const std::array<std::size_t, 3> stride{1, static_cast<std::size_t>(m.Grid_Size[0]),
                                            static_cast<std::size_t>(m.Grid_Size[0]) * m.Grid_Size[1]};
    const float* plane = m.Density.data() + stride[ax.w] * static_cast<std::size_t>(density_layer);
    const std::size_t sh = stride[ax.h], sv = stride[ax.v];

    for (int j = 0; j < vertical; ++j) {
        for (int i = 0; i < horizontal; ++i) {
            float f[2];
            for (int r = 0; r < 2; ++r) {
                const float parts[3] = {term_h[r][i], term_v[r][j], term_c[r]};
                const float x = (parts[role[0]] + parts[role[1]]) + parts[role[2]];
                f[r] = std::fabs(x) <= Snap ? 0.0f : x;
            }
            // The grid intervals, found directly (the box resampling's rule:
            // a point on a grid point takes the interval below it).
            const Grid_Sample ph = Locate_Grid_Sample(reduced(f[0]), nh, false);
            const Grid_Sample pv = Locate_Grid_Sample(reduced(f[1]), nv, false);
            const std::size_t h0 = sh * static_cast<std::size_t>(ph.lower), h1 = sh * static_cast<std::size_t>(ph.upper);
            const std::size_t v0 = sv * static_cast<std::size_t>(pv.lower), v1 = sv * static_cast<std::size_t>(pv.upper);
            const float a = plane[h0 + v0], b = plane[h1 + v0], c = plane[h0 + v1], d = plane[h1 + v1];
            const float wp = ph.fraction, wq = pv.fraction;
            const float value = a + wq * (c - a) + wp * ((b - a) + wq * (d - c - b + a));
            if (s.Sum_All || (s.Sum_Positive && value >= 0.0f) || (s.Sum_Negative && value < 0.0f))
                add_to_section(s, i, j, value);
        }
    }
}

void Add_Plane_Section() {
    const Map_Data& m = The_Map_Data();
    Section_View& s = The_Section_View();
    if (!grid_usable(m)) return;
    constexpr int Points = 50;

    auto step_of = [](float from, float to) {
        const float st = std::fabs(to - from) / static_cast<float>(Points - 1);
        return std::fabs(st) <= Snap ? 1.0f : st;
    };
    const float u0 = s.Plane_U_Range[0], du = step_of(s.Plane_U_Range[0], s.Plane_U_Range[1]);
    const float v0 = s.Plane_V_Range[0], dv = step_of(s.Plane_V_Range[0], s.Plane_V_Range[1]);

    float w_lo = s.Plane_Offset, w_hi = s.Plane_Offset;
    if (s.Added_Layers) {
        w_lo = s.Plane_Offset - std::fabs(s.Added_Range[0]);
        w_hi = s.Plane_Offset + std::fabs(s.Added_Range[1]);
    }
    float dw = (w_hi - w_lo) / 10.0f;
    if (dw <= Snap) dw = 1.0f;
    // The depths w_lo + k dw up to w_hi, at most 11; counted with a margin
    // so that rounding of the step does not lose the last slice.
    const int slices = std::min(11, static_cast<int>(std::floor((w_hi - w_lo) / dw + 1.0e-3f)) + 1);

    const std::array<int, 3> n = m.Grid_Size;
    for (int k = 0; k < slices; ++k) {
        const float w = w_lo + static_cast<float>(k) * dw;
        for (int j = 0; j < Points; ++j) {
            const float v = v0 + static_cast<float>(j) * dv;
            for (int i = 0; i < Points; ++i) {
                const float u = u0 + static_cast<float>(i) * du;
                const V3 f = Inverse_Map_Vector(Rotate_From_Plane({u, v, w}));
                std::array<Grid_Sample, 3> g;
                for (int a = 0; a < 3; ++a) g[a] = Locate_Grid_Sample(reduced(f[a]), n[a], true);
                float value = 0.0f;
                for (int corner = 0; corner < 8; ++corner) {
                    std::array<int, 3> at{};
                    float weight = 1.0f;
                    for (int a = 0; a < 3; ++a) {
                        const bool up = (corner >> a) & 1;
                        at[a] = up ? g[a].upper : g[a].lower;
                        weight *= up ? g[a].fraction : 1.0f - g[a].fraction;
                    }
                    if (weight != 0.0f) value += weight * density_at(m, at);
                }
                add_to_section(s, i, j, value);
            }
        }
    }
}

float Section_Value_At(float h, float v) {
    const Map_Data& m = The_Map_Data();
    const Section_View& s = The_Section_View();
    const Section_Axes ax = axes_of(s.Section_Axis);

    int nh = 0, nv = 0;
    float h0 = 0, dh = 0, v0 = 0, dv = 0;
    if (s.Plane_Mode) {
        nh = nv = 50;
        h0 = s.Plane_U_Range[0];
        dh = std::fabs(s.Plane_U_Range[1] - s.Plane_U_Range[0]) / 49.0f;
        v0 = s.Plane_V_Range[0];
        dv = std::fabs(s.Plane_V_Range[1] - s.Plane_V_Range[0]) / 49.0f;
    } else if (s.Section_Axis >= 1 && s.Section_Axis <= 3 && s.Oblique_Cell[s.Section_Axis - 1]) {
        nh = 2 * m.Grid_Size[ax.h] + 1;
        nv = 2 * m.Grid_Size[ax.v] + 1;
        h0 = s.Cartesian_Box[0];
        dh = s.Cartesian_Box[1];
        v0 = s.Cartesian_Box[3];
        dv = s.Cartesian_Box[4];
    } else {
        nh = m.Grid_Size[ax.h] + 1;
        nv = m.Grid_Size[ax.v] + 1;
        h0 = s.Grid_Min[0];
        dh = s.Grid_Step[0];
        v0 = s.Grid_Min[1];
        dv = s.Grid_Step[1];
    }
    // A section that does not match its grid, or a grid without an
    // interval, has no value to give.
    if (nh < 2 || nv < 2 || s.Section_Columns != nh || s.Section_Rows != nv ||
        s.Section_Values.size() != static_cast<std::size_t>(nh) * static_cast<std::size_t>(nv) || dh == 0.0f ||
        dv == 0.0f || !std::isfinite(h) || !std::isfinite(v))
        return 0.0f;

    // The first interval whose upper end the point does not pass (or whose
    // lower end it meets within 1e-4), computed directly; points outside
    // the grid take the end intervals.
    auto interval = [](float x, float x0, float dx, int n) {
        const double t = (static_cast<double>(x) - x0) / dx;
        int i = static_cast<int>(std::clamp(std::floor(t), 0.0, static_cast<double>(n - 2)));
        auto lo = [&](int k) { return static_cast<float>(k) * dx + x0; };
        if (i > 0 && x <= lo(i - 1) + dx) --i;
        while (i < n - 2 && x > lo(i) + dx && std::fabs(x - lo(i)) > Snap) ++i;
        return std::pair<int, float>(i, (x - lo(i)) / dx);
    };
    const auto [i, wp] = interval(h, h0, dh, nh);
    const auto [j, wq] = interval(v, v0, dv, nv);
    auto S = [&](int a, int b) {
        return s.Section_Values[static_cast<std::size_t>(a) + static_cast<std::size_t>(nh) * b];
    };
    const float a = S(i, j), b = S(i + 1, j), c = S(i, j + 1), d = S(i + 1, j + 1);
    return a + wq * (c - a) + wp * ((b - a) + wq * (d - c - b + a));
}

}  // namespace kestrel::mapforge
