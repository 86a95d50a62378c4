// SPDX-License-Identifier: GPL-3.0-or-later
// The bond pair search: hand-derived fixtures for the two ways a search over
// the 27 translations -1, 0, 1 loses bonds (a position handed in outside
// the cell, an oblique cell), the rule counts and orders, and the indexed
// walk against the direct one. The pair sets of NaCl, quartz and triclinic
// cells against a numpy brute force and ase are checked by
// tools/apps/latticeview_bonds.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kestrel/gui/gl_lists.hpp"
#include "pair_search_detail.hpp"
#include "scene.hpp"

namespace lv = kestrel::latticeview;
using lv::Atom_Object;
using lv::Vec3;

namespace {

Atom_Object atom(const char* label, const char* symbol, Vec3 xyz, std::vector<Vec3> positions,
                 lv::Rgba colour = {0.5, 0.5, 0.5, 1}) {
    Atom_Object a;
    a.label = label;
    a.symbol = symbol;
    a.xyz = xyz;
    a.positions = std::move(positions);
    a.multiplicity = static_cast<int>(a.positions.size());
    a.colour = colour;
    return a;
}

class PairSearch : public ::testing::Test {
protected:
    void SetUp() override {
        lv::Reset_Scene();
        kestrel::gui::Gl_Reset_Lists();
    }
};

// The second end minus the first, fractional, of every bond of a set.
std::vector<Vec3> spans(const lv::Bond_Pair_Set& set) {
    std::vector<Vec3> out;
    for (const auto& b : set.bonds) out.push_back({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    return out;
}

void expect_near(const Vec3& got, const Vec3& want, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " component " << i;
}

}  // namespace

// A cubic cell of 4 A, A at x = 0.9 and B handed in at x = -0.4 (reduced to
// [-0.5, 0.5) as a caller might): with B at -0.4 the differences a - b - t
// along x are 1.3 - t, so the translations -1..1 give 2.3, 1.3 and 0.3 cells
// and miss -0.7 (2.8 A). With B reduced to 0.6 both bonds below 3 A are
// found: 0.3 cells (1.2 A, t = 0) and -0.7 cells (2.8 A, t = +1), in the
// order of the translations (0 before +1 along a).
TEST_F(PairSearch, PositionsOutsideTheCellAreReducedBeforeTheTranslations) {
    ASSERT_TRUE(lv::Set_View_Cell({4, 4, 4}, {90, 90, 90}));
    const std::vector<Atom_Object> first{atom("A", "Na", {0.9, 0.5, 0.5}, {{0.9, 0.5, 0.5}})};
    const std::vector<Atom_Object> second{atom("B", "Cl", {0.6, 0.5, 0.5}, {{-0.4, 0.5, 0.5}})};
    const auto sets = lv::Find_Bond_Pairs(first, second, 0.0, 3.0, false);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].bonds.size(), 2u);
    const auto s = spans(sets[0]);
    expect_near(s[0], {-0.3, 0, 0}, "1.2 A bond");
    expect_near(s[1], {0.7, 0, 0}, "2.8 A bond");
    EXPECT_NEAR(sets[0].bonds[1][3], 1.6, 1e-12);  // B reduced to 0.6, plus the translation +1
}

