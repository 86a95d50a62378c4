// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/point_list.hpp"

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::group_of;

struct Point {
    std::string label;
    Vec3<float> x;
};

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

Labelled_Points make_list(const std::vector<Point>& points, int capacity = 0) {
    Labelled_Points list;
    if (points.empty() && capacity == 0) return list;
    int status = -1;
    Allocate_Point_List(std::max(capacity, static_cast<int>(points.size())), list, status);
    EXPECT_EQ(status, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        list.Point_Labels[i] = pad(points[i].label, Point_Label_Length);
        list.Point_Coords[i] = points[i].x;
    }
    list.Point_Count = static_cast<int>(points.size());
    return list;
}

Mat3<float> rows(std::initializer_list<std::initializer_list<float>> r) {
    Mat3<float> m{};
    int i = 0;
    for (const auto& row : r) {
        int j = 0;
        for (float v : row) m(i, j++) = v;
        ++i;
    }
    return m;
}

// Whether a - b is a whole-cell translation within tol.
bool same_mod_cells(const Vec3<float>& a, const Vec3<float>& b, double tol = 1e-4) {
    for (int i = 0; i < 3; ++i) {
        const double d = double(a[i]) - double(b[i]);
        if (std::fabs(d - std::round(d)) > tol) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Allocation and release

TEST(PointList, AllocationClearsAndKeepsArraysAlreadyThere) {
    Labelled_Points list;
    int status = 0;
    for (int n : {0, -2}) {
        Allocate_Point_List(n, list, status);
        EXPECT_EQ(status, 1) << n;
        EXPECT_TRUE(list.Point_Labels.empty() && list.Point_Marks.empty() &&
                    list.Point_Coords.empty());
    }
    Allocate_Point_List(3, list, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(list.Point_Labels.size(), 3u);
    ASSERT_EQ(list.Point_Marks.size(), 3u);
    ASSERT_EQ(list.Point_Coords.size(), 3u);
    list.Point_Count = 2;
    list.Point_Labels[2] = pad("Fe1", 12);
    list.Point_Marks[1] = 4;
    list.Point_Coords[0] = {0.5f, 0.5f, 0.5f};
    // A second, larger request keeps the arrays (and their size) and clears them.
    Allocate_Point_List(5, list, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list.Point_Labels.size(), 3u);
    EXPECT_EQ(list.Point_Count, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.Point_Labels[i], std::string(12, ' '));
        EXPECT_EQ(list.Point_Marks[i], 0);
        EXPECT_EQ(list.Point_Coords[i], (Vec3<float>{}));
    }
    list.Point_Count = 3;
    Free_Point_List(list);
    EXPECT_EQ(list.Point_Count, 3);  // left as it was
    EXPECT_TRUE(list.Point_Labels.empty() && list.Point_Marks.empty() && list.Point_Coords.empty());
    Free_Point_List(list);  // nothing allocated: nothing happens
}

// ---------------------------------------------------------------------------
// Transfer into a new cell

struct Expected_Point {
    const char* label;
    Vec3<float> x;
};

struct Transform_Case {
    const char* name;
    Mat3<float> M;
    Vec3<float> origin;
    std::vector<Point> in;
    std::vector<Expected_Point> out;
};

TEST(TransformPointList, SmallCasesByHand) {
    const Mat3<float> identity = Mat3<float>::identity();
    const Mat3<float> doubled_a = rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const std::vector<Transform_Case> cases = {
        // Identity: 1.1,0.2,0.3 is 0.1,0.2,0.3 moved by a whole cell and is dropped;
        // the number counts output points, so Fe1 is the second.
        {"identity",
         identity,
         {0, 0, 0},
         {{"O1", {0.1f, 0.2f, 0.3f}}, {"O2", {1.1f, 0.2f, 0.3f}}, {"Fe1", {0.5f, 0.5f, 0.5f}}},
         {{"O1_1", {0.1f, 0.2f, 0.3f}}, {"Fe1_2", {0.5f, 0.5f, 0.5f}}}},
        // a' = 2a: x' = x/2 and (x+1)/2 on the first axis (t1 = 0, 1; t1 = 2 gives
        // x/2 + 1, a whole cell away). The point at 0 gives 0 and 0.5; its image
        // (0+2)/2 = 1.0 is reduced to 0 and dropped.
        {"doubled a",
         doubled_a,
         {0, 0, 0},
         {{"O1", {0.2f, 0.4f, 0.6f}}, {"Fe1", {0.0f, 0.0f, 0.0f}}},
         {{"O1_1", {0.1f, 0.4f, 0.6f}},
          {"O1_2", {0.6f, 0.4f, 0.6f}},
          {"Fe1_3", {0.0f, 0.0f, 0.0f}},
          {"Fe1_4", {0.5f, 0.0f, 0.0f}}}},
        // Origin at (0.25, 0, 0.5): x' = x - o reduced; 0.1 - 0.25 = -0.15 -> 0.85,
        // 0.3 - 0.5 = -0.2 -> 0.8.
        {"origin shift",
         identity,
         {0.25f, 0.0f, 0.5f},
         {{"S", {0.1f, 0.2f, 0.3f}}},
         {{"S_1", {0.85f, 0.2f, 0.8f}}}},
        {"empty", identity, {0, 0, 0}, {}, {}},
    };
    for (const Transform_Case& c : cases) {
        const Labelled_Points in = make_list(c.in);
        Labelled_Points out = make_list({}, 8);
        int fail = -1;
        Transform_Point_List(c.M, c.origin, in, out, fail);
        EXPECT_EQ(fail, 0) << c.name;
        ASSERT_EQ(out.Point_Count, static_cast<int>(c.out.size())) << c.name;
        for (std::size_t k = 0; k < c.out.size(); ++k) {
            EXPECT_EQ(out.Point_Labels[k], pad(c.out[k].label, 12)) << c.name << " point " << k + 1;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out.Point_Coords[k][i], c.out[k].x[i], 1e-5)
                    << c.name << " point " << k + 1;
        }
    }
}

TEST(TransformPointList, LabelsNumberTheWholeOutput) {
    // a' = 4a, b' = 3b: 12 images of one point. t1 = 0..4, t2 = 0..3, t3 = 0..1
    // with t3 fastest; t2 = 3, t1 = 4 and t3 = 1 repeat earlier images, so image
    // 3 t1 + t2 + 1 is ((x + t1)/4, (y + t2)/3, z): image 10 is t1 = 3, t2 = 0,
    // (3.1/4, 0.1/3, 0.1) = (0.775, 0.0333, 0.1).
    const Mat3<float> M = rows({{4, 0, 0}, {0, 3, 0}, {0, 0, 1}});
    for (const char* source : {"O1", "ABCDEFGHIJKL"}) {
        const Labelled_Points in =
            make_list({{source, {0.1f, 0.1f, 0.1f}}, {"Zn", {0.5f, 0.5f, 0.5f}}});
        Labelled_Points out = make_list({}, 24);
        int fail = -1;
        Transform_Point_List(M, {0, 0, 0}, in, out, fail);
        ASSERT_EQ(fail, 0);
        ASSERT_EQ(out.Point_Count, 24);
        EXPECT_NEAR(out.Point_Coords[9][0], 0.775, 1e-5);
        EXPECT_NEAR(out.Point_Coords[9][1], 0.1 / 3, 1e-5);
        EXPECT_NEAR(out.Point_Coords[9][2], 0.1, 1e-5);
        // The second source's first image follows all 12 of the first.
        EXPECT_EQ(out.Point_Labels[12], pad("Zn_13", 12));
        if (std::string(source) == "O1") {
            EXPECT_EQ(out.Point_Labels[0], pad("O1_1", 12));
            EXPECT_EQ(out.Point_Labels[9], pad("O1_10", 12));
        } else {
            // A 12-character source gives way to the number: 10 + "_1", 9 + "_10".
            EXPECT_EQ(out.Point_Labels[0], "ABCDEFGHIJ_1");
            EXPECT_EQ(out.Point_Labels[9], "ABCDEFGHI_10");
        }
    }
    // Past 999 the number is written whole: a' = 10a, b' = 10b, c' = 10c gives
    // 10^3 images of one point.
    const Labelled_Points in = make_list({{"O1", {0.1f, 0.2f, 0.3f}}});
    Labelled_Points out = make_list({}, 1000);
    int fail = -1;
    Transform_Point_List(rows({{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}), {0, 0, 0}, in, out, fail);
    ASSERT_EQ(fail, 0);
    ASSERT_EQ(out.Point_Count, 1000);
    EXPECT_EQ(out.Point_Labels[998], pad("O1_999", 12));
    EXPECT_EQ(out.Point_Labels[999], pad("O1_1000", 12));
}

// For an integral M the new cell holds |det M| images of every point (the new
// lattice is a sublattice of index |det M| of the old one). Each image must satisfy M^T x' + o = x
// + t for an integral t, the images must differ pairwise, and the way back (axes M^-1, origin
// -(M^T)^-1 o) must give the points again.
TEST(TransformPointList, SupercellsHoldDetImagesAndTransformBack) {
    struct Cell_Case {
        const char* name;
        Mat3<float> M;
        int det;  // by cofactor expansion along the first row
    };
    const std::vector<Cell_Case> cells = {
        {"a' = 2a", rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 2},
        // 1*(1*1 - 0*0) - 1*(-1*1 - 0*0) = 2
        {"C-centred a+b, -a+b, c", rows({{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}), 2},
        // -1*(1 - 1) - 1*(-1 - 1) + 1*(1 + 1) = 4
        {"F from primitive", rows({{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}), 4},
        // 1*(1 + 1) + 1*(0 + 1) = 3: the hexagonal cell of a primitive rhombohedral one
        {"hexagonal from R", rows({{1, -1, 0}, {0, 1, -1}, {1, 1, 1}}), 3},
        // 0 - 1*(1*2 - 0) + 0 = -2: left-handed
        {"b, a, 2c", rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 2}}), -2},
        {"2a, 2b, 2c", rows({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}), 8},
    };
    const std::vector<Point> points = {{"Si1", {0.1234f, 0.2345f, 0.3456f}},
                                       {"O1", {0.7f, 0.05f, 0.9f}},
                                       {"Na1", {0.5f, 0.5f, 0.0f}}};
    const std::vector<Vec3<float>> origins = {{0, 0, 0}, {0.25f, -0.1f, 0.6f}};
    for (const Cell_Case& c : cells)
        for (const Vec3<float>& o : origins) {
            const std::string what = std::string(c.name) + " origin " + std::to_string(o[0]);
            const Labelled_Points in = make_list(points);
            Labelled_Points out = make_list({}, 64);
            int fail = -1;
            Transform_Point_List(c.M, o, in, out, fail);
            ASSERT_EQ(fail, 0) << what;
            ASSERT_EQ(out.Point_Count, 3 * std::abs(c.det)) << what;
            for (int k = 0; k < out.Point_Count; ++k) {
                const std::string& label = out.Point_Labels[k];
                const std::string source = label.substr(0, label.find('_'));
                std::size_t p = 0;
                while (p < points.size() && points[p].label != source) ++p;
                ASSERT_LT(p, points.size()) << what << " " << label;
                EXPECT_EQ(label, pad(source + "_" + std::to_string(k + 1), 12)) << what;
                // Back in the old cell: M^T x' + o.
                Vec3<float> back{};
                for (int i = 0; i < 3; ++i) {
                    double s = o[i];
                    for (int j = 0; j < 3; ++j) s += double(c.M(j, i)) * out.Point_Coords[k][j];
                    back[i] = float(s);
                }
                EXPECT_TRUE(same_mod_cells(back, points[p].x)) << what << " " << label;
                for (int i = 0; i < 3; ++i) {
                    EXPECT_GE(out.Point_Coords[k][i], 0.0f) << what;
                    EXPECT_LT(out.Point_Coords[k][i], 1.0f) << what;
                }
                for (int m = 0; m < k; ++m)
                    EXPECT_FALSE(same_mod_cells(out.Point_Coords[k], out.Point_Coords[m]))
                        << what << " " << k << " " << m;
            }
            // The way back: M^-1 by the adjugate, in double.
            Mat3<double> inv{};
            const Mat3<float>& M = c.M;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3,
                              j2 = (i + 2) % 3;
                    inv(i, j) =
                        (double(M(i1, j1)) * M(i2, j2) - double(M(i1, j2)) * M(i2, j1)) / c.det;
                }
            Mat3<float> Minv{};
            Vec3<float> o_back{};
            for (int i = 0; i < 3; ++i) {
                double s = 0;
                for (int j = 0; j < 3; ++j) {
                    Minv(i, j) = float(inv(i, j));
                    s -= inv(j, i) * o[j];  // -(M^T)^-1 o
                }
                o_back[i] = float(s);
            }
            Labelled_Points again = make_list({}, 64);
            Transform_Point_List(Minv, o_back, out, again, fail);
            ASSERT_EQ(fail, 0) << what;
            ASSERT_EQ(again.Point_Count, 3) << what;
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(same_mod_cells(again.Point_Coords[k], points[k].x))
                    << what << " back " << k;
        }
}

