// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_isosurface.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kestrel::instrument;
using Key = std::array<long, 3>;

// Corners (1-based) of edges 1..12, as in the edge table.
constexpr int edge_corner[12][2] = {{1, 2}, {2, 3}, {4, 3}, {1, 4}, {5, 6}, {6, 7},
                                    {8, 7}, {5, 8}, {1, 5}, {2, 6}, {4, 8}, {3, 7}};

// Derives the edges a surface must cut from the corner flags alone, independently of the table.
// Bit c - 1 of n is the flag of corner c, and an edge is crossed when its two ends differ. For n =
// 1 only corner 1 is set, which gives edges 1, 4 and 9. Inverting all flags (255 - n) gives the
// same set.
std::set<int> crossed_edges(int n) {
    std::set<int> s;
    for (int e = 0; e < 12; ++e)
        if (((n >> (edge_corner[e][0] - 1)) & 1) != ((n >> (edge_corner[e][1] - 1)) & 1)) s.insert(e + 1);
    return s;
}

// Compares a few rows literally, then holds all 256 to general rules. A row is a group count, a
// kind, and up to twelve edge numbers padded with zeros: row 3 is one group of kind 2 on edges 2,
// 4, 9 and 10.
TEST(CubePolygonTable, TellingRowsAndRulesOfEveryRow) {
    const auto& t = Cube_Polygon_Table();
    // Rows as given (count, kind, edges).
    const std::map<int, std::vector<int>> telling = {
        {1, {1, 1, 1, 4, 9}}, {3, {1, 2, 2, 4, 9, 10}}, {5, {2, 1, 1, 4, 9, 2, 3, 12}},
        {7, {1, 3, 9, 10, 12, 3, 4, 9, 12}}, {21, {1, 3, 2, 3, 12, 1, 4, 8, 5}},
        {27, {2, 5, 2, 5, 10, 3, 8, 11, 3, 5}}, {30, {1, 4, 5, 8, 9, 10, 11, 12, 1, 10, 11, 4}},
        {31, {1, 6, 5, 10, 8, 11, 12, 10, 8}}, {60, {2, 2, 2, 4, 11, 12, 6, 8, 9, 10}},
        {127, {1, 1, 7, 8, 11}}, {248, {3, 1, 3, 4, 12, 4, 9, 12, 9, 10, 12}}, {252, {2, 1, 2, 4, 9, 2, 9, 10}}};
    for (const auto& [n, v] : telling)
        for (std::size_t q = 0; q < 14; ++q) EXPECT_EQ(t[n][q], q < v.size() ? v[q] : 0) << "row " << n << " at " << q;
    // Edge numbers taken by one group, indexed by kind; kind 0 marks an empty row. Row 27 has two
    // groups of kind 5, so 2 * 4 = 8 entries are in use.
    const int per_group[7] = {0, 3, 4, 7, 10, 4, 7};
    for (int n = 0; n < 256; ++n) {
        const auto& row = t[static_cast<std::size_t>(n)];
        // With all corners alike no edge is crossed. These rows have kind 0, so they must leave
        // before the range check on the kind.
        if (n == 0 || n == 255) {
            EXPECT_EQ(row, Cube_Polygon_Row{}) << n;
            continue;
        }
        ASSERT_GE(row[1], 1) << n;
        ASSERT_LE(row[1], 6) << n;
        if (n >= 128) EXPECT_EQ(row[1], 1) << n;
        const int used = row[0] * per_group[row[1]];
        ASSERT_LE(used, 12) << n;
        std::set<int> edges;
        // A set is used because groups may share edges: row 7 lists 9 and 12 twice, yet crosses
        // only edges 3, 4, 9, 10 and 12.
        for (int q = 0; q < 12; ++q) {
            if (q < used) edges.insert(row[static_cast<std::size_t>(2 + q)]);
            else EXPECT_EQ(row[static_cast<std::size_t>(2 + q)], 0) << n;
        }
        // Every crossed edge is a vertex of the row, and no other edge.
        EXPECT_EQ(edges, crossed_edges(n)) << "row " << n;
    }
    // Kind 5 and 6 rows are exactly the named ones.
    for (int n = 0; n < 128; ++n) {
        // Rows from 128 up need no check here, as the loop above holds them to kind 1.
        const bool five = n == 27 || n == 39 || n == 78 || n == 114, six = n == 31 || n == 55 || n == 59;
        EXPECT_EQ(t[static_cast<std::size_t>(n)][1] == 5, five) << n;
        EXPECT_EQ(t[static_cast<std::size_t>(n)][1] == 6, six) << n;
    }
}

