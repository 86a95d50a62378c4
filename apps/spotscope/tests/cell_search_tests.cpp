// SPDX-License-Identifier: GPL-3.0-or-later
// The unit-cell search. The tilt series of tests/data/cells_*.txt come from
// tools/apps/spotscope_cells.py, which also holds cctbx's Niggli cell, the
// Bravais class of its lattice symmetry and the conventional volume of each;
// the spot table is filled from the planes here as the electron-diffraction
// spot builder places them (each plane's nodes within 1/d_min, the plane
// turned about x by its reference angle, the rows of nodes (1,0) and (0,1)
// recorded).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builders.hpp"
#include "cell_search.hpp"
#include "input.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "state.hpp"

namespace kestrel::spotscope {
namespace {

struct Series {
    float d_min = 0;
    std::array<double, 6> niggli{};
    std::string bravais;
    double volume = 0;
    std::vector<std::array<float, 4>> planes;  // u1, u2, angle, reference angle
};

Series read_series(const std::string& name) {
    Series s;
    std::ifstream in(std::string(SPOTSCOPE_DATA) + "/cells_" + name + ".txt");
    EXPECT_TRUE(in) << name;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string key;
        w >> key;
        if (key == "d_min") w >> s.d_min;
        if (key == "niggli") for (double& x : s.niggli) w >> x;
        if (key == "bravais") w >> s.bravais;
        if (key == "conventional_volume") w >> s.volume;
        if (key == "plane") {
            std::array<float, 4> p{};
            for (float& x : p) w >> x;
            s.planes.push_back(p);
        }
    }
    return s;
}

// Clears the records the search reads and writes.
void clear_state() {
    Viewed_Crystal& c = The_Crystal();
    c.cell_count = 0;
    c.cells = {};
    c.planes_present = false;
    c.d_min = 1.0f;
    The_Planes() = ED_Plane_Set{};
    The_Spots() = Spot_Table{};
    Console_Report().clear();
}

void add_spot(const Vec3<float>& v, bool visible = true) {
    Spot_Table& t = The_Spots();
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    t.rows.push_back({v[0], v[1], v[2], 0.0f, 1.0f / len});
    t.visible.push_back(visible);
    t.vectors.push_back(v);
    t.count = static_cast<int>(t.rows.size());
}

// The planes in place as the spot builder leaves them: placed here, or
// (builder true) by the program's own spot builder.
void fill_planes(const Series& s, std::size_t count, bool builder = false) {
    clear_state();
    Viewed_Crystal& c = The_Crystal();
    c.planes_present = true;
    c.d_min = s.d_min;
    ED_Plane_Set& set = The_Planes();
    set.count = static_cast<int>(count);
    const float r = 1.0f / s.d_min;
    for (std::size_t t = 0; t < count; ++t) {
        ED_Plane& p = set.planes[t];
        p.u1 = s.planes[t][0];
        p.u2 = s.planes[t][1];
        p.angle = s.planes[t][2];
        p.reference_angle = s.planes[t][3];
    }
    if (builder) {
        c.limits = {-r, -r, -r, r, r, r};
        Build_ED_Plane_Spots(set.planes, set.count, s.d_min);
        return;
    }
    for (std::size_t t = 0; t < count; ++t) {
        ED_Plane& p = set.planes[t];
        const float g = p.angle * 3.14159265f / 180.0f, a = p.reference_angle * 3.14159265f / 180.0f;
        const int m1 = static_cast<int>(std::lround(r / p.u1)), m2 = static_cast<int>(std::lround(r / p.u2));
        for (int u = -m1; u <= m1; ++u)
            for (int v = -m2; v <= m2; ++v) {
                if (u == 0 && v == 0) continue;
                const float x = u * p.u1 + v * p.u2 * std::cos(g), y = v * p.u2 * std::sin(g);
                if (x * x + y * y > r * r) continue;
                add_spot({x, y * std::cos(a), y * std::sin(a)});
                if (u == 1 && v == 0) p.row_10 = The_Spots().count;
                if (u == 0 && v == 1) p.row_01 = The_Spots().count;
            }
    }
}

bool contains(const std::string& line) {
    for (const std::string& l : Console_Report())
        if (l.find(line) != std::string::npos) return true;
    return false;
}

// Every series gives cctbx's Niggli cell and Bravais class, indexes every
// spot with the installed cell (|v| = |h| in its reciprocal metric, an
// independent test of the cell against the indices), and gives each plane a
// reduced zone axis perpendicular to both of its basis indices.
TEST(CellSearch, TiltSeriesGiveTheCctbxCell) {
    const struct {
        const char* name;
        const char* system;
    } cases[] = {{"triclinic", "Triclinic"},     {"monoclinic", "Monoclinic"},
                 {"monoclinic_c", "Monoclinic"}, {"orthorhombic", "Orthorhombic"},
                 {"orthorhombic_c", "Orthorhombic"}};
    for (const bool builder : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (builder ? " (the spot builder)" : ""));
        const Series s = read_series(c.name);
        ASSERT_GE(s.planes.size(), 5u);
        fill_planes(s, s.planes.size(), builder);
        bool found = false;
        Find_Cells_From_Planes(found);
        ASSERT_TRUE(found);
        ASSERT_FALSE(Ranked_Cells().empty());
        const Cell_Candidate& best = Ranked_Cells().front();
        EXPECT_LT(best.r_factor, 1e-3f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(best.niggli[i], s.niggli[i], 2e-4 * s.niggli[i]) << i;
            EXPECT_NEAR(best.niggli[i + 3], s.niggli[i + 3], 0.02) << i;
        }
        EXPECT_EQ(best.cell_type.rfind(c.system, 0), 0u) << best.cell_type;
        const bool primitive = s.bravais[1] == 'P';
        EXPECT_EQ(best.cell_type.find(primitive ? "rimitive" : "centred") != std::string::npos ||
                      (primitive && s.bravais == "aP" && best.cell_type == "Triclinic cell (Niggli Cell)"),
                  true)
            << best.cell_type;
        const crystal::Crystal_Cell& cell = The_Crystal().cells[0];
        EXPECT_EQ(The_Crystal().cell_count, 1);
        EXPECT_NEAR(cell.Cell_Volume, s.volume, 1e-3 * s.volume);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(cell.Lengths[i], best.cell[i]);
        }

