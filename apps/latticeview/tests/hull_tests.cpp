// SPDX-License-Identifier: GPL-3.0-or-later
// The convex hull: solids with known face and edge counts, the four failure
// conditions with their messages, the flat result of a coplanar set, and
// seeded random sets against scipy's ConvexHull (qhull), run through
// /usr/bin/python3 when it has scipy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "hull.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "scene_test_support.hpp"

namespace {

using namespace latticeview_test;

const lv::Rgba face{0.2, 0.4, 0.6, 1.0};
const std::array<double, 3> black{0, 0, 0};

struct Solid {
    const char* name;
    std::vector<lv::Vec3> points;
    std::size_t triangles, edges;
};

std::vector<lv::Vec3> cube() {
    std::vector<lv::Vec3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    return p;
}

// The outward test of every face: the centroid of the input lies on the
// inner side of each triangle's normal (p1 - p0) x (p2 - p1).
void expect_outward(const std::vector<lv::Vec3>& p, const lv::Hull_Shape& s) {
    lv::Vec3 g{0, 0, 0};
    for (const auto& v : p)
        for (int k = 0; k < 3; ++k) g[k] += v[k] / p.size();
    for (const auto& t : s.triangles) {
        const auto &a = p[t[0] - 1], &b = p[t[1] - 1], &c = p[t[2] - 1];
        const lv::Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]},
            w{c[0] - b[0], c[1] - b[1], c[2] - b[2]};
        const lv::Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
        EXPECT_LT(n[0] * (g[0] - a[0]) + n[1] * (g[1] - a[1]) + n[2] * (g[2] - a[2]), 0.0);
    }
}

TEST(Hull, SolidsGiveTheirTrianglesAndEdgeLines) {
    // Regular octahedron about the origin (8 faces, 12 edges), a
    // tetrahedron (4, 6), the cube (12 triangles, 12 cube edges: the six
    // face diagonals join coplanar triangles and are not drawn), the cube
    // with its centre added (the inside point adds nothing).
    std::vector<lv::Vec3> with_centre = cube();
    with_centre.push_back({0.5, 0.5, 0.5});
    const Solid solids[] = {
        {"octahedron",
         {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
         8,
         12},
        {"tetrahedron", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 4, 6},
        {"cube", cube(), 12, 12},
        {"cube and centre", with_centre, 12, 12},
    };
    for (const Solid& s : solids) {
        SCOPED_TRACE(s.name);
        const int list = capture([&] { lv::chull3D(s.points, face, true, {1, 0, 0}, 2.5); });
        EXPECT_FALSE(lv::Hull_Error());
        const auto tris = commands_of<gui::gl_cmd::Triangles>(list);
        EXPECT_EQ(tris.size(), s.triangles);
        const auto lines = commands_of<gui::gl_cmd::Lines>(list);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].ends.size(), 2 * s.edges);
        // The edges are drawn unlit in their colour and width, lighting on
        // again afterwards.
        const auto lighting = commands_of<gui::gl_cmd::Lighting>(list);
        ASSERT_EQ(lighting.size(), 2u);
        EXPECT_FALSE(lighting[0].on);
        EXPECT_TRUE(lighting[1].on);
        EXPECT_EQ(commands_of<gui::gl_cmd::Line_Width>(list).at(0).pixels, 2.5);
        const lv::Hull_Shape shape = lv::Current_Hull_Shape();
        expect_outward(s.points, shape);
        if (s.points.size() == 9) {
            EXPECT_EQ(std::count(shape.vertices.begin(), shape.vertices.end(), 9), 0);
            EXPECT_EQ(shape.vertices.size(), 8u);
        }
        gui::Gl_Delete_List(list);
    }
}

