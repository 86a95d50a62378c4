// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/change_setting.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kestrel::crystal {
namespace {

namespace fs = std::filesystem;
using symmetry::Space_Group_Data;

std::string pad(std::string s, std::size_t n = 20) {
    s.resize(n, ' ');
    return s;
}

Space_Group_Data group_of(const std::string& symbol) {
    Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symbol << ": " << symmetry::Symmetry_Error_Message();
    return g;
}

Space_Group_Data group_from_operators(const std::vector<std::string>& ops) {
    Space_Group_Data g;
    symmetry::Set_SpaceGroup("", g, std::span<const std::string>(ops), static_cast<int>(ops.size()),
                             "GEN");
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symmetry::Symmetry_Error_Message();
    return g;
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

// The site orbits of atoms (label, position) in the group, as the expansion
// to the cell makes them.
Atom_Equiv_List sites_of(const Space_Group_Data& g,
                         const std::vector<std::pair<std::string, Vec3<float>>>& atoms) {
    Atom_List list;
    Allocate_Atom_List(static_cast<int>(atoms.size()), list);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        list.Atoms[i].Label = pad(atoms[i].first);
        list.Atoms[i].Coords = atoms[i].second;
    }
    Crystal_Cell cell;
    Build_Crystal_Cell({7.0f, 8.0f, 9.0f}, {90.0f, 90.0f, 90.0f}, cell);
    Atom_Equiv_List e;
    Set_Atom_Equiv_List(g, cell, list, e);
    return e;
}

// One site given by its positions as they stand (not reduced).
Atom_Equiv site(const std::string& label, const std::vector<Vec3<float>>& positions) {
    Atom_Equiv a;
    a.Mult = static_cast<int>(positions.size());
    a.Labels.assign(positions.size(), pad(label + "_1"));
    a.Positions = positions;
    return a;
}

Atom_Equiv_List list_of(std::vector<Atom_Equiv> s) {
    Atom_Equiv_List e;
    e.Num_Atoms = static_cast<int>(s.size());
    e.Atoms = std::move(s);
    return e;
}

bool same_mod_cells(const Vec3<float>& a, const Vec3<float>& b, double tol = 2e-4) {
    for (int i = 0; i < 3; ++i) {
        const double d = double(a[i]) - double(b[i]);
        if (std::fabs(d - std::round(d)) > tol) return false;
    }
    return true;
}

// P^-1 in the row convention, and the new coordinates of the old origin: the
// change of setting that undoes (M, origin).
void inverse_setting(const Mat3<float>& M, const Vec3<float>& origin, Mat3<float>& back,
                     Vec3<float>& back_origin) {
    const Mat3<float> P = core::transposed(M);
    Mat3<float> Q{};
    int fail = 0;
    core::Invert_Matrix_Checked(P, Q, fail);
    ASSERT_EQ(fail, 0);
    back = core::transposed(Q);
    const Vec3<float> q = core::matrix_vector(Q, origin);
    back_origin = {-q[0], -q[1], -q[2]};
}

// ---------------------------------------------------------------------------
// The cctbx fixture

struct Oracle_Point {
    Vec3<float> x;
    int mult;
    int orbit;
};
struct Oracle_Site {
    std::string label;
    Vec3<float> x;
    std::vector<Oracle_Point> points;
};
struct Oracle_Case {
    std::string name, old_symbol;
    Mat3<float> M{};
    Vec3<float> origin{};
    std::vector<std::string> new_ops;
    int gm = 0;
    std::vector<Oracle_Site> sites;
};

std::vector<Oracle_Case> read_cases() {
    std::vector<Oracle_Case> cases;
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/change_setting_cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key;
        ss >> key;
        if (key == "case") {
            cases.emplace_back();
            ss >> cases.back().name;
            continue;
        }
        Oracle_Case& c = cases.back();
        if (key == "old") {
            std::getline(ss >> std::ws, c.old_symbol);
        } else if (key == "matrix") {
            for (int i = 0; i < 9; ++i) ss >> c.M(i / 3, i % 3);
        } else if (key == "origin") {
            ss >> c.origin[0] >> c.origin[1] >> c.origin[2];
        } else if (key == "newops") {
            for (std::string op; ss >> op;) c.new_ops.push_back(op);
        } else if (key == "gm") {
            ss >> c.gm;
        } else if (key == "site") {
            Oracle_Site s;
            ss >> s.label >> s.x[0] >> s.x[1] >> s.x[2];
            c.sites.push_back(s);
        } else if (key == "point") {
            std::string label;
            Oracle_Point p;
            ss >> label >> p.x[0] >> p.x[1] >> p.x[2] >> p.mult >> p.orbit;
            c.sites.back().points.push_back(p);
        }
    }
    return cases;
}

