// SPDX-License-Identifier: GPL-3.0-or-later
// Closure of generators against cctbx's groups, the worked cases, and input
// beyond the routine's capacities; lattice type of operator lists and
// multiplication tables.
#include "kestrel/symmetry/closure.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/generator_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/point_groups_tables.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

using core::Mat3;
using core::Vec3;

struct Closed {
    int code = -1, centre = -1, lattice = -1, count = 0, generators = -1, nc = -1;
    std::string symbol = std::string(2, ' '), letter = std::string(20, ' ');
    Vec3<float> inversion{};
    std::vector<Mat3<int>> rot = std::vector<Mat3<int>>(384);
    std::vector<Vec3<float>> tr = std::vector<Vec3<float>>(384);
    std::vector<Vec3<float>> centrings;
};

// Reads ';'-separated operator texts into the arrays and closes them.
Closed close_texts(const std::string& texts) {
    Closed c;
    std::stringstream ss(texts);
    std::string item;
    while (std::getline(ss, item, ';')) {
        if (core::trim(item).empty()) continue;
        Mat3<int> r;
        Vec3<float> t{};
        Read_Sym_Op_Text(item, 1, r, &t);
        EXPECT_FALSE(Symmetry_Error()) << item;
        c.rot[static_cast<std::size_t>(c.count)] = r;
        c.tr[static_cast<std::size_t>(c.count)] = t;
        ++c.count;
    }
    Clear_Symmetry_Error();
    Complete_Group_Closure(c.code, c.centre, c.lattice, c.count, c.rot, c.tr, c.symbol, c.inversion,
                           c.generators, c.letter, &c.nc, &c.centrings);
    return c;
}

using oracle::exact;

// The whole group from the reduced set, the centre and the current lattice.
std::set<oracle::ExactOp> full_group(const Closed& c) {
    std::set<oracle::ExactOp> ops;
    const Lattice_State& lat = lattice_state();
    for (int k = 0; k < c.count; ++k)
        for (int l = 0; l < lat.Lattice_Translation_Count; ++l) {
            const auto& v = lat.Lattice_Translations[static_cast<std::size_t>(l)];
            const auto& r = c.rot[static_cast<std::size_t>(k)];
            const auto& t = c.tr[static_cast<std::size_t>(k)];
            ops.insert(exact(r, {t[0] + v[0], t[1] + v[1], t[2] + v[2]}));
            if (c.centre != 1) {
                Mat3<int> m;
                for (std::size_t e = 0; e < 9; ++e) m.e[e] = -r.e[e];
                ops.insert(exact(m, {2 * c.inversion[0] - t[0] + v[0], 2 * c.inversion[1] - t[1] + v[1],
                                     2 * c.inversion[2] - t[2] + v[2]}));
            }
        }
    return ops;
}