// A set of flags and its inverse share a pair of indices, n and 255 - n. The second argument picks
// the member: false the one below 128, true the other. Eight set flags therefore give 0 or 255.
TEST(CubePolygonTable, Companions) {
    EXPECT_EQ(Cube_Index({1, 0, 0, 0, 0, 0, 0, 0}, false), 1);
    EXPECT_EQ(Cube_Index({1, 0, 0, 0, 0, 0, 0, 0}, true), 254);
    EXPECT_EQ(Cube_Index({1, 1, 1, 1, 1, 1, 1, 1}, false), 0);
    EXPECT_EQ(Cube_Index({1, 1, 1, 1, 1, 1, 1, 1}, true), 255);
    for (int n = 0; n < 256; ++n) {
        const auto f = Cube_Corner_Flags(n);
        // The half has to be chosen from n, since the flags alone do not tell it: with false,
        // index 200 would come back as 55.
        EXPECT_EQ(Cube_Index(f, n >= 128), n);
    }
    // Edge 11 runs from corner 4 to corner 8, along z at x = 0, y = 1, so its midpoint has z =
    // 0.5. Edge 13 lies outside 1..12 and gives the origin.
    EXPECT_EQ(Cube_Edge_Point(11), (kestrel::core::Vec3<float>{0, 1, 0.5f}));
    EXPECT_EQ(Cube_Edge_Point(13), (kestrel::core::Vec3<float>{0, 0, 0}));
    // (1.5 - 2) / (0 - 2) = 0.25 on edge 1; equal ends give the midpoint.
    EXPECT_EQ(Cube_Edge_Crossing(1, 1.5f, {2, 0, 0, 0, 0, 0, 0, 0}), (kestrel::core::Vec3<float>{0.25f, 0, 0}));
    // Both ends hold 2 here, so the interpolation above would divide by zero.
    EXPECT_EQ(Cube_Edge_Crossing(1, 1.5f, {2, 2, 0, 0, 0, 0, 0, 0}), (kestrel::core::Vec3<float>{0.5f, 0, 0}));
    // Edge 12 (corners 3-7) along z at x = y = 1: (1 - 0) / (4 - 0) = 0.25.
    EXPECT_EQ(Cube_Edge_Crossing(12, 1.0f, {0, 0, 0, 0, 0, 0, 4, 0}), (kestrel::core::Vec3<float>{1, 1, 0.25f}));
}

// Holds two independent references: a small sampled grid with its expected vertices, and a blob
// given only by its parameters and areas, whose samples make_blob computes.
struct Iso_Reference {
    int nx = 0, ny = 0, nz = 0;
    float level = 0;
    std::vector<float> rho;
    std::set<Key> vertices;
    int blob_n = 0;
    float centre[3] = {}, sigma = 0, blob_level = 0;
    double area = 0, binarised_area = 0;
};

// Each leading word says which values follow; label words between values are read into w and
// dropped. If the file cannot be opened the loop never runs and the defaults are returned, which
// the size checks at the start of the tests catch.
Iso_Reference read_reference() {
    // Written by tools/instrument/map_isosurface_reference.py (skimage marching_cubes).
    std::ifstream in(KESTREL_INSTRUMENT_TEST_DATA "/maps/map_isosurface_reference.txt");
    Iso_Reference r;
    std::string w;
    while (in >> w) {
        if (w[0] == '#') std::getline(in, w);
        else if (w == "grid") {
            in >> r.nx >> r.ny >> r.nz >> w >> r.level;
            r.rho.resize(static_cast<std::size_t>(r.nx * r.ny * r.nz));
            for (float& v : r.rho) in >> v;
        } else if (w == "vertices") {
            int n = 0;
            in >> n;
            for (int q = 0; q < n; ++q) {
                Key k{};
                in >> k[0] >> k[1] >> k[2];
                r.vertices.insert(k);
            }
        } else if (w == "blob") {
            in >> r.blob_n >> w >> r.centre[0] >> r.centre[1] >> r.centre[2] >> w >> r.sigma >> w >> r.blob_level;
        } else if (w == "area") {
            in >> r.area;
        } else if (w == "binarised_area") {
            in >> r.binarised_area;
        }
    }
    return r;
}