// Images are equal when each component of their difference is within
// Math_Epsilon of an integer, across the cell faces too.
TEST(TransformPointList, ImagesEqualWithinTheMathsTolerance) {
    struct Tolerance_Case {
        float eps;
        std::vector<Point> in;
        std::vector<const char*> kept;
    };
    const std::vector<Tolerance_Case> cases = {
        // B is within 5e-6 of A = 0 in every component (0.999995 -> 1); D is 2e-5
        // from C and stays, E 4e-6 and goes.
        {1e-5f,
         {{"A", {0.0f, 0.0f, 0.0f}},
          {"B", {0.999995f, 0.000005f, 0.999996f}},
          {"C", {0.5f, 0.5f, 0.5f}},
          {"D", {0.50002f, 0.5f, 0.5f}},
          {"E", {0.500004f, 0.5f, 0.5f}}},
         {"A_1", "C_2", "D_3"}},
        // -19.9 reduces to -0.9 ((-19.9 + 10) - trunc(-9.9)), a whole cell from 0.1.
        {1e-5f, {{"A", {-19.9f, 0.5f, 0.5f}}, {"B", {0.1f, 0.5f, 0.5f}}}, {"A_1"}},
        // eps 0.01: 0.004 is 0.009 round the face from 0.995.
        {0.01f,
         {{"A", {0.995f, 0.5f, 0.5f}}, {"B", {0.004f, 0.5f, 0.5f}}, {"C", {0.02f, 0.5f, 0.5f}}},
         {"A_1", "C_2"}},
        // eps 0.2: 0.25 and 0.95 are 0.15 from 0.1; 0.5 is 0.4 away.
        {0.2f,
         {{"A", {0.1f, 0.1f, 0.1f}},
          {"B", {0.25f, 0.1f, 0.1f}},
          {"C", {0.95f, 0.1f, 0.1f}},
          {"D", {0.5f, 0.5f, 0.5f}}},
         {"A_1", "D_2"}},
    };
    for (const Tolerance_Case& c : cases) {
        core::Set_Math_Epsilon(c.eps);
        const Labelled_Points in = make_list(c.in);
        Labelled_Points out = make_list({}, 8);
        int fail = -1;
        Transform_Point_List(Mat3<float>::identity(), {0, 0, 0}, in, out, fail);
        core::Reset_Math_Epsilon();
        ASSERT_EQ(fail, 0) << c.eps;
        ASSERT_EQ(out.Point_Count, static_cast<int>(c.kept.size())) << c.eps;
        for (std::size_t k = 0; k < c.kept.size(); ++k)
            EXPECT_EQ(out.Point_Labels[k], pad(c.kept[k], 12)) << c.eps;
    }
}

