// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_contours.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kestrel::instrument {

namespace {

// The CONREC case table, indexed (s1 + 1) + 3 (s0 + 1) + 9 (s3 + 1).
constexpr int Contour_Case_Table[27] = {
    0, 0, 9, 0, 1, 5, 7, 4, 8,  // s3 = -1
    0, 3, 6, 2, 3, 2, 6, 3, 0,  // s3 = 0
    8, 4, 7, 5, 1, 0, 9, 0, 0,  // s3 = +1
};

}  // namespace

// Interpolates linearly between points p1 and p2 to the place where h is zero. With h = -1 at x =
// 0 and h = 3 at x = 4 it gives (3 * 0 + 1 * 4) / (3 + 1) = 1. The two heights must differ, or the
// divisor is zero; the contour cases ask for a crossing only between heights of opposite sign.
float Zero_Crossing(int p1, int p2, std::span<const float> h, std::span<const float> xh) noexcept {
    const auto a = static_cast<std::size_t>(p1), b = static_cast<std::size_t>(p2);
    return (h[b] * xh[a] - h[a] * xh[b]) / (h[b] - h[a]);
}

// Appends the contour segments of a grid to seg, two points per segment, each point holding x, y
// and the 1-based level number. The caller sets npts, the 1-based position of the next free point,
// to 1 for an empty list; on return (npts - 1) / 2 segments are held. In d the i index runs
// fastest. Empty ranges or spans that are too short leave npts and seg unchanged.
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
            // Only the first and last levels are tested here, so z must be in ascending order;
            // otherwise cells that a middle level crosses could be skipped.
            if (!(dmax >= z[0] && dmin <= z[static_cast<std::size_t>(nc - 1)])) continue;
            for (int k = 1; k <= nc; ++k) {
                const float level = z[static_cast<std::size_t>(k - 1)];
                if (!(level >= dmin && level <= dmax)) continue;
                // Corners 1 to 4 run round the cell: (i, j), (i + 1, j), (i + 1, j + 1), (i, j +
                // 1). Heights are taken relative to the level, so the contour lies where h is
                // zero.
                for (int m = 4; m >= 1; --m) {
                    h[m] = val(i + di[m], j + dj[m]) - level;
                    xh[m] = x[static_cast<std::size_t>(i + di[m] - ilb)];
                    yh[m] = y[static_cast<std::size_t>(j + dj[m] - jlb)];
                }
                // Entry 0 is the cell's centre, with the mean of the corner heights; it splits the
                // cell into four triangles, in each of which the contour is a straight line.
                h[0] = 0.25f * (h[1] + h[2] + h[3] + h[4]);
                xh[0] = 0.5f * (x[static_cast<std::size_t>(i - ilb)] + x[static_cast<std::size_t>(i + 1 - ilb)]);
                yh[0] = 0.5f * (y[static_cast<std::size_t>(j - jlb)] + y[static_cast<std::size_t>(j + 1 - jlb)]);
                for (int m = 0; m <= 4; ++m) sh[m] = h[m] > 0.0f ? 1 : (h[m] < 0.0f ? -1 : 0);
                // Each triangle has corner m1, the centre and the next corner m3; after corner 4
                // the next is corner 1.
                for (int m = 1; m <= 4; ++m) {
                    const int m1 = m, m3 = m == 4 ? 1 : m + 1;
                    // The three signs select the case. With m1 above the level and the centre and
                    // m3 below, the index is 2 + 0 + 0 = 2, which gives case 9: a segment from
                    // side m3-m1 to side m1-centre. Case 0 means no segment, as when the triangle
                    // lies wholly on one side or only touches the level at one corner.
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
                    // The level number travels as a float beside the coordinates; contour_block
                    // turns it back into an index.
                    seg[static_cast<std::size_t>(npts - 1)] = {p[0], p[1], kf};
                    seg[static_cast<std::size_t>(npts)] = {q[0], q[1], kf};
                    npts += 2;
                }
            }
        }
}