// Turns a vertex in cell fractions into whole half-steps of the grid, so that midpoints compare
// exactly. With n = 10, -0.05 becomes -1. Rounding absorbs the float error that would otherwise
// split equal vertices in a set or map.
Key key_of(const Iso_Vertex& v, const int n[3]) {
    return {std::lround(2.0 * v[0] * n[0]), std::lround(2.0 * v[1] * n[1]), std::lround(2.0 * v[2] * n[2])};
}

TEST(CalcIsoSurface, VerticesOfSkimageOnABinarisedGrid) {
    const Iso_Reference r = read_reference();
    ASSERT_EQ(r.rho.size(), 210u);
    ASSERT_GT(r.vertices.size(), 100u);
    const int n[3] = {r.nx, r.ny, r.nz};
    std::vector<Iso_Vertex> v(Iso_Vertex_Capacity);
    const float levels[1] = {r.level};
    // The second option also shows that leading blanks and lower case are accepted.
    for (const char* option : {"TT", "  tr"}) {
        int counts[1] = {-1};
        Calc_Iso_Surface({r.rho.data(), r.nx, r.ny, r.nz}, levels, option, counts, v);
        // A set, because neighbouring polygons repeat vertices and the order of the list is not
        // part of the comparison.
        std::set<Key> ours;
        for (int q = 0; q < counts[0]; ++q) ours.insert(key_of(v[static_cast<std::size_t>(q)], n));
        EXPECT_EQ(ours, r.vertices) << option;
        bool all_triangles = true;
        for (int q = 0; q < counts[0]; ++q) all_triangles = all_triangles && v[static_cast<std::size_t>(q)][3] == 1.0f;
        // The fourth component is 1 on vertices of plain triangles. The third character is 't'
        // only in the second option; in "TT" it is the terminating zero. So "tr" must give
        // triangles alone, while "TT" must give at least one vertex marked otherwise.
        EXPECT_EQ(all_triangles, option[2] == 't') << option;
    }
}

// Samples a Gaussian of peak 1 on an n^3 grid with i running fastest, the layout handed to
// Calc_Iso_Surface.
std::vector<float> make_blob(const Iso_Reference& r) {
    const int n = r.blob_n;
    std::vector<float> g(static_cast<std::size_t>(n * n * n));
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double r2 = 0;
                const int idx[3] = {i, j, k};
                for (int a = 0; a < 3; ++a) {
                    const double d = std::fabs(static_cast<double>(idx[a]) / n - r.centre[a]);
                    // The shorter way round the periodic cell: a distance of 0.9 counts as 0.1.
                    // This holds for distances up to 1.
                    const double m = std::min(d, 1 - d);
                    r2 += m * m;
                }
                g[static_cast<std::size_t>(i + n * (j + n * k))] =
                    static_cast<float>(std::exp(-r2 / (2.0 * r.sigma * r.sigma)));
            }
    return g;
}

