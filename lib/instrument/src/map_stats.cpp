// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_stats.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::instrument {

namespace {

// One state shared by the map functions: Map_Statistics and Search_Map_Peaks clear it on entry, so
// a caller must read an error before the next such call.
core::Module_Error_State map_error_state;

// Result in [0, 1), so a section coordinate of exactly 1 comes back as 0.
float frac10(float a) noexcept { return (a + 10.0f) - std::floor(a + 10.0f); }

// Cell k (0-based) of a periodic axis of m points holding the fraction u in
// [0, 1), with its fraction p inside the cell.
void locate_cell(float u, int m, int& k, float& p) noexcept {
    // A point on a grid line belongs to the end of the cell before it: with m = 4 and u = 0.5, k
    // is 1 and p is 1, which interpolates to the same value as the start of cell 2. Only u = 0
    // starts its own cell. The preset last cell catches a u that rounding leaves above every upper
    // bound.
    const float d = 1.0f / static_cast<float>(m);
    k = m - 1;
    for (int c = 0; c < m; ++c) {
        const float lo = static_cast<float>(c) * d;
        if (std::fabs(lo - u) <= 1.0E-4f || (lo < u && u <= static_cast<float>(c + 1) * d)) {
            k = c;
            break;
        }
    }
    p = (u - static_cast<float>(k) * d) / d;
}

// Box coordinate brought into [0, 1] and located on an axis of m points:
// cell index and fraction, a point within 1e-5 of a grid line lying on it.
void locate_box(float x, int m, int& k, float& p) noexcept {
    // Snapping comes before the shifts, so a coordinate just below 0 is not carried to the far end
    // of the cell.
    if (std::fabs(x) <= 1.0E-5f) x = 0.0f;
    else if (std::fabs(x - 1.0f) <= 1.0E-5f) x = 1.0f;
    // One period is added or removed at most, and anything still outside is clamped. For m = 4, x
    // = -0.1 becomes 0.9, which lies in cell 3 at p = 0.6.
    if (x < 0.0f) x += 1.0f;
    if (x > 1.0f) x -= 1.0f;
    x = std::clamp(x, 0.0f, 1.0f);
    const float d = 1.0f / static_cast<float>(m);
    k = m - 1;
    p = 1.0f;
    for (int c = 0; c < m; ++c) {
        const float lo = static_cast<float>(c) * d;
        const float hi = static_cast<float>(c + 1) * d;
        // Setting p to exactly 0 makes the interpolation return the grid value itself, without a
        // trace of the next point.
        if (std::fabs(x - lo) <= 1.0E-5f) {
            k = c;
            p = 0.0f;
            return;
        }
        if (x > lo && x < hi) {
            k = c;
            p = (x - lo) / d;
            if (p < 1.0E-5f) p = 0.0f;
            return;
        }
    }
    // x = 1 lies on the grid line of point 0 again.
    k = 0;
    p = 0.0f;
}

}  // namespace

// Hands out the shared state itself, not a copy, so changes made through the reference are seen by
// the other map functions.
core::Module_Error_State& Map_Module_Error() noexcept { return map_error_state; }

void Clear_Map_Error() noexcept { map_error_state.clear(); }

