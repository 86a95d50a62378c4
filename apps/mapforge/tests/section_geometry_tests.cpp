// SPDX-License-Identifier: GPL-3.0-or-later
// The section geometry: the cell's orthogonalisation against cctbx, the
// transform round trip, the passive rotations and the plane frame, the
// oblique and plane resampling against scipy's map_coordinates (the table
// of tools/apps/mapforge_contours.py), the layer wrap, the sign filter and
// the value under the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "contour_oracle_support.hpp"
#include "map_test_support.hpp"
#include "section_geometry.hpp"

namespace {

using namespace mapforge_test;
using V3 = kestrel::core::Vec3<float>;

class Section_Geometry : public Map_Test {};

TEST_F(Section_Geometry, OrthogonalisationMatchesCctbx) {
    // Cr_Orth_cel^T Cr_Orth_cel is the metric whatever the Cartesian frame:
    // cctbx metrical_matrix() gives a2 b2 c2 ab ac bc.
    const auto m = oracle_numbers("metric");
    kestrel::crystal::Crystal_Cell cell;
    kestrel::crystal::Build_Crystal_Cell({float(m[0]), float(m[1]), float(m[2])}, {float(m[3]), float(m[4]), float(m[5])},
                                         cell);
    const double g[3][3] = {{m[6], m[9], m[10]}, {m[9], m[7], m[11]}, {m[10], m[11], m[8]}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double mtm = 0;
            for (int k = 0; k < 3; ++k) mtm += double(cell.Cr_Orth_cel(k, i)) * cell.Cr_Orth_cel(k, j);
            EXPECT_NEAR(mtm, g[i][j], 2e-5 * 53.29) << i << j;
        }
    // In the frame with x along a the matrix is cctbx's
    // orthogonalization_matrix() itself (rows as written).
    const auto o = oracle_numbers("orth", 6);
    kestrel::crystal::Build_Crystal_Cell({float(m[0]), float(m[1]), float(m[2])}, {float(m[3]), float(m[4]), float(m[5])},
                                         cell, std::string_view("A"));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(cell.Cr_Orth_cel(i, j), o[3 * i + j], 1e-5) << i << j;
        }
}

TEST_F(Section_Geometry, TransformsZeroAndRoundTrip) {
    mf::Map_Data& d = mf::The_Map_Data();
    kestrel::crystal::Build_Crystal_Cell({10, 10, 10}, {90, 90, 90}, d.Cell);
    // Cubic 10 A: (1, 0, 0) is 10 A along x; 5e-6 of a cell is 5e-5 A,
    // below the 1e-4 that is zeroed.
    EXPECT_EQ(mf::Transform_Map_Vector({1, 0, 0}), (V3{10, 0, 0}));
    EXPECT_EQ(mf::Transform_Map_Vector({0.000005f, 0.25f, 0}), (V3{0, 2.5f, 0}));
    EXPECT_EQ(mf::Inverse_Map_Vector({0.0005f, 5, 0}), (V3{0, 0.5f, 0}));

    const auto m = oracle_numbers("metric");
    kestrel::crystal::Build_Crystal_Cell({float(m[0]), float(m[1]), float(m[2])}, {float(m[3]), float(m[4]), float(m[5])},
                                         d.Cell);
    const V3 points[] = {{0.1f, 0.7f, -0.3f}, {1.25f, 0.5f, 0.75f}, {-2.0f, 3.5f, 0.125f}};
    for (const V3& f : points) {
        const V3 back = mf::Inverse_Map_Vector(mf::Transform_Map_Vector(f));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back[i], f[i], 2e-6f * 4) << i;
        }
    }
}

TEST_F(Section_Geometry, RotationsArePassive) {
    struct Case {
        V3 (*rotate)(const V3&, float);
        V3 in, out;
    };
    // By 90 degrees, the frame turned: about z (1,0,0) -> (0,-1,0); about x
    // (0,1,0) -> (0,0,-1); about y (1,0,0) -> (0,0,1).
    const Case cases[] = {{mf::Rotate_About_Z, {1, 0, 0}, {0, -1, 0}},
                          {mf::Rotate_About_X, {0, 1, 0}, {0, 0, -1}},
                          {mf::Rotate_About_Y, {1, 0, 0}, {0, 0, 1}}};
    for (const Case& c : cases) {
        const V3 r = c.rotate(c.in, 90.0f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(r[i], c.out[i], 1e-6f);
        }
    }
}

