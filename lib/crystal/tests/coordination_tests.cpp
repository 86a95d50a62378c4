// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/coordination.hpp"

#include "kestrel/symmetry/set_spacegroup.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

namespace kestrel::crystal {
namespace {

using testing::group_of;
using testing::cell_of;

using symmetry::Space_Group_Data;

Atom_List atoms_at(const std::vector<Vec3<float>>& xs) {
    Atom_List list;
    Allocate_Atom_List(static_cast<int>(xs.size()), list);
    for (std::size_t i = 0; i < xs.size(); ++i) list.Atoms[i].Coords = xs[i];
    return list;
}

int build(const Crystal_Cell& cell, const Space_Group_Data& g, const Atom_List& atoms, float d_max) {
    int m = 0;
    Clear_Geometry_Error();
    Alloc_Coordination_Arrays(atoms, g.General_Multiplicity, d_max, m);
    Set_Coordination_Tables(m, d_max, cell, g, atoms);
    return m;
}

// One neighbour as (atom, operator, distance) for comparisons.
using Entry = std::tuple<int, int, float>;
std::vector<Entry> list_of(int atom) {
    const Coordination_Data& t = Coordination_Tables();
    std::vector<Entry> v;
    for (int k = 0; k < t.Neighbour_Count[atom]; ++k) {
        const std::size_t s = t.slot(k, atom);
        v.emplace_back(t.Neighbour_Atom[s], t.Neighbour_Op[s], t.Neighbour_Dist[s]);
    }
    return v;
}

TEST(CoordinationTables, SizingRule) {
    Atom_List atoms;
    Allocate_Atom_List(10, atoms);
    int m = 0;
    // max(10 x 4, trunc((2 / 0.4)^3)) = max(40, 125).
    Alloc_Coordination_Arrays(atoms, 4, 2.0f, m);
    EXPECT_EQ(m, 125);
    EXPECT_EQ(Coordination_Tables().Atom_Count, 10);
    EXPECT_EQ(Coordination_Tables().Neighbour_Atom.size(), 1250u);
    Alloc_Coordination_Arrays(atoms, 48, 2.0f, m);
    EXPECT_EQ(m, 480);
    Dealloc_Coordination_Arrays();
    EXPECT_EQ(Coordination_Tables().Atom_Count, 0);
    EXPECT_EQ(Coordination_Tables().Max_Neighbours, 0);
    EXPECT_TRUE(Coordination_Tables().Neighbour_Dist.empty());
    // A limit that would need terabytes is refused with a message.
    Clear_Geometry_Error();
    Alloc_Coordination_Arrays(atoms, 1, 5000.0f, m);
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(Coordination_Tables().Atom_Count, 0);
}

TEST(CoordinationTables, TranslatesOfOneAtomInP1) {
    // 3 x 5 x 5 cell, d_max 3.5: only the translates along a, at 3.0, in the
    // order of the box (t1 = -1 before +1).
    const Crystal_Cell cell = cell_of({3, 5, 5}, {90, 90, 90});
    const Atom_List atoms = atoms_at({{0.1f, 0.2f, 0.3f}});
    build(cell, group_of("P 1"), atoms, 3.5f);
    const Coordination_Data& t = Coordination_Tables();
    ASSERT_EQ(t.Neighbour_Count[0], 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(t.Neighbour_Dist[t.slot(k, 0)], 3.0f, 1e-5f);
        EXPECT_EQ(t.Neighbour_Op[t.slot(k, 0)], 1);
        EXPECT_EQ(t.Neighbour_Atom[t.slot(k, 0)], 1);
    }
    EXPECT_EQ(t.Neighbour_Shift[t.slot(0, 0)], (Vec3<float>{-1, 0, 0}));
    EXPECT_EQ(t.Neighbour_Shift[t.slot(1, 0)], (Vec3<float>{1, 0, 0}));
    EXPECT_FALSE(Geometry_Error());
}

TEST(CoordinationTables, LimitsAndSpecialPositions) {
    // d_max equal to the distance is accepted: a cubic 4 A cell, d_max 4.
    const Crystal_Cell cube = cell_of({4, 4, 4}, {90, 90, 90});
    build(cube, group_of("P 1"), atoms_at({{0, 0, 0}}), 4.0f);
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[0], 6);
    // Two atoms 0.0005 A apart are not neighbours of each other (below 0.001).
    build(cube, group_of("P 1"), atoms_at({{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.500125f}}), 1.0f);
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[0], 0);
    // An atom at the origin of P m -3 m: all 48 operators map it onto itself,
    // so its six translates at 4 A are listed once each.
    build(cube, group_of("P m -3 m"), atoms_at({{0, 0, 0}}), 4.0f);
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[0], 6);
    // A group without operators leaves every count at 0.
    Space_Group_Data empty;
    build(cube, empty, atoms_at({{0, 0, 0}, {0.5f, 0.5f, 0.5f}}), 4.0f);
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[0], 0);
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[1], 0);
}

