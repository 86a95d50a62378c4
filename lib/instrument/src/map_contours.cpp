// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_contours.hpp"

#include <algorithm>
#include <cstddef>

namespace kestrel::instrument {

namespace {

// The CONREC case table, indexed (s1 + 1) + 3 (s0 + 1) + 9 (s3 + 1).
constexpr int Contour_Case_Table[27] = {
    0, 0, 9, 0, 1, 5, 7, 4, 8,  // s3 = -1
    0, 3, 6, 2, 3, 2, 6, 3, 0,  // s3 = 0
    8, 4, 7, 5, 1, 0, 9, 0, 0,  // s3 = +1
};

}  // namespace

float Zero_Crossing(int p1, int p2, std::span<const float> h, std::span<const float> xh) noexcept {
    const auto a = static_cast<std::size_t>(p1), b = static_cast<std::size_t>(p2);
    return (h[b] * xh[a] - h[a] * xh[b]) / (h[b] - h[a]);
}

void Contour_Lines(std::span<const float> d, int ilb, int iub, int jlb, int jub, std::span<const float> x,
                   std::span<const float> y, std::span<const float> z, int nc, int& npts,
                   std::span<std::array<float, 3>> seg) {
    if (iub <= ilb || jub <= jlb || nc <= 0) return;
    const std::size_t ni = static_cast<std::size_t>(iub - ilb) + 1, nj = static_cast<std::size_t>(jub - jlb) + 1;
    if (d.size() < ni * nj || x.size() < ni || y.size() < nj || z.size() < static_cast<std::size_t>(nc)) return;
    const long capacity = std::min<long>(Contour_Point_Capacity, static_cast<long>(seg.size()));
    auto val = [&](int i, int j) {
        return d[static_cast<std::size_t>(i - ilb) + ni * static_cast<std::size_t>(j - jlb)];
    };
    static constexpr int di[5] = {0, 0, 1, 1, 0}, dj[5] = {0, 0, 0, 1, 1};
    float h[5], xh[5], yh[5];
    int sh[5];
    for (int j = jub - 1; j >= jlb; --j)
        for (int i = ilb; i < iub; ++i) {
            const float c[4] = {val(i, j), val(i, j + 1), val(i + 1, j), val(i + 1, j + 1)};
            const float dmin = std::min({c[0], c[1], c[2], c[3]}), dmax = std::max({c[0], c[1], c[2], c[3]});
            if (!(dmax >= z[0] && dmin <= z[static_cast<std::size_t>(nc - 1)])) continue;
            for (int k = 1; k <= nc; ++k) {
                const float level = z[static_cast<std::size_t>(k - 1)];
                if (!(level >= dmin && level <= dmax)) continue;
                for (int m = 4; m >= 1; --m) {
                    h[m] = val(i + di[m], j + dj[m]) - level;
                    xh[m] = x[static_cast<std::size_t>(i + di[m] - ilb)];
                    yh[m] = y[static_cast<std::size_t>(j + dj[m] - jlb)];
                }
                h[0] = 0.25f * (h[1] + h[2] + h[3] + h[4]);
                xh[0] = 0.5f * (x[static_cast<std::size_t>(i - ilb)] + x[static_cast<std::size_t>(i + 1 - ilb)]);
                yh[0] = 0.5f * (y[static_cast<std::size_t>(j - jlb)] + y[static_cast<std::size_t>(j + 1 - jlb)]);
                for (int m = 0; m <= 4; ++m) sh[m] = h[m] > 0.0f ? 1 : (h[m] < 0.0f ? -1 : 0);
                for (int m = 1; m <= 4; ++m) {
                    const int m1 = m, m3 = m == 4 ? 1 : m + 1;
                    const int kase = Contour_Case_Table[(sh[m1] + 1) + 3 * (sh[0] + 1) + 9 * (sh[m3] + 1)];
                    if (kase == 0) continue;
                    auto cross = [&](int a, int b) {
                        return std::array<float, 2>{Zero_Crossing(a, b, h, xh), Zero_Crossing(a, b, h, yh)};
                    };
                    auto vertex = [&](int a) { return std::array<float, 2>{xh[a], yh[a]}; };
                    std::array<float, 2> p{}, q{};
                    switch (kase) {
                        case 1: p = vertex(m1); q = vertex(0); break;
                        case 2: p = vertex(0); q = vertex(m3); break;
                        case 3: p = vertex(m3); q = vertex(m1); break;
                        case 4: p = vertex(m1); q = cross(0, m3); break;
                        case 5: p = vertex(0); q = cross(m3, m1); break;
                        case 6: p = vertex(m3); q = cross(m1, 0); break;
                        case 7: p = cross(m1, 0); q = cross(0, m3); break;
                        case 8: p = cross(0, m3); q = cross(m3, m1); break;
                        default: p = cross(m3, m1); q = cross(m1, 0); break;
                    }
                    // 1-based npts: points npts and npts + 1 must both fit.
                    if (npts < 1 || npts > 149998 || npts + 1 > capacity) continue;
                    const float kf = static_cast<float>(k);
                    seg[static_cast<std::size_t>(npts - 1)] = {p[0], p[1], kf};
                    seg[static_cast<std::size_t>(npts)] = {q[0], q[1], kf};
                    npts += 2;
                }
            }
        }
}

}  // namespace kestrel::instrument