TEST(ClosureOracle, EveryGeneratorRowGivesTheStandardGroup) {
    std::string error;
    const auto rows = oracle::load_oracle_file(
        std::string(KESTREL_SYMMETRY_TEST_DATA) + "/standard_groups.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rows.size(), 230u);
    for (const auto& row : rows) {
        SCOPED_TRACE("space group " + std::to_string(row.row));
        std::string gens(generator_part_length, ' ');
        Generators_From_Table(std::to_string(row.row), gens);
        ASSERT_FALSE(Spgr_Tables_Error_Flag());
        const Closed c = close_texts(gens);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        const std::set<oracle::ExactOp> want(row.ops.begin(), row.ops.end());
        EXPECT_EQ(full_group(c), want);
        const int pure = static_cast<int>(std::count_if(
            row.ops.begin(), row.ops.end(), [](const oracle::ExactOp& o) { return o.is_pure_translation(); }));
        const int multiplicity = static_cast<int>(row.ops.size());
        EXPECT_EQ(c.nc, pure);
        EXPECT_EQ(lattice_state().Lattice_Translation_Count, pure + 1);
        EXPECT_EQ(c.count * (pure + 1) * (c.centre == 1 ? 1 : 2), multiplicity);
        oracle::ExactOp inversion;
        inversion.r = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
        const bool at_origin = want.count(inversion) > 0;
        const bool centric = std::any_of(want.begin(), want.end(),
                                         [&](const oracle::ExactOp& o) { return o.r == inversion.r; });
        EXPECT_EQ(c.centre, at_origin ? 2 : centric ? 0 : 1);
    }
}

struct Example {
    const char* name;
    const char* generators;
    int count, generators_left, centre, lattice, nc;
    const char* symbol;
};

TEST(ClosureExamples, WorkedCases) {
    // Counts from the group orders: 2 (C2 reduced by C), 2 (2/m halved), 4 (mmm
    // halved), 4 (4/m halved); the third lattice cases from their vectors.
    const Example cases[] = {
        {"C centring", "-x,-y,z;x+1/2,y+1/2,z", 2, 1, 1, 4, 1, "mC"},
        {"negative C centring", "-x,-y,z;x-1/2,y-1/2,z", 2, 1, 1, 4, 1, "mC"},
        // 2z carries (1/3,1/3,1/3) to (2/3,2/3,1/3): the lattice is the nine
        // vectors (k,k,l)/3 (oracle::closure of the two generators: 18 operators).
        {"thirds give Z", "-x,-y,z;x+1/3,y+1/3,z+1/3", 2, 1, 1, 8, 8, "mZ"},
        {"two centrings give F", "x+1/2,y+1/2,z;x+1/2,y,z+1/2", 1, 0, 1, 7, 3, "aF"},
        {"R with I gives Z", "x+2/3,y+1/3,z+1/3;x+1/2,y+1/2,z+1/2", 1, 0, 1, 8, 5, "aZ"},
        {"inversion at origin", "-x,-y,z;-x,-y,-z", 2, 1, 2, 1, 0, "mP"},
        {"mirror opposite 2z", "-x,-y,z;x,y,-z", 2, 1, 2, 1, 0, "mP"},
        {"inversion from products", "-x,-y,z;x,-y,-z;x,-y,z", 4, 3, 2, 1, 0, "oP"},
        {"4/m", "-y,x,z;x,y,-z", 4, 2, 2, 1, 0, "tP"},
        {"duplicate modulo a cell", "-x,-y,z;-x,-y,z+1", 2, 1, 1, 1, 0, "mP"},
        {"empty list", "", 1, 0, 1, 1, 0, "aP"},
    };
    for (const Example& e : cases) {
        SCOPED_TRACE(e.name);
        const Closed c = close_texts(e.generators);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(c.count, e.count);
        EXPECT_EQ(c.generators, e.generators_left);
        EXPECT_EQ(c.centre, e.centre);
        EXPECT_EQ(c.lattice, e.lattice);
        EXPECT_EQ(c.nc, e.nc);
        EXPECT_EQ(c.symbol, e.symbol);
    }
}

TEST(ClosureExamples, TableOrderAndCentres) {
    // I, 4z, m_z, 2z, 4z^3, 4z m_z, -1, ...: the reduced set keeps I, 4z, m_z, 4z^3.
    Closed c = close_texts("-y,x,z;x,y,-z");
    const char* want[] = {"x,y,z", "-y,x,z", "x,y,-z", "y,-x,z"};
    for (int k = 0; k < 4; ++k) {
        std::string text(20, ' ');
        Int_Sym_Op_To_Text(c.rot[static_cast<std::size_t>(k)], c.tr[static_cast<std::size_t>(k)], text);
        EXPECT_EQ(core::trim(text), want[k]) << k;
    }
    EXPECT_EQ(c.code, 4);

    // -x+1/2,-y,-z: the centre is at (1/4, 0, 0).
    c = close_texts("-x+1/2,-y,-z");
    EXPECT_EQ(c.centre, 0);
    EXPECT_FLOAT_EQ(c.inversion[0], 0.25f);
    EXPECT_FLOAT_EQ(c.inversion[1], 0.0f);

    // Z from thirds: the 2z images of the diagonal thirds join them; the
    // lattice holds the nine vectors (k,k,l)/3, the null one included.
    c = close_texts("-x,-y,z;x+1/3,y+1/3,z+1/3");
    EXPECT_EQ(core::trim(c.letter), "Z");
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 9);

    // The C lattice written with negative halves holds (1/2, 1/2, 0).
    c = close_texts("-x,-y,z;x-1/2,y-1/2,z");
    ASSERT_EQ(c.centrings.size(), 1u);
    EXPECT_FLOAT_EQ(c.centrings[0][0], 0.5f);
    EXPECT_FLOAT_EQ(c.centrings[0][1], 0.5f);
    EXPECT_FLOAT_EQ(c.centrings[0][2], 0.0f);
}

// Powers of two generators that meet in one coset of the centring under
// different representatives: 4z (3/4,1/4,1/4) squared is -x+1/2,-y,z+1/2 and
// -4z (1/4,1/4,1/4) squared is -x,-y+1/2,z, which differ by the I centring.
// The group is I 41/a (origin at -1): 16 operators, 4 reduced ones; the
// full set is checked against the exact closure of the same generators.
TEST(ClosureExamples, PowersThatDifferByACentringAreOneCoset) {
    const std::string gens = "x+1/2,y+1/2,z+1/2;-y+3/4,x+1/4,z+1/4;-y+1/4,x+1/4,-z+1/4";
    const Closed c = close_texts(gens);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(c.count, 4);
    EXPECT_EQ(c.centre, 2);
    const auto parsed = oracle::parse_triplet_list(gens);
    ASSERT_TRUE(parsed);
    const std::vector<oracle::ExactOp> want = oracle::closure(*parsed);
    EXPECT_EQ(want.size(), 16u);
    const std::set<oracle::ExactOp> got = full_group(c);
    EXPECT_EQ(got, std::set<oracle::ExactOp>(want.begin(), want.end()));
}

