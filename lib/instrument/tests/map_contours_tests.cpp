// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_contours.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <tuple>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel::instrument;
using Point = std::array<float, 3>;

struct Contour_Reference {
    int ni = 0, nj = 0;
    float hx = 0, hy = 0;
    std::vector<float> d;
    std::vector<float> levels;
    std::vector<double> lengths;
};

Contour_Reference read_reference() {
    // Written by tools/instrument/map_contours_reference.py (skimage find_contours).
    std::ifstream in(KESTREL_INSTRUMENT_TEST_DATA "/maps/map_contours_reference.txt");
    Contour_Reference r;
    std::string word;
    while (in >> word) {
        if (word[0] == '#') std::getline(in, word);
        else if (word == "grid") {
            in >> r.ni >> r.nj >> r.hx >> r.hy;
            r.d.resize(static_cast<std::size_t>(r.ni * r.nj));
            for (float& v : r.d) in >> v;
        } else if (word == "level") {
            float l = 0;
            double len = 0;
            in >> l >> len;
            r.levels.push_back(l);
            r.lengths.push_back(len);
        }
    }
    return r;
}

// The four-triangle piecewise-linear interpolant of a unit-indexed grid at
// (u, v) in index units: the centre takes the mean of the corners.
double triangle_interpolant(const Contour_Reference& r, double u, double v) {
    int i = std::min(static_cast<int>(std::floor(u)), r.ni - 2), j = std::min(static_cast<int>(std::floor(v)), r.nj - 2);
    const double s = u - i, t = v - j;
    auto d = [&](int a, int b) { return static_cast<double>(r.d[static_cast<std::size_t>(a + r.ni * b)]); };
    const double c1 = d(i, j), c2 = d(i + 1, j), c3 = d(i + 1, j + 1), c4 = d(i, j + 1);
    const double c0 = 0.25 * (c1 + c2 + c3 + c4);
    // Triangle (a, b, centre) holding the point; linear in local coordinates.
    auto lin = [&](double pa, double pb, double sa, double ta, double sb, double tb) {
        // Solve p = A + alpha (B - A) + beta (C - A), C = (0.5, 0.5).
        const double bx = sb - sa, by = tb - ta, cx = 0.5 - sa, cy = 0.5 - ta;
        const double det = bx * cy - by * cx;
        const double px = s - sa, py = t - ta;
        const double alpha = (px * cy - py * cx) / det, beta = (bx * py - by * px) / det;
        return pa + alpha * (pb - pa) + beta * (c0 - pa);
    };
    if (t <= s && t <= 1 - s) return lin(c1, c2, 0, 0, 1, 0);
    if (t >= s && t >= 1 - s) return lin(c3, c4, 1, 1, 0, 1);
    if (s >= t) return lin(c2, c3, 1, 0, 1, 1);
    return lin(c4, c1, 0, 1, 0, 0);
}

TEST(ContourLines, EndpointsOnTheLevelAndLengthsOfSkimage) {
    const Contour_Reference r = read_reference();
    ASSERT_EQ(r.levels.size(), 3u);
    std::vector<float> x(static_cast<std::size_t>(r.ni)), y(static_cast<std::size_t>(r.nj));
    for (int i = 0; i < r.ni; ++i) x[static_cast<std::size_t>(i)] = r.hx * static_cast<float>(i);
    for (int j = 0; j < r.nj; ++j) y[static_cast<std::size_t>(j)] = r.hy * static_cast<float>(j);
    std::vector<Point> seg(20000);
    int npts = 1;
    Contour_Lines(r.d, 0, r.ni - 1, 0, r.nj - 1, x, y, r.levels, 3, npts, seg);
    ASSERT_GT(npts, 3);
    ASSERT_EQ((npts - 1) % 2, 0);
    std::vector<double> length(3, 0.0);
    for (int p = 1; p < npts; p += 2) {
        const Point& a = seg[static_cast<std::size_t>(p - 1)];
        const Point& b = seg[static_cast<std::size_t>(p)];
        ASSERT_EQ(a[2], b[2]);
        const int k = static_cast<int>(a[2]);
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 3);
        for (const Point* q : {&a, &b})
            EXPECT_NEAR(triangle_interpolant(r, (*q)[0] / r.hx, (*q)[1] / r.hy), r.levels[static_cast<std::size_t>(k - 1)], 1e-5)
                << "point " << p;
        length[static_cast<std::size_t>(k - 1)] += std::hypot(a[0] - b[0], a[1] - b[1]);
    }
    // Four triangles against marching squares' bilinear cells: a few per cent.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(length[k] / r.lengths[k], 1.0, 0.03) << "level " << k + 1;
}