// An empty grid sets the error and leaves all output arguments untouched, so callers must check
// the error before using them.
void Map_Statistics(const Density_Grid_View& rho, float& rmax, float& rmin, float& mean, float& sigma,
                    std::size_t& not_finite) {
    Clear_Map_Error();
    const std::size_t n = rho.size();
    if (n == 0 || rho.data == nullptr) {
        map_error_state.set("Some dimension on Rho is zero");
        return;
    }
    // Over the finite values only: one NaN or infinity (a damaged map) would
    // make every statistic NaN. Double sums: single-precision ones stop
    // growing beyond 2^24 points, and s2/N - mean^2 cancels for maps with a
    // large offset.
    float hi = 0.0f, lo = 0.0f;
    double s1 = 0.0;
    std::size_t used = 0;
    for (std::size_t q = 0; q < n; ++q) {
        const float v = rho.data[q];
        if (!std::isfinite(v)) continue;
        // The first finite value seeds both extremes; starting from 0 would report a maximum of 0
        // for a map that is negative throughout.
        if (used == 0) hi = lo = v;
        hi = std::max(hi, v);
        lo = std::min(lo, v);
        s1 += v;
        ++used;
    }
    not_finite = n - used;
    // Without a finite value all four statistics are 0 and not_finite equals the grid size.
    const double m = used > 0 ? s1 / static_cast<double>(used) : 0.0;
    // The second pass sums squares around the finished mean, which is why the mean has to be
    // complete first.
    double s2 = 0.0;
    for (std::size_t q = 0; q < n; ++q) {
        if (!std::isfinite(rho.data[q])) continue;
        const double d = static_cast<double>(rho.data[q]) - m;
        s2 += d * d;
    }
    const double var = used > 0 ? s2 / static_cast<double>(used) : 0.0;
    rmax = hi;
    rmin = lo;
    mean = static_cast<float>(m);
    // A variance up to 1e-4 counts as flat: a spread of 0.005 has variance 2.5e-5 and gives sigma
    // 0.
    sigma = var > 1.0E-4 ? static_cast<float>(std::sqrt(var)) : 0.0f;
}

// Same statistics for callers that do not need the number of skipped values.
void Map_Statistics(const Density_Grid_View& rho, float& rmax, float& rmin, float& mean, float& sigma) {
    std::size_t not_finite = 0;
    Map_Statistics(rho, rmax, rmin, mean, sigma, not_finite);
}

void Map_Section(const Density_Grid_View& rho, int axis, int plane, const std::array<float, 4>& box,
                 const std::array<int, 2>& npts, std::span<float> out) {
    // Zeroed first, so a call rejected below leaves a blank section. At least two points per
    // direction are required because the spacing divides by nu - 1 and nv - 1.
    std::fill(out.begin(), out.end(), 0.0f);
    const int nu = npts[0], nv = npts[1];
    if (rho.size() == 0 || rho.data == nullptr || nu < 2 || nv < 2 || axis < 1 || axis > 3 ||
        out.size() < static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv))
        return;
    // The in-plane axes follow cyclically: x and y for axis 1, y and z for axis 2, z and x for
    // axis 3. This switch and the one in value must agree on that order.
    int m1 = 0, m2 = 0, mp = 0;
    switch (axis) {
        case 1: m1 = rho.nx; m2 = rho.ny; mp = rho.nz; break;
        case 2: m1 = rho.ny; m2 = rho.nz; mp = rho.nx; break;
        default: m1 = rho.nz; m2 = rho.nx; mp = rho.ny; break;
    }
    // Planes count from 1. With mp = 10, both 0 and 11 select plane 1, and -1 selects plane 10.
    int pl = plane % (mp + 1);
    if (pl < 0) pl += mp + 1;
    if (pl == 0) pl = 1;
    const int p0 = (pl - 1) % mp;  // plane n + 1 is plane 1
    auto value = [&](int k, int l) {
        switch (axis) {
            case 1: return rho.at(k, l, p0);
            case 2: return rho.at(p0, k, l);
            default: return rho.at(l, p0, k);
        }
    };
    // The box gives two corners, (ua, va) and then (ub, vb), unlike Resample_Map_Box, which takes
    // a pair of limits per axis.
    const float ua = box[0], va = box[1], ub = box[2], vb = box[3];
    for (int i = 0; i < nu; ++i) {
        // Both ends are sampled: from 0 to 1 with nu = 5 the steps are 0, 0.25, 0.5, 0.75 and 1,
        // and the last wraps to 0.
        const float u = frac10(ua + (ub - ua) * static_cast<float>(i) / static_cast<float>(nu - 1));
        int k = 0;
        float p = 0.0f;
        locate_cell(u, m1, k, p);
        // The neighbour of the last point is point 0, since the map repeats.
        const int k1 = (k + 1) % m1;
        for (int j = 0; j < nv; ++j) {
            const float v = frac10(va + (vb - va) * static_cast<float>(j) / static_cast<float>(nv - 1));
            int l = 0;
            float q = 0.0f;
            locate_cell(v, m2, l, q);
            const int l1 = (l + 1) % m2;
            out[static_cast<std::size_t>(i) + static_cast<std::size_t>(nu) * static_cast<std::size_t>(j)] =
                Interp_Bilinear(p, q, value(k, l), value(k, l1), value(k1, l), value(k1, l1));
        }
    }
}

