// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/atoms_in_cell.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "fixture.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::group_of;

using symmetry::Space_Group_Data;

Atom_Record atom_at(const std::string& label, Vec3<float> x, float occ = 1.0f) {
    Atom_Record a;
    a.Label = core::fixed(label, 20);
    a.Chem_Symbol = core::fixed(label, 2);
    a.Coords = x;
    a.Occ = occ;
    return a;
}

Atom_List list_of(std::vector<Atom_Record> atoms) {
    Atom_List l;
    l.Num_Atoms = static_cast<int>(atoms.size());
    l.Atoms = std::move(atoms);
    return l;
}

std::vector<Vec3<float>> coords_of(const Atom_List& l) {
    std::vector<Vec3<float>> v;
    for (int i = 0; i < l.Num_Atoms; ++i) v.push_back(l.Atoms[static_cast<std::size_t>(i)].Coords);
    return v;
}

std::vector<Vec3<float>> coords_of(const Cell_Atom_Table& t) {
    return {t.Coords.begin(), t.Coords.begin() + t.Num_Atoms};
}

// Whether a - b is integral within tol, or (with centrings) integral after
// removing one of them.
bool same_site(const Vec3<float>& a, const Vec3<float>& b, const std::vector<Vec3<float>>& centrings,
               double tol = 1e-4) {
    auto integral = [&](const Vec3<float>& c) {
        for (int i = 0; i < 3; ++i) {
            const double d = double(a[i]) - double(b[i]) - double(c[i]);
            if (std::fabs(d - std::round(d)) > tol) return false;
        }
        return true;
    };
    if (integral({0, 0, 0})) return true;
    for (const auto& c : centrings)
        if (integral(c)) return true;
    return false;
}

// Every point of ours is equivalent to one of theirs and every one of theirs
// to one of ours.
::testing::AssertionResult same_orbit(const std::vector<Vec3<float>>& ours,
                                      const std::vector<Vec3<float>>& theirs,
                                      const std::vector<Vec3<float>>& centrings) {
    for (const auto& x : ours)
        if (std::none_of(theirs.begin(), theirs.end(), [&](const auto& y) { return same_site(x, y, centrings); }))
            return ::testing::AssertionFailure() << "(" << x[0] << "," << x[1] << "," << x[2] << ") not in the orbit";
    for (const auto& y : theirs)
        if (std::none_of(ours.begin(), ours.end(), [&](const auto& x) { return same_site(x, y, centrings); }))
            return ::testing::AssertionFailure() << "(" << y[0] << "," << y[1] << "," << y[2] << ") missing";
    return ::testing::AssertionSuccess();
}

// Lines "site <symbol> | x y z | multiplicity | order_z n_ltr | orbit" of
// tools/crystal/atoms_in_cell_oracle.py.
struct Orbit_Case {
    std::string symbol;
    Vec3<float> x;
    int mult = 0, order = 0, centrings = 0;
    std::vector<Vec3<float>> orbit;
};

std::vector<Orbit_Case> read_orbit_cases() {
    std::vector<Orbit_Case> cases;
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/atoms_in_cell_orbits.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("site ", 0) != 0) continue;
        std::vector<std::string> part;
        std::stringstream ss(line.substr(5));
        for (std::string p; std::getline(ss, p, '|');) part.push_back(p);
        if (part.size() != 5) continue;
        Orbit_Case c;
        c.symbol = std::string(core::trim(part[0]));
        std::istringstream(part[1]) >> c.x[0] >> c.x[1] >> c.x[2];
        std::istringstream(part[2]) >> c.mult;
        std::istringstream(part[3]) >> c.order >> c.centrings;
        std::istringstream o(part[4]);
        for (Vec3<float> y; o >> y[0] >> y[1] >> y[2];) c.orbit.push_back(y);
        cases.push_back(std::move(c));
    }
    return cases;
}

// ---------------------------------------------------------------------------
// The expansions against cctbx