// Many images: 40 points in a cell four times larger along each axis give
// 40 x 64 images (|det M| = 64), each mapping back to its source.
TEST(TransformPointList, ManyImagesKeepTheLatticeIdentity) {
    std::vector<Point> points;
    unsigned seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
    };
    for (int i = 0; i < 40; ++i) {
        const float x = next(), y = next(), z = next();  // in order
        points.push_back({std::string(1, 'P').append(std::to_string(i)), {x, y, z}});
    }
    const Labelled_Points in = make_list(points);
    Labelled_Points out = make_list({}, 40 * 64);
    const Vec3<float> o{0.3f, -0.2f, 0.7f};
    int fail = -1;
    Transform_Point_List(rows({{4, 0, 0}, {0, 4, 0}, {0, 0, 4}}), o, in, out, fail);
    ASSERT_EQ(fail, 0);
    ASSERT_EQ(out.Point_Count, 40 * 64);
    for (int k = 0; k < out.Point_Count; ++k) {
        const std::string& label = out.Point_Labels[k];
        const int p = std::stoi(label.substr(1, label.find('_') - 1));
        const Vec3<float>& x = out.Point_Coords[k];
        // 4 x' + o = x + t
        EXPECT_TRUE(
            same_mod_cells({4 * x[0] + o[0], 4 * x[1] + o[1], 4 * x[2] + o[2]}, points[p].x, 1e-4))
            << label;
    }
}