        const std::vector<Vec3<int>>& h = Spot_Indices();
        ASSERT_EQ(h.size(), static_cast<std::size_t>(The_Spots().count));
        double worst = 0;
        for (std::size_t n = 0; n < h.size(); ++n) {
            const Vec3<float>& v = The_Spots().vectors[n];
            const Vec3<float> hf{float(h[n][0]), float(h[n][1]), float(h[n][2])};
            const Vec3<float> gh = core::matrix_vector(cell.GR, hf);
            const double q = std::sqrt(hf[0] * gh[0] + hf[1] * gh[1] + hf[2] * gh[2]);
            const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            worst = std::max(worst, std::fabs(q - len) / len);
        }
        EXPECT_LT(worst, 1e-4);

        int lines = 0;
        for (const std::string& l : Console_Report()) lines += l.rfind("  Reciprocal plane #", 0) == 0;
        EXPECT_EQ(lines, static_cast<int>(s.planes.size()));
        for (std::size_t p = 0; p < s.planes.size(); ++p) {
            const ED_Plane& plane = The_Planes().planes[p];
            const Vec3<int>& z = Plane_Zone_Axes()[p];
            EXPECT_EQ(plane.hkl[0], h[static_cast<std::size_t>(plane.row_10 - 1)]);
            EXPECT_EQ(plane.hkl[1], h[static_cast<std::size_t>(plane.row_01 - 1)]);
            for (const Vec3<int>& b : plane.hkl) {
                EXPECT_EQ(z[0] * b[0] + z[1] * b[1] + z[2] * b[2], 0) << p;
            }
            EXPECT_EQ(std::gcd(std::gcd(std::abs(z[0]), std::abs(z[1])), std::abs(z[2])), 1) << p;
            // The report line: I3 for the plane, 3I5 for each triple.
            std::string line = "  Reciprocal plane #" + core::fmt_int(long(p + 1), 3) + "  basis indices: (";
            for (int x : plane.hkl[0]) line += core::fmt_int(x, 5);
            line += ")  (";
            for (int x : plane.hkl[1]) line += core::fmt_int(x, 5);
            line += ")    uvw =[";
            for (int x : z) line += core::fmt_int(x, 5);
            EXPECT_TRUE(contains(line + "]")) << line;
        }
    }
}