// An oblique cell a = b = 4 A, gamma = 160 (c = 10 A out of reach), A at
// (0.1, 0.1, 0), B at (0.6, 0.1, 0). With cos 160 = -0.93969 the spans
// u a + v b below 3 A are (derivation |u a + v b|^2 = 16 (u^2 + v^2 + 2 u v
// cos 160)):
//   (+-0.5, 0): 2.000;  (0.5, 1), (-0.5, -1): 4 + 16 - 15.035 = 4.965 -> 2.228;
//   (1.5, 1), (-1.5, -1): 36 + 16 - 45.105 = 6.895 -> 2.626;
// the next, (1.5, 2) 100 - 90.21 -> 3.13, (2.5, 2) 164 - 150.35 -> 3.69 and
// (-0.5, 1) 20 + 15.035 -> 5.92, lie beyond 3 A. The span (-1.5, -1) needs the translation
// -2 along a (0.5 + t = -1.5): the 27 translations find five of the six.
// The reach along a and b is ceil(3 |a*|) = ceil(3 / (4 sin 160)) = 3, along
// c ceil(3 / 10) = 1.
TEST_F(PairSearch, ObliqueCellsReachFurtherThanOneCell) {
    ASSERT_TRUE(lv::Set_View_Cell({4, 4, 10}, {90, 90, 160}));
    EXPECT_EQ(lv::detail::Translation_Reach(3.0), (std::array<int, 3>{3, 3, 1}));
    EXPECT_EQ(lv::detail::Translation_Reach(1.0), (std::array<int, 3>{1, 1, 1}));
    const std::vector<Atom_Object> first{atom("A", "Na", {0.1, 0.1, 0}, {{0.1, 0.1, 0}})};
    const std::vector<Atom_Object> second{atom("B", "Cl", {0.6, 0.1, 0}, {{0.6, 0.1, 0}})};
    const auto sets = lv::Find_Bond_Pairs(first, second, 0.0, 3.0, false);
    ASSERT_EQ(sets.size(), 1u);
    std::vector<Vec3> got = spans(sets[0]);
    for (Vec3& v : got)
        for (double& x : v) x = std::round(x * 2) / 2;
    std::vector<Vec3> want{{0.5, 0, 0}, {-0.5, 0, 0}, {0.5, 1, 0}, {-0.5, -1, 0}, {1.5, 1, 0}, {-1.5, -1, 0}};
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// Counts, colours, limits and order of the rules, each derived by hand.
TEST_F(PairSearch, RuleCountsColoursAndLimits) {
    // Cubic a = 2: a position's images one cell away lie at exactly 2 A.
    ASSERT_TRUE(lv::Set_View_Cell({2, 2, 2}, {90, 90, 90}));
    const lv::Rgba red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    const std::vector<Atom_Object> self{atom("X", "Fe", {0.5, 0.5, 0.5}, {{0.5, 0.5, 0.5}}, red)};
    // dmin = dmax = 2: both bounds count; the zero translation (r = 0) never
    // does; t and -t both recorded, in the translations' order (a outermost,
    // from -1): (-1,0,0), (0,-1,0), (0,0,-1), (0,0,1), (0,1,0), (1,0,0).
    const auto own = lv::Find_Bond_Pairs(self, self, 2.0, 2.0, false);
    ASSERT_EQ(own.size(), 1u);
    const std::vector<Vec3> order{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    ASSERT_EQ(own[0].bonds.size(), order.size());
    for (std::size_t b = 0; b < order.size(); ++b) expect_near(spans(own[0])[b], order[b], "self image");

    // Three X and two Y labels: X-Y gives 3 x 2 sets, X-X gives 3 (3 + 1) / 2.
    const std::vector<Atom_Object> xs{atom("X", "Fe", {0.1, 0.1, 0.1}, {{0.1, 0.1, 0.1}}, red),
                                      atom("X", "Fe", {0.3, 0.1, 0.1}, {{0.3, 0.1, 0.1}}, green),
                                      atom("X", "Fe", {0.5, 0.1, 0.1}, {{0.5, 0.1, 0.1}}, red)};
    const std::vector<Atom_Object> ys{atom("Y", "O ", {0.1, 0.6, 0.1}, {{0.1, 0.6, 0.1}}, blue),
                                      atom("Y", "O ", {0.1, 0.8, 0.1}, {{0.1, 0.8, 0.1}}, blue)};
    const auto xy = lv::Find_Bond_Pairs(xs, ys, 0.0, 0.5, false);
    EXPECT_EQ(xy.size(), 6u);
    EXPECT_EQ(lv::Find_Bond_Pairs(xs, xs, 0.0, 0.5, false).size(), 6u);
    // By symbol the same-set test looks at the symbols: Fe-Fe is one set.
    EXPECT_EQ(lv::Find_Bond_Pairs(xs, xs, 0.0, 0.5, true).size(), 6u);
    // Nothing within 0.5 A: every set holds the one zero bond. Each end takes
    // its atom's colour; a given colour goes to both.
    for (const auto& s : xy) {
        ASSERT_EQ(s.bonds.size(), 1u);
        EXPECT_EQ(s.bonds[0], (std::array<double, 6>{}));
    }
    EXPECT_EQ(xy[2].first_colour, green);
    EXPECT_EQ(xy[2].second_colour, blue);
    for (const auto& s : lv::Find_Bond_Pairs(xs, ys, 0.0, 0.5, false, lv::Rgba{0.2, 0.3, 0.4, 1})) {
        EXPECT_EQ(s.first_colour, (lv::Rgba{0.2, 0.3, 0.4, 1}));
        EXPECT_EQ(s.second_colour, (lv::Rgba{0.2, 0.3, 0.4, 1}));
    }
    // Two labels at the same x y z are the same atom: position pairs l <= k.
    const std::vector<Atom_Object> two{atom("P", "Fe", {0.2, 0.2, 0.2}, {{0.2, 0.2, 0.2}, {0.7, 0.7, 0.7}})};
    const std::vector<Atom_Object> twin{atom("Q", "Fe", {0.2, 0.2, 0.2}, {{0.2, 0.2, 0.2}, {0.7, 0.7, 0.7}})};
    // Body diagonal half: |(0.5, 0.5, 0.5)| 2 A = sqrt(3) = 1.732; of the
    // pairs (k, l) only (2, 1) is examined, with its 8 images at 1.732 A.
    EXPECT_EQ(lv::Find_Bond_Pairs(two, twin, 1.7, 1.8, false)[0].bonds.size(), 8u);
    // The first list empty: no sets.
    EXPECT_TRUE(lv::Find_Bond_Pairs({}, ys, 0.0, 1.0, false).empty());
}

// Without a cell distances are fractional; in molecule mode the positions
// are where the atoms are drawn, so they are not reduced.
TEST_F(PairSearch, NoCellAndMoleculeMode) {
    const std::vector<Atom_Object> a{atom("A", "C ", {0.1, 0, 0}, {{0.1, 0, 0}})};
    const std::vector<Atom_Object> b{atom("B", "C ", {0.4, 0, 0}, {{0.4, 0, 0}})};
    // 0.3 within 0.35; the image at -0.7 not.
    const auto s = lv::Find_Bond_Pairs(a, b, 0.0, 0.35, false);
    ASSERT_EQ(s[0].bonds.size(), 1u);
    expect_near(spans(s[0])[0], {0.3, 0, 0}, "fractional bond");

    lv::The_Scene().molecule_mode = true;
    const std::vector<Atom_Object> m1{atom("A", "C ", {1.5, 2.0, 0}, {{1.5, 2.0, 0}})};
    const std::vector<Atom_Object> m2{atom("B", "C ", {1.8, 2.0, 0}, {{1.8, 2.0, 0}})};
    const auto m = lv::Find_Bond_Pairs(m1, m2, 0.0, 0.35, false);
    ASSERT_EQ(m[0].bonds.size(), 1u);
    EXPECT_EQ(m[0].bonds[0], (std::array<double, 6>{1.5, 2.0, 0, 1.8, 2.0, 0}));
}

// The grid index finds the direct loop's bonds, in its order, to the bit:
// random triclinic cells, atoms with several positions (two of them at one
// x y z), rules by label and by symbol, ranges up to beyond a cell edge,
// and molecule mode.
TEST_F(PairSearch, IndexedSearchEqualsTheDirectLoop) {
    std::mt19937 rng(97);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 12; ++round) {
        const Vec3 len{3 + 5 * u(rng), 3 + 5 * u(rng), 3 + 5 * u(rng)};
        const Vec3 ang{60 + 50 * u(rng), 60 + 50 * u(rng), 60 + 50 * u(rng)};
        if (!lv::Set_View_Cell(len, ang)) continue;
        // Every fourth round in molecule mode, with positions outside the
        // cell, which are then searched as they stand.
        const bool molecule = round % 4 == 3;
        lv::The_Scene().molecule_mode = molecule;
        auto coordinate = [&] { return molecule ? 3 * u(rng) - 1 : u(rng); };
        std::vector<Atom_Object> atoms;
        for (int n = 0; n < 5; ++n) {
            std::vector<Vec3> p;
            const int count = static_cast<int>(u(rng) * 6);  // 0 to 5 positions
            for (int k = 0; k < count; ++k) p.push_back({coordinate(), coordinate(), coordinate()});
            const Vec3 xyz = p.empty() ? Vec3{0, 0, 0} : p[0];
            atoms.push_back(atom(n % 2 ? "S1" : "T1", n % 2 ? "Si" : "O ", xyz, p));
        }
        atoms.push_back(atoms[0]);
        atoms.back().label = "T2";
        const double dmax = 1 + 9 * u(rng), dmin = dmax * 0.4 * u(rng);
        for (bool by_symbol : {false, true})
            for (const auto& [f, s] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 5}}) {
                const std::vector<Atom_Object> first(atoms.begin() + f, atoms.end());
                const std::vector<Atom_Object> second(atoms.begin() + s, atoms.end());
                const auto direct = lv::detail::Find_Bond_Pairs_Direct(first, second, dmin, dmax, by_symbol);
                const auto indexed = lv::Find_Bond_Pairs(first, second, dmin, dmax, by_symbol);
                ASSERT_EQ(direct.size(), indexed.size());
                for (std::size_t i = 0; i < direct.size(); ++i)
                    ASSERT_EQ(direct[i].bonds, indexed[i].bonds) << "round " << round << " set " << i;
            }
    }
}

// Ranges no distance can meet give the zero bond at once, without a search.
TEST_F(PairSearch, EmptyRanges) {
    ASSERT_TRUE(lv::Set_View_Cell({3, 3, 3}, {90, 90, 90}));
    const std::vector<Atom_Object> a{atom("A", "C ", {0.1, 0.1, 0.1}, {{0.1, 0.1, 0.1}, {0.6, 0.6, 0.6}})};
    for (const auto& [dmin, dmax] : {std::pair{0.0, 0.0}, std::pair{2.0, 1.0}, std::pair{0.0, std::nan("")},
                                     std::pair{0.0, -1.0}}) {
        const auto s = lv::Find_Bond_Pairs(a, a, dmin, dmax, false);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].bonds, (std::vector<std::array<double, 6>>{{}}));
    }
}
