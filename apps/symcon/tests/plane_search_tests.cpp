// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice vectors of a plane and the plane and zone searches, against
// the numpy brute force of tools/apps/symcon_planes.py (fixtures under
// tests/data/planes: the same boxes and orders, lengths and angles from the
// metric tensor alone), and the cases that can be worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/cell_transform.hpp"
#include "plane_search.hpp"

namespace kestrel::symcon {
namespace {

namespace fs = std::filesystem;

// A fixture: its lines by key, each line's words after the key.
struct Fixture {
    std::string name;
    std::multimap<std::string, std::vector<double>> rows;
    std::vector<std::pair<std::string, std::vector<double>>> ordered;

    const std::vector<double>& one(const std::string& key) const {
        auto it = rows.find(key);
        if (it == rows.end()) throw std::runtime_error(name + ": no " + key);
        return it->second;
    }
    std::vector<std::vector<double>> all(const std::string& key) const {
        std::vector<std::vector<double>> out;
        for (const auto& [k, v] : ordered)
            if (k == key) out.push_back(v);
        return out;
    }
    crystal::Crystal_Cell cell() const {
        const auto& c = one("cell");
        crystal::Crystal_Cell cell;
        crystal::Build_Crystal_Cell({float(c[0]), float(c[1]), float(c[2])},
                                    {float(c[3]), float(c[4]), float(c[5])}, cell);
        return cell;
    }
    Vec3<int> triplet(const std::string& key, int from = 0) const {
        const auto& v = one(key);
        return {int(v[from]), int(v[from + 1]), int(v[from + 2])};
    }
};

std::vector<Fixture> fixtures(const std::string& prefix) {
    std::vector<Fixture> out;
    const fs::path dir = fs::path(SYMCON_TEST_DATA) / "planes";
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        Fixture f;
        f.name = p.filename().string();
        std::ifstream in(p);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string key;
            words >> key;
            std::vector<double> v;
            for (double x; words >> x;) v.push_back(x);
            f.rows.emplace(key, v);
            f.ordered.emplace_back(key, v);
        }
        out.push_back(std::move(f));
    }
    return out;
}

crystal::Crystal_Cell make_cell(float a, float b, float c, float al, float be, float ga) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({a, b, c}, {al, be, ga}, cell);
    return cell;
}

// The error of an angle taken as the arc cosine of a single-precision
// cosine: a few units of 1e-7 in the cosine, which near 0 and 180 degrees
// (where the arc cosine is steep) is a few hundredths of a degree.
double angle_error(double degrees) {
    const double s = std::sin(degrees * M_PI / 180.0);
    return 2e-4 + 180.0 / M_PI * std::min(std::sqrt(8e-7), 4e-7 / std::max(s, 1e-12));
}

double metric_dot(const Vec3<int>& u, const Vec3<int>& v, const Mat3<float>& G) {
    double s = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += double(u[i]) * G(i, j) * double(v[j]);
    return s;
}

// ---------------------------------------------------------------------------
// Lattice vectors of a plane

TEST(PlaneVectors, ListsMatchTheBruteForceAndKeepTheMetric) {
    const auto cases = fixtures("vectors_");
    ASSERT_EQ(cases.size(), 5u);
    for (const Fixture& f : cases) {
        SCOPED_TRACE(f.name);
        const crystal::Crystal_Cell cell = f.cell();
        const auto& b = f.one("basis");
        const Vec3<int> a1{int(b[0]), int(b[1]), int(b[2])}, a2{int(b[3]), int(b[4]), int(b[5])};
        const bool direct = f.one("direct")[0] != 0;
        Plane_Vector_List list;
        ASSERT_TRUE(Plane_Lattice_Vectors(a1, a2, float(f.one("limit")[0]), cell, list, direct));
        const auto expected = f.all("vector");
        ASSERT_EQ(list.n(), int(expected.size()));
        const Mat3<float>& G = direct ? cell.GD : cell.GR;
        for (int i = 0; i < list.n(); ++i) {
            const Plane_Vector& v = list.vectors[std::size_t(i)];
            const auto& e = expected[std::size_t(i)];
            EXPECT_EQ(v.indices, (Vec3<int>{int(e[0]), int(e[1]), int(e[2])})) << i;
            EXPECT_NEAR(v.length, e[3], 2e-5 * e[3]) << i;
            EXPECT_NEAR(v.cartesian[2], 0.0, 1e-5 * e[3]) << i;  // in the plane
            // The opposite stands at the mirrored position.
            const Vec3<int>& o = list.vectors[std::size_t(list.n() - 1 - i)].indices;
            EXPECT_EQ(o, (Vec3<int>{-v.indices[0], -v.indices[1], -v.indices[2]}));
            // In-plane dot products are those of the metric: v_i . G . v_j.
            for (int j = 0; j < list.n(); ++j) {
                const Plane_Vector& w = list.vectors[std::size_t(j)];
                const double dot = double(v.cartesian[0]) * w.cartesian[0] +
                                   double(v.cartesian[1]) * w.cartesian[1] +
                                   double(v.cartesian[2]) * w.cartesian[2];
                EXPECT_NEAR(dot, metric_dot(v.indices, w.indices, G), 3e-5 * v.length * w.length)
                    << i << " " << j;
            }
        }
    }
}