// The series as a TEM user reads it: moduli to 0.0005 reciprocal angstroms
// and angles to 0.1 degree. The cell is still found, its Niggli cell within
// 1 percent and 0.5 degree of cctbx's, the indices still those of the cell
// (every |v| within 1 percent of |h| in its metric).
TEST(CellSearch, TiltSeriesAtMeasuredPrecision) {
    for (const char* name : {"triclinic", "monoclinic", "orthorhombic"}) {
        SCOPED_TRACE(name);
        Series s = read_series(name);
        for (auto& p : s.planes) {
            p[0] = std::round(p[0] / 0.0005f) * 0.0005f;
            p[1] = std::round(p[1] / 0.0005f) * 0.0005f;
            p[2] = std::round(p[2] * 10.0f) / 10.0f;
            p[3] = std::round(p[3] * 10.0f) / 10.0f;
        }
        fill_planes(s, s.planes.size());
        bool found = false;
        Find_Cells_From_Planes(found);
        ASSERT_TRUE(found);
        const Cell_Candidate& best = Ranked_Cells().front();
        EXPECT_LT(best.r_factor, 0.2f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(best.niggli[i], s.niggli[i], 1e-2 * s.niggli[i]) << i;
            EXPECT_NEAR(best.niggli[i + 3], s.niggli[i + 3], 0.5) << i;
        }
        const crystal::Crystal_Cell& cell = The_Crystal().cells[0];
        double worst = 0;
        for (std::size_t n = 0; n < Spot_Indices().size(); ++n) {
            const Vec3<int>& h = Spot_Indices()[n];
            const Vec3<float>& v = The_Spots().vectors[n];
            const Vec3<float> hf{float(h[0]), float(h[1]), float(h[2])};
            const Vec3<float> gh = core::matrix_vector(cell.GR, hf);
            const double q = std::sqrt(hf[0] * gh[0] + hf[1] * gh[1] + hf[2] * gh[2]);
            const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            worst = std::max(worst, std::fabs(q - len) / len);
        }
        EXPECT_LT(worst, 1e-2);
    }
}

// The reciprocal basis of a cubic cell with a = 5: the spots a*, b*, c* and
// their three differences (length 0.2 sqrt 2). The last of the six vectors
// starts no family, so there are five; the one triple of volume 125 that
// indexes them is the cubic cell, with two-fold axes, hence its type.
TEST(CellSearch, ReportTextsOfACubicBasis) {
    clear_state();
    add_spot({0.2f, 0.0f, 0.0f});
    add_spot({0.0f, 0.2f, 0.0f});
    add_spot({0.0f, 0.0f, 0.2f});
    bool found = false;
    Find_Cells_From_Planes(found);
    ASSERT_TRUE(found);
    const std::vector<std::string>& r = Console_Report();
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[0], " => Number of spot + inter-spot vectors:      6");
    EXPECT_EQ(r[1], " => There are      5 non-parallel vectors");
    EXPECT_EQ(r[2].substr(0, 28), "     1     1    0.2000: [   ");
    EXPECT_EQ(r[7], " => A total of    1 different cells has been found");
    EXPECT_EQ(r[8], "Niggli Cell:     5.0000    5.0000    5.0000   90.0000   90.0000   90.0000");
    EXPECT_EQ(r[9], " => Printing the list of distinct cells");
    EXPECT_EQ(r[10], " -> Cell #   1:    5.000   5.000   5.000   90.00   90.00   90.00  RFactor:   0.0000"
                     "  Cell-Type: Cubic, Primitive cell");
    // Not electron diffraction: no plane lines; the three spots are indexed
    // as three different axes of the cubic cell (a signed permutation).
    ASSERT_EQ(Spot_Indices().size(), 3u);
    Vec3<int> seen{};
    for (const Vec3<int>& h : Spot_Indices()) {
        EXPECT_EQ(std::abs(h[0]) + std::abs(h[1]) + std::abs(h[2]), 1);
        for (int i = 0; i < 3; ++i) seen[i] += std::abs(h[i]);
    }
    EXPECT_EQ(seen, (Vec3<int>{1, 1, 1}));
}