TEST(TransformPointList, FailuresLeaveTheOutputAsItWas) {
    const Labelled_Points in = make_list({{"O1", {0.1f, 0.2f, 0.3f}}});
    const Labelled_Points before = make_list({{"Old", {0.5f, 0.5f, 0.5f}}}, 3);
    struct Failure_Case {
        const char* name;
        Mat3<float> M;
        int fail;
        const char* message;  // geometry error for fail 2
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Failure_Case> cases = {
        {"singular", rows({{1, 0, 0}, {2, 0, 0}, {0, 0, 1}}), 1, nullptr},
        // 2 x 2 x 1 = 4 images do not fit in 3 entries.
        {"output too small", rows({{2, 0, 0}, {0, 2, 0}, {0, 0, 1}}), 2,
         " Dimension of the output point list (3 points) exceeded in Transform_Point_List"},
        // 10001^2 x 2 translations per point.
        {"huge cell", rows({{1e4f, 0, 0}, {0, 1e4f, 0}, {0, 0, 1}}), 2,
         " New cell too large in Transform_Point_List: more than 1000000 translations to try per "
         "point"},
        {"infinite axis", rows({{inf, 0, 0}, {0, 1, 0}, {0, 0, 1}}), -1, nullptr},
    };
    for (const Failure_Case& c : cases) {
        Labelled_Points out = before;
        Clear_Geometry_Error();
        core::Clear_Math3d_Error();
        int fail = 0;
        Transform_Point_List(c.M, {0, 0, 0}, in, out, fail);
        if (c.fail < 0) {
            EXPECT_NE(fail, 0) << c.name;  // whichever check meets it first
        } else {
            EXPECT_EQ(fail, c.fail) << c.name;
        }
        if (c.fail == 1)
            EXPECT_EQ(core::Math3d_Error_Message(), "Singular Matrix: inversion imposible");
        if (c.message) {
            EXPECT_TRUE(Geometry_Error()) << c.name;
            EXPECT_EQ(Geometry_Error_Message(), std::string(c.message)) << c.name;
        }
        EXPECT_EQ(out.Point_Count, 1) << c.name;
        EXPECT_EQ(out.Point_Labels, before.Point_Labels) << c.name;
        EXPECT_EQ(out.Point_Coords, before.Point_Coords) << c.name;
    }
    // An input count beyond its arrays (a released list keeps its count).
    Labelled_Points released = in;
    Free_Point_List(released);
    Labelled_Points out = before;
    Clear_Geometry_Error();
    int fail = 0;
    Transform_Point_List(Mat3<float>::identity(), {0, 0, 0}, released, out, fail);
    EXPECT_EQ(fail, 2);
    EXPECT_EQ(Geometry_Error_Message(),
              " Point count exceeds the arrays of the input list in Transform_Point_List");
    EXPECT_EQ(out.Point_Labels, before.Point_Labels);
    Clear_Geometry_Error();
}

TEST(TransformPointList, InputAndOutputMayBeOneList) {
    // a' = 2a in place: 0.2 -> 0.1, 0.6.
    Labelled_Points list = make_list({{"O1", {0.2f, 0.4f, 0.6f}}}, 2);
    int fail = -1;
    Transform_Point_List(rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0, 0, 0}, list, list, fail);
    ASSERT_EQ(fail, 0);
    ASSERT_EQ(list.Point_Count, 2);
    EXPECT_EQ(list.Point_Labels[0], pad("O1_1", 12));
    EXPECT_EQ(list.Point_Labels[1], pad("O1_2", 12));
    EXPECT_NEAR(list.Point_Coords[0][0], 0.1, 1e-6);
    EXPECT_NEAR(list.Point_Coords[1][0], 0.6, 1e-6);
}