TEST(Hull, FailuresGiveTheirMessages) {
    const auto message = [] { return std::string(kestrel::core::trim_right(lv::Hull_Message())); };
    EXPECT_EQ(lv::Hull_Message().size(), 120u);
    // Three points: the count message, nothing drawn.
    int list = capture([] {
        lv::chull3D({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, face, true, black, 1);
    });
    EXPECT_TRUE(lv::Hull_Error());
    EXPECT_EQ(message(), " At least 4 points are required for 3D convex Hull");
    EXPECT_TRUE(gui::Gl_List_Commands(list).empty());
    // Points of two coordinates (five of them): the dimension message.
    const std::vector<double> flat{0, 0, 1, 0, 0, 1, 1, 1, 2, 2};
    list = capture([&] { lv::chull3D(flat, 2, face, true, black, 1); });
    EXPECT_TRUE(lv::Hull_Error());
    EXPECT_EQ(message(), " Points not of dimension 3");
    EXPECT_TRUE(gui::Gl_List_Commands(list).empty());
    // Five points on a line.
    list = capture([] {
        lv::chull3D({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, face, true, black, 1);
    });
    EXPECT_TRUE(lv::Hull_Error());
    EXPECT_EQ(message(), "All points are colinear.");
    EXPECT_TRUE(gui::Gl_List_Commands(list).empty());
    // Points on z = 0: the two starting triangles over the first three
    // points not on a line (here points 2, 3, 4, after the collinear
    // 1, 2, 3), one per side, every other point found inside.
    list = capture([] {
        lv::chull3D({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}}, face, true,
                    black, 1);
    });
    EXPECT_TRUE(lv::Hull_Error());
    EXPECT_EQ(message(), "The Hull is coplanar.");
    const lv::Hull_Shape shape = lv::Current_Hull_Shape();
    const std::vector<std::array<int, 3>> expected{{2, 3, 4}, {4, 3, 2}};
    EXPECT_EQ(shape.triangles, expected);
    EXPECT_EQ(commands_of<gui::gl_cmd::Triangles>(list).size(), 2u);
    // With the first three points off a line every later point is
    // treated, found inside and removed.
    list = capture([] {
        lv::chull3D({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}, {0.5, 0.2, 0}}, face, true, black,
                    1);
    });
    EXPECT_TRUE(lv::Hull_Error());
    EXPECT_EQ(lv::Current_Hull_Shape().vertices, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(commands_of<gui::gl_cmd::Triangles>(list).size(), 2u);
    // A good set afterwards clears the error, keeps the last message, and
    // draws only its own hull.
    list = capture([] {
        lv::chull3D({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, face, false, black, 1);
    });
    EXPECT_FALSE(lv::Hull_Error());
    EXPECT_EQ(message(), "The Hull is coplanar.");
    EXPECT_EQ(commands_of<gui::gl_cmd::Triangles>(list).size(), 4u);
    EXPECT_TRUE(commands_of<gui::gl_cmd::Lines>(list).empty());
}

// scipy's hull of the same points: one line per simplex with its vertex
// numbers (1-based) ordered so that the normal points outward, then the
// count of ridges between facets whose equations differ.
const char* const scipy_script = R"PY(
import sys, numpy as np
from scipy.spatial import ConvexHull
p = np.loadtxt(sys.argv[1]).reshape(-1, 3)
h = ConvexHull(p)
for s, eq in zip(h.simplices, h.equations):
    a, b, c = p[s]
    if np.dot(np.cross(b - a, c - b), eq[:3]) < 0: s = s[[0, 2, 1]]
    print(*(s + 1))
edges = {}
for f, s in enumerate(h.simplices):
    for i in range(3):
        edges.setdefault(tuple(sorted((s[i], s[(i + 1) % 3]))), []).append(f)
n = sum(1 for fs in edges.values() if np.abs(h.equations[fs[0], :3] - h.equations[fs[1], :3]).max() > 0.01)
print("edges", n)
)PY";

// A triangle as a rotation-free key that keeps its orientation.
std::array<int, 3> canonical(std::array<int, 3> t) {
    while (t[0] != std::min({t[0], t[1], t[2]})) t = {t[1], t[2], t[0]};
    return t;
}

TEST(Hull, RandomSetsEqualScipy) {
    if (std::system("/usr/bin/python3 -c 'import scipy.spatial' 2>/dev/null") != 0)
        GTEST_SKIP() << "no scipy";
    std::mt19937 rng(9801);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 8 + 20 * trial;
        std::vector<lv::Vec3> p(n);
        // Single-precision values, so that both sides see the same points.
        for (auto& v : p)
            for (double& x : v)
                x = static_cast<float>(trial % 2 ? u(rng) : u(rng) / (1 + std::abs(u(rng))));
        const std::string path = std::string(LATTICEVIEW_SCRATCH) + "/hull_points.txt";
        std::system(("mkdir -p " + std::string(LATTICEVIEW_SCRATCH)).c_str());
        {
            std::ofstream out(path);
            out.precision(9);
            for (auto& v : p) out << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
        }
        FILE* pipe =
            popen(("/usr/bin/python3 -c '" + std::string(scipy_script) + "' " + path).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::set<std::array<int, 3>> theirs;
        std::size_t their_edges = 0;
        char buf[256];
        while (fgets(buf, sizeof buf, pipe)) {
            std::istringstream in(buf);
            std::string first;
            in >> first;
            if (first == "edges") {
                in >> their_edges;
                continue;
            }
            std::array<int, 3> t{std::stoi(first), 0, 0};
            in >> t[1] >> t[2];
            theirs.insert(canonical(t));
        }
        ASSERT_EQ(pclose(pipe), 0);
        const int list = capture([&] { lv::chull3D(p, face, true, black, 1); });
        EXPECT_FALSE(lv::Hull_Error());
        const lv::Hull_Shape shape = lv::Current_Hull_Shape();
        std::set<std::array<int, 3>> ours;
        for (const auto& t : shape.triangles) ours.insert(canonical(t));
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(shape.drawn_edges.size(), their_edges);
        gui::Gl_Delete_List(list);
    }
}

}  // namespace