TEST(PlaneVectors, CubicFaceByHand) {
    // a = 4, face (001), limit 4: the four axes of length 4; the diagonals
    // (4 sqrt 2 = 5.657) are too long, (2 0 0) is no primitive direction.
    const crystal::Crystal_Cell cell = make_cell(4, 4, 4, 90, 90, 90);
    Plane_Vector_List list;
    ASSERT_TRUE(Plane_Lattice_Vectors({1, 0, 0}, {0, 1, 0}, 4.0f, cell, list, true));
    ASSERT_EQ(list.n(), 4);
    const std::vector<Vec3<int>> axes = {{-1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.vectors[std::size_t(i)].indices, axes[std::size_t(i)]);
        EXPECT_FLOAT_EQ(list.vectors[std::size_t(i)].length, 4.0f);
    }
    // 5.7 adds the diagonals in enumeration order, i1 outer: (-1,-1) first.
    ASSERT_TRUE(Plane_Lattice_Vectors({1, 0, 0}, {0, 1, 0}, 5.7f, cell, list, true));
    ASSERT_EQ(list.n(), 8);
    EXPECT_EQ(list.vectors[0].indices, (Vec3<int>{-1, -1, 0}));
    EXPECT_EQ(list.vectors[2].indices, (Vec3<int>{-1, 1, 0}));
    EXPECT_NEAR(list.vectors[0].length, 5.656854f, 1e-5f);
}

TEST(PlaneVectors, FrameAlongTheFirstVectorAndOnTheSideOfTheSecond) {
    const crystal::Crystal_Cell cell = make_cell(5.1f, 6.3f, 7.7f, 81, 97, 103);
    // A second vector of negative y in the frame of the first would put the
    // plane's y on the wrong side.
    const Vec3<float> a1{1, -1, 0}, a2{0, 1, -1};
    const Mat3<float> M = Plane_Cartesian_Frame(a1, a2, cell, true);
    const Vec3<float> x = core::matrix_vector(M, a1), y = core::matrix_vector(M, a2);
    const double l1 = std::sqrt(metric_dot({1, -1, 0}, {1, -1, 0}, cell.GD));
    EXPECT_NEAR(x[0], l1, 1e-4);
    EXPECT_NEAR(x[1], 0, 1e-4);
    EXPECT_NEAR(x[2], 0, 1e-4);
    EXPECT_GT(y[1], 0.5f);
    EXPECT_NEAR(y[2], 0, 1e-4);
}

TEST(PlaneVectors, RefusedInputsLeaveAnEmptyList) {
    const crystal::Crystal_Cell cell = make_cell(4, 4, 4, 90, 90, 90);
    Plane_Vector_List list;
    list.vectors.resize(3);
    EXPECT_FALSE(Plane_Lattice_Vectors({1, 0, 0}, {2, 0, 0}, 9.0f, cell, list, true));  // dependent
    EXPECT_EQ(list.n(), 0);
    EXPECT_FALSE(Plane_Lattice_Vectors({1, 0, 0}, {0, 1, 0}, 0.0f, cell, list));  // no d_min
    EXPECT_FALSE(Plane_Lattice_Vectors({1, 0, 0}, {0, 1, 0}, NAN, cell, list, true));
    // A d_min of 1e-6 angstrom: 4e6 x 4e6 candidates, refused at once.
    EXPECT_GT(Plane_Box_Candidates({1, 0, 0}, {0, 1, 0}, 1e-6f, cell), Plane_Box_Limit);
    EXPECT_FALSE(Plane_Lattice_Vectors({1, 0, 0}, {0, 1, 0}, 1e-6f, cell, list));
    // A d_min above every d-spacing of the zone: an empty list, no failure.
    EXPECT_TRUE(Plane_Lattice_Vectors({1, 0, 0}, {0, 1, 0}, 5.0f, cell, list));
    EXPECT_EQ(list.n(), 0);
}

