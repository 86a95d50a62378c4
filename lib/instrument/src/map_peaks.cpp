// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_peaks.hpp"

#include "kestrel/crystal/geometry.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel::instrument {

namespace {

using core::Vec3;

// Fraction in [0, 1): -0.25 becomes 9.75 - 9 = 0.75. The added 10 also absorbs tiny negatives:
// -1e-8 gives 0, whereas without it the float result would round up to 1.
float frac10(float v) noexcept { return (v + 10.0f) - std::floor(v + 10.0f); }

// The remainder in C++ takes the sign of the dividend, so -1 % 10 is -1 and needs the added n to
// become 9.
inline int wrap(int q, int n) noexcept {
    q %= n;
    return q < 0 ? q + n : q;
}

// The first index varies fastest. Indices must already lie inside the grid, so callers wrap them
// first.
inline std::size_t index_of(int i, int j, int k, int nx, int ny) noexcept {
    return static_cast<std::size_t>(i) +
           static_cast<std::size_t>(nx) * (static_cast<std::size_t>(j) + static_cast<std::size_t>(ny) * static_cast<std::size_t>(k));
}

// NINT: halves away from zero.
inline int nint(float v) noexcept { return static_cast<int>(std::lround(v)); }

// 0-based first index and point count of the asymmetric unit's range on an
// axis of n points. A negative lower limit starts below 0; the scan wraps
// round the cell instead of folding that start above the end.
void axis_range(float lo, float hi, int n, int& first, int& count) noexcept {
    // For limits -0.25 to 0.25 on 20 points, first is -5 - 1 = -6, last is 5 and count is 12. The
    // caller must wrap first + offset. Capping count at n keeps a point from being visited twice,
    // and reversed limits give 0.
    first = lo >= 0.0f ? nint(lo * static_cast<float>(n)) : nint(lo * static_cast<float>(n)) - 1;
    const int last = std::min(n - 1, nint(hi * static_cast<float>(n)));
    count = std::clamp(last - first + 1, 0, n);
}

float solve_det3(const float h[3][3]) noexcept {
    return h[0][0] * (h[1][1] * h[2][2] - h[1][2] * h[2][1]) - h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
           h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
}

}  // namespace

// Fits a quadratic to the logarithms of the 19 points around the maximum and moves to its
// stationary point. Logarithms suit this because a Gaussian peak is exactly quadratic in them. The
// result is a fractional coordinate, with neighbours taken periodically across the cell faces.
Vec3<float> Refine_Peak_Position(const Integer_Grid_View& w, int i, int j, int k) noexcept {
    const int nx = w.nx, ny = w.ny, nz = w.nz;
    auto f = [&](int dx, int dy, int dz) {
        // Zero and negative neighbours are raised to 1, whose logarithm is 0, so the logarithm is
        // defined everywhere.
        const int v = w.data[index_of(wrap(i + dx, nx), wrap(j + dy, ny), wrap(k + dz, nz), nx, ny)];
        return std::log(static_cast<float>(std::max(v, 1)));
    };
    // Values at offsets indexed [dx+1][dy+1][dz+1]; corners are not used.
    float v[3][3][3] = {};
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c)
                if (std::abs(a) + std::abs(b) + std::abs(c) <= 2) v[a + 1][b + 1][c + 1] = f(a, b, c);
    // Offsets along axis `ax` of a point given by (along, p, q) in the order
    // (ax, next, next-next): value lookup in that rotated frame.
    auto at = [&](int ax, int d0, int d1, int d2) {
        int d[3];
        d[ax] = d0;
        d[(ax + 1) % 3] = d1;
        d[(ax + 2) % 3] = d2;
        return v[d[0] + 1][d[1] + 1][d[2] + 1];
    };
    float g[3], h[3][3];
    for (int ax = 0; ax < 3; ++ax) {
        // Five differences, each across two grid steps, are averaged, hence the division by 10. A
        // slope of 0.3 per step gives 5 * 0.6 / 10 = 0.3.
        float s = at(ax, 1, 0, 0) - at(ax, -1, 0, 0);
        s += at(ax, 1, -1, 0) - at(ax, -1, -1, 0) + at(ax, 1, 1, 0) - at(ax, -1, 1, 0);
        s += at(ax, 1, 0, -1) - at(ax, -1, 0, -1) + at(ax, 1, 0, 1) - at(ax, -1, 0, 1);
        g[ax] = s / 10.0f;
        float edge_on = 0.0f;
        for (int s0 : {-1, 1})
            for (int s1 : {-1, 1}) edge_on += at(ax, s0, s1, 0) + at(ax, s0, 0, s1);
        const float edge_off = at(ax, 0, 1, 1) + at(ax, 0, 1, -1) + at(ax, 0, -1, 1) + at(ax, 0, -1, -1);
        // Second derivative along ax from all 19 points. The weights sum to zero, so a constant
        // has no effect, and curvature along the other two axes cancels. For x * x / 2 the terms
        // are 1 + 5 * 4 = 21, which gives 1 after the division.
        h[ax][ax] = (at(ax, 1, 0, 0) + at(ax, -1, 0, 0) - 10.0f * at(ax, 0, 0, 0) -
                     6.0f * (at(ax, 0, 1, 0) + at(ax, 0, -1, 0) + at(ax, 0, 0, 1) + at(ax, 0, 0, -1)) +
                     5.0f * edge_on - 2.0f * edge_off) /
                    21.0f;
        // The three passes fill the pairs (0,1), (1,2) and (2,0), and the mirrored assignment
        // completes the symmetric matrix.
        const int p = ax, q = (ax + 1) % 3;
        h[p][q] = h[q][p] = (at(ax, -1, -1, 0) - at(ax, 1, -1, 0) - at(ax, -1, 1, 0) + at(ax, 1, 1, 0)) / 4.0f;
    }
    float d[3] = {0.0f, 0.0f, 0.0f};
    const float det = solve_det3(h);
    // Cramer's rule for h * d = -g, with column c replaced by -g. A zero determinant has no unique
    // solution, so the peak stays on its grid point.
    if (det != 0.0f) {
        bool inside = true;
        for (int c = 0; c < 3; ++c) {
            float m[3][3];
            for (int r = 0; r < 3; ++r)
                for (int s = 0; s < 3; ++s) m[r][s] = s == c ? -g[r] : h[r][s];
            d[c] = solve_det3(m) / det;
            // Written as a negated range test so that a NaN also counts as outside. One component
            // beyond a grid step discards the whole shift, since the fit covers only the nearest
            // neighbours.
            if (!(d[c] >= -1.0f && d[c] <= 1.0f)) inside = false;
        }
        if (!inside) d[0] = d[1] = d[2] = 0.0f;
    }
    const int n[3] = {nx, ny, nz}, at_idx[3] = {i, j, k};
    Vec3<float> x{};
    for (int c = 0; c < 3; ++c) {
        const float fn = static_cast<float>(n[c]);
        float t = frac10(static_cast<float>(at_idx[c]) / fn + d[c] / fn);
        // Snaps both sides of a cell face to 0, so 0.9995 and 0.0005 give the same coordinate.
        if (t < 0.001f || t > 0.999f) t = 0.0f;
        x[static_cast<std::size_t>(c)] = t;
    }
    return x;
}