// Coordinates outside the cell lose no neighbours: an atom at x = 4.3 and
// one at 0.55 in a 4 A P 1 cell are 1 A apart (0.25 of a cell).
TEST(CoordinationTables, CoordinatesOutsideTheCell) {
    const Crystal_Cell cube = cell_of({4, 4, 4}, {90, 90, 90});
    build(cube, group_of("P 1"), atoms_at({{4.3f, 0.5f, 0.5f}, {0.55f, 0.5f, 0.5f}}), 1.5f);
    const auto v = list_of(0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(std::get<0>(v[0]), 2);
    EXPECT_NEAR(std::get<2>(v[0]), 1.0f, 1e-4f);
    EXPECT_EQ(Coordination_Tables().Neighbour_Shift[Coordination_Tables().slot(0, 0)], (Vec3<float>{4, 0, 0}));
}

// Distances of a cubic close-packed structure: Cu in F m -3 m, a = 3.615:
// twelve neighbours at a / sqrt 2 and six at a.
TEST(CoordinationTables, FaceCentredCubicShells) {
    const float a = 3.615f;
    const Crystal_Cell cell = cell_of({a, a, a}, {90, 90, 90});
    build(cell, group_of("F m -3 m"), atoms_at({{0, 0, 0}}), a + 0.01f);
    const auto v = list_of(0);
    ASSERT_EQ(v.size(), 18u);
    int near = 0, far = 0;
    for (const auto& [j, op, d] : v) {
        if (std::fabs(d - a / std::sqrt(2.0f)) < 1e-4f) ++near;
        if (std::fabs(d - a) < 1e-4f) ++far;
    }
    EXPECT_EQ(near, 12);
    EXPECT_EQ(far, 6);
}

TEST(CoordinationTables, OverflowIsReportedNotWritten) {
    const Crystal_Cell cube = cell_of({4, 4, 4}, {90, 90, 90});
    const Atom_List atoms = atoms_at({{0, 0, 0}});
    int m = 0;
    Clear_Geometry_Error();
    Alloc_Coordination_Arrays(atoms, 1, 1.0f, m);  // room for max(1, 15) neighbours
    ASSERT_EQ(m, 15);
    Set_Coordination_Tables(m, 8.5f, cube, group_of("P 1"), atoms);  // a larger limit than sized for
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[0], 15);
    EXPECT_EQ(Geometry_Error_Message(),
              " Coordination tables: the neighbours of atom 1 exceed Max_Neighbours (15)");
}

// After one atom moves, the partial refresh gives the lists a full rebuild
// gives (the shifts aside).
TEST(CoordinationTables, PartialRefreshEqualsFullRebuild) {
    const Crystal_Cell cell = cell_of({7.3f, 8.1f, 9.2f}, {90, 101.5f, 90});
    const Space_Group_Data g = group_of("P 21/c");
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Vec3<float>> xs(12);
    for (auto& x : xs) x = {u(rng), u(rng), u(rng)};
    Atom_List atoms = atoms_at(xs);
    const float d_max = 3.2f;
    int m = 0;
    Clear_Geometry_Error();
    Alloc_Coordination_Arrays(atoms, g.General_Multiplicity, d_max, m);
    Set_Coordination_Tables(m, d_max, cell, g, atoms);
    for (int move = 0; move < 5; ++move) {
        const int moved = (3 * move + 2) % 12;
        atoms.Atoms[moved].Coords = {u(rng), u(rng), u(rng)};
        Set_Partial_Coordination_Tables(moved + 1, m, d_max, cell, g, atoms);
        std::vector<std::vector<Entry>> partial;
        for (int i = 0; i < 12; ++i) partial.push_back(list_of(i));
        Set_Coordination_Tables(m, d_max, cell, g, atoms);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(partial[i], list_of(i)) << "move " << move << " atom " << i;
    }
    EXPECT_FALSE(Geometry_Error()) << Geometry_Error_Message();
}

}  // namespace
}  // namespace kestrel::crystal