TEST(AtomsInCell, OrbitsAndMultiplicitiesAgreeWithCctbx) {
    const std::vector<Orbit_Case> cases = read_orbit_cases();
    // 36 sites in tools/crystal/atoms_in_cell_oracle.py.
    ASSERT_EQ(cases.size(), 36u);
    for (const Orbit_Case& c : cases) {
        SCOPED_TRACE(c.symbol + " at " + std::to_string(c.x[0]) + " " + std::to_string(c.x[1]) + " " +
                     std::to_string(c.x[2]));
        const Space_Group_Data g = group_of(c.symbol);
        ASSERT_EQ(g.General_Multiplicity, c.order);
        ASSERT_EQ(g.Centring_Count, c.centrings);
        const std::vector<Vec3<float>> centrings(g.Centring_Vectors.begin(), g.Centring_Vectors.end());
        const bool primitive = c.centrings == 1;
        const bool general = c.mult == c.order;
        const int per_lattice = c.mult / c.centrings;

        // Occ 0.5: every position of the conventional cell is reached by
        // order / mult operators (orbit-stabiliser), each adding 0.5.
        const Atom_List a = list_of({atom_at("Xx1", c.x, 0.5f)});
        Atom_List b;
        Atoms_In_Cell_List(g, a, b, true);
        EXPECT_EQ(b.Num_Atoms, c.mult);
        EXPECT_TRUE(same_orbit(coords_of(b), c.orbit, {}));
        for (const Atom_Record& r : b.Atoms) EXPECT_FLOAT_EQ(r.Occ, 0.5f * float(c.order) / float(c.mult));

        // The primitive choice takes the operators without centring: the
        // same positions modulo the lattice; as many as the conventional
        // cell holds in a primitive group, one per lattice point for a
        // general position.
        Atoms_In_Cell_List(g, a, b, false);
        EXPECT_TRUE(same_orbit(coords_of(b), c.orbit, centrings));
        if (primitive) EXPECT_EQ(b.Num_Atoms, c.mult);
        if (general) EXPECT_EQ(b.Num_Atoms, per_lattice);
        EXPECT_GE(b.Num_Atoms, per_lattice);

        // One position per lattice orbit, whichever the choice.
        for (bool conventional : {true, false}) {
            Atom_List w = a;
            Cell_Atom_Table t;
            Allocate_Cell_Atom_Table(1, c.order, 0.0f, t);
            std::vector<std::string> records;
            Write_Atoms_In_Cell_Records(conventional, g, w, t, records);
            EXPECT_EQ(t.Num_Atoms, per_lattice);
            EXPECT_EQ(w.Atoms[0].Mult, per_lattice);
            EXPECT_TRUE(same_orbit(coords_of(t), c.orbit, centrings));
        }

        Atom_Equiv_List e;
        Crystal_Cell cell;
        Build_Crystal_Cell({10, 10, 10}, {90, 90, 90}, cell);
        Set_Atom_Equiv_List(g, cell, a, e);
        ASSERT_EQ(e.Num_Atoms, 1);
        EXPECT_EQ(e.Atoms[0].Mult, c.mult);
        EXPECT_TRUE(same_orbit(e.Atoms[0].Positions, c.orbit, {}));
        EXPECT_EQ(e.Atoms[0].Labels.size(), static_cast<std::size_t>(c.mult));
    }
}

TEST(AtomsInCell, CentreOffTheOriginDoublesThePrimitiveSet) {
    // Centre kind 0: the inversion partners stand at n+1..2n as for kind 2.
    // P n n n:1 has 4 reduced operators, F d -3 m:1 24; a general position
    // gives 8 and 48 (192 / 4 centrings) images, not 4 and 24.
    for (auto [symbol, reduced, images] : {std::tuple{"P n n n:1", 4, 8}, std::tuple{"F d -3 m:1", 24, 48}}) {
        SCOPED_TRACE(symbol);
        const Space_Group_Data g = group_of(symbol);
        ASSERT_EQ(g.Centre_Kind, 0);
        ASSERT_EQ(g.Reduced_Op_Count, reduced);
        EXPECT_EQ(Atoms_In_Cell_Op_Count(g, false), images);
        Atom_List b;
        Atoms_In_Cell_List(g, list_of({atom_at("O1", {0.05f, 0.13f, 0.31f})}), b, false);
        EXPECT_EQ(b.Num_Atoms, images);
    }
    // Acentric P 21 3 keeps its 12, centric-at-origin P -1 doubles 1 to 2.
    EXPECT_EQ(Atoms_In_Cell_Op_Count(group_of("P 21 3"), false), 12);
    EXPECT_EQ(Atoms_In_Cell_Op_Count(group_of("P -1"), false), 2);
    // Never more operators than the record holds.
    Space_Group_Data cut = group_of("P -1");
    cut.Operators.resize(1);
    EXPECT_EQ(Atoms_In_Cell_Op_Count(cut, false), 1);
    EXPECT_EQ(Atoms_In_Cell_Op_Count(cut, true), 1);
}