// Checks the triangle list as a surface: its total area against two references, and its closure by
// counting how many triangles use each edge.
TEST(CalcIsoSurface, BlobAreaAndClosedTriangleMesh) {
    const Iso_Reference r = read_reference();
    ASSERT_EQ(r.blob_n, 32);
    const std::vector<float> g = make_blob(r);
    const int n = r.blob_n, dims[3] = {n, n, n};
    std::vector<Iso_Vertex> v(Iso_Vertex_Capacity);
    const float levels[1] = {r.blob_level};
    int counts[1] = {0};
    Calc_Iso_Surface({g.data(), n, n, n}, levels, "TR", counts, v);
    // The loop below takes vertices in threes and would read past the counted ones if a triangle
    // were incomplete.
    ASSERT_EQ(counts[0] % 3, 0);
    double area = 0;
    std::map<std::pair<Key, Key>, int> edge_use;
    for (int q = 0; q < counts[0]; q += 3) {
        double p[3][3];
        Key k[3];
        for (int c = 0; c < 3; ++c) {
            k[c] = key_of(v[static_cast<std::size_t>(q + c)], dims);
            // Scaled from cell fractions to grid steps, so the area comes out in squared steps.
            for (int a = 0; a < 3; ++a) p[c][a] = v[static_cast<std::size_t>(q + c)][static_cast<std::size_t>(a)] * n;
        }
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // Half the length of the cross product of two sides is the triangle's area.
        area += 0.5 * std::sqrt(std::pow(u[1] * w[2] - u[2] * w[1], 2) + std::pow(u[2] * w[0] - u[0] * w[2], 2) +
                                std::pow(u[0] * w[1] - u[1] * w[0], 2));
        // Sorting the two ends makes an edge the same key whichever way a triangle runs along it;
        // the remainder closes the third side, from vertex 2 back to 0.
        for (int c = 0; c < 3; ++c) ++edge_use[std::minmax(k[c], k[(c + 1) % 3])];
    }
    // Against skimage's midpoint surface of the binarised blob: within 2 %;
    // against its interpolated surface the terraced midpoint mesh is larger
    // (7 % at 32^3), within 10 %.
    EXPECT_NEAR(area / r.binarised_area, 1.0, 0.02);
    EXPECT_NEAR(area / r.area, 1.0, 0.10);
    // A blob away from the walk's ends: every mesh edge is shared by two triangles.
    for (const auto& [edge, uses] : edge_use) ASSERT_EQ(uses, 2);
}

TEST(CalcIsoSurface, WalkRangeLimitsStepsAndCapacity) {
    // 10^3 grid, one point above the level at grid point 0: the walk starts
    // one cube below the faces, so the cube at first corner -2/10 is visited.
    std::vector<float> g(1000, 0.0f);
    g[0] = 1.0f;
    std::vector<Iso_Vertex> v(200);
    const float levels[2] = {0.5f, 2.0f};
    int counts[2] = {-1, -1};
    Calc_Iso_Surface({g.data(), 10, 10, 10}, levels, "TT", counts, v);
    // Point 0 and its periodic repeats at 1 on each axis (8 copies) each sit
    // in 8 cubes, a triangle per cube: 64 triangles.
    EXPECT_EQ(counts[0], 192);
    // The second level, 2, lies above every value of the grid, so its count must be set to 0
    // rather than stay at -1.
    EXPECT_EQ(counts[1], 0);
    float xmin = 9, xmax = -9;
    for (int q = 0; q < counts[0]; ++q) xmin = std::min(xmin, v[q][0]), xmax = std::max(xmax, v[q][0]);
    // Vertices sit at edge midpoints, half a step of 0.1 beyond the points at 0 and 1: 0 - 0.05
    // and 1 + 0.05.
    EXPECT_FLOAT_EQ(xmin, -0.05f);
    EXPECT_FLOAT_EQ(xmax, 1.05f);
    // Reversed limits act like the default box.
    int counts2[2] = {0, 0};
    Calc_Iso_Surface({g.data(), 10, 10, 10}, levels, "TT", counts2, v, std::array<float, 6>{1, 0, 1, 0, 1, 0});
    EXPECT_EQ(counts2[0], 192);
    // A corner equal to the level is flagged.
    const float at_level[1] = {1.0f};
    Calc_Iso_Surface({g.data(), 10, 10, 10}, at_level, "TT", counts2, v);
    EXPECT_EQ(counts2[0], 192);
    // Capacity: a list of 4 points holds one triangle of the 64.
    int counts3[1] = {0};
    Calc_Iso_Surface({g.data(), 10, 10, 10}, std::span<const float>(levels, 1), "TT", counts3,
                     std::span<Iso_Vertex>(v.data(), 4));
    // A second triangle would need places 4 to 6, so the list ends after a whole triangle and the
    // fourth place is not counted.
    EXPECT_EQ(counts3[0], 3);
    // No levels: nothing written.
    Calc_Iso_Surface({g.data(), 10, 10, 10}, {}, "TT", counts3, v);
}

}  // namespace