const std::vector<Oracle_Case>& oracle_cases() {
    static const std::vector<Oracle_Case> cases = read_cases();
    return cases;
}

const Oracle_Case& oracle_case(const std::string& name) {
    for (const Oracle_Case& c : oracle_cases())
        if (c.name == name) return c;
    ADD_FAILURE() << "no fixture case " << name;
    return oracle_cases().front();
}

// The new atoms of each old site, in order: the site's own label, then the
// label with a letter appended.
std::vector<std::vector<const Atom_Record*>> atoms_by_site(const Atom_List& atoms,
                                                           const std::vector<Oracle_Site>& sites) {
    std::vector<std::vector<const Atom_Record*>> by_site(sites.size());
    std::size_t s = 0;
    for (int i = 0; i < atoms.Num_Atoms; ++i) {
        const Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
        while (s < sites.size() && a.Label.rfind(sites[s].label, 0) != 0) ++s;
        if (s == sites.size()) {
            ADD_FAILURE() << "atom " << a.Label << " belongs to no site";
            break;
        }
        by_site[s].push_back(&a);
    }
    return by_site;
}

// The sites of the new setting lie on the new group's orbits that cctbx finds
// for the transformed sites: one atom per orbit, each with cctbx's
// multiplicity, Occ = Mult / order of the new group.
TEST(ChangeSettingOracle, NewAtomsMatchTheOrbitsOfCctbx) {
    ASSERT_EQ(oracle_cases().size(), 7u);
    for (const Oracle_Case& c : oracle_cases()) {
        SCOPED_TRACE(c.name);
        const Space_Group_Data old_group = group_of(c.old_symbol);
        const Space_Group_Data new_group = group_from_operators(c.new_ops);
        ASSERT_EQ(new_group.General_Multiplicity, c.gm);
        std::vector<std::pair<std::string, Vec3<float>>> atoms;
        for (const Oracle_Site& s : c.sites) atoms.emplace_back(s.label, s.x);
        const Atom_Equiv_List sites = sites_of(old_group, atoms);

        Clear_Geometry_Error();
        Atom_List out;
        Change_Setting_SG(new_group, sites, c.M, c.origin, out);
        ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        const auto by_site = atoms_by_site(out, c.sites);
        for (std::size_t s = 0; s < c.sites.size(); ++s) {
            SCOPED_TRACE(c.sites[s].label);
            const std::vector<Oracle_Point>& points = c.sites[s].points;
            int orbits = 0;
            for (const Oracle_Point& p : points) orbits = std::max(orbits, p.orbit);
            ASSERT_EQ(static_cast<int>(by_site[s].size()), orbits);
            std::vector<bool> seen(static_cast<std::size_t>(orbits) + 1, false);
            for (std::size_t k = 0; k < by_site[s].size(); ++k) {
                const Atom_Record& a = *by_site[s][k];
                // "O1", then "O1a", "O1b", ...
                std::string label = c.sites[s].label;
                if (k > 0) label += static_cast<char>('a' + (k - 1));
                EXPECT_EQ(a.Label, pad(label));
                const Oracle_Point* on = nullptr;
                for (const Oracle_Point& p : points)
                    if (same_mod_cells(a.Coords, p.x)) on = &p;
                ASSERT_NE(on, nullptr) << a.Coords[0] << " " << a.Coords[1] << " " << a.Coords[2];
                EXPECT_FALSE(seen[static_cast<std::size_t>(on->orbit)]) << "orbit given twice";
                seen[static_cast<std::size_t>(on->orbit)] = true;
                EXPECT_EQ(a.Mult, on->mult);
                EXPECT_FLOAT_EQ(a.Occ, static_cast<float>(on->mult) / static_cast<float>(c.gm));
                for (float x : a.Coords) EXPECT_TRUE(x >= 0.0f && x < 1.0f);
            }
        }
    }
}