TEST(ContourLines, EdgeOnTheLevelOutOfRangeAndCapacity) {
    // One rectangle, corners (0,0)=1 (1,0)=1 (1,1)=3 (0,1)=3 at level 1: the
    // bottom edge lies on the level; triangle 1 (corners 1, 2, centre 2 > 1)
    // gives the segment between its two vertices on the level (case 3).
    const std::vector<float> d = {1, 1, 3, 3};  // d(0,0), d(1,0), d(0,1), d(1,1)
    const std::vector<float> x = {0, 1}, y = {0, 1}, z = {1};
    std::vector<Point> seg(10);
    int npts = 1;
    Contour_Lines(d, 0, 1, 0, 1, x, y, z, 1, npts, seg);
    ASSERT_EQ(npts, 3);
    EXPECT_EQ(seg[0], (Point{1, 0, 1}));
    EXPECT_EQ(seg[1], (Point{0, 0, 1}));
    // All values below the lowest level, or above the highest: nothing.
    for (float level : {5.0f, 0.5f}) {
        npts = 1;
        const std::vector<float> zz = {level};
        Contour_Lines(d, 0, 1, 0, 1, x, y, zz, 1, npts, seg);
        EXPECT_EQ(npts, 1) << level;
    }
    // Capacity: from npts = 149998 one more segment; from 149999 none.
    std::vector<Point> big(Contour_Point_Capacity);
    const std::vector<float> z2 = {2};
    npts = 149998;
    Contour_Lines(d, 0, 1, 0, 1, x, y, z2, 1, npts, big);
    EXPECT_EQ(npts, 150000);
    EXPECT_EQ(big[149998][2], 1.0f);
    npts = 149999;
    Contour_Lines(d, 0, 1, 0, 1, x, y, z2, 1, npts, big);
    EXPECT_EQ(npts, 149999);
}

TEST(ContourLines, ZeroCrossing) {
    // Line through (1, -1) and (3, 3): zero at x = 1 + 2 * 1/4 = 1.5.
    const float h[2] = {-1, 3}, xh[2] = {1, 3};
    EXPECT_FLOAT_EQ(Zero_Crossing(0, 1, h, xh), 1.5f);
    EXPECT_FLOAT_EQ(Zero_Crossing(1, 0, h, xh), 1.5f);
}

}  // namespace

// A grid whose segments overflow the point list of one Contour_Lines call
// (and of one strip of rows) loses no segment in Contour_Level_Segments: its
// segments are exactly those of Contour_Lines run on each row of cells alone
// (which never overflows), level by level.
TEST(Contour_Level_Segments, LargeGridLosesNoSegment) {
    constexpr int nx = 3000, ny = 40;
    std::vector<float> x(nx), y(ny), d;
    for (int i = 0; i < nx; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(i);
    for (int j = 0; j < ny; ++j) y[static_cast<std::size_t>(j)] = static_cast<float>(j);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) d.push_back(static_cast<float>(std::sin(0.7 * i) * std::cos(0.9 * j) + 0.001 * i));
    std::vector<float> levels;
    for (int k = 1; k <= 12; ++k) levels.push_back(static_cast<float>(-1.0 + k * 2.0 / 13));

    using Seg = std::tuple<float, float, float, float, int>;
    std::multiset<Seg> found;
    const auto lines = Contour_Level_Segments(d, nx, ny, x, y, levels);
    ASSERT_EQ(lines.size(), levels.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        for (std::size_t q = 0; q < lines[k].x1.size(); ++q)
            found.insert({lines[k].x1[q], lines[k].y1[q], lines[k].x2[q], lines[k].y2[q], static_cast<int>(k) + 1});

    std::multiset<Seg> expected;
    std::vector<Point> list(Contour_Point_Capacity);
    std::size_t whole = 0;
    for (int j = 0; j + 1 < ny; ++j) {
        const std::vector<float> row(d.begin() + j * nx, d.begin() + (j + 2) * nx);
        const std::vector<float> ys = {static_cast<float>(j), static_cast<float>(j + 1)};
        int npts = 1;
        Contour_Lines(row, 0, nx - 1, 0, 1, x, ys, levels, 12, npts, list);
        ASSERT_LT(npts, Contour_Point_Capacity);
        for (int p = 1; p + 1 < npts; p += 2) {
            const auto& a = list[static_cast<std::size_t>(p - 1)];
            const auto& b = list[static_cast<std::size_t>(p)];
            expected.insert({a[0], a[1], b[0], b[1], static_cast<int>(a[2])});
        }
        whole += static_cast<std::size_t>(npts - 1) / 2;
    }
    // The grid really overflows one call: more points than the list holds.
    ASSERT_GT(2 * whole, static_cast<std::size_t>(Contour_Point_Capacity));
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(found == expected);
    // A size that does not match gives empty levels.
    for (const auto& l : Contour_Level_Segments(d, nx, ny + 1, x, y, levels)) EXPECT_TRUE(l.x1.empty());
}