// The volume window of the triple search, 40 to 8000 cubic angstroms, on
// cubic bases of edge a (V = a^3): 3.425 (40.18) and 19.98 (7976) pass,
// 3.415 (39.83) and 20.02 (8024) do not.
TEST(CellSearch, VolumeWindowOfTheTriples) {
    const struct {
        float a;
        bool found;
    } cases[] = {{3.425f, true}, {3.415f, false}, {19.98f, true}, {20.02f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        clear_state();
        The_Crystal().d_min = 0.5f;
        add_spot({1.0f / c.a, 0.0f, 0.0f});
        add_spot({0.0f, 1.0f / c.a, 0.0f});
        add_spot({0.0f, 0.0f, 1.0f / c.a});
        bool found = !c.found;
        Find_Cells_From_Planes(found);
        EXPECT_EQ(found, c.found);
        EXPECT_TRUE(contains(c.found ? " => A total of    1 different cells has been found"
                                     : " => A total of    0 different cells has been found"));
        if (c.found) {
            EXPECT_NEAR(The_Crystal().cells[0].Lengths[0], c.a, 1e-3f * c.a);
        }
    }
}

// Families: s1 = 0.2 x, s2 = 0.205 at theta in the x-y plane, s3 = 0.5 z.
// At 4.9 and 5.1 degrees the list is s1 - s2 (0.018), s1, s2, s3, s1 - s3,
// s2 - s3 (the last joins s1 - s3 at about 2 degrees and never starts a
// family anyway): at 4.9 s2 joins s1's family, 4 families, at 5.1 there are
// 5; the mean of s1 and s2 is (0.2 + 0.205 cos 4.9, 0.205 sin 4.9) / 2 =
// (0.2021, 0.0088), length (0.2 + 0.205) / 2 = 0.2025. At 175.1 degrees the
// list is s1, s2, s1 - s2 (0.4047, 2.5 degrees from s1, joining its family
// but too long for the mean), s3, s1 - s3, s2 - s3: 3 families, s2 enters
// the mean reversed, (0.2021, -0.0088).
TEST(CellSearch, FamiliesOfNearlyParallelVectors) {
    const struct {
        float theta;
        const char* families;
        const char* mean_line;
    } cases[] = {{4.9f, " => There are      4 non-parallel vectors", "     2     2    0.2025: [    0.2021    0.0088    0.0000]"},
                 {5.1f, " => There are      5 non-parallel vectors", nullptr},
                 {175.1f, " => There are      3 non-parallel vectors", "     1     2    0.2025: [    0.2021   -0.0088    0.0000]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theta);
        clear_state();
        const float t = c.theta * 3.14159265f / 180.0f;
        add_spot({0.2f, 0.0f, 0.0f});
        add_spot({0.205f * std::cos(t), 0.205f * std::sin(t), 0.0f});
        add_spot({0.0f, 0.0f, 0.5f});
        bool found = true;
        Find_Cells_From_Planes(found);
        EXPECT_TRUE(contains(c.families));
        if (c.mean_line) {
            EXPECT_TRUE(contains(c.mean_line));
        }
    }
}

// The families of a cloud of spots (random directions, and a few along and
// against the axes where the unit components reach +-1) against the grouping
// done the plain way: every later vector tested against every start in turn,
// as the search defines it. The family lines must agree one by one.
TEST(CellSearch, FamiliesAgreeWithThePlainGrouping) {
    clear_state();
    The_Crystal().d_min = 1.0f;  // L = 1
    std::mt19937 gen(20261230u);
    std::uniform_real_distribution<float> u(-0.45f, 0.45f);
    std::vector<Vec3<float>> spots = {{0.3f, 0.0f, 0.0f},  {0.31f, 0.001f, 0.0f}, {-0.29f, 0.0f, 0.0f},
                                      {0.0f, 0.0f, -0.4f}, {0.0f, 0.02f, 0.41f},  {0.0f, -0.35f, 0.0f}};
    while (spots.size() < 70) spots.push_back({u(gen), u(gen), u(gen)});
    for (const auto& v : spots) add_spot(v);
    bool found = false;
    Find_Cells_From_Planes(found);

    struct V { float x, y, z, len; };
    std::vector<V> list;
    auto push = [&](float x, float y, float z) {
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len >= 0.008f && len <= 1.0f) list.push_back({x, y, z, len});
    };
    for (const auto& v : spots) push(v[0], v[1], v[2]);
    for (std::size_t n = 0; n < spots.size(); ++n)
        for (std::size_t m = n + 1; m < spots.size(); ++m)
            push(spots[n][0] - spots[m][0], spots[n][1] - spots[m][1], spots[n][2] - spots[m][2]);
    std::stable_sort(list.begin(), list.end(), [](const V& a, const V& b) { return a.len < b.len; });
    const std::size_t m = list.size();
    std::vector<long> mark(m, 0);
    std::vector<std::string> lines;
    for (std::size_t b = 0; b + 1 < m; ++b) {
        if (mark[b] == 0) mark[b] = long(b + 1);
        if (mark[b] != long(b + 1)) continue;
        for (std::size_t l = b + 1; l < m; ++l) {
            if (mark[l] != 0) continue;
            float c = (list[b].x * list[l].x + list[b].y * list[l].y + list[b].z * list[l].z) / list[b].len / list[l].len;
            c = std::clamp(c, -1.0f, 1.0f);
            const float angle = std::acos(c) * 57.29577951308232f;
            if (angle < 5.0f) mark[l] = long(b + 1);
            else if (angle > 175.0f) mark[l] = -long(b + 1);
        }
    }
    int r = 0;
    for (std::size_t b = 0; b + 1 < m; ++b) {
        if (mark[b] != long(b + 1)) continue;
        double sx = 0, sy = 0, sz = 0, sl = 0;
        int count = 0;
        for (std::size_t l = 0; l < m; ++l) {
            if (std::labs(mark[l]) != long(b + 1) || !(std::fabs(list[l].len - list[b].len) < 0.008f)) continue;
            const double sign = mark[l] > 0 ? 1.0 : -1.0;
            sx += sign * list[l].x, sy += sign * list[l].y, sz += sign * list[l].z, sl += list[l].len;
            ++count;
        }
        lines.push_back(core::fmt_int(++r, 6) + core::fmt_int(count, 6) + core::fmt_fixed(sl / count, 10, 4) + ": [" +
                        core::fmt_fixed(float(sx / count), 10, 4) + core::fmt_fixed(float(sy / count), 10, 4) +
                        core::fmt_fixed(float(sz / count), 10, 4) + "]");
    }
    const std::vector<std::string>& report = Console_Report();
    ASSERT_GT(lines.size(), 50u);
    ASSERT_GE(report.size(), lines.size() + 2);
    EXPECT_EQ(report[0], " => Number of spot + inter-spot vectors: " + core::fmt_int(long(m), 6));
    EXPECT_EQ(report[1], " => There are " + core::fmt_int(long(lines.size()), 6) + " non-parallel vectors");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(report[i + 2], lines[i]) << i;
    }
}