// Carried to the new setting and back with the inverse change, each site comes
// back as one atom, an image of the original under the old group (modulo its
// lattice), with the same label and multiplicity.
TEST(ChangeSettingOracle, ThereAndBackGivesTheSameAtoms) {
    for (const std::string name : {"F_to_primitive_R", "P21c_to_P21n", "C2c_to_I2a",
                                   "R_rhombohedral_to_hexagonal", "Pnnn_origin_1_to_2"}) {
        SCOPED_TRACE(name);
        const Oracle_Case& c = oracle_case(name);
        const Space_Group_Data old_group = group_of(c.old_symbol);
        const Space_Group_Data new_group = group_from_operators(c.new_ops);
        std::vector<std::pair<std::string, Vec3<float>>> atoms;
        for (const Oracle_Site& s : c.sites) atoms.emplace_back(s.label, s.x);
        const Atom_Equiv_List sites = sites_of(old_group, atoms);

        Clear_Geometry_Error();
        Atom_List there, back;
        Change_Setting_SG(new_group, sites, c.M, c.origin, there);
        ASSERT_EQ(there.Num_Atoms, static_cast<int>(c.sites.size()));
        Mat3<float> M_back{};
        Vec3<float> o_back{};
        inverse_setting(c.M, c.origin, M_back, o_back);
        Change_Setting_SG(old_group, sites_of(new_group, [&] {
                              std::vector<std::pair<std::string, Vec3<float>>> a;
                              for (const Atom_Record& r : there.Atoms)
                                  a.emplace_back(std::string(core::trim_right(r.Label)), r.Coords);
                              return a;
                          }()),
                          M_back, o_back, back);
        ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        ASSERT_EQ(back.Num_Atoms, static_cast<int>(c.sites.size()));
        const auto letter = symmetry::lattice_test_vectors(old_group.Lattice_Letter);
        for (std::size_t s = 0; s < c.sites.size(); ++s) {
            const Atom_Record& a = back.Atoms[s];
            EXPECT_EQ(a.Label, pad(c.sites[s].label));
            bool image = false;
            for (int k = 0; k < old_group.General_Multiplicity && !image; ++k) {
                const Vec3<float> y = symmetry::Apply_Sym_Op(
                    old_group.Operators[static_cast<std::size_t>(k)], c.sites[s].x);
                image = symmetry::lattice_translation_within(
                    {a.Coords[0] - y[0], a.Coords[1] - y[1], a.Coords[2] - y[2]}, letter, 2e-4f);
            }
            EXPECT_TRUE(image) << a.Label;
            EXPECT_EQ(a.Mult, sites.Atoms[s].Mult) << a.Label;
        }
    }
}