TEST_F(Section_Geometry, PlaneFrameTakesTheNormalToZ) {
    mf::Section_View& s = mf::The_Section_View();
    const V3 normals[] = {{1, 2, 3}, {-0.5f, 0.25f, -2}, {0, 0, 1}, {3, -4, 0}, {0.2f, -0.9f, 0.1f}};
    for (const V3& n : normals) {
        // The plane command's angles: turn = atan2(b, a) takes the normal
        // into the xz plane as (rho, 0, c), rho = |(a, b)|; tilt = acos(c/|n|)
        // about y then gives (cos t rho - sin t c, 0, sin t rho + cos t c) =
        // (0, 0, |n|).
        const double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        s.Plane_Turn = float(std::atan2(n[1], n[0]) * 180 / std::numbers::pi);
        s.Plane_Tilt = float(std::acos(n[2] / len) * 180 / std::numbers::pi);
        const V3 unit{float(n[0] / len), float(n[1] / len), float(n[2] / len)};
        const V3 z = mf::Rotate_To_Plane(unit);
        EXPECT_NEAR(z[0], 0, 1e-6f);
        EXPECT_NEAR(z[1], 0, 1e-6f);
        EXPECT_NEAR(z[2], 1, 1e-6f);
        // And back, for any vector.
        const V3 v{0.3f, -1.7f, 2.2f};
        const V3 back = mf::Rotate_From_Plane(mf::Rotate_To_Plane(v));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back[i], v[i], 2e-6f);
        }
    }
}

// The hexagonal map of the table, its xy section on the Cartesian box.
class Oblique_Section : public Section_Geometry {
  protected:
    void SetUp() override {
        Section_Geometry::SetUp();
        load_oracle_map("map", "density", "A");
        const auto o = oracle_numbers("oblique");
        layer = int(o[0]);
        mf::Section_View& s = mf::The_Section_View();
        s.Section_Axis = 1;
        s.Grid_Min = {0, 0, 0};
        s.Grid_Step = {1.0f / 12, 1.0f / 10, 1.0f / 6};
        for (int k = 0; k < 6; ++k) s.Cartesian_Box[k] = float(o[1 + k]);
        nh = int(o[8]), nv = int(o[9]);
        clear();
        expected = oracle_numbers("oblique_values");
    }
    void clear() {
        mf::Section_View& s = mf::The_Section_View();
        s.Section_Columns = nh;
        s.Section_Rows = nv;
        s.Section_Values.assign(std::size_t(nh) * nv, 0.0f);
    }
    int layer = 0, nh = 0, nv = 0;
    std::vector<double> expected;
};

TEST_F(Oblique_Section, LayerMatchesScipyGridWrap) {
    int h = 0, v = 0;
    mf::Add_Oblique_Layer(layer, h, v);
    // 2 (N + 1) - 1 points each way.
    EXPECT_EQ(h, 25);
    EXPECT_EQ(v, 21);
    const auto& S = mf::The_Section_View().Section_Values;
    ASSERT_EQ(expected.size(), S.size());
    for (std::size_t k = 0; k < S.size(); ++k) {
        EXPECT_NEAR(S[k], expected[k], 2e-5) << k;
    }
}

TEST_F(Oblique_Section, LayerAfterTheLastIsTheFirstAndFilterKeepsSigns) {
    // Layer N_c + 1 reads layer 1's density; with alpha = beta = 90 its
    // in-plane fractions do not depend on the layer height.
    int h = 0, v = 0;
    mf::Add_Oblique_Layer(1, h, v);
    const std::vector<float> first = mf::The_Section_View().Section_Values;
    clear();
    mf::Add_Oblique_Layer(7, h, v);
    EXPECT_EQ(mf::The_Section_View().Section_Values, first);

    // Positive values only: the negative ones leave S as it was (0 here).
    mf::Section_View& s = mf::The_Section_View();
    s.Sum_All = false;
    s.Sum_Positive = true;
    clear();
    mf::Add_Oblique_Layer(layer, h, v);
    int negatives = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (expected[k] < -1e-4) {
            ++negatives;
            EXPECT_EQ(s.Section_Values[k], 0.0f) << k;
        } else if (expected[k] > 1e-4) {
            EXPECT_NEAR(s.Section_Values[k], expected[k], 2e-5) << k;
        }
    }
    EXPECT_GT(negatives, 50);
}

TEST_F(Oblique_Section, DefinedPlaneMatchesScipyPlainAndThick) {
    mf::Section_View& s = mf::The_Section_View();
    for (const char* key : {"plane", "thick"}) {
        const auto p = oracle_numbers(key);
        s.Plane_Tilt = float(p[0]);
        s.Plane_Turn = float(p[1]);
        s.Plane_U_Range = {float(p[2]), float(p[3])};
        s.Plane_V_Range = {float(p[4]), float(p[5])};
        s.Plane_Offset = float(p[6]);
        s.Added_Range = {float(p[7]), float(p[8])};
        s.Added_Layers = p[7] != 0;
        s.Section_Columns = s.Section_Rows = 50;
        s.Section_Values.assign(2500, 0.0f);
        mf::Add_Plane_Section();
        const auto want = oracle_numbers(std::string(key) + "_values");
        ASSERT_EQ(want.size(), 2500u);
        // The thick plane sums 11 slices.
        const double tol = s.Added_Layers ? 11 * 2e-5 : 2e-5;
        for (std::size_t k = 0; k < 2500; ++k) {
            EXPECT_NEAR(s.Section_Values[k], want[k], tol) << key << " " << k;
        }
    }
}