// ---------------------------------------------------------------------------
// Orbits

TEST(SetPointOrbits, CentringRelatesPoints) {
    // 0.6,0.7,0.8 - 0.1,0.2,0.3 = (1/2,1/2,1/2), the I centring. In P 2 2 2 the
    // images of 0.1,0.2,0.3 are (+-0.1, +-0.2, +-0.3) with an even number of
    // signs flipped, none of them 0.6,0.7,0.8.
    Labelled_Points list = make_list(
        {{"A", {0.1f, 0.2f, 0.3f}}, {"B", {0.6f, 0.7f, 0.8f}}, {"C", {0.9f, 0.8f, 0.3f}}});
    list.Point_Marks = {7, 7, 7};
    Set_Point_Orbits(group_of("I 2 2 2"), list);
    // C = (-0.1, -0.2, 0.3) reduced: the two-fold along c of A.
    EXPECT_EQ(list.Point_Marks, (std::vector<int>{1, 1, 1}));
    Set_Point_Orbits(group_of("P 2 2 2"), list);
    EXPECT_EQ(list.Point_Marks, (std::vector<int>{1, 2, 1}));
}

// Orbits as sets: the orbit of a general and of a special position (from
// Orbit_With_Ops, modulo whole cells), mixed in one list, come out as two
// marks, each held by as many points as Position_Orbit counts.
TEST(SetPointOrbits, MarksAreTheOrbitsOfTheGroup) {
    struct Orbit_Case {
        const char* symbol;
        int centre_kind;
        Vec3<float> general, special;
        int general_size, special_size;
    };
    // Orbit sizes: cctbx 2022.9 (Debian python3-cctbx), sgtbx.site_symmetry(uc, group, x,
    // 0.01).multiplicity() with space_group_info("P 31 2 1"), ("R -3 m :H"), ("I m -3 m"), ("P n n
    // n :1"),
    // ("F d -3 m :1") and any_compatible_unit_cell(volume=1000); site symmetry in
    // the comments as cctbx names it.
    const std::vector<Orbit_Case> cases = {
        {"P 31 2 1", 1, {0.13f, 0.29f, 0.41f}, {0.37f, 0.0f, 1.0f / 3.0f}, 6, 3},     // x,0,1/3: 2
        {"R -3 m", 2, {0.13f, 0.29f, 0.41f}, {0.0f, 0.0f, 0.27f}, 36, 6},             // 0,0,z: 3m
        {"I m -3 m", 2, {0.13f, 0.29f, 0.41f}, {0.21f, 0.21f, 0.21f}, 96, 16},        // x,x,x: 3m
        {"P n n n:1", 0, {0.13f, 0.29f, 0.41f}, {0.25f, 0.25f, 0.25f}, 8, 4},         // -1
        {"F d -3 m:1", 0, {0.13f, 0.29f, 0.41f}, {0.125f, 0.125f, 0.125f}, 192, 16},  // -3m
    };
    for (const Orbit_Case& c : cases) {
        const symmetry::Space_Group_Data g = group_of(c.symbol);
        EXPECT_EQ(g.Centre_Kind, c.centre_kind) << c.symbol;
        std::vector<Point> points;
        std::vector<int> expected_mark;
        std::array<int, 3> size{};
        int mark = 0;
        for (const Vec3<float>& x : {c.general, c.special}) {
            ++mark;
            std::vector<Vec3<float>> orbit(192);
            int n = 0;
            symmetry::Orbit_With_Ops(x, g, n, orbit);
            ASSERT_FALSE(symmetry::Symmetry_Error()) << c.symbol;
            size[mark] = symmetry::Position_Orbit(x, g);
            EXPECT_EQ(size[mark], mark == 1 ? c.general_size : c.special_size) << c.symbol;
            EXPECT_EQ(n, size[mark]) << c.symbol << " orbit " << mark;
            for (int k = 0; k < n; ++k) {
                points.push_back({"P", orbit[k]});
                expected_mark.push_back(mark);
            }
        }
        // Interleave from both ends so neither orbit is contiguous: order
        // 0, last, 1, last-1, ...; the first point is of the general orbit.
        std::vector<Point> mixed;
        std::vector<int> mixed_mark;
        for (std::size_t lo = 0, hi = points.size(); lo < hi;) {
            mixed.push_back(points[lo]);
            mixed_mark.push_back(expected_mark[lo++]);
            if (lo < hi) {
                mixed.push_back(points[--hi]);
                mixed_mark.push_back(expected_mark[hi]);
            }
        }
        Labelled_Points list = make_list(mixed);
        Set_Point_Orbits(g, list);
        EXPECT_FALSE(Geometry_Error()) << c.symbol;
        EXPECT_EQ(list.Point_Marks, mixed_mark)
            << c.symbol << " (" << size[1] << " + " << size[2] << " points)";
    }
}