TEST(PlaneVectors, AngleOfAVectorWithItselfAndItsOpposite) {
    // Lengths a little short make the cosine exceed 1 in magnitude; the
    // clamp keeps 0 and 180 instead of a NaN.
    const Vec3<float> u{0.1f, 0.2f, 0.3f}, m{-0.1f, -0.2f, -0.3f};
    const float l = std::sqrt(0.14f) * 0.9999f;
    EXPECT_EQ(Cartesian_Angle(u, l, u, l), 0.0f);
    EXPECT_EQ(Cartesian_Angle(u, l, m, l), 180.0f);
    EXPECT_NEAR(Cartesian_Angle({1, 0, 0}, 1, {1, 1, 0}, std::sqrt(2.0f)), 45.0f, 1e-5f);
}

// ---------------------------------------------------------------------------
// Planes at a zone axis

TEST(ZonePlanes, ListsMatchTheBruteForceOfTheWholeBox) {
    const auto cases = fixtures("zone_");
    ASSERT_EQ(cases.size(), 5u);
    for (const Fixture& f : cases) {
        SCOPED_TRACE(f.name);
        const crystal::Crystal_Cell cell = f.cell();
        const auto& r = f.one("range");
        const Zone_Search_Box box = Zone_Search_Bounds(cell, float(f.one("dmin")[0]));
        std::vector<Zone_Plane_Hit> hits;
        Planes_At_Zone_Axis(f.triplet("plane"), f.triplet("zone"), float(r[0]), float(r[1]), box,
                            cell, hits);
        const auto expected = f.all("hit");
        ASSERT_EQ(hits.size(), expected.size());
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const auto& e = expected[i];
            EXPECT_EQ(hits[i].hkl, (Vec3<int>{int(e[0]), int(e[1]), int(e[2])})) << i;
            EXPECT_NEAR(hits[i].angle, e[3], angle_error(e[3])) << i;
        }
    }
}

TEST(ZonePlanes, BoundsFollowTheEdgesAndTheBoxIsCapped) {
    // nint(a/dmin + 1): 12/1.3 + 1 = 10.23 -> 10, 3/1.3 + 1 = 3.31 -> 3,
    // 5/1.3 + 1 = 4.85 -> 5; (10 + 1)(7)(11) triplets.
    const crystal::Crystal_Cell ortho = make_cell(12, 3, 5, 90, 90, 90);
    Zone_Search_Box box = Zone_Search_Bounds(ortho, 1.3f);
    EXPECT_EQ(box.nh, 10);
    EXPECT_EQ(box.nk, 3);
    EXPECT_EQ(box.nl, 5);
    EXPECT_DOUBLE_EQ(box.triplets, 11.0 * 7 * 11);
    // 20 angstrom edges at d_min 0.01: about 2000 x 4000 x 4000 triplets.
    const crystal::Crystal_Cell big = make_cell(20, 20, 20, 90, 90, 90);
    box = Zone_Search_Bounds(big, 0.01f);
    EXPECT_GT(box.triplets, Zone_Search_Limit);
    EXPECT_EQ(box.nh, -1);
    for (const float d : {0.0f, -1.0f, -8.0f}) {  // no search at all
        box = Zone_Search_Bounds(big, d);
        EXPECT_EQ(box.nh, -1) << d;
        EXPECT_EQ(box.triplets, 0.0) << d;
    }
}

// ---------------------------------------------------------------------------
// Pairs of planes of a zone