// Moves the peak into the asymmetric unit and appends it unless a symmetry image of a stored peak
// lies within 0.25. The first of two equivalent peaks is kept, so callers should offer the
// stronger ones first.
void Add_Unique_Peak(const Map_Peak& peak, const symmetry::Space_Group_Data& group,
                     const crystal::Crystal_Cell& cell, int& count, std::span<Map_Peak> peaks) {
    const auto& ops = group.Operators;
    const int nops = std::min<int>(group.General_Multiplicity, static_cast<int>(ops.size()));
    Vec3<float> x{peak[0], peak[1], peak[2]};
    // Into the asymmetric unit: the first image inside, else the last image.
    for (int o = 0; o < nops; ++o) {
        // Each image is made from the original peak, not from the previous image. The upper limit
        // has a small tolerance so that rounding does not push a point on the boundary outside.
        Vec3<float> y = symmetry::Apply_Sym_Op(ops[static_cast<std::size_t>(o)], {peak[0], peak[1], peak[2]});
        for (auto& c : y) c = frac10(c);
        x = y;
        bool inside = true;
        for (int c = 0; c < 3; ++c)
            if (!(y[static_cast<std::size_t>(c)] >= group.Asym_Unit(c, 0) &&
                  y[static_cast<std::size_t>(c)] <= group.Asym_Unit(c, 1) + 1.0E-5f))
                inside = false;
        if (inside) break;
    }
    // With the list full the peak is dropped and count stays as it is.
    if (count < 0 || static_cast<std::size_t>(count) >= peaks.size()) return;
    // Nearest lattice translation of each image: peaks on opposite faces of
    // the cell or of the asymmetric unit are one peak.
    const Vec3<float> origin{0.0f, 0.0f, 0.0f};
    for (int p = 0; p < count; ++p) {
        const Map_Peak& q = peaks[static_cast<std::size_t>(p)];
        for (int o = 0; o < nops; ++o) {
            Vec3<float> y = symmetry::Apply_Sym_Op(ops[static_cast<std::size_t>(o)], {q[0], q[1], q[2]});
            Vec3<float> dv{};
            for (std::size_t c = 0; c < 3; ++c) {
                const float t = x[c] - frac10(y[c]);
                // Reduces the difference to at most half a cell either way: 0.98 against 0.01
                // gives 0.97, then -0.03.
                dv[c] = t - std::round(t);
            }
            if (crystal::Distance_Metric(origin, dv, cell) <= 0.25f) return;
        }
    }
    peaks[static_cast<std::size_t>(count)] = {x[0], x[1], x[2], peak[3]};
    ++count;
}