TEST(SetPointOrbits, CountsBeyondTheArraysAreRefused) {
    const symmetry::Space_Group_Data g = group_of("P -1");
    Labelled_Points list = make_list({{"A", {0.1f, 0.2f, 0.3f}}, {"B", {0.9f, 0.8f, 0.7f}}});
    list.Point_Marks = {5, 5};
    list.Point_Count = 3;
    Clear_Geometry_Error();
    Set_Point_Orbits(g, list);
    EXPECT_EQ(Geometry_Error_Message(),
              " Point count exceeds the arrays of the point list in Set_Point_Orbits");
    EXPECT_EQ(list.Point_Marks, (std::vector<int>{5, 5}));
    symmetry::Space_Group_Data broken = g;
    broken.General_Multiplicity = 3;  // two operators held
    list.Point_Count = 2;
    Clear_Geometry_Error();
    Set_Point_Orbits(broken, list);
    EXPECT_EQ(Geometry_Error_Message(),
              " Operator count exceeds the operators of the group in Set_Point_Orbits");
    EXPECT_EQ(list.Point_Marks, (std::vector<int>{5, 5}));
    Clear_Geometry_Error();
    // B = -A reduced: one orbit under the inversion.
    Set_Point_Orbits(g, list);
    EXPECT_FALSE(Geometry_Error());
    EXPECT_EQ(list.Point_Marks, (std::vector<int>{1, 1}));
}

// ---------------------------------------------------------------------------
// Peaks merged into atoms