TEST(ZonePairs, PairsAndMatchesMatchTheBruteForce) {
    const auto cases = fixtures("zonepairs_");
    ASSERT_EQ(cases.size(), 2u);
    for (const Fixture& f : cases) {
        SCOPED_TRACE(f.name);
        const crystal::Crystal_Cell cell = f.cell();
        const auto& b = f.one("basis");
        const Vec3<int> h1{int(b[0]), int(b[1]), int(b[2])}, h2{int(b[3]), int(b[4]), int(b[5])};
        // The zone's basis is the library's.
        crystal::Zone_Plane zone;
        bool ok = false;
        crystal::Basis_From_Direction(float(f.one("limit")[0]), f.triplet("zone"), cell, zone, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(zone.Basis_1, h1);
        EXPECT_EQ(zone.Basis_2, h2);
        Plane_Vector_List list;
        ASSERT_TRUE(Plane_Lattice_Vectors(h1, h2, float(f.one("limit")[0]), cell, list));
        ASSERT_EQ(list.n(), int(f.all("vector").size()));
        std::vector<float> specials;
        for (double s : f.one("specials")) specials.push_back(float(s));
        std::vector<std::array<double, 3>> pairs;
        std::vector<Special_Match> matches;
        Zone_Pair_Angles(
            list, specials, float(f.one("tol")[0]),
            [&](int i, int j, float a) {
                pairs.push_back({double(i), double(j), a});
            },
            matches);
        const auto ep = f.all("pair");
        ASSERT_EQ(pairs.size(), ep.size());
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            EXPECT_EQ(pairs[k][0], ep[k][0]);
            EXPECT_EQ(pairs[k][1], ep[k][1]);
            EXPECT_NEAR(pairs[k][2], ep[k][2], angle_error(ep[k][2]));
        }
        const auto em = f.all("match");
        ASSERT_EQ(matches.size(), em.size());
        for (std::size_t k = 0; k < matches.size(); ++k) {
            EXPECT_EQ(matches[k].i, int(em[k][0]));
            EXPECT_EQ(matches[k].j, int(em[k][1]));
            EXPECT_EQ(matches[k].k, int(em[k][2]));
            EXPECT_NEAR(matches[k].face, em[k][3], angle_error(em[k][3]));
        }
    }
}

// ---------------------------------------------------------------------------
// Trapezoid edge indexing

TEST(Trapezoid, TableAndClosingMatchTheStepByStepBruteForce) {
    const auto cases = fixtures("trapezoid_");
    ASSERT_EQ(cases.size(), 4u);
    for (const Fixture& f : cases) {
        SCOPED_TRACE(f.name);
        const crystal::Crystal_Cell cell = f.cell();
        const auto& b = f.one("basis");
        const Vec3<int> a1{int(b[0]), int(b[1]), int(b[2])}, a2{int(b[3]), int(b[4]), int(b[5])};
        const float n_max = float(f.one("limit")[0]), tol = float(f.one("tol")[0]);
        crystal::Zone_Plane face;
        bool ok = false;
        crystal::Basis_From_Direction(n_max, f.triplet("face"), cell, face, ok, true);
        ASSERT_TRUE(ok);
        EXPECT_EQ(face.Basis_1, a1);
        EXPECT_EQ(face.Basis_2, a2);
        Plane_Vector_List list;
        ASSERT_TRUE(Plane_Lattice_Vectors(a1, a2, n_max, cell, list, true));
        ASSERT_EQ(list.n(), int(f.one("vectors")[0]));
        const auto& g = f.one("angles");
        const std::array<float, 4> ang{float(g[0]), float(g[1]), float(g[2]),
                                       360.0f - float(g[0]) - float(g[1]) - float(g[2])};
        std::vector<Edge_Pair> table;
        Trapezoid_Pair_Table(list, ang, tol, table);
        const auto et = f.all("entry");
        ASSERT_EQ(table.size(), et.size());
        for (std::size_t k = 0; k < table.size(); ++k) {
            EXPECT_EQ(table[k].i, int(et[k][0])) << k;
            EXPECT_EQ(table[k].j, int(et[k][1])) << k;
            EXPECT_NEAR(table[k].angle, et[k][2], angle_error(et[k][2])) << k;
            EXPECT_EQ(table[k].number, int(et[k][3])) << k;
        }
        Trapezoid_Result result;
        Trapezoid_Closing(list, table, ang, tol, result);
        EXPECT_EQ(result.found, int(f.one("found")[0]));
        EXPECT_EQ(result.equivalent, int(f.one("equivalent")[0]));
        const auto es = f.all("solution");
        ASSERT_EQ(result.improving.size(), es.size());
        for (std::size_t k = 0; k < es.size(); ++k) {
            const Trapezoid_Solution& s = result.improving[k];
            EXPECT_EQ(s.number, int(es[k][0]));
            EXPECT_NEAR(s.r, es[k][1], 1e-4);
            for (std::size_t p = 0; p < 4; ++p) {
                EXPECT_EQ(s.pairs[p][0], int(es[k][2 + 2 * p]));
                EXPECT_EQ(s.pairs[p][1], int(es[k][3 + 2 * p]));
                EXPECT_NEAR(s.angles[p], es[k][10 + p], angle_error(es[k][10 + p]));
            }
        }
    }
}