TEST_F(Oblique_Section, ValueUnderThePointerIsBilinear) {
    mf::Section_View& s = mf::The_Section_View();
    mf::The_Section_View().Oblique_Cell = {true, false, false};
    int h = 0, v = 0;
    mf::Add_Oblique_Layer(layer, h, v);
    const float h0 = s.Cartesian_Box[0], dh = s.Cartesian_Box[1], v0 = s.Cartesian_Box[3], dv = s.Cartesian_Box[4];
    auto S = [&](int i, int j) { return s.Section_Values[std::size_t(i) + std::size_t(nh) * j]; };
    // On a grid point: its value; at the centre of a cell: the mean of the
    // four corners; a quarter along h on a grid line: 3/4 a + 1/4 b.
    EXPECT_NEAR(mf::Section_Value_At(h0 + 4 * dh, v0 + 7 * dv), S(4, 7), 1e-5);
    EXPECT_NEAR(mf::Section_Value_At(h0 + 4.5f * dh, v0 + 7.5f * dv),
                (S(4, 7) + S(5, 7) + S(4, 8) + S(5, 8)) / 4, 1e-5);
    EXPECT_NEAR(mf::Section_Value_At(h0 + 10.25f * dh, v0 + 3 * dv), 0.75f * S(10, 3) + 0.25f * S(11, 3), 1e-5);
    // The far corner of the grid.
    EXPECT_NEAR(mf::Section_Value_At(s.Cartesian_Box[2], s.Cartesian_Box[5]), S(nh - 1, nv - 1), 1e-4);
    // A section that does not match its grid gives 0, never a read outside.
    s.Section_Values.resize(10);
    EXPECT_EQ(mf::Section_Value_At(h0, v0), 0.0f);
}

TEST(Grid_Interval, DirectIndexEqualsTheSearchWithItsTieRule) {
    // The searched rule: the smallest p in 1..n with t <= p h (p = 1 for
    // t = 0), h = 1/n in single precision, n when no p fits; the fraction
    // (t - (p-1) h) / h.
    auto searched = [](float t, int n) {
        const float h = 1.0f / float(n);
        int p = n;
        if (t == 0.0f) p = 1;
        else
            for (int q = 1; q <= n; ++q)
                if (t <= float(q) * h) {
                    p = q;
                    break;
                }
        return p - 1;
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int n : {1, 3, 7, 12, 128, 1000}) {
        std::vector<float> ts{0.0f, 1.0f, std::nextafter(1.0f, 0.0f), 1e-5f};
        for (int k = 0; k <= n; ++k) {
            const float g = float(k) / float(n);
            ts.insert(ts.end(), {g, std::nextafter(g, 0.0f), std::nextafter(g, 2.0f)});
        }
        for (int k = 0; k < 200; ++k) ts.push_back(u(rng));
        for (float t : ts) {
            if (t < 0.0f || t > 1.0f) continue;
            const mf::Grid_Sample g = mf::Locate_Grid_Sample(t, n, false);
            EXPECT_EQ(g.lower, searched(t, n)) << "n " << n << " t " << t;
            EXPECT_EQ(g.upper, g.lower + 1 == n ? 0 : g.lower + 1);
            EXPECT_GE(g.fraction, 0.0f);
            EXPECT_LE(g.fraction, 1.0f);
        }
    }
    // On a grid point the interval below with fraction 1; at t = 1 the last
    // interval, its upper point the first.
    const mf::Grid_Sample on = mf::Locate_Grid_Sample(0.25f, 4, false);
    EXPECT_EQ(on.lower, 0);
    EXPECT_FLOAT_EQ(on.fraction, 1.0f);
    const mf::Grid_Sample end = mf::Locate_Grid_Sample(1.0f, 4, false);
    EXPECT_EQ(end.lower, 3);
    EXPECT_EQ(end.upper, 0);
    EXPECT_FLOAT_EQ(end.fraction, 1.0f);
    // A fraction within 1e-4 of 0 becomes 0 when asked.
    EXPECT_EQ(mf::Locate_Grid_Sample(0.25f + 2e-6f, 4, true).fraction, 0.0f);
}

TEST_F(Section_Geometry, ResamplingWithoutAGridReadsNothing) {
    mf::Section_View& s = mf::The_Section_View();
    s.Section_Columns = s.Section_Rows = 50;
    s.Section_Values.assign(2500, 1.0f);
    mf::Add_Plane_Section();
    int h = -1, v = -1;
    mf::Add_Oblique_Layer(1, h, v);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(v, 1);
    for (float x : s.Section_Values) {
        ASSERT_EQ(x, 1.0f);
    }
}

}  // namespace