// Fills nx + 1 by ny + 1 by nz + 1 points, x varying fastest, so both ends of the box are
// included. An empty map or an output that is too small returns with out unchanged.
void Resample_Map_Box(const Density_Grid_View& rho, const std::array<float, 6>& box, std::span<float> out) {
    const int nx = rho.nx, ny = rho.ny, nz = rho.nz;
    if (rho.size() == 0 || rho.data == nullptr) return;
    const std::size_t ox = static_cast<std::size_t>(nx) + 1, oy = static_cast<std::size_t>(ny) + 1,
                      oz = static_cast<std::size_t>(nz) + 1;
    if (out.size() < ox * oy * oz) return;
    const float x1 = box[0], x2 = box[1], y1 = box[2], y2 = box[3], z1 = box[4], z2 = box[5];
    // The absolute value makes the steps run upward from the first limit, even if the second one
    // is smaller.
    const float hx = std::fabs(x2 - x1) / static_cast<float>(nx);
    const float hy = std::fabs(y2 - y1) / static_cast<float>(ny);
    const float hz = std::fabs(z2 - z1) / static_cast<float>(nz);
    auto near = [](float a, float b) { return std::fabs(a - b) <= 1.0E-5f; };
    const bool whole = near(x1, 0) && near(y1, 0) && near(z1, 0) && near(x2, 1) && near(y2, 1) && near(z2, 1);
    for (std::size_t k = 0; k < oz; ++k)
        for (std::size_t j = 0; j < oy; ++j)
            for (std::size_t i = 0; i < ox; ++i) {
                float& o = out[i + ox * (j + oy * k)];
                // For the full cell the output points coincide with grid points, so values are
                // copied without interpolation. The remainder makes the extra last plane repeat
                // plane 0.
                if (whole) {
                    o = rho.at(static_cast<int>(i) % nx, static_cast<int>(j) % ny, static_cast<int>(k) % nz);
                    continue;
                }
                int a = 0, b = 0, c = 0;
                float t = 0, u = 0, w = 0;
                locate_box(x1 + static_cast<float>(i) * hx, nx, a, t);
                locate_box(y1 + static_cast<float>(j) * hy, ny, b, u);
                locate_box(z1 + static_cast<float>(k) * hz, nz, c, w);
                const int a1 = (a + 1) % nx, b1 = (b + 1) % ny, c1 = (c + 1) % nz;
                // The corner values follow the digits of the parameter names: x first, then y,
                // then z, with 1 for the upper neighbour.
                o = Interp_Trilinear(t, u, w, rho.at(a, b, c), rho.at(a, b, c1), rho.at(a, b1, c), rho.at(a, b1, c1),
                                     rho.at(a1, b, c), rho.at(a1, b, c1), rho.at(a1, b1, c), rho.at(a1, b1, c1));
            }
}

float Interp_Linear(float t, float a, float b) noexcept { return (1.0f - t) * a + t * b; }

// t weights the first digit and u the second: t = 1, u = 0 gives c10, and t = u = 0.5 gives the
// mean of all four. Swapping them would transpose the section.
float Interp_Bilinear(float t, float u, float c00, float c01, float c10, float c11) noexcept {
    return ((c00 - c01 - c10 + c11) * t - (c00 - c01)) * u + c00 + t * (c10 - c00);
}

float Interp_Trilinear(float t, float u, float w, float c000, float c001, float c010, float c011, float c100,
                       float c101, float c110, float c111) noexcept {
    // Reduces one axis at a time: w joins pairs differing in the last digit, then u the middle
    // one, then t the first. In the local names the last digit is gone, so c01 comes from c010 and
    // c011.
    const float c00 = Interp_Linear(w, c000, c001), c01 = Interp_Linear(w, c010, c011);
    const float c10 = Interp_Linear(w, c100, c101), c11 = Interp_Linear(w, c110, c111);
    return Interp_Linear(t, Interp_Linear(u, c00, c01), Interp_Linear(u, c10, c11));
}

}  // namespace kestrel::instrument