TEST(Trapezoid, ExactCubicTrapezoidHasNoResidual) {
    // Edges [100], [010], [-1-10]... of a cubic (001) face meet at exactly
    // 90, 45, 135 and 90 degrees: the best solution's R is 0, and the
    // right angles give it with no rounding at all.
    const crystal::Crystal_Cell cell = make_cell(4, 4, 4, 90, 90, 90);
    Plane_Vector_List list;
    ASSERT_TRUE(Plane_Lattice_Vectors({1, 0, 0}, {0, 1, 0}, 6.0f, cell, list, true));
    const std::array<float, 4> ang{90, 45, 135, 90};
    std::vector<Edge_Pair> table;
    Trapezoid_Pair_Table(list, ang, 1.0f, table);
    Trapezoid_Result result;
    Trapezoid_Closing(list, table, ang, 1.0f, result);
    ASSERT_FALSE(result.improving.empty());
    const Trapezoid_Solution& best = result.improving.back();
    EXPECT_LT(best.r, 1e-4f);
    EXPECT_EQ(best.angles[0], 90.0f);
    EXPECT_EQ(best.angles[3], 90.0f);
    // A right angle enters the table as the first angle, never as the
    // fourth as well: a pair enters once, with its first matching angle.
    for (const Edge_Pair& e : table)
        if (std::fabs(e.angle - 90.0f) < 1.0f) EXPECT_EQ(e.number, 1);
}

// ---------------------------------------------------------------------------
// Polygon edge indexing

TEST(Polygon, ChainsGoRoundTheFaceWithTheAnglesInTurn) {
    const crystal::Crystal_Cell cell = make_cell(4, 4, 4, 90, 90, 90);
    Plane_Vector_List list;
    ASSERT_TRUE(Plane_Lattice_Vectors({1, 0, 0}, {0, 1, 0}, 9.0f, cell, list, true));
    // A face of five edges: 90, 135, 135, 90 ... and 90 closing (540 in all).
    const std::vector<float> ang{90, 135, 135, 90, 90};
    const float tol = 1.0f;
    std::vector<Edge_Pair> table;
    Polygon_Pair_Table(list, ang, tol, table);
    ASSERT_FALSE(table.empty());
    for (const Edge_Pair& e : table) {
        // Each entry carries the first angle matched by the angle or its supplement.
        const float s = ang[std::size_t(e.number - 1)];
        EXPECT_TRUE(std::fabs(e.angle - s) < tol || std::fabs(180 - e.angle - s) < tol);
        for (int m = 1; m < e.number; ++m) {
            const float t = ang[std::size_t(m - 1)];
            EXPECT_FALSE(std::fabs(e.angle - t) < tol || std::fabs(180 - e.angle - t) < tol);
        }
    }
    std::vector<std::vector<int>> chains;
    ASSERT_TRUE(Polygon_Chains(list, table, ang, tol, chains));
    ASSERT_FALSE(chains.empty());
    std::set<std::vector<std::pair<int, int>>> seen;
    for (const auto& chain : chains) {
        ASSERT_EQ(chain.size(), ang.size());
        const Edge_Pair& P = table[std::size_t(chain[0])];
        const int m = P.number - 1;
        // Walk the chain: each entry holds the end so far; the last closes on P.
        const Edge_Pair& second = table[std::size_t(chain[1])];
        int end = (second.i == P.j || second.j == P.j) ? P.j : P.i;
        const int close = end == P.j ? P.i : P.j;
        std::set<int> vectors{P.i, P.j};
        std::vector<std::pair<int, int>> key{{chain[0], m}};
        for (std::size_t d = 1; d < chain.size(); ++d) {
            const Edge_Pair& E = table[std::size_t(chain[d])];
            ASSERT_TRUE(E.i == end || E.j == end);
            const int other = E.i == end ? E.j : E.i;
            const float s = ang[(std::size_t(m) + d) % ang.size()];
            EXPECT_TRUE(std::fabs(E.angle - s) < tol || std::fabs(180 - E.angle - s) < tol);
            if (d + 1 == chain.size())
                EXPECT_EQ(other, close);
            else
                EXPECT_TRUE(vectors.insert(other).second);  // a new edge
            end = other;
            key.emplace_back(chain[d], int((std::size_t(m) + d) % ang.size()));
        }
        std::sort(key.begin(), key.end());
        EXPECT_TRUE(seen.insert(key).second);  // listed once
    }
    // The search gives up, and says so, at its bounds.
    std::vector<std::vector<int>> few;
    EXPECT_FALSE(Polygon_Chains(list, table, ang, tol, few, 1));
    EXPECT_EQ(few.size(), 1u);
    EXPECT_FALSE(Polygon_Chains(list, table, ang, tol, few, 10000, 3));
}

}  // namespace
}  // namespace kestrel::symcon