Atom_Record atom_at(const char* label, const char* symbol, Vec3<float> x) {
    Atom_Record a;
    a.Label = pad(label, 20);
    a.Chem_Symbol = pad(symbol, 2);
    a.Coords = x;
    a.Occ = 1.0f;
    return a;
}

Crystal_Cell cubic_cell(float a) {
    Crystal_Cell cell;
    Build_Crystal_Cell({a, a, a}, {90, 90, 90}, cell);
    return cell;
}

TEST(MergePeaks, ConfirmedAtomsFirstThenTheOthersThenNewPeaks) {
    // Cubic a = 10: 0.01 in a coordinate is 0.1 angstrom. P 1 21/c 1 operators:
    // x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2.
    const Crystal_Cell cell = cubic_cell(10.0f);
    const symmetry::Space_Group_Data g = group_of("P 1 21/c 1");
    Atom_List atoms;
    Allocate_Atom_List(3, atoms);
    atoms.Atoms[0] = atom_at("Fe1", "Fe", {0.1f, 0.2f, 0.3f});
    atoms.Atoms[1] = atom_at("Ca1", "Ca", {0.8f, 0.3f, 0.9f});
    atoms.Atoms[2] = atom_at("O1", "O", {0.4f, 0.1f, 0.2f});
    const std::vector<std::array<float, 4>> peaks = {
        // 1: its image -x,y+1/2,-z+1/2 is (0.4, 0.1, 0.19), 0.1 A from O1.
        {0.6f, 0.6f, 0.31f, 5.0f},
        // 2: an inversion centre, far from every atom (images 0.5,0.5,0.5 and 0.5,0,0).
        {0.5f, 0.5f, 0.5f, 3.5f},
        // 3: general, images (0.25,0.75,0.5), (0.75,0.25,0), (0.75,0.25,0.5), (0.25,0.75,0).
        {0.25f, 0.75f, 0.5f, 2.0f},
        // 4: 0.3 A from Fe1 (0.03 along a): no match.
        {0.13f, 0.2f, 0.3f, 1.5f},
        // 5: 0.1 A from Fe1, but peak 6 matches Fe1 later and wins.
        {0.1f, 0.21f, 0.3f, 1.2f},
        // 6: 0.2 A from Fe1.
        {0.12f, 0.2f, 0.3f, 1.1f},
    };
    // Ca1 (0.8,0.3,0.9) is 0.9 in z from the nearest image (0.75,0.25,0): no
    // match without the neighbouring cells.
    Atom_List merged;
    Allocate_Atom_List(9, merged);
    Merge_Peaks_Into_Atoms(cell, atoms, static_cast<int>(peaks.size()), peaks, g, merged);
    // 3 atoms + peaks 2, 3, 4, 5 in no match.
    ASSERT_EQ(merged.Num_Atoms, 7);
    ASSERT_EQ(merged.Atoms.size(), 7u);
    Atom_Record fe = atoms.Atoms[0], o = atoms.Atoms[2];
    fe.Chem_Symbol = " 6";
    o.Chem_Symbol = " 1";
    EXPECT_EQ(merged.Atoms[0], fe);
    EXPECT_EQ(merged.Atoms[1], o);
    EXPECT_EQ(merged.Atoms[2], atoms.Atoms[1]);
    // Mult: 2 on the inversion centre, 4 for a general position of P 1 21/c 1.
    const struct {
        const char* label;
        int peak, mult;
    } new_atoms[] = {{"Pk_4", 2, 2}, {"Pk_5", 3, 4}, {"Pk_6", 4, 4}, {"Pk_7", 5, 4}};
    for (int i = 0; i < 4; ++i) {
        const Atom_Record& a = merged.Atoms[3 + i];
        const auto& p = peaks[new_atoms[i].peak - 1];
        Atom_Record expected;
        expected.Label = pad(new_atoms[i].label, 20);
        expected.Chem_Symbol = "**";
        expected.Coords = {p[0], p[1], p[2]};
        expected.Occ = p[3];
        expected.Active = true;
        expected.Mult = new_atoms[i].mult;
        EXPECT_EQ(a, expected) << new_atoms[i].label;
    }
}