// ---------------------------------------------------------------------------
// The three duplicate rules

struct Rule_Case {
    const char* what;
    const char* symbol;
    Vec3<float> x;
    int in_cell_list, write, equiv;  // positions found by each routine
};

TEST(AtomsInCell, EachRoutineKeepsItsOwnDuplicateRule) {
    const Rule_Case cases[] = {
        // P -1, x = 1e-6: the image -x reduces to 0.999999. Reduced values
        // differ by 0.999998 (two positions for the in-cell list and the
        // equivalent list); the difference is within 1e-5 of -1, a lattice
        // translation (one position for the table).
        {"wrap of 0 and 1", "P -1", {0.000001f, 0.0f, 0.0f}, 2, 1, 2},
        // P -1, x = 0.5004: the image 0.4996 differs by 0.0008, below the
        // 0.002 of the equivalent list only.
        {"0.002 sum", "P -1", {0.5004f, 0.5f, 0.5f}, 2, 2, 1},
        // C 1 2/c 1, (1/4, 1/4, 0) with the primitive choice: operators 1-4
        // (x,y,z; -x,y,-z+1/2; -x,-y,-z; x,-y,z+1/2) give (1/4,1/4,0),
        // (3/4,1/4,1/2), (3/4,3/4,0), (1/4,3/4,1/2): four reduced positions,
        // two pairs apart by the centring (1/2,1/2,0).
        {"centring", "C 1 2/c 1", {0.25f, 0.25f, 0.0f}, 4, 2, 4},
    };
    Crystal_Cell cell;
    Build_Crystal_Cell({10, 10, 10}, {90, 90, 90}, cell);
    for (const Rule_Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Space_Group_Data g = group_of(c.symbol);
        Atom_List a = list_of({atom_at("Fe1", c.x)});
        Atom_List b;
        Atoms_In_Cell_List(g, a, b, false);
        EXPECT_EQ(b.Num_Atoms, c.in_cell_list);
        Cell_Atom_Table t;
        Allocate_Cell_Atom_Table(1, 8, 0.0f, t);
        Write_Atoms_In_Cell(6, false, false, g, a, t);
        EXPECT_EQ(t.Num_Atoms, c.write);
        Atom_Equiv_List e;
        Set_Atom_Equiv_List(g, cell, a, e);
        EXPECT_EQ(e.Atoms[0].Mult, c.equiv);
    }
}

// ---------------------------------------------------------------------------
// Records, labels, occupancies and multiplicities