// Lengths: 0.008 and L = 1/d_min pass, a cleared selection flag drops the
// spot and its differences.
TEST(CellSearch, LengthLimitsAndSelection) {
    clear_state();
    The_Crystal().d_min = 2.0f;  // L = 0.5
    add_spot({0.008f, 0.0f, 0.0f});
    add_spot({0.0f, 0.5f, 0.0f});
    add_spot({0.0f, 0.0f, 0.3f}, false);
    bool found = true;
    Find_Cells_From_Planes(found);
    EXPECT_FALSE(found);
    // 0.008, 0.5 and their difference (0.50006 > L is dropped).
    EXPECT_TRUE(contains(" => Number of spot + inter-spot vectors:      2"));
    EXPECT_TRUE(contains(" => A total of    0 different cells has been found"));
    EXPECT_TRUE(contains(" => Fewer than three non-parallel vectors"));
}

// One plane of a series spans no volume: no cell, a clear message, and the
// installed cell, the plane indices and the spot indices stay as they were.
TEST(CellSearch, TooFewPlanesFindNoCell) {
    const Series s = read_series("orthorhombic");
    fill_planes(s, 1);
    The_Crystal().cell_count = 1;
    crystal::Build_Crystal_Cell({3, 4, 5}, {90, 90, 90}, The_Crystal().cells[0]);
    The_Planes().planes[0].hkl = {Vec3<int>{7, 7, 7}, Vec3<int>{8, 8, 8}};
    bool found = true;
    Find_Cells_From_Planes(found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(contains(" => A total of    0 different cells has been found"));
    EXPECT_TRUE(contains(" => Fewer than three non-parallel vectors: no cell can be built from them (more planes are needed)"));
    EXPECT_FLOAT_EQ(The_Crystal().cells[0].Lengths[0], 3.0f);
    EXPECT_EQ(The_Planes().planes[0].hkl[0], (Vec3<int>{7, 7, 7}));
}

// A list past the bound is refused before it is allocated: 4001 spots in a
// ball of radius 3 give up to 4001 + 8,002,000 vectors within L = 10, far
// more than the bound of 8,000,000 even when a few pairs lie closer than 0.008.
TEST(CellSearch, TooManyVectorsAreRefused) {
    clear_state();
    The_Crystal().d_min = 0.1f;
    Spot_Table& t = The_Spots();
    for (int n = 0; n < 4001; ++n) {
        const float a = 0.37f * n, b = 0.11f * n;
        t.vectors.push_back({3.0f * std::cos(a), 3.0f * std::sin(a) * std::cos(b), 3.0f * std::sin(b)});
    }
    t.visible.assign(t.vectors.size(), true);
    t.rows.resize(t.vectors.size());
    t.count = 4001;
    bool found = true;
    Find_Cells_From_Planes(found);
    EXPECT_FALSE(found);
    ASSERT_EQ(Console_Report().size(), 1u);
    const std::string& line = Console_Report()[0];
    EXPECT_EQ(line.rfind(" => Too many spot + inter-spot vectors: 80", 0), 0u) << line;
    EXPECT_NE(line.find(" (at most 8000000); the cell search is not done"), std::string::npos) << line;
}

// 20001 selected spots make 200,010,000 pairs: refused before any is formed.
TEST(CellSearch, TooManySelectedSpotsAreRefused) {
    clear_state();
    Spot_Table& t = The_Spots();
    t.vectors.assign(20001, Vec3<float>{0.1f, 0.0f, 0.0f});
    t.visible.assign(t.vectors.size(), true);
    t.rows.resize(t.vectors.size());
    t.count = 20001;
    bool found = true;
    Find_Cells_From_Planes(found);
    EXPECT_FALSE(found);
    ASSERT_EQ(Console_Report().size(), 1u);
    EXPECT_EQ(Console_Report()[0], " => Too many selected spots: 20001 (200010000 pairs, at most 200000000); "
                                   "the cell search is not done");
}

// A spot count beyond the lists and plane rows beyond the count are never
// followed: the search reads and indexes the rows that exist, and the plane
// whose rows are missing keeps its indices.
TEST(CellSearch, CountsBeyondTheListsAreBounded) {
    const Series s = read_series("orthorhombic");
    fill_planes(s, s.planes.size());
    const int real = The_Spots().count;
    The_Spots().count = real + 500;
    ED_Plane& last = The_Planes().planes[s.planes.size() - 1];
    last.row_01 = real + 100;
    last.hkl = {Vec3<int>{7, 7, 7}, Vec3<int>{8, 8, 8}};
    The_Planes().planes[s.planes.size()].row_10 = 1;  // a plane past the count
    The_Planes().planes[s.planes.size()].row_01 = 2;
    bool found = false;
    Find_Cells_From_Planes(found);
    ASSERT_TRUE(found);
    EXPECT_EQ(Spot_Indices().size(), static_cast<std::size_t>(real));
    EXPECT_EQ(last.hkl[0], (Vec3<int>{7, 7, 7}));
    EXPECT_EQ(The_Planes().planes[s.planes.size()].hkl[0], (Vec3<int>{0, 0, 0}));
}

// Three reciprocal vectors of the orthorhombic cell (4.9, 6.2, 8.4): a*, b*,
// c* themselves (moduli 1/4.9, 1/6.2, 1/8.4, all angles 90), and (1 1 0),
// (1 -1 0), (0 0 1), whose first two have the modulus sqrt(a*^2 + b*^2) =
// 0.26012 and the angle acos((a*^2 - b*^2) / (a*^2 + b*^2)) = 76.64 degrees.
// Both give the cell, of volume 4.9 x 6.2 x 8.4 = 255.19.
TEST(CellSearch, CellFromThreeReciprocalVectors) {
    const float as = 1.0f / 4.9f, bs = 1.0f / 6.2f, cs = 1.0f / 8.4f;
    const float m12 = std::sqrt(as * as + bs * bs);
    const float g = std::acos((as * as - bs * bs) / (m12 * m12)) * 180.0f / 3.14159265f;
    const struct {
        Vec3<float> m;
        float gamma;
        std::array<Vec3<float>, 3> h;
    } cases[] = {{{as, bs, cs}, 90.0f, {Vec3<float>{1, 0, 0}, Vec3<float>{0, 1, 0}, Vec3<float>{0, 0, 1}}},
                 {{m12, m12, cs}, g, {Vec3<float>{1, 1, 0}, Vec3<float>{1, -1, 0}, Vec3<float>{0, 0, 1}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gamma);
        crystal::Crystal_Cell cell;
        Mat3<float> t{};
        std::string text;
        bool ok = false;
        Cell_From_Three_Reciprocal_Vectors(c.m, c.gamma, 90.0f, 90.0f, c.h[0], c.h[1], c.h[2], cell, t, text, ok);
        ASSERT_TRUE(ok) << text;
        EXPECT_EQ(text, "Orthorhombic, Primitive cell");
        std::array<float, 3> l{cell.Lengths[0], cell.Lengths[1], cell.Lengths[2]};
        std::sort(l.begin(), l.end());
        EXPECT_NEAR(l[0], 4.9f, 1e-3f);
        EXPECT_NEAR(l[1], 6.2f, 1e-3f);
        EXPECT_NEAR(l[2], 8.4f, 1e-3f);
        EXPECT_NEAR(cell.Cell_Volume, 255.192f, 0.05f);
    }
}

// The third vector taken for (0 0 1) is 3 a* + c* of the same cell: the
// direct basis is a - 3 c, b, c, whose reduction to 4.9, 6.2, 8.4 needs the
// element 3 in its transformation, beyond the reduction's search. The cell is
// found all the same, and the transformation maps the direct basis onto it:
// T G T^T is the cell's metric, G that of a - 3 c, b, c.
TEST(CellSearch, CellFromThreeReciprocalVectorsBeyondTheSearchOfTheReduction) {
    const float as = 1.0f / 4.9f, bs = 1.0f / 6.2f, cs = 1.0f / 8.4f;
    const float m3 = std::sqrt(9.0f * as * as + cs * cs);
    const float r = std::acos(3.0f * as / m3) * 180.0f / 3.14159265f;
    crystal::Crystal_Cell cell;
    Mat3<float> t{};
    std::string text;
    bool ok = false;
    Cell_From_Three_Reciprocal_Vectors({as, bs, m3}, 90.0f, r, 90.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, cell, t,
                                       text, ok);
    ASSERT_TRUE(ok) << text;
    EXPECT_FALSE(crystal::Cell_Error()) << crystal::Cell_Error_Message();
    EXPECT_EQ(text, "Orthorhombic, Primitive cell");
    std::array<float, 3> l{cell.Lengths[0], cell.Lengths[1], cell.Lengths[2]};
    std::sort(l.begin(), l.end());
    EXPECT_NEAR(l[0], 4.9f, 1e-3f);
    EXPECT_NEAR(l[1], 6.2f, 1e-3f);
    EXPECT_NEAR(l[2], 8.4f, 1e-3f);
    // |a - 3c|^2 = 4.9^2 + 9 * 8.4^2, (a - 3c).c = -3 * 8.4^2, b at right angles.
    const double g[3][3] = {{4.9 * 4.9 + 9 * 8.4 * 8.4, 0, -3 * 8.4 * 8.4}, {0, 6.2 * 6.2, 0}, {-3 * 8.4 * 8.4, 0, 8.4 * 8.4}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double e = 0;
            for (int k = 0; k < 3; ++k)
                for (int q = 0; q < 3; ++q) e += double(t(i, k)) * g[k][q] * double(t(j, q));
            EXPECT_NEAR(e, double(cell.GD(i, j)), 0.05) << i << j;
        }
}

}  // namespace
}  // namespace kestrel::spotscope