namespace {

// Contour_Lines on the block i0..i1, j0..j1 of the grid, split in two while
// its points may have filled the list.
void contour_block(std::span<const float> d, int nx, std::span<const float> x, std::span<const float> y,
                   std::span<const float> z, int i0, int i1, int j0, int j1, std::vector<std::array<float, 3>>& list,
                   std::vector<Contour_Level_Lines>& out) {
    const int ni = i1 - i0 + 1, nj = j1 - j0 + 1;
    // Contour_Lines expects rows of exactly ni values, so the block is copied out of the wider
    // grid, whose rows hold nx.
    std::vector<float> block(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj));
    for (int j = 0; j < nj; ++j)
        for (int i = 0; i < ni; ++i)
            block[static_cast<std::size_t>(i + ni * j)] =
                d[static_cast<std::size_t>(i0 + i) + static_cast<std::size_t>(nx) * static_cast<std::size_t>(j0 + j)];
    int npts = 1;
    Contour_Lines(block, 0, ni - 1, 0, nj - 1, x.subspan(static_cast<std::size_t>(i0), static_cast<std::size_t>(ni)),
                  y.subspan(static_cast<std::size_t>(j0), static_cast<std::size_t>(nj)), z, static_cast<int>(z.size()),
                  npts, list);
    // The halves share grid line jm or im, because cells lie between grid lines: rows 0..10 become
    // 0..5 and 5..10, with no cell lost or drawn twice. Segments found so far are dropped, as the
    // halves find them again and reuse list. A block of one cell is not split, which ends the
    // recursion.
    if (npts >= Contour_Point_Capacity && (nj > 2 || ni > 2)) {
        if (nj > 2) {
            const int jm = (j0 + j1) / 2;
            contour_block(d, nx, x, y, z, i0, i1, j0, jm, list, out);
            contour_block(d, nx, x, y, z, i0, i1, jm, j1, list, out);
        } else {
            const int im = (i0 + i1) / 2;
            contour_block(d, nx, x, y, z, i0, im, j0, j1, list, out);
            contour_block(d, nx, x, y, z, im, i1, j0, j1, list, out);
        }
        return;
    }
    // Points p and p + 1 form a segment: npts = 5 gives p = 1 and 3, and npts = 1 gives none.
    for (int p = 1; p + 1 < npts; p += 2) {
        const auto& a = list[static_cast<std::size_t>(p - 1)];
        const auto& b = list[static_cast<std::size_t>(p)];
        const int k = static_cast<int>(a[2]) - 1;
        if (k < 0 || k >= static_cast<int>(out.size())) continue;
        auto& s = out[static_cast<std::size_t>(k)];
        s.x1.push_back(a[0]);
        s.y1.push_back(a[1]);
        s.x2.push_back(b[0]);
        s.y2.push_back(b[1]);
    }
}

}  // namespace

// Returns one entry per level of z, in the same order. A grid under 2 by 2, a d that is not
// exactly nx * ny or coordinates that are too few leave all entries empty.
std::vector<Contour_Level_Lines> Contour_Level_Segments(std::span<const float> d, int nx, int ny,
                                                        std::span<const float> x, std::span<const float> y,
                                                        std::span<const float> z) {
    std::vector<Contour_Level_Lines> out(z.size());
    if (nx < 2 || ny < 2 || d.size() != static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) ||
        x.size() < static_cast<std::size_t>(nx) || y.size() < static_cast<std::size_t>(ny) || z.empty())
        return out;
    std::vector<std::array<float, 3>> list(static_cast<std::size_t>(Contour_Point_Capacity));
    // Strips of rows of about 40000 cells, each contoured whole unless its
    // segments overflow the list.
    const int rows = std::max(1, 40000 / (nx - 1));
    // Neighbouring strips share their border row. With nx = 201 and ny = 301, rows is 200 and the
    // strips are 0..200 and 200..300. A grid wider than 40001 points still advances by one row.
    for (int j0 = 0; j0 < ny - 1; j0 += rows)
        contour_block(d, nx, x, y, z, 0, nx - 1, j0, std::min(ny - 1, j0 + rows), list, out);
    return out;
}

}  // namespace kestrel::instrument