TEST(AtomsInCell, ListRecordsLabelsAndOccupancies) {
    const Space_Group_Data p1bar = group_of("P -1");
    Atom_Record o1 = atom_at("O1", {0.1f, 0.2f, 0.3f}, 0.75f);
    o1.Mult = 7;
    o1.Biso = 1.5f;
    Atom_Record off = atom_at("Off", {0.3f, 0.3f, 0.3f});
    off.Active = false;
    const Atom_Record origin = atom_at("Ca0", {0.0f, 0.0f, 0.0f}, 0.4f);
    const Atom_Record shifted = atom_at("Na2", {1.25f, -0.5f, 0.3f});
    const Atom_List a = list_of({o1, off, origin, shifted});
    Atom_List b;
    b = list_of({atom_at("old", {})});
    Atoms_In_Cell_List(p1bar, a, b, false);
    // O1 and its inverse, Ca0 once, Na2 and its inverse; Off is inactive.
    ASSERT_EQ(b.Num_Atoms, 5);
    ASSERT_EQ(b.Atoms.size(), 5u);
    // The first image is the atom itself (Mult 7, Biso kept), reduced.
    EXPECT_EQ(b.Atoms[0].Label, core::fixed("O1", 20));
    EXPECT_EQ(b.Atoms[0].Mult, 7);
    EXPECT_FLOAT_EQ(b.Atoms[0].Occ, 0.75f);
    EXPECT_EQ(b.Atoms[1].Label, core::fixed("O1_2", 20));
    EXPECT_EQ(b.Atoms[1].Mult, 1);
    EXPECT_FLOAT_EQ(b.Atoms[1].Biso, 1.5f);
    // -(0.1, 0.2, 0.3) reduced: (0.9, 0.8, 0.7).
    EXPECT_NEAR(b.Atoms[1].Coords[0], 0.9f, 1e-6);
    EXPECT_NEAR(b.Atoms[1].Coords[1], 0.8f, 1e-6);
    EXPECT_NEAR(b.Atoms[1].Coords[2], 0.7f, 1e-6);
    // The origin is its own inverse: one record with 2 x 0.4.
    EXPECT_EQ(b.Atoms[2].Label, core::fixed("Ca0", 20));
    EXPECT_FLOAT_EQ(b.Atoms[2].Occ, 0.8f);
    // (1.25, -0.5, 0.3) reduced: (0.25, 0.5, 0.3).
    EXPECT_NEAR(b.Atoms[3].Coords[0], 0.25f, 1e-6);
    EXPECT_NEAR(b.Atoms[3].Coords[1], 0.5f, 1e-6);
    EXPECT_NEAR(b.Atoms[3].Coords[2], 0.3f, 1e-6);

    // The result may be the source.
    Atom_List same = a;
    Atoms_In_Cell_List(p1bar, same, same, false);
    EXPECT_EQ(same.Num_Atoms, 5);

    // F m -3 m general position: 192 images, the last labels with three
    // digits; a 19-character label loses the end of its suffix.
    const Space_Group_Data fm3m = group_of("F m -3 m");
    Atoms_In_Cell_List(fm3m, list_of({atom_at("Si10", {0.05f, 0.13f, 0.31f}),
                                      atom_at("ABCDEFGHIJKLMNOPQRS", {0.05f, 0.13f, 0.31f})}),
                       b, true);
    ASSERT_EQ(b.Num_Atoms, 384);
    EXPECT_EQ(b.Atoms[9].Label, core::fixed("Si10_10", 20));
    EXPECT_EQ(b.Atoms[191].Label, core::fixed("Si10_192", 20));
    EXPECT_EQ(b.Atoms[192].Label, core::fixed("ABCDEFGHIJKLMNOPQRS", 20));
    EXPECT_EQ(b.Atoms[193].Label, "ABCDEFGHIJKLMNOPQRS_");

    // An empty source gives an empty result.
    Atoms_In_Cell_List(fm3m, Atom_List{}, b, true);
    EXPECT_EQ(b.Num_Atoms, 0);
    EXPECT_TRUE(b.Atoms.empty());
}