TEST(ClosureErrors, OverflowAndCapacities) {
    // m-3m with the inversion only implied: the table of twelfths fills
    // before -1 appears, and the group is taken from its exact closure:
    // 48 operators (International Tables, P m -3 m), 24 once halved.
    Closed c = close_texts("-y,x,z;z,x,y;x,y,-z");
    EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(c.count, 24);
    EXPECT_EQ(c.centre, 2);
    EXPECT_EQ(c.code, 7);
    EXPECT_EQ(c.symbol, "cP");

    // 23 rotations of 432 besides the identity plus a hexagonal six-fold:
    // 24 generators do not fit beside the identity.
    const auto cube = oracle::closure(*oracle::parse_triplet_list("-y,x,z;z,x,y"));
    ASSERT_EQ(cube.size(), 24u);
    std::string texts;
    for (const auto& op : cube)
        if (!op.is_identity_rotation()) texts += oracle::format_triplet(op) + ";";
    texts += "x-y,x,z";
    c = close_texts(texts);
    EXPECT_EQ(Symmetry_Error_Message(), " The generators give more than 384 operators");

    // 193 distinct pure translations.
    texts.clear();
    int made = 0;
    for (int i = 0; i < 12 && made < 193; ++i)
        for (int j = 0; j < 12 && made < 193; ++j)
            for (int k = 1; k < 12 && made < 193; k += 2, ++made)
                texts += "x+" + std::to_string(i) + "/12,y+" + std::to_string(j) + "/12,z+" +
                         std::to_string(k) + "/12;";
    // They span all 1728 twelfths of the cell.
    c = close_texts(texts);
    EXPECT_EQ(Symmetry_Error_Message(), " The generators give more than 384 operators");

    // Op_Count beyond the arrays.
    Closed d;
    d.count = 385;
    Complete_Group_Closure(d.code, d.centre, d.lattice, d.count, d.rot, d.tr, d.symbol, d.inversion,
                           d.generators, d.letter);
    EXPECT_EQ(Symmetry_Error_Message(), " Too many generators for the closure table");
}

TEST(ClosureErrors, MalformedGenerators) {
    // A matrix of determinant 1 and trace 0 of infinite order: its powers
    // grow as Fibonacci numbers.
    Closed c;
    c.rot[0] = Mat3<int>::from_rows({{1, 1, 0}, {1, 0, 0}, {0, 0, -1}});
    c.count = 1;
    Clear_Symmetry_Error();
    Complete_Group_Closure(c.code, c.centre, c.lattice, c.count, c.rot, c.tr, c.symbol, c.inversion,
                           c.generators, c.letter);
    EXPECT_TRUE(Symmetry_Error());
    // Huge elements and non-finite translations never overflow.
    c = Closed{};
    c.rot[0] = Mat3<int>::from_rows({{2147483647, 0, 0}, {0, -2147483647 - 1, 0}, {0, 0, 1}});
    c.rot[1] = Mat3<int>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    c.tr[1] = {NAN, INFINITY, -1e30f};
    c.count = 2;
    Complete_Group_Closure(c.code, c.centre, c.lattice, c.count, c.rot, c.tr, c.symbol, c.inversion,
                           c.generators, c.letter);
    EXPECT_EQ(Symmetry_Error_Message(), " Generators do not form a finite group");
    c = Closed{};
    c.rot[0] = Mat3<int>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    c.tr[0] = {NAN, INFINITY, -1e30f};
    c.count = 1;
    Clear_Symmetry_Error();
    Complete_Group_Closure(c.code, c.centre, c.lattice, c.count, c.rot, c.tr, c.symbol, c.inversion,
                           c.generators, c.letter);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message().rfind(" Translation not a multiple of 1/24 in generator 1: ", 0), 0u)
        << Symmetry_Error_Message();
}