// npeaks is the number wanted on entry and the number found on return. Every slot of peaks is
// reset, including those not filled.
void Search_Map_Peaks(const Density_Grid_View& rho, const symmetry::Space_Group_Data& group,
                      const crystal::Crystal_Cell& cell, int& npeaks, std::span<Map_Peak> peaks, bool absolute) {
    Clear_Map_Error();
    std::fill(peaks.begin(), peaks.end(), Map_Peak{});
    const int wanted = std::min<long>(npeaks, static_cast<long>(peaks.size()));
    npeaks = 0;
    const std::size_t size = rho.size();
    if (wanted <= 0 || size == 0 || rho.data == nullptr) return;
    const int nx = rho.nx, ny = rho.ny, nz = rho.nz;

    float hi = 0.0f, lo = 0.0f;
    for (std::size_t q = 0; q < size; ++q)
        if (std::isfinite(rho.data[q])) {
            hi = std::max(hi, rho.data[q]);
            lo = std::min(lo, rho.data[q]);
        }
    const float top = std::max(hi, std::fabs(lo));
    // A grid that is zero everywhere has no scale: no peaks.
    if (!(top > 0.0f)) return;
    // Scales the largest magnitude to 1000: with top = 4, a value of -1.5 becomes -375. Maxima are
    // compared on these integers, so differences below the rounding step count as ties.
    const float s = 1000.0f / top;
    std::vector<int> w(size);
    for (std::size_t q = 0; q < size; ++q) {
        const float v = rho.data[q];
        // A non-finite value becomes 0, which the scan skips, so it cannot be reported as a peak.
        int iv = std::isfinite(v) ? nint(s * v) : 0;
        w[q] = absolute ? std::abs(iv) : iv;
    }
    const Integer_Grid_View wv{w.data(), nx, ny, nz};

    int first[3], count[3];
    const int n[3] = {nx, ny, nz};
    // Only starting points are limited to the asymmetric unit; neighbours are read from the whole
    // wrapped cell.
    for (int c = 0; c < 3; ++c) axis_range(group.Asym_Unit(c, 0), group.Asym_Unit(c, 1), n[c], first[c], count[c]);

    // Every maximum once, in scan order, with the first band in which it
    // passes (v > T): later bands meet it again only to drop it.
    struct Candidate {
        int band;  // T / 10
        int i, j, k;
    };
    std::vector<Candidate> cands;
    auto val = [&](int i, int j, int k) { return w[index_of(wrap(i, nx), wrap(j, ny), wrap(k, nz), nx, ny)]; };
    for (int kc = 0; kc < count[2]; ++kc) {
        const int k = wrap(first[2] + kc, nz);
        for (int jc = 0; jc < count[1]; ++jc) {
            const int j = wrap(first[1] + jc, ny);
            for (int ic = 0; ic < count[0]; ++ic) {
                const int i = wrap(first[0] + ic, nx);
                const int v = w[index_of(i, j, k, nx, ny)];
                if (v <= 0) continue;
                // Nine neighbours must be strictly lower, and the nine opposite ones below may be
                // equal. Of two equal adjacent points exactly one can then pass: at the second,
                // the strict test against the first fails. The eight cube corners are not
                // compared.
                if (!(v > val(i - 1, j, k) && v > val(i + 1, j - 1, k) && v > val(i, j - 1, k) &&
                      v > val(i - 1, j - 1, k) && v > val(i, j, k - 1) && v > val(i - 1, j, k - 1) &&
                      v > val(i + 1, j, k - 1) && v > val(i, j - 1, k - 1) && v > val(i, j + 1, k - 1)))
                    continue;
                if (!(v >= val(i + 1, j, k) && v >= val(i - 1, j + 1, k) && v >= val(i, j + 1, k) &&
                      v >= val(i + 1, j + 1, k) && v >= val(i, j, k + 1) && v >= val(i - 1, j, k + 1) &&
                      v >= val(i + 1, j, k + 1) && v >= val(i, j - 1, k + 1) && v >= val(i, j + 1, k + 1)))
                    continue;
                // Largest multiple of 10 below v, bands 1000 .. 0.
                const int band = std::min(100, (v - 1) / 10);
                // A value of 371 falls in band 37 and 370 in band 36, because v must exceed the
                // threshold.
                cands.push_back({band, i, j, k});
            }
        }
    }
    // Stability keeps scan order within a band, so 371 may come before 375. The output falls by
    // band, not strictly by height.
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.band > b.band; });
    int found = 0;
    for (const Candidate& c : cands) {
        const Vec3<float> x = Refine_Peak_Position(wv, c.i, c.j, c.k);
        // The stored height is the unscaled map value at the grid point, with its sign even when
        // absolute is set. The position comes from the scaled integers.
        Add_Unique_Peak({x[0], x[1], x[2], rho.at(c.i, c.j, c.k)}, group, cell, found, peaks);
        // Duplicates do not raise found, so the loop goes on to weaker candidates until enough
        // distinct peaks are stored.
        if (found >= wanted) break;
    }
    npeaks = found;
}

}  // namespace kestrel::instrument