TEST(AtomsInCell, TableLabelsFirstPositionsAndMult) {
    const Space_Group_Data p1bar = group_of("P -1");
    Atom_Record off = atom_at("Off", {0.3f, 0.3f, 0.3f});
    off.Active = false;
    off.Charge = -1.0f;
    off.Mag_Moment = 2.0f;
    Atom_List a = list_of({atom_at("Na2", {1.25f, -0.5f, 0.3f}), off, atom_at("Ca0", {})});
    Cell_Atom_Table t;
    Allocate_Cell_Atom_Table(3, 2, 0.0f, t);
    Write_Atoms_In_Cell(6, false, true, p1bar, a, t);
    // Na2 twice, the inactive Off twice, Ca0 once.
    ASSERT_EQ(t.Num_Atoms, 5);
    EXPECT_EQ(t.Labels[0], core::fixed("Na2_1", 20));
    // The first position is the atom's own, not reduced.
    EXPECT_EQ(t.Coords[0], (Vec3<float>{1.25f, -0.5f, 0.3f}));
    EXPECT_EQ(t.Labels[1], core::fixed("Na2_2", 20));
    // -(1.25, -0.5, 0.3) reduced: (0.75, 0.5, 0.7).
    EXPECT_NEAR(t.Coords[1][0], 0.75f, 1e-6);
    EXPECT_NEAR(t.Coords[1][1], 0.5f, 1e-6);
    EXPECT_NEAR(t.Coords[1][2], 0.7f, 1e-6);
    EXPECT_EQ(t.Labels[3], core::fixed("Off_2", 20));
    EXPECT_EQ(t.Charges[3], -1.0f);
    EXPECT_EQ(t.Moments[3], 2.0f);
    EXPECT_EQ(t.Labels[4], core::fixed("Ca0_1", 20));
    EXPECT_EQ(a.Atoms[0].Mult, 2);
    EXPECT_EQ(a.Atoms[1].Mult, 2);
    EXPECT_EQ(a.Atoms[2].Mult, 1);

    // The equivalent list keeps inactive atoms too, reduced, labelled _1.._p.
    Crystal_Cell cell;
    Build_Crystal_Cell({10, 10, 10}, {90, 90, 90}, cell);
    Atom_Equiv_List e;
    e.Atoms.resize(9);
    Set_Atom_Equiv_List(p1bar, cell, a, e);
    ASSERT_EQ(e.Num_Atoms, 3);
    ASSERT_EQ(e.Atoms.size(), 3u);
    EXPECT_EQ(e.Atoms[0].Labels[0], core::fixed("Na2_1", 20));
    EXPECT_NEAR(e.Atoms[0].Positions[0][0], 0.25f, 1e-6);
    EXPECT_NEAR(e.Atoms[0].Positions[0][1], 0.5f, 1e-6);
    EXPECT_EQ(e.Atoms[1].Mult, 2);
    EXPECT_EQ(e.Atoms[1].Chem_Symbol, "Of");
    EXPECT_EQ(e.Atoms[1].Labels[1], core::fixed("Off_2", 20));
    EXPECT_EQ(e.Atoms[2].Mult, 1);

    // Empty sources: empty results.
    Atom_List none;
    Write_Atoms_In_Cell(6, false, true, p1bar, none, t);
    EXPECT_EQ(t.Num_Atoms, 0);
    Set_Atom_Equiv_List(p1bar, cell, none, e);
    EXPECT_EQ(e.Num_Atoms, 0);
    EXPECT_TRUE(e.Atoms.empty());
}

// ---------------------------------------------------------------------------
// Listings of a two-atom structure, written out by hand from the layouts