// A single-site F structure in its primitive cell: |det P| = 1/4 makes C =
// int(2 * 4 * 1/4) = 2, fewer than the 4 positions of the site (0, 0, 0),
// (0, 1/2, 1/2), ...; the work list holds them all, and they are one point of
// the new cell: one atom at the origin, Mult 1, Occ 1/48.
TEST(ChangeSetting, SiteOrbitLargerThanTheCapacityFits) {
    const Oracle_Case& c = oracle_case("F_to_primitive_R");
    const Space_Group_Data new_group = group_from_operators(c.new_ops);
    Clear_Geometry_Error();
    Atom_List out;
    std::vector<std::string> records;
    Change_Setting_SG_Records(new_group, sites_of(group_of("F m -3 m"), {{"Cu", {0.0f, 0.0f, 0.0f}}}),
                              c.M, c.origin, out, records);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    ASSERT_EQ(out.Num_Atoms, 1);
    EXPECT_EQ(out.Atoms[0].Label, pad("Cu"));
    EXPECT_TRUE(same_mod_cells(out.Atoms[0].Coords, {0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(out.Atoms[0].Mult, 1);
    EXPECT_FLOAT_EQ(out.Atoms[0].Occ, 1.0f / 48.0f);
    // Heading and the four positions of the first pass.
    EXPECT_EQ(records.size(), 3u + 4u);
}

// ---------------------------------------------------------------------------
// The rules of the routine, by hand

// Identity, new group = old group: one atom per site, named by the part of
// its first label before "_", at its first position reduced into the cell;
// Mult = the site's orbit counted modulo whole cells and Occ = Mult / 8 (C 2/c
// holds 8 operators with its centring: the general 8f has 8 positions, the
// 4e on the two-fold 4).
TEST(ChangeSetting, IdentityGivesOneAtomPerSite) {
    const Space_Group_Data g = group_of("C 1 2/c 1");
    const Atom_Equiv_List sites =
        sites_of(g, {{"O1_x", {1.11f, -0.77f, 0.37f}}, {"Si", {0.0f, 0.17f, 0.25f}}});
    Atom_List out;
    Allocate_Atom_List(5, out);  // emptied first
    Clear_Geometry_Error();
    Change_Setting_SG(g, sites, Mat3<float>::identity(), {0.0f, 0.0f, 0.0f}, out);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    ASSERT_EQ(out.Num_Atoms, 2);
    ASSERT_EQ(out.Atoms.size(), 2u);
    EXPECT_EQ(out.Atoms[0].Label, pad("O1"));
    EXPECT_EQ(out.Atoms[1].Label, pad("Si"));
    // (1.11, -0.77, 0.37) reduced: (0.11, 0.23, 0.37).
    EXPECT_TRUE(same_mod_cells(out.Atoms[0].Coords, {0.11f, 0.23f, 0.37f}));
    EXPECT_NEAR(out.Atoms[0].Coords[1], 0.23f, 1e-5f);
    EXPECT_EQ(out.Atoms[0].Mult, 8);
    EXPECT_FLOAT_EQ(out.Atoms[0].Occ, 1.0f);
    EXPECT_EQ(out.Atoms[1].Mult, 4);
    EXPECT_FLOAT_EQ(out.Atoms[1].Occ, 0.5f);
    // Every other field as Reset_Atom_Record leaves it.
    Atom_Record fresh;
    Reset_Atom_Record(fresh);
    fresh.Label = out.Atoms[1].Label;
    fresh.Coords = out.Atoms[1].Coords;
    fresh.Mult = out.Atoms[1].Mult;
    fresh.Occ = out.Atoms[1].Occ;
    EXPECT_EQ(out.Atoms[1], fresh);
}

// Doubled cell, M = diag(2, 1, 1), P -1 in both cells: |det P| = 2, T = the
// seven (t1, t2, t3) in {0, 1}^3, and the site (0.2, 0.4, 0.6), (-0.2, -0.4,
// -0.6) gives 2m = 4 points: x/2 for both positions (the second shown before
// reduction, -0.1, -0.4, -0.6, kept as 0.9, 0.6, 0.4), then t = (1, 0, 0)
// for each, (1.2/2, 0.4, 0.6) = (0.6, 0.4, 0.6) and (0.8/2, -0.4, -0.6) ->
// (0.4, 0.6, 0.4); every other t repeats one of them. The inversion pairs
// points 1-2 and 3-4: atoms O1 at (0.1, 0.4, 0.6) and O1a at (0.6, 0.4, 0.6),
// both with Mult 2 of the 2 operators.
TEST(ChangeSetting, DoubledCellListsTwiceThePointsOfEachSite) {
    const Space_Group_Data g = group_of("P -1");
    const Atom_Equiv_List sites =
        list_of({site("O1", {{0.2f, 0.4f, 0.6f}, {-0.2f, -0.4f, -0.6f}})});
    Clear_Geometry_Error();
    Atom_List out;
    std::vector<std::string> records;
    Change_Setting_SG_Records(g, sites, rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0.0f, 0.0f, 0.0f},
                              out, records);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    const std::vector<std::string> expected{
        "  Debugging SIMILAR calculations  ",
        "  ============================== ",
        "",
        "   1  Atom: O1           at (  0.2000  0.4000  0.6000) trasform to (  0.1000  0.4000  0.6000)",
        "   2  Atom: O1           at ( -0.2000 -0.4000 -0.6000) trasform to ( -0.1000 -0.4000 -0.6000)",
        "   3  Atom: O1           at (  0.2000  0.4000  0.6000) trasform to (  0.6000  0.4000  0.6000)",
        "   4  Atom: O1           at ( -0.2000 -0.4000 -0.6000) trasform to (  0.4000  0.6000  0.4000)",
    };
    EXPECT_EQ(records, expected);
    ASSERT_EQ(out.Num_Atoms, 2);
    EXPECT_EQ(out.Atoms[0].Label, pad("O1"));
    EXPECT_TRUE(same_mod_cells(out.Atoms[0].Coords, {0.1f, 0.4f, 0.6f}));
    EXPECT_EQ(out.Atoms[1].Label, pad("O1a"));
    EXPECT_TRUE(same_mod_cells(out.Atoms[1].Coords, {0.6f, 0.4f, 0.6f}));
    for (const Atom_Record& a : out.Atoms) {
        EXPECT_EQ(a.Mult, 2);
        EXPECT_FLOAT_EQ(a.Occ, 1.0f);
    }
}

// One P 1 site at (0.1, 0.2, 0.3) in a cell n times as long along a: the n
// points (x + t)/n, t = (0..n-1, 0, 0), are n orbits of P 1, named Fe, Fea,
// Feb, ... Fez, then "a" again.
TEST(ChangeSetting, FurtherOrbitsTakeTheLettersInTurn) {
    const Space_Group_Data p1 = group_of("P 1");
    struct Case {
        float stretch;
        std::vector<std::string> labels;
    };
    std::vector<std::string> twenty_eight{"Fe"};
    for (char l = 'a'; l <= 'z'; ++l) twenty_eight.push_back(std::string("Fe") + l);
    twenty_eight.push_back("Fea");
    const std::vector<Case> cases{
        {3.0f, {"Fe", "Fea", "Feb"}},
        {28.0f, twenty_eight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stretch);
        Clear_Geometry_Error();
        Atom_List out;
        Change_Setting_SG(p1, list_of({site("Fe", {{0.1f, 0.2f, 0.3f}})}),
                          rows({{c.stretch, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0.0f, 0.0f, 0.0f}, out);
        ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        ASSERT_EQ(out.Num_Atoms, static_cast<int>(c.labels.size()));
        for (std::size_t k = 0; k < c.labels.size(); ++k) {
            EXPECT_EQ(out.Atoms[k].Label, pad(c.labels[k]));
            // Point k + 1 comes from t1 = k: x = (0.1 + k) / n.
            EXPECT_NEAR(out.Atoms[k].Coords[0], (0.1 + static_cast<double>(k)) / c.stretch, 1e-5);
            EXPECT_EQ(out.Atoms[k].Mult, 1);
        }
    }
}

// |det P| up to 1.0001 makes no translation: the site at the origin stays one
// point. Just above, the translation (1, 0, 0) gives x = 1 / 1.0002 =
// 0.9998, farther than 0.002 from 0 (no wrap of 0 and 1): a second point,
// and in P 1 a second atom.
TEST(ChangeSetting, NoTranslationUpToTheDeterminantLimit) {
    const Space_Group_Data p1 = group_of("P 1");
    for (const auto& [stretch, atoms] : std::vector<std::pair<float, int>>{{1.00005f, 1}, {1.0002f, 2}}) {
        SCOPED_TRACE(stretch);
        Clear_Geometry_Error();
        Atom_List out;
        std::vector<std::string> records;
        Change_Setting_SG_Records(p1, list_of({site("Fe", {{0.0f, 0.0f, 0.0f}})}),
                                  rows({{stretch, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {0.0f, 0.0f, 0.0f},
                                  out, records);
        ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        EXPECT_EQ(out.Num_Atoms, atoms);
        EXPECT_EQ(records.size(), 3u + static_cast<std::size_t>(atoms));
    }
}

// Only "it" and "IT" at the start select P = M; any other text, "It" among
// them, is an absent one: P = M transposed. M has rows (1,0,0), (0,1,0),
// (1,0,1). Transposed: c' = a + c, x' = (x - z, y, z) = (-0.2 -> 0.8, 0.2,
// 0.3); as given: a' = a + c, x' = (x, y, z - x) = (0.1, 0.2, 0.2).
TEST(ChangeSetting, ConventionTextSelectsColumnsOnlyForItOrIT) {
    const Space_Group_Data p1 = group_of("P 1");
    const Mat3<float> M = rows({{1, 0, 0}, {0, 1, 0}, {1, 0, 1}});
    const Vec3<float> rows_kind{0.8f, 0.2f, 0.3f}, columns_kind{0.1f, 0.2f, 0.2f};
    const std::vector<std::pair<std::optional<std::string_view>, Vec3<float>>> cases{
        {std::nullopt, rows_kind}, {"It", rows_kind},       {"iT", rows_kind}, {"i", rows_kind},
        {"it", columns_kind},      {"IT", columns_kind},    {"ITA", columns_kind},
    };
    for (const auto& [kind, expected] : cases) {
        SCOPED_TRACE(kind ? std::string(*kind) : "absent");
        Clear_Geometry_Error();
        Atom_List out;
        Change_Setting_SG(p1, list_of({site("Fe", {{0.1f, 0.2f, 0.3f}})}), M, {0.0f, 0.0f, 0.0f}, out,
                          kind);
        ASSERT_EQ(out.Num_Atoms, 1);
        EXPECT_TRUE(same_mod_cells(out.Atoms[0].Coords, expected));
        EXPECT_NEAR(out.Atoms[0].Coords[0], expected[0], 1e-5f);
    }
}

// The capacity C = int(2 m_max |det P|), m_max over every site of the array,
// is named when there is no room at all (S x C < 1): no sites counted, or a
// cell so small that C is 0.
TEST(ChangeSettingErrors, NoRoomNamesTheCapacity) {
    const Space_Group_Data p1 = group_of("P 1");
    struct Case {
        const char* name;
        Mat3<float> M;
        int count;
        const char* message;
    };
    const std::vector<Case> cases{
        // 2 * 3 * 2 = 12 (the doubled cell: C = 4 m_max).
        {"doubled cell", rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0, " Error allocating PL for       12 values"},
        // 2 * 3 * 1 = 6.
        {"identity", Mat3<float>::identity(), 0, " Error allocating PL for        6 values"},
        // int(2 * 3 * 0.01) = 0.
        {"tiny cell", rows({{0.01f, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1, " Error allocating PL for        0 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Atom_Equiv_List sites = list_of({site("Fe", {{0.1f, 0.2f, 0.3f}}),
                                         site("O", {{0.1f, 0.2f, 0.3f}, {0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f}})});
        sites.Num_Atoms = c.count;
        Clear_Geometry_Error();
        Atom_List out;
        std::vector<std::string> records;
        Change_Setting_SG_Records(p1, sites, c.M, {0.0f, 0.0f, 0.0f}, out, records);
        EXPECT_TRUE(Geometry_Error());
        EXPECT_EQ(Geometry_Error_Message(), c.message);
        EXPECT_EQ(out.Num_Atoms, 0);
        EXPECT_TRUE(out.Atoms.empty());
        EXPECT_EQ(records.size(), 3u);  // the listing holds its heading
    }
}

// Inputs the routine cannot use: each sets the geometry error with its own
// message, leaves the result empty and writes nothing past an array.
TEST(ChangeSettingErrors, BadInputIsReportedAndNothingIsMade) {
    const Space_Group_Data p1 = group_of("P 1");
    const Atom_Equiv_List one = list_of({site("Fe", {{0.1f, 0.2f, 0.3f}})});
    const Mat3<float> I = Mat3<float>::identity();
    const Vec3<float> zero{0.0f, 0.0f, 0.0f};
    const Space_Group_Data no_operators;
    Space_Group_Data short_ops = p1;
    short_ops.General_Multiplicity = 2;
    Atom_Equiv_List overcounted = one;
    overcounted.Num_Atoms = 2;
    // Labelled, without positions.
    Atom_Equiv_List empty_site = list_of({site("Ba", {})});
    empty_site.Atoms[0].Labels.assign(1, pad("Ba_1"));
    Atom_Equiv_List short_site = one;
    short_site.Atoms[0].Mult = 2;
    std::vector<Vec3<float>> many(150, Vec3<float>{0.1f, 0.2f, 0.3f});
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        const Space_Group_Data& group;
        Atom_Equiv_List sites;
        Mat3<float> M;
        Vec3<float> origin;
        std::string message;
        std::size_t lines;  // of the listing: 0, or its heading and the points made
    };
    const std::vector<Case> cases{
        {"singular matrix", p1, one, rows({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), zero,
         "Inversion Matrix Failed on: Change_Setting_SG", 0},
        {"infinite origin", p1, one, I, {inf, 0.0f, 0.0f},
         " The matrix or the origin is not finite: Change_Setting_SG", 0},
        {"group without operators", no_operators, one, I, zero,
         " The new space group has no operators: Change_Setting_SG", 3},
        {"operator count beyond the operators", short_ops, one, I, zero,
         " Operator count exceeds the operators of the new group: Change_Setting_SG", 3},
        {"site count beyond the sites", p1, overcounted, I, zero,
         " Site count exceeds the sites given: Change_Setting_SG", 3},
        // The listing shows site 1's point.
        {"site without positions", p1, list_of({site("Fe", {{0.1f, 0.2f, 0.3f}}), empty_site.Atoms[0]}), I,
         zero, " Site 2 (Ba) has no positions: Change_Setting_SG", 4},
        {"Mult beyond the positions", p1, short_site, I, zero,
         " Site 1 (Fe) has fewer positions than its Mult: Change_Setting_SG", 3},
        // C = 2 * 1 * 10^6.
        {"too many points", p1, one, rows({{100, 0, 0}, {0, 100, 0}, {0, 0, 100}}), zero,
         " New cell too large in Change_Setting_SG: more than 65536 points per site", 3},
        // det 2, columns of P led by 2000000 and 1999998: ~8e12 translations.
        {"too many translations", p1, one, rows({{2000000, 1, 0}, {1999998, 1, 0}, {0, 0, 1}}), zero,
         " New cell too large in Change_Setting_SG: more than 1000000 translations of the old lattice",
         3},
        // det 2, T = 700 * 698 * 2 - 1 = 977199 translations for 150 positions.
        {"too many trials", p1, list_of({site("Fe", many)}), rows({{700, 1, 0}, {698, 1, 0}, {0, 0, 1}}),
         zero, " New cell too large in Change_Setting_SG: more than 16777216 trial positions per site",
         3},
        // P = 1.01 I: C = int(2 * 1.0303) = 2, but the eight (x + t) / 1.01 are
        // all distinct; the listing shows the two kept.
        {"more points than C", p1, one, rows({{1.01f, 0, 0}, {0, 1.01f, 0}, {0, 0, 1.01f}}), zero,
         " Site 1 (Fe) gives more than 2 points in the new cell: Change_Setting_SG", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_Geometry_Error();
        Atom_List out;
        Allocate_Atom_List(3, out);
        std::vector<std::string> records{"stale"};
        Change_Setting_SG_Records(c.group, c.sites, c.M, c.origin, out, records);
        EXPECT_TRUE(Geometry_Error());
        EXPECT_EQ(std::string(core::trim_right(Geometry_Error_Message())), c.message);
        EXPECT_EQ(out.Num_Atoms, 0);
        EXPECT_TRUE(out.Atoms.empty());
        EXPECT_EQ(records.size(), c.lines);
    }
    // The routine never clears the pair: a success leaves an earlier error.
    Set_Geometry_Error("earlier");
    Atom_List out;
    Change_Setting_SG(p1, one, I, zero, out);
    EXPECT_EQ(out.Num_Atoms, 1);
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(std::string(core::trim_right(Geometry_Error_Message())), "earlier");
    Clear_Geometry_Error();
}

// ---------------------------------------------------------------------------
// The debug listing file

class ChangeSettingListing : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "change_setting_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    static std::vector<std::string> lines_of(const fs::path& p) {
        std::ifstream in(p);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    static void write_old_listing() { std::ofstream(std::string(Setting_Debug_File)) << "old\n"; }
    fs::path old_dir_, dir_;
};

TEST_F(ChangeSettingListing, ReplacesTheOldListingWithTheRecords) {
    const Space_Group_Data g = group_of("P -1");
    const Atom_Equiv_List sites = list_of({site("O1", {{0.2f, 0.4f, 0.6f}, {-0.2f, -0.4f, -0.6f}})});
    const Mat3<float> M = rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    std::vector<std::string> records;
    Atom_List expected, out;
    Change_Setting_SG_Records(g, sites, M, {0.0f, 0.0f, 0.0f}, expected, records);

    write_old_listing();
    // Without debug the file is not touched.
    Clear_Geometry_Error();
    Change_Setting_SG(g, sites, M, {0.0f, 0.0f, 0.0f}, out);
    EXPECT_EQ(lines_of(Setting_Debug_File), std::vector<std::string>{"old"});
    // With debug, whatever its value, it is replaced by the listing.
    Change_Setting_SG(g, sites, M, {0.0f, 0.0f, 0.0f}, out, std::nullopt, false);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    EXPECT_EQ(lines_of(Setting_Debug_File), records);
    EXPECT_EQ(out.Num_Atoms, expected.Num_Atoms);
    // A singular matrix opens no listing; the old one stays.
    write_old_listing();
    Change_Setting_SG(g, sites, Mat3<float>{}, {0.0f, 0.0f, 0.0f}, out, std::nullopt, true);
    EXPECT_EQ(lines_of(Setting_Debug_File), std::vector<std::string>{"old"});
    // A failure after the heading still writes the listing it opened.
    Atom_Equiv_List none = sites;
    none.Num_Atoms = 0;
    Change_Setting_SG(g, none, M, {0.0f, 0.0f, 0.0f}, out, std::nullopt, true);
    EXPECT_EQ(lines_of(Setting_Debug_File),
              (std::vector<std::string>{records[0], records[1], records[2]}));
    EXPECT_EQ(Geometry_Error_Message().substr(0, 25), " Error allocating PL for ");
    // Nothing else is left in the directory (no temporary beside the file).
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1);
    Clear_Geometry_Error();
}

// When the listing cannot be written (here a directory stands in its place)
// the error names the file and the cause, and no atoms are returned.
TEST_F(ChangeSettingListing, ListingThatCannotBeWrittenIsAnError) {
    fs::create_directory(std::string(Setting_Debug_File));
    Clear_Geometry_Error();
    Atom_List out;
    Change_Setting_SG(group_of("P 1"), list_of({site("Fe", {{0.1f, 0.2f, 0.3f}})}),
                      Mat3<float>::identity(), {0.0f, 0.0f, 0.0f}, out, std::nullopt, true);
    EXPECT_TRUE(Geometry_Error());
    const std::string message(core::trim_right(Geometry_Error_Message()));
    EXPECT_EQ(message.rfind(" Debug listing of Change_Setting_SG: ", 0), 0u) << message;
    EXPECT_NE(message.find("similar_debug.lis"), std::string::npos) << message;
    EXPECT_EQ(out.Num_Atoms, 0);
    EXPECT_TRUE(out.Atoms.empty());
    EXPECT_TRUE(fs::is_directory(std::string(Setting_Debug_File)));
    Clear_Geometry_Error();
}

}  // namespace
}  // namespace kestrel::crystal