TEST(LatticeTypeFromOps, CentringsCentreAndSystem) {
    // All operators of C 2/m (group 12) from the oracle, with a centring
    // written as x-1/2,y-1/2,z: C, centric at the origin, monoclinic.
    std::vector<Mat3<int>> rot;
    std::vector<Vec3<float>> tr;
    for (const char* t : {"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z", "x-1/2,y-1/2,z",
                          "-x+1/2,y+1/2,-z", "-x+1/2,-y+1/2,-z", "x+1/2,-y+1/2,z"}) {
        Mat3<int> r;
        Vec3<float> v{};
        Read_Sym_Op_Text(t, 1, r, &v);
        rot.push_back(r);
        tr.push_back(v);
    }
    int code = -1, centre = -1, index = -1;
    std::string symbol(2, ' '), letter(1, ' ');
    Vec3<float> c{};
    Clear_Symmetry_Error();
    // The identity, the two-fold and the centring.
    const std::vector<Mat3<int>> reduced{rot[0], rot[1], rot[4]};
    const std::vector<Vec3<float>> reduced_t{tr[0], tr[1], tr[4]};
    Lattice_Type_From_Ops(code, centre, index, 3, reduced, reduced_t, symbol, c, letter);
    EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(index, 4);
    EXPECT_EQ(letter, "C");
    EXPECT_EQ(symbol, "mC");
    EXPECT_EQ(centre, 1);
    EXPECT_EQ(code, 2);
    // The list with the inversion: centric at the origin.
    Lattice_Type_From_Ops(code, centre, index, 3, rot, tr, symbol, c, letter);
    EXPECT_EQ(centre, 2);
    EXPECT_EQ(index, 1);
    // All eight operators: the last -1 is the centring copy at (1/2,1/2,0),
    // but the one at the origin is there too, so the centre is at the origin;
    // the system comes from the distinct rotations (1, 2y and their
    // negatives), monoclinic, although the whole list repeats them.
    Lattice_Type_From_Ops(code, centre, index, 8, rot, tr, symbol, c, letter);
    EXPECT_EQ(centre, 2);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(symbol, "mC");
    EXPECT_EQ(code, 2);
    // A given letter takes the index the current lattice gives it.
    Lattice_Type_From_Ops(code, centre, index, 1, rot, tr, symbol, c, letter, "I");
    EXPECT_EQ(index, 5);
    EXPECT_EQ(symbol, "aI");
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 2);

    // Twelve distinct pure translations overflow the eleven places.
    std::vector<Mat3<int>> ids(12, Mat3<int>::identity());
    std::vector<Vec3<float>> ts;
    for (int k = 1; k <= 12; ++k) ts.push_back({static_cast<float>(k) / 24.0f, 0.0f, 0.0f});
    Lattice_Type_From_Ops(code, centre, index, 12, ids, ts, symbol, c, letter);
    EXPECT_EQ(Symmetry_Error_Message(), " Too many centring vectors among the operators");
}

TEST(MultiplicationTable, GroupTablesAndErrors) {
    // P -1 centric: -1 times -1 is the identity.
    Space_Group_Data g;
    g.Centre_Kind = 2;
    g.Reduced_Op_Count = 1;
    g.General_Multiplicity = 2;
    g.Lattice_Letter = "P";
    g.Operators.resize(2);
    g.Operators[0].Rotation_Part = Mat3<int>::identity();
    g.Operators[1].Rotation_Part = Mat3<int>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}});
    core::Matrix<int> table(2, 2);
    Clear_Symmetry_Error();
    Multiplication_Table(g, table);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(table(0, 0), 1);
    EXPECT_EQ(table(0, 1), 2);
    EXPECT_EQ(table(1, 1), 1);

    // I 2: the 2-fold with a centring translation is the 2-fold modulo I.
    Space_Group_Data i2;
    i2.Centre_Kind = 1;
    i2.Reduced_Op_Count = 2;
    i2.General_Multiplicity = 4;
    i2.Lattice_Letter = "I";
    i2.HM_Symbol = core::fixed("I 2", 20);
    i2.Operators.resize(2);
    i2.Operators[0].Rotation_Part = Mat3<int>::identity();
    i2.Operators[1].Rotation_Part = Mat3<int>::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
    i2.Operators[1].Translation_Part = {0.5f, 0.5f, 0.5f};
    Multiplication_Table(i2, table);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(table(1, 1), 1);  // (2, t)^2 = (I, (0,1,0)), a cell translation
    // Modulo P the same product is no operator of the list.
    i2.Operators[1].Translation_Part = {0.5f, 0.25f, 0.5f};
    i2.General_Multiplicity = 2;
    Multiplication_Table(i2, table, true);
    EXPECT_EQ(Symmetry_Error_Message(),
              " Problems constructing the multiplication Table of the space group: I 2");
    // A table too small.
    core::Matrix<int> small(1, 1);
    Clear_Symmetry_Error();
    Multiplication_Table(g, small);
    EXPECT_EQ(Symmetry_Error_Message(), " Multiplication table too small for the operators");
    EXPECT_EQ(small(0, 0), 1);
}

}  // namespace
}  // namespace kestrel::symmetry