TEST(AtomsInCellListing, TableListingLineByLine) {
    const Space_Group_Data p1bar = group_of("P -1");
    Atom_Record o1 = atom_at("O1", {0.1f, 0.2f, 0.3f});
    o1.Charge = -2.0f;
    Atom_Record si = atom_at("Si10", {0.0f, 0.0f, 0.0f});
    si.Charge = 4.0f;
    si.Mag_Moment = 1.5f;
    Atom_List a = list_of({o1, si});
    Cell_Atom_Table t;
    Allocate_Cell_Atom_Table(2, 2, 0.0f, t);
    std::vector<std::string> records;
    Write_Atoms_In_Cell_Records(false, p1bar, a, t, records);
    // Position line: 7 blanks, label(1:5), 2 blanks, 3F10.5, "   M = ",
    // F6.3, " Q = ", F6.3. Images of O1: -(0.1,0.2,0.3) -> (0.9,0.8,0.7).
    const std::vector<std::string> expected = {
        "",
        "     LIST OF ATOMS CONTAINED IN A PRIMITIVE CELL ",
        "     =========================================== ",
        "",
        "",
        " => Equivalent positions of atom: O1   ",
        "       O1_1 " "  " "   0.10000" "   0.20000" "   0.30000" "   M = " " 0.000" " Q = " "-2.000",
        "       O1_2 " "  " "   0.90000" "   0.80000" "   0.70000" "   M = " " 0.000" " Q = " "-2.000",
        "",
        " => Equivalent positions of atom: Si10 ",
        "       Si10_" "  " "   0.00000" "   0.00000" "   0.00000" "   M = " " 1.500" " Q = " " 4.000",
        "",
        "",
    };
    EXPECT_EQ(records, expected);

    // The conventional heading; an empty list gives the headings alone.
    Atom_List none;
    Write_Atoms_In_Cell_Records(true, p1bar, none, t, records);
    const std::vector<std::string> headings = {
        "",
        "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ",
        "     =============================================== ",
        "",
        "",
        "",
    };
    EXPECT_EQ(records, headings);

    // Through a unit: the same lines when print is true, nothing otherwise.
    const kestrel::crystal::test::Scratch_Dir scratch("atoms_in_cell");
    const std::string path = scratch.file("atoms_in_cell_listing.txt");
    ASSERT_EQ(core::unit_open(41, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Atoms_In_Cell(41, false, false, p1bar, a, t);
    Write_Atoms_In_Cell(41, true, false, p1bar, a, t);
    ASSERT_EQ(core::unit_close(41), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines, expected);
    std::remove(path.c_str());
}

TEST(AtomsInCellListing, EquivalentPositionsLineByLine) {
    const Space_Group_Data p1bar = group_of("P -1");
    Crystal_Cell cell;
    // Cubic, a = 10: Cartesian = 10 x (the off-diagonal terms, of order
    // 1e-15, do not show in five decimals).
    Build_Crystal_Cell({10, 10, 10}, {90, 90, 90}, cell);
    const Atom_List a = list_of({atom_at("O1", {0.1f, 0.2f, 0.3f}), atom_at("Si1", {})});
    Atom_Equiv_List e;
    std::vector<std::string> records;
    Set_Atom_Equiv_List_Records(p1bar, cell, a, e, records);
    // Position line: 7 blanks, label(20), 2 blanks, 3F10.5, 2 blanks, 3F10.5.
    const std::string head =
        "                                    x         y         z          Xc        Yc        Zc";
    const std::vector<std::string> expected = {
        "",
        "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ",
        "     =============================================== ",
        "",
        "",
        " => Equivalent positions of atom: O1                  ",
        head,
        "       O1_1                " "  " "   0.10000   0.20000   0.30000" "  " "   1.00000   2.00000   3.00000",
        "       O1_2                " "  " "   0.90000   0.80000   0.70000" "  " "   9.00000   8.00000   7.00000",
        "",
        " => Equivalent positions of atom: Si1                 ",
        head,
        "       Si1_1               " "  " "   0.00000   0.00000   0.00000" "  " "   0.00000   0.00000   0.00000",
        "",
        "",
    };
    EXPECT_EQ(records, expected);
}

// ---------------------------------------------------------------------------
// The table: allocation, capacities, copies

TEST(CellAtomTable, AllocationSizesAndClears) {
    Cell_Atom_Table t;
    t.Dist_Count = 3;
    // n = 2, m = 4, d = 3.3: 8 atoms, S = max(8, nint(0.74048 x 3^3 = 19.993)) = 20.
    Allocate_Cell_Atom_Table(2, 4, 3.3f, t);
    EXPECT_EQ(t.Num_Atoms, 8);
    EXPECT_EQ(t.Labels, std::vector<std::string>(8, std::string(20, ' ')));
    EXPECT_EQ(t.Free_Values.size(), 8u);
    EXPECT_EQ(t.Nb_Count.size(), 8u);
    EXPECT_EQ(t.Nb_Index.rows(), 20);
    EXPECT_EQ(t.Nb_Index.cols(), 8);
    EXPECT_EQ(t.Nb_Shift.rows(), 20);
    EXPECT_EQ(t.Dist_List.size(), 160u);
    EXPECT_EQ(t.Dist_Labels.size(), 160u);
    EXPECT_EQ(t.Dist_Count, 3);  // left as it was
    EXPECT_EQ(Cell_Atom_Table_Capacity(t), 8);

    // A small d: S = n m. n = 1, m = 3, d = 1: nint(0.556) = 1 < 3.
    Cell_Atom_Table u;
    Allocate_Cell_Atom_Table(1, 3, 1.0f, u);
    EXPECT_EQ(u.Nb_Dist.rows(), 3);

    // Again for more atoms: the arrays keep their sizes, and are cleared.
    t.Labels[0] = core::fixed("X", 20);
    t.Nb_Index(19, 7) = 5;
    Allocate_Cell_Atom_Table(3, 4, 3.3f, t);
    EXPECT_EQ(t.Num_Atoms, 12);
    EXPECT_EQ(t.Labels.size(), 8u);
    EXPECT_EQ(t.Labels[0], std::string(20, ' '));
    EXPECT_EQ(t.Nb_Index(19, 7), 0);
    EXPECT_EQ(Cell_Atom_Table_Capacity(t), 8);

    // Released: no arrays, the counts kept.
    Free_Cell_Atom_Table(t);
    EXPECT_EQ(t.Num_Atoms, 12);
    EXPECT_EQ(t.Dist_Count, 3);
    EXPECT_TRUE(t.Labels.empty());
    EXPECT_EQ(t.Nb_Shift.rows() * t.Nb_Shift.cols(), 0);
    EXPECT_EQ(Cell_Atom_Table_Capacity(t), 0);
}

TEST(CellAtomTable, OversizedRequestsAreRefused) {
    // d = 1000: 0.74048 (1000 / 1.1)^3 = 5.6e8 slots; 5000 x 5000 atoms
    // squared far beyond 2^24 entries; a d that is not a number.
    const struct {
        int n, m;
        float d;
        const char* message;
    } cases[] = {
        {1, 1, 1000.0f, "Allocate_Cell_Atom_Table: 1 atoms within 1000.00 angstroms exceed the capacity of the cell atom table"},
        {5000, 1, 0.0f, "Allocate_Cell_Atom_Table: 5000 atoms with 5000 neighbour slots exceed the capacity of 16777216 entries"},
        {1, 1, std::nanf(""), "Allocate_Cell_Atom_Table: 1 atoms within NaN angstroms exceed the capacity of the cell atom table"},
    };
    for (const auto& c : cases) {
        Clear_Atom_Error();
        Cell_Atom_Table t;
        t.Num_Atoms = 4;
        Allocate_Cell_Atom_Table(c.n, c.m, c.d, t);
        EXPECT_TRUE(Atom_Error());
        EXPECT_EQ(std::string(core::trim_right(Atom_Error_Message())), c.message);
        EXPECT_EQ(t.Num_Atoms, 4);
        EXPECT_TRUE(t.Labels.empty());
    }
    Clear_Atom_Error();
}

TEST(CellAtomTable, WritersNeverPassTheirCapacity) {
    const Space_Group_Data fm3m = group_of("F m -3 m");
    // A general position in F m -3 m: 48 positions per lattice point, in a
    // table for 2 x 24 = 48 atoms that was first allocated for 1 x 24.
    Atom_List a = list_of({atom_at("Al1", {0.05f, 0.13f, 0.31f})});
    a.Atoms[0].Mult = 9;
    Cell_Atom_Table t;
    Allocate_Cell_Atom_Table(1, 24, 0.0f, t);
    Allocate_Cell_Atom_Table(2, 24, 0.0f, t);
    Clear_Atom_Error();
    std::vector<std::string> records{"old"};
    Write_Atoms_In_Cell_Records(true, fm3m, a, t, records);
    EXPECT_TRUE(Atom_Error());
    EXPECT_EQ(std::string(core::trim_right(Atom_Error_Message())),
              "Write_Atoms_In_Cell: 48 atom positions exceed the capacity of the cell atom table (24 atoms)");
    EXPECT_EQ(t.Num_Atoms, 48);  // as allocated: nothing written
    EXPECT_EQ(t.Labels[0], std::string(20, ' '));
    EXPECT_EQ(a.Atoms[0].Mult, 9);
    EXPECT_TRUE(records.empty());

    // Released and allocated again: room for all.
    Free_Cell_Atom_Table(t);
    Allocate_Cell_Atom_Table(2, 24, 0.0f, t);
    Clear_Atom_Error();
    Write_Atoms_In_Cell_Records(true, fm3m, a, t, records);
    EXPECT_FALSE(Atom_Error());
    EXPECT_EQ(t.Num_Atoms, 48);
    EXPECT_EQ(a.Atoms[0].Mult, 48);

    // Table to list: a list for 10 atoms, then a released table.
    Atom_List small;
    Allocate_Atom_List(10, small);
    Clear_Atom_Error();
    Cell_Atom_Table_To_List(t, small);
    EXPECT_EQ(std::string(core::trim_right(Atom_Error_Message())),
              "Cell_Atom_Table_To_List: 48 atoms exceed the capacity of the atom list (10 atoms)");
    EXPECT_EQ(small.Num_Atoms, 10);
    EXPECT_EQ(small.Atoms[0], Atom_Record{});
    Cell_Atom_Table freed = t;
    Free_Cell_Atom_Table(freed);
    Atom_List big;
    Allocate_Atom_List(48, big);
    Clear_Atom_Error();
    Cell_Atom_Table_To_List(freed, big);
    EXPECT_EQ(std::string(core::trim_right(Atom_Error_Message())),
              "Cell_Atom_Table_To_List: 48 atoms exceed the capacity of the cell atom table (0 atoms)");

    // List to table: 48 atoms into a table for 8, and a list whose atoms
    // were released.
    Cell_Atom_Table eight;
    Allocate_Cell_Atom_Table(2, 4, 0.0f, eight);
    Clear_Atom_Error();
    Atom_List_To_Cell_Table(big, eight);
    EXPECT_EQ(std::string(core::trim_right(Atom_Error_Message())),
              "Atom_List_To_Cell_Table: 48 atoms exceed the capacity of the cell atom table (8 atoms)");
    EXPECT_EQ(eight.Num_Atoms, 8);
    Free_Atom_List(big);
    Clear_Atom_Error();
    Atom_List_To_Cell_Table(big, t);
    EXPECT_EQ(std::string(core::trim_right(Atom_Error_Message())),
              "Atom_List_To_Cell_Table: 48 atoms exceed the capacity of the atom list (0 atoms)");
    Clear_Atom_Error();
}

TEST(CellAtomTable, CopiesBetweenTableAndList) {
    Atom_List l;
    Allocate_Atom_List(2, l);
    l.Atoms[0] = atom_at("Fe1_3", {0.1f, 0.2f, 0.3f}, 0.5f);
    l.Atoms[0].Charge = 3.0f;
    l.Atoms[0].Free_Values[9] = 9.5f;
    l.Atoms[0].Free_Values[10] = 10.5f;
    l.Atoms[1] = atom_at("O2", {0.4f, 0.5f, 0.6f});
    Cell_Atom_Table t;
    Allocate_Cell_Atom_Table(1, 3, 0.0f, t);
    t.Charges[0] = -1.0f;
    t.Moments[1] = 2.5f;
    Clear_Atom_Error();
    Atom_List_To_Cell_Table(l, t);
    EXPECT_FALSE(Atom_Error());
    EXPECT_EQ(t.Num_Atoms, 2);
    EXPECT_EQ(t.Labels[0], core::fixed("Fe1_3", 20));
    EXPECT_EQ(t.Coords[1], (Vec3<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(t.Free_Values[0][9], 9.5f);
    EXPECT_EQ(t.Charges[0], -1.0f);  // charges and moments are not copied

    Atom_List back;
    Allocate_Atom_List(3, back);
    back.Atoms[0].Biso = 2.0f;
    back.Atoms[0].Info = Atom_Record::fixed_info("kept");
    back.Atoms[0].Free_Values[10] = 7.0f;
    back.Atoms[0].Z = 26;
    Cell_Atom_Table_To_List(t, back);
    EXPECT_FALSE(Atom_Error());
    EXPECT_EQ(back.Num_Atoms, 2);
    const Atom_Record& r = back.Atoms[0];
    EXPECT_EQ(r.Label, core::fixed("Fe1_3", 20));
    EXPECT_EQ(r.Chem_Symbol, "Fe");
    EXPECT_EQ(r.Coords, (Vec3<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(r.Occ, 1.0f);
    EXPECT_EQ(r.Biso, 0.0f);
    EXPECT_EQ(r.Mult, 1);
    EXPECT_EQ(r.Z, 0);
    EXPECT_EQ(r.Free_Values[9], 9.5f);
    EXPECT_EQ(r.Free_Values[10], 7.0f);  // beyond the ten: kept
    EXPECT_EQ(r.Info, Atom_Record::fixed_info("kept"));
    EXPECT_EQ(r.Charge, -1.0f);
    EXPECT_EQ(back.Atoms[1].Mag_Moment, 2.5f);
}

}  // namespace
}  // namespace kestrel::crystal