TEST(MergePeaks, EdgeCases) {
    const Crystal_Cell cell = cubic_cell(10.0f);
    const symmetry::Space_Group_Data p1 = group_of("P 1");
    Atom_List atoms;
    Allocate_Atom_List(1, atoms);
    atoms.Atoms[0] = atom_at("Fe1", "Fe", {0.999f, 0.5f, 0.5f});
    Atom_List merged;
    // 0.02 A apart across the cell face, but compared within the cell: no match.
    const std::vector<std::array<float, 4>> across = {{0.001f, 0.5f, 0.5f, 1.0f}};
    Merge_Peaks_Into_Atoms(cell, atoms, 1, across, p1, merged);
    ASSERT_EQ(merged.Num_Atoms, 2);
    EXPECT_EQ(merged.Atoms[0], atoms.Atoms[0]);
    EXPECT_EQ(merged.Atoms[1].Label, pad("Pk_2", 20));
    EXPECT_EQ(merged.Atoms[1].Mult, 1);

    // No atoms (also a negative count): every peak, Pk_1, Pk_2.
    const std::vector<std::array<float, 4>> two = {{0.1f, 0.1f, 0.1f, 1.0f},
                                                   {0.6f, 0.6f, 0.6f, 2.0f}};
    for (int n : {0, -3}) {
        Atom_List none;
        Allocate_Atom_List(n, none);
        Merge_Peaks_Into_Atoms(cell, none, 2, two, p1, merged);
        ASSERT_EQ(merged.Num_Atoms, 2) << n;
        ASSERT_EQ(merged.Atoms.size(), 2u) << n;
        EXPECT_EQ(merged.Atoms[0].Label, pad("Pk_1", 20)) << n;
        EXPECT_EQ(merged.Atoms[1].Label, pad("Pk_2", 20)) << n;
        EXPECT_EQ(merged.Atoms[1].Occ, 2.0f) << n;
    }

    // Peak number 100 confirms the atom: "**"; peaks 1..99 (far) become
    // Pk_2 .. Pk_100.
    std::vector<std::array<float, 4>> many(100, {0.5f, 0.5f, 0.0f, 1.0f});
    many[99] = {0.999f, 0.5f, 0.505f, 9.0f};  // 0.05 A from Fe1
    Merge_Peaks_Into_Atoms(cell, atoms, 100, many, p1, merged);
    ASSERT_EQ(merged.Num_Atoms, 100);
    EXPECT_EQ(merged.Atoms[0].Chem_Symbol, "**");
    EXPECT_EQ(merged.Atoms[99].Label, pad("Pk_100", 20));
    // Only the first n_peaks peaks are read: with 99 the atom is unconfirmed.
    Merge_Peaks_Into_Atoms(cell, atoms, 99, many, p1, merged);
    ASSERT_EQ(merged.Num_Atoms, 100);
    EXPECT_EQ(merged.Atoms[0], atoms.Atoms[0]);

    // The merged list may be the atom list itself.
    Atom_List same = atoms;
    Merge_Peaks_Into_Atoms(cell, same, 1, across, p1, same);
    ASSERT_EQ(same.Num_Atoms, 2);
    EXPECT_EQ(same.Atoms[0], atoms.Atoms[0]);
    EXPECT_EQ(same.Atoms[1].Label, pad("Pk_2", 20));
}

TEST(MergePeaks, CountsBeyondTheArraysAreRefused) {
    const Crystal_Cell cell = cubic_cell(10.0f);
    const symmetry::Space_Group_Data p1 = group_of("P 1");
    const std::vector<std::array<float, 4>> one = {{0.1f, 0.1f, 0.1f, 1.0f}};
    Atom_List atoms;
    Allocate_Atom_List(2, atoms);
    Atom_List released = atoms;
    Free_Atom_List(released);  // Num_Atoms stays 2 with no atoms
    symmetry::Space_Group_Data broken = p1;
    broken.General_Multiplicity = 2;
    struct Refusal {
        const Atom_List* atoms;
        int n_peaks;
        const symmetry::Space_Group_Data* group;
        const char* message;
    } cases[] = {
        {&released, 1, &p1, " Atom count exceeds the atoms of the list in Merge_Peaks_Into_Atoms"},
        {&atoms, 2, &p1, " Peak count exceeds the peaks given in Merge_Peaks_Into_Atoms"},
        {&atoms, 1, &broken,
         " Operator count exceeds the operators of the group in Merge_Peaks_Into_Atoms"},
    };
    for (const Refusal& c : cases) {
        Atom_List merged;
        Allocate_Atom_List(4, merged);
        Clear_Atom_Error();
        Merge_Peaks_Into_Atoms(cell, *c.atoms, c.n_peaks, one, *c.group, merged);
        EXPECT_EQ(Atom_Error_Message(), std::string(c.message));
        EXPECT_EQ(merged.Num_Atoms, 0) << c.message;
        EXPECT_TRUE(merged.Atoms.empty()) << c.message;
    }
    Clear_Atom_Error();
}

}  // namespace
}  // namespace kestrel::crystal
