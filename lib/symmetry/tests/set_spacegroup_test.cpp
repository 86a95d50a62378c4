// SPDX-License-Identifier: GPL-3.0-or-later
// Building space groups: the routes and their messages, the order of the
// completed operator list, the inversion generator, fixed lists and
// generators, and every table setting (from its Hall symbol, HM symbol and
// number) against cctbx's description of its group.
#include "kestrel/symmetry/set_spacegroup.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/symmetry/wyckoff_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

using core::Mat3;
using core::Vec3;
using oracle::ExactOp;

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

std::set<ExactOp> op_set(const Space_Group_Data& g) {
    std::set<ExactOp> s;
    for (const Sym_Op& op : g.Operators) s.insert(oracle::exact(op.Rotation_Part, op.Translation_Part));
    return s;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// ---- Routes and messages ----------------------------------------------------

const std::vector<std::string> p21c_ops{"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"};

struct Route_Case {
    std::string name;
    std::string symbol;
    std::optional<std::string> option;
    std::optional<std::vector<std::string>> texts;
    std::optional<int> count;
    bool hall_request;
    // Expected outcome: the message (empty: success) and, on success, the
    // fields that tell the routes apart.
    std::string message;
    int number;
    std::string hm;
    std::string hall;
    std::string setting_type;
    int generators;
    int multiplicity;
};

// Multiplicities are International Tables' general-position counts (Vol. A):
// P 21/c 4, C 2/c 8, I a -3 d 96, P n m 21 4; the Hall symbol of no row,
// P 2xc (a twofold axis along x at z = 1/4), has 2 (cctbx order_z()).
// Generator counts of the Hall route are the symbol's matrix symbols; entry
// 230 of the generator table lists six generators, of which the centring
// translation and the inversion are not counted. Row 211's Hall symbol
// "P 2bc -2bc" is P n m 21, No. 31 (cctbx space_group_info symbol_and_number()).
const std::vector<Route_Case> route_cases{
    {"number: first row of group 15", "15", {}, {}, {}, false, "", 15, "C 1 2/c 1", "-C 2yc",
     "Generated from Hall symbol", 1, 8},
    {"number 0", "0", {}, {}, {}, false, " Number of Space Group out of limits", 0, "", "", "", 0, 0},
    {"number 231", "231", {}, {}, {}, false, " Number of Space Group out of limits", 0, "", "", "", 0, 0},
    {"HM symbol, mixed case", "P 21/c", {}, {}, {}, false, "", 14, "P 21/c", "-P 2ybc",
     "IT (Generated from Hermann-Mauguin symbol)", 1, 4},
    {"HM symbol with the Hall request", "P 21/c", {}, {}, {}, true, "", 14, "P 21/c", "-P 2ybc",
     "Generated from Hall symbol", 1, 4},
    {"HM symbol built from its row's Hall symbol", "P N M 21", {}, {}, {}, false, "", 31, "P n m 21",
     "P 2bc -2bc", "Generated from Hall symbol", 2, 4},
    {"Hall symbol found by Hall", "-P 2ybc", {}, {}, {}, false, "", 14, "P 1 21/c 1", "-P 2ybc",
     "Generated from Hall symbol", 1, 4},
    {"symbol found nowhere, no generators, no lattice letter", "Q 2", {}, {}, {}, false,
     " The space-group symbol cannot be read: Q 2", 0, "", "", "", 0, 0},
    {"option in lower case", "p 21/c", "  hms", {}, {}, false, "", 14, "P 21/c", "-P 2ybc",
     "IT (Generated from Hermann-Mauguin symbol)", 1, 4},
    {"unknown option", "P 21/c", "XYZ", {}, {}, false, " Problems in SpaceGroup", 0, "", "", "", 0, 0},
    {"table generators by number", "230", "ITC", {}, {}, false, "", 230, "I a -3 d", "-I 4bd 2c 3",
     "Generated from explicit IT generators", 4, 96},
    {"table generators, unknown symbol", "X 99", "itc", {}, {}, false,
     " Problems in SpaceGroup: X 99                 => the HM symbol or the number is incorrect ", 0, "", "", "",
     0, 0},
    {"HAL option, Hall symbol of no row, kept upper-cased", "p 2xc", "HAL", {}, {}, false, "", 0, "", "P 2XC",
     "Generated from Hall symbol", 1, 2},
    {"HMS with a blank symbol", "", "HMS", {}, {}, false, " Wrong space-group symbol: ", 0, "", "", "", 0, 0},
    {"FIX whose symbol names no lattice", "Q", "FIX", p21c_ops, 4, false, "Wrong Lattice Symbol Q", 0, "", "", "",
     0, 0},
    {"FIX without texts", "P", "FIX", {}, 4, false, " Generators should be provided if FIX option is Used", 0, "",
     "", "", 0, 0},
    {"FIX without count", "P", "FIX", p21c_ops, {}, false, " Generators should be provided if FIX option is Used", 0,
     "", "", "", 0, 0},
    {"GEN without count", "", "GEN", p21c_ops, {}, false,
     " Generators should be provided in GEN calling Set_SpaceGroup", 0, "", "", "", 0, 0},
    {"GEN count above the texts", "", "GEN", p21c_ops, 5, false,
     " The number of operator texts (5) exceeds the texts given (4)", 0, "", "", "", 0, 0},
    {"GEN negative count", "", "GEN", p21c_ops, -1, false, " The number of operator texts is negative: -1", 0, "",
     "", "", 0, 0},
    {"GEN generator of determinant 2", "", "GEN", std::vector<std::string>{"x,y,2z"}, 1, false,
     "The matrix corresponding to a generator has a determinant with absolute value different of 1.0", 0, "", "",
     "", 0, 0},
    {"FIX operator that does not read", "P", "FIX", std::vector<std::string>{"x,y,z", "x,q,z"}, 2, false,
     " Invalid character... q in operator string", 0, "", "", "", 0, 0},
};

TEST(SetSpaceGroupRoutes, RoutesAndMessages) {
    for (const Route_Case& c : route_cases) {
        SCOPED_TRACE(c.name);
        Space_Group_Data g;
        g.Group_Number = 77;  // stale content is released
        std::optional<std::span<const std::string>> texts;
        if (c.texts) texts = std::span<const std::string>(*c.texts);
        std::optional<std::string_view> option;
        if (c.option) option = *c.option;
        Set_SpaceGroup(c.symbol, g, texts, c.count, option, c.hall_request);
        if (!c.message.empty()) {
            EXPECT_TRUE(Symmetry_Error());
            EXPECT_EQ(Symmetry_Error_Message(), c.message);
            // A lattice index without a row of the centring texts leaves the text blank.
            EXPECT_TRUE(g.Bravais_Lattice == std::string(51, ' ') ||
                        std::find(Centring_Texts.begin(), Centring_Texts.end(), g.Bravais_Lattice) != Centring_Texts.end());
            // The record is left as the start made it: default, upper box bounds 1.
            EXPECT_EQ(g.Group_Number, 0);
            EXPECT_EQ(g.General_Multiplicity, 0);
            EXPECT_TRUE(g.Operators.empty());
            EXPECT_EQ(g.Asym_Unit(0, 1), 1.0f);
            EXPECT_EQ(g.Asym_Unit(2, 1), 1.0f);
            continue;
        }
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(g.Group_Number, c.number);
        EXPECT_EQ(trimmed(g.HM_Symbol), c.hm);
        EXPECT_EQ(trimmed(g.Hall_Symbol), c.hall);
        EXPECT_EQ(trimmed(g.Setting_Type), c.setting_type);
        EXPECT_EQ(g.Generator_Count, c.generators);
        EXPECT_EQ(g.General_Multiplicity, c.multiplicity);
        EXPECT_EQ(g.Operator_Texts.size(), static_cast<std::size_t>(c.multiplicity));
    }
}

// The spellings other programs and databases write for a setting name the
// same group as the table's own: blanks around the ":" and the explicit
// default suffixes ":2" (origin choice 2) and ":H" (hexagonal axes).
TEST(SetSpaceGroupRoutes, SettingSuffixSpellings) {
    const std::pair<const char*, const char*> spellings[] = {
        {"R -3 :H", "R -3"},           {"R -3:H", "R -3"},         {"R 3 2 :H", "R 3 2"},
        {"R -3 m :R", "R -3 m:R"},     {"r -3 c : r", "R -3 c:R"}, {"P 4/n m m :2", "P 4/n m m"},
        {"P 4/n m m:2", "P 4/n m m"},  {"P 4/n m m :1", "P 4/n m m:1"},
        {"F d -3 m :1", "F d -3 m:1"}, {"F d -3 m : 2", "F d -3 m"}, {"P n n n:2", "P n n n"},
    };
    for (const auto& [written, table] : spellings) {
        SCOPED_TRACE(written);
        Space_Group_Data a, b;
        Set_SpaceGroup(table, b);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        Set_SpaceGroup(written, a);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(trimmed(a.Hall_Symbol), trimmed(b.Hall_Symbol));
        EXPECT_EQ(a.General_Multiplicity, b.General_Multiplicity);
        EXPECT_EQ(a.Operator_Texts, b.Operator_Texts);
    }
    // A suffix the table does not know for the symbol is still refused.
    for (const char* refused : {"P n m a :2", "P 1 :2", "P 21/c:H"}) {
        Space_Group_Data g;
        Set_SpaceGroup(refused, g);
        EXPECT_TRUE(Symmetry_Error()) << refused;
        EXPECT_EQ(g.General_Multiplicity, 0) << refused;
    }
}

// ---- Completion ---------------------------------------------------------------

// The order of the full list (the reduced set, its inversion images, one
// block per centring vector) is checked on every table setting below; these
// cases pin some texts by hand.
TEST(SetSpaceGroupCompletion, OperatorOrderAndTexts) {
    struct Case {
        std::string symbol;
        int n, centrings, multiplicity;
        std::vector<std::pair<int, std::string>> texts;  // 1-based position, text
    };
    // P 21/c: International Tables' coordinates (1) x,y,z (2) -x,y+1/2,-z+1/2
    // (3) -x,-y,-z (4) x,-y+1/2,z+1/2, the inversion images reduced to [0,1).
    // -I 4 2 (I 4/m m m): 8 rotations and their inversions, then the I block
    // from 17 on, x,y,z + (1/2,1/2,1/2). F m -3 m: 24 rotations and their
    // inversions (48), then three blocks in the order of the F lattice's
    // vectors (1/2,1/2,0), (1/2,0,1/2), (0,1/2,1/2); 192 in all.
    const std::vector<Case> cases{
        {"P 21/c", 2, 1, 4, {{1, "x,y,z"}, {2, "-x,y+1/2,-z+1/2"}, {3, "-x,-y,-z"}, {4, "x,-y+1/2,z+1/2"}}},
        {"-I 4 2", 8, 2, 32, {{1, "x,y,z"}, {9, "-x,-y,-z"}, {17, "x+1/2,y+1/2,z+1/2"}, {25, "-x+1/2,-y+1/2,-z+1/2"}}},
        {"F m -3 m", 24, 4, 192, {{49, "x+1/2,y+1/2,z"}, {97, "x+1/2,y,z+1/2"}, {145, "x,y+1/2,z+1/2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        Space_Group_Data g;
        Set_SpaceGroup(c.symbol, g);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(g.Reduced_Op_Count, c.n);
        EXPECT_EQ(g.Centring_Count, c.centrings);
        ASSERT_EQ(g.General_Multiplicity, c.multiplicity);
        for (const auto& [position, text] : c.texts)
            EXPECT_EQ(trimmed(g.Operator_Texts[static_cast<std::size_t>(position - 1)]), text) << "text " << position;
    }
}

TEST(SetSpaceGroupCompletion, HexagonalSwitch) {
    // Hexagonal axes: the sixfold rotation x-y,x,z has a first column (1,1,0).
    for (const auto& [symbol, hexagonal] : std::vector<std::pair<std::string, bool>>{
             {"P 63/m m c", true}, {"P 21/c", false}, {"R -3 m", true}, {"F d -3 m", false}}) {
        SCOPED_TRACE(symbol);
        Space_Group_Data g;
        Set_SpaceGroup(symbol, g);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(g.Hexagonal, hexagonal);
        EXPECT_EQ(symmetry_state().Current_Hexagonal, hexagonal);
    }
}

TEST(SetSpaceGroupCompletion, CentreAwayFromTheOrigin) {
    Space_Group_Data g;
    Set_SpaceGroup("P 2 2 -1n", g, std::nullopt, std::nullopt, "HAL");
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    // The inversion of P n n n (origin choice 1) at (1/4,1/4,1/4) (International Tables).
    EXPECT_EQ(g.Inversion_Centre, (Vec3<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(trimmed(g.Centrosymmetry_Text), "Centric (-1 not at origin)  Gen(-1):-x+1/2,-y+1/2,-z+1/2");
    // Row 283 "P N N N:1", lower-cased after the lattice letter.
    EXPECT_EQ(trimmed(g.HM_Symbol), "P n n n:1");
}

TEST(SetSpaceGroupCompletion, WyckoffOrbitsOfPMinus1) {
    Space_Group_Data g;
    Set_SpaceGroup("P -1", g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    // P -1: the eight inversion centres 1a..1h, each its own orbit (International Tables).
    ASSERT_EQ(g.Orbit_Count, 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(g.Orbits[static_cast<std::size_t>(k)].Multiplicity, 1) << "orbit " << k + 1;
        EXPECT_EQ(g.Orbits[static_cast<std::size_t>(k)].Position_Count, 1) << "orbit " << k + 1;
    }
    EXPECT_EQ(trimmed(g.Orbits[0].Positions[0]), "0,0,0");
    EXPECT_EQ(g.Orbits[0].Positions[1], std::string(40, ' '));
    // Orbits beyond the count keep the record's default.
    EXPECT_EQ(g.Orbits[8].Positions[0], std::string(40, '\0'));
    // Reading the coordinate triplets raised and dropped the reader's flag.
    EXPECT_FALSE(Symmetry_Error());
}

TEST(SetSpaceGroupCompletion, OrbitPositionsOfACentredGroup) {
    Space_Group_Data g;
    Set_SpaceGroup("I 4/m m m", g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    // I 4/m m m, 4c: 0,1/2,0 and 1/2,0,0 (+ I), multiplicity 4 (International Tables).
    const Wyckoff_Orbit& c = g.Orbits[2];
    ASSERT_EQ(c.Position_Count, 2);
    EXPECT_EQ(c.Multiplicity, 4);
    EXPECT_EQ(trimmed(c.Positions[0]), "0,1/2,0");
    EXPECT_EQ(trimmed(c.Positions[1]), "1/2,0,0");
}

// ---- Fixed lists and generators -----------------------------------------------------

TEST(SetSpaceGroupFixed, FourOperatorsOfP21c) {
    Space_Group_Data g;
    Set_SpaceGroup("P", g, std::span<const std::string>(p21c_ops), 4, "FIX");
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(g.Reduced_Op_Count, 4);
    EXPECT_EQ(g.General_Multiplicity, 4);
    EXPECT_EQ(trimmed(g.HM_Symbol), "unknown");
    EXPECT_EQ(trimmed(g.Hall_Symbol), "unknown");
    EXPECT_EQ(g.Table_Setting, "Fixed");
    EXPECT_EQ(trimmed(g.Setting_Type), "Non-Conventional (user-given operators)");
    EXPECT_EQ(trimmed(g.Crystal_System), "");
    EXPECT_EQ(g.Centre_Kind, 2);
    EXPECT_EQ(g.Lattice_Letter, "P");
    // Monoclinic P, point group 2/m: the family letter and the point group come
    // from the distinct rotations, not from the whole list.
    EXPECT_EQ(g.Lattice_Symbol, "mP");
    EXPECT_EQ(trimmed(g.Laue_Class), "2/m");
    EXPECT_EQ(trimmed(g.Point_Group), "2/m");
    EXPECT_EQ(g.Generator_Count, 3);
    EXPECT_EQ(g.Orbit_Count, 0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(trimmed(g.Operator_Texts[i]), p21c_ops[i]);
}

TEST(SetSpaceGroupFixed, LatticeLetterAndCentre) {
    // I 2/m's eight operators given in full, the symbol naming the lattice; its
    // last -1 is the centring copy -x+1/2,-y+1/2,-z+1/2 of the one at the origin.
    const std::vector<std::string> i2m{"x,y,z",           "-x,y,-z",           "-x,-y,-z",           "x,-y,z",
                                       "x+1/2,y+1/2,z+1/2", "-x+1/2,y+1/2,-z+1/2", "-x+1/2,-y+1/2,-z+1/2",
                                       "x+1/2,-y+1/2,z+1/2"};
    // P 1 with a centre at (1/4,0,0): its operator -x+1/2,-y,-z.
    const std::vector<std::string> shifted{"x,y,z", "-x+1/2,-y,-z"};
    struct Case {
        std::string name, symbol;
        const std::vector<std::string>* ops;
        int lattice_index;  // 1-based in P A B C I R F Z
        int centre_kind;
        std::string centrosymmetry;
    };
    const std::vector<Case> cases{
        {"letter from the symbol", "I", &i2m, 5, 2, "Centric (-1 at origin)"},
        {"letter from the translations", " ", &i2m, 5, 2, "Centric (-1 at origin)"},
        {"centre off the origin quotes the given operator", "P", &shifted, 1, 0,
         "Centric (-1 not at origin)  Gen(-1):-x+1/2,-y,-z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Space_Group_Data g;
        Set_SpaceGroup(c.symbol, g, std::span<const std::string>(*c.ops), static_cast<int>(c.ops->size()), "fix");
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(g.General_Multiplicity, static_cast<int>(c.ops->size()));
        EXPECT_EQ(g.Lattice_Letter, std::string(1, Lattice_Bravais_Letters[static_cast<std::size_t>(c.lattice_index - 1)]));
        EXPECT_EQ(g.Bravais_Lattice, Centring_Texts[static_cast<std::size_t>(c.lattice_index - 1)]);
        EXPECT_EQ(g.Lattice_Symbol[1], Lattice_Bravais_Letters[static_cast<std::size_t>(c.lattice_index - 1)]);
        EXPECT_EQ(g.Centre_Kind, c.centre_kind);
        EXPECT_EQ(trimmed(g.Centrosymmetry_Text), c.centrosymmetry);
    }
}

TEST(SetSpaceGroupFixed, CapacityOfTheWorkLists) {
    const std::vector<std::string> many(Max_Build_Operators + 1, "x,y,z");
    for (const char* option : {"FIX", "GEN"}) {
        SCOPED_TRACE(option);
        Space_Group_Data g;
        Set_SpaceGroup("P", g, std::span<const std::string>(many), Max_Build_Operators + 1, option);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), " Too many operator texts: 385 given, at most 384 are allowed");
        EXPECT_TRUE(g.Operators.empty());
    }
}

TEST(SetSpaceGroupGenerators, NamedFromTheTable) {
    struct Case {
        std::vector<std::string> generators;
        int number;
        std::string hm, hall;
        int multiplicity;
    };
    // P 21/c from its screw axis and the inversion; a P 1 21 1 in a setting
    // the table lacks (screw along y at x = 1/8) is not named ("Unknown").
    // Multiplicities from International Tables.
    const std::vector<Case> cases{
        {{"-x,y+1/2,-z+1/2", "-x,-y,-z"}, 14, "P 1 21/c 1", "-P 2ybc", 4},
        {{"-x+1/4,y+1/2,-z"}, 0, "Unknown", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hm);
        Space_Group_Data g;
        Set_SpaceGroup("", g, std::span<const std::string>(c.generators), static_cast<int>(c.generators.size()),
                       "GEN");
        EXPECT_EQ(g.Group_Number, c.number);
        EXPECT_EQ(trimmed(g.HM_Symbol), c.hm);
        if (!c.hall.empty()) EXPECT_EQ(trimmed(g.Hall_Symbol), c.hall);
        EXPECT_EQ(g.General_Multiplicity, c.multiplicity);
        EXPECT_EQ(trimmed(g.Setting_Type), "Non-Conventional (user-given operators)");
        EXPECT_NE(trimmed(g.General_Hall_Symbol), "");
    }
}

// ---- Every table setting against cctbx ----------------------------------------------

struct Cctbx_Row {
    int row = 0;
    std::string hall;
    int order = 0, centrings = 0;
    char lattice = ' ';
    bool centric = false, origin_centric = false;
    std::string system, laue, point_group, laue_symbol, point_group_symbol;
    std::set<ExactOp> centring_vectors;
    std::vector<std::pair<char, int>> wyckoff;  // letter, multiplicity; special positions in letter order
};

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::vector<Cctbx_Row> load_cctbx_rows() {
    std::vector<Cctbx_Row> rows;
    std::ifstream in(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/set_spacegroup_oracle.txt");
    EXPECT_TRUE(in.good()) << "cannot open set_spacegroup_oracle.txt";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() != 14) {
            ADD_FAILURE() << "bad oracle line: " << line;
            continue;
        }
        Cctbx_Row r;
        r.row = std::stoi(f[0]);
        r.hall = f[1];
        r.order = std::stoi(f[2]);
        r.centrings = std::stoi(f[3]);
        r.lattice = f[4].empty() ? ' ' : f[4][0];
        r.centric = f[5] == "1";
        r.origin_centric = f[6] == "1";
        r.system = f[7];
        r.laue = f[8];
        r.point_group = f[9];
        r.laue_symbol = f[10];
        r.point_group_symbol = f[11];
        for (const std::string& v : split(f[12], ';')) {
            const std::optional<ExactOp> t = oracle::parse_triplet("x+" + split(v, ',')[0] + ",y+" +
                                                                   split(v, ',')[1] + ",z+" + split(v, ',')[2]);
            if (!t) ADD_FAILURE() << "bad lattice translation " << v << " in row " << r.row;
            else r.centring_vectors.insert(*t);
        }
        std::istringstream w(f[13]);
        std::string item;
        while (w >> item) r.wyckoff.emplace_back(item[0], std::stoi(item.substr(1)));
        rows.push_back(std::move(r));
    }
    EXPECT_EQ(rows.size(), 612u);
    return rows;
}

const std::vector<oracle::OracleRow>& setting_groups() {
    static const std::vector<oracle::OracleRow> rows = [] {
        std::string error;
        auto r = oracle::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt", &error);
        EXPECT_EQ(error, "");
        return r;
    }();
    return rows;
}

// cctbx's symbol of a derived point or Laue group in the group's own basis
// ("P 1 2/m 1", "P -4 m 2", "R -3 m :R", "P -3 m 1") in this system's notation
// ("2/m", "-4m2", "-3m R", "-3m1"; point groups drop the trailing 1 of the
// trigonal symbols: "32", "3m", "-3m").
std::string system_symbol(const std::string& cctbx, bool laue) {
    std::istringstream in(cctbx);
    std::string lattice, t;
    std::vector<std::string> parts;
    bool rhombohedral = false;
    in >> lattice;
    while (in >> t) {
        if (t == ":R") rhombohedral = true;
        else if (t[0] != ':') parts.push_back(t);
    }
    if (parts.size() == 3 && std::count(parts.begin(), parts.end(), "1") == 2)
        return *std::find_if(parts.begin(), parts.end(), [](const std::string& p) { return p != "1"; });
    std::string s;
    for (const std::string& p : parts) s += p;
    const bool trigonal = parts.size() == 3 && (parts[0] == "3" || parts[0] == "-3");
    if (rhombohedral) return laue ? s + " R" : s;
    if (!laue && trigonal && parts[2] == "1") s.pop_back();
    return s;
}

// Rows of the Wyckoff table whose orbits were compared with cctbx's, over one test.
std::set<int> wyckoff_compared;

// Everything the whole-table loops compare for one built group.
void compare_with_cctbx(const Space_Group_Data& g, const Cctbx_Row& c, const oracle::OracleRow& ops,
                        const std::string& label, std::vector<std::string>& failures) {
    auto fail = [&](const std::string& what) { failures.push_back(label + what); };
    if (Symmetry_Error()) fail("error " + Symmetry_Error_Message());
    if (g.General_Multiplicity != c.order || g.Operators.size() != static_cast<std::size_t>(c.order))
        fail("order " + std::to_string(g.General_Multiplicity) + ", cctbx " + std::to_string(c.order));
    if (op_set(g) != std::set<ExactOp>(ops.ops.begin(), ops.ops.end())) fail("operators differ from cctbx's");
    std::set<ExactOp> vectors;
    for (const Vec3<float>& v : g.Centring_Vectors) vectors.insert(oracle::exact(Mat3<int>::identity(), v));
    if (g.Centring_Count != c.centrings || vectors != c.centring_vectors) fail("centring vectors");
    if (g.Lattice_Letter[0] != c.lattice) fail("lattice letter " + g.Lattice_Letter);
    // A centre kind 0 whose inversion, 2c, is a lattice translation (the Hall
    // symbols "B 2ab 2c -1ac" and "C 2bc 2n -1ab" write it so) also has the
    // inversion through the origin among its operators.
    const Vec3<float> twice{2 * g.Inversion_Centre[0], 2 * g.Inversion_Centre[1], 2 * g.Inversion_Centre[2]};
    const bool kind_origin = g.Centre_Kind == 2 || (g.Centre_Kind == 0 && vectors.count(oracle::exact(Mat3<int>::identity(), twice)) != 0);
    if ((g.Centre_Kind != 1) != c.centric || kind_origin != c.origin_centric)
        fail("centre kind " + std::to_string(g.Centre_Kind));
    if (trimmed(g.Crystal_System) != c.system) fail("crystal system " + g.Crystal_System);
    // The classes as cctbx's types (orientation left out) for every row; in
    // the orientation of the group's own basis for all rows but C -4 b 2 and
    // F -4 d 2 (rows 457 and 463), whose table entries keep the orientation of
    // their groups' standard settings (-4m2 of P -4 b 2, -42m of I -4 2 d),
    // while their cells, turned by 45 degrees, swap the two (cctbx: P -4 2 m
    // and P -4 m 2 in their bases).
    const std::map<std::string, std::string> types{{"m2m", "mm2"}, {"2mm", "mm2"}, {"-4m2", "-42m"},
                                                   {"312", "32"},  {"31m", "3m"},  {"-31m", "-3m"},
                                                   {"-6m2", "-62m"}, {"-3 R", "-3"}, {"-3m R", "-3m"},
                                                   {"-3m1", "-3m"}};
    auto type_of = [&](const std::string& s) { return types.count(s) ? types.at(s) : s; };
    if (type_of(trimmed(g.Laue_Class)) != c.laue) fail("Laue class type " + g.Laue_Class + ", cctbx " + c.laue);
    if (type_of(trimmed(g.Point_Group)) != c.point_group)
        fail("point group type " + g.Point_Group + ", cctbx " + c.point_group);
    if (trimmed(g.Laue_Class) != system_symbol(c.laue_symbol, true))
        fail("Laue class " + g.Laue_Class + ", cctbx " + c.laue_symbol);
    if (trimmed(g.Point_Group) != system_symbol(c.point_group_symbol, false) && c.row != 457 && c.row != 463)
        fail("point group " + g.Point_Group + ", cctbx " + c.point_group_symbol);
    // Special Wyckoff orbits where the Wyckoff table holds the symbol.
    std::optional<int> wrow = find_wyckoff_row(core::Upper_Case(g.HM_Symbol).substr(0, 12));
    // A full monoclinic symbol of unique axis b ("P 1 21/c 1") is the
    // table's short one ("P 21/C").
    if (!wrow) {
        std::istringstream words(g.HM_Symbol);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() == 4 && w[1] == "1" && w[3] == "1" && w[2] != "1")
            wrow = find_wyckoff_row(core::Upper_Case(w[0] + " " + w[2]));
    }
    const int table_count = wrow ? spgr_tables_state().Wyckoff_Table[static_cast<std::size_t>(*wrow - 1)].Orbit_Count : 0;
    if (g.Orbit_Count != table_count) fail("orbit count " + std::to_string(g.Orbit_Count));
    if (wrow) {
        wyckoff_compared.insert(*wrow);
        std::string mine, theirs;
        for (int k = 0; k < g.Orbit_Count; ++k) mine += " " + std::to_string(g.Orbits[static_cast<std::size_t>(k)].Multiplicity);
        for (const auto& [letter, m] : c.wyckoff) theirs += " " + std::to_string(m);
        if (mine != theirs) fail("wyckoff" + mine + " | cctbx" + theirs);
    }
    // Translations beyond the reduced set are brought into [0, 1).
    const auto unreduced = std::find_if(
        g.Operators.begin() + std::clamp<std::ptrdiff_t>(g.Reduced_Op_Count, 0, std::ssize(g.Operators)),
        g.Operators.end(), [](const Sym_Op& op) {
            return std::any_of(op.Translation_Part.begin(), op.Translation_Part.end(),
                               [](float t) { return !(t >= 0.0f && t < 1.0f); });
        });
    if (unreduced != g.Operators.end())
        fail("operator " + std::to_string(unreduced - g.Operators.begin() + 1) + " not reduced to the cell");
    // Order: reduced set, inversion half, one block per centring vector.
    const int block = g.Reduced_Op_Count * (g.Centre_Kind == 1 ? 1 : 2);
    if (block * g.Centring_Count != g.General_Multiplicity) fail("block sizes");
    for (int i = block; i < g.General_Multiplicity && block > 0; ++i) {
        const Sym_Op& a = g.Operators[static_cast<std::size_t>(i % block)];
        const Sym_Op& b = g.Operators[static_cast<std::size_t>(i)];
        ExactOp shifted = oracle::exact(a.Rotation_Part, a.Translation_Part);
        const ExactOp v = oracle::exact(Mat3<int>::identity(), g.Centring_Vectors[static_cast<std::size_t>(i / block)]);
        for (std::size_t k = 0; k < 3; ++k) shifted.t[k] = (shifted.t[k] + v.t[k]) % 24;
        if (shifted != oracle::exact(b.Rotation_Part, b.Translation_Part)) {
            fail("operator " + std::to_string(i + 1) + " is not its block's shift");
            break;
        }
    }
    for (int i = 0; i < g.Reduced_Op_Count && g.Centre_Kind != 1; ++i) {
        const Sym_Op& a = g.Operators[static_cast<std::size_t>(i)];
        const Sym_Op& b = g.Operators[static_cast<std::size_t>(i + g.Reduced_Op_Count)];
        Mat3<int> minus = a.Rotation_Part;
        for (int& e : minus.e) e = -e;
        bool same = b.Rotation_Part == minus;
        for (std::size_t k = 0; k < 3; ++k) {
            const float want = 2.0f * g.Inversion_Centre[k] - a.Translation_Part[k];
            const float d = want - b.Translation_Part[k];
            same = same && std::fabs(d - std::nearbyint(d)) < 1e-4f;
        }
        if (!same) {
            fail("operator " + std::to_string(i + g.Reduced_Op_Count + 1) + " is not an inversion image");
            break;
        }
    }
}

class SetSpaceGroupTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cctbx_rows = new std::vector<Cctbx_Row>(load_cctbx_rows()); }
    static void TearDownTestSuite() {
        delete cctbx_rows;
        cctbx_rows = nullptr;
    }
    static std::vector<Cctbx_Row>* cctbx_rows;
};
std::vector<Cctbx_Row>* SetSpaceGroupTable::cctbx_rows = nullptr;

// Builds the group of a symbol and compares it with the oracle of row
// expected_row; the route is told by Setting_Type.
void check_build(std::string_view symbol, std::optional<std::string_view> option, int expected_row,
                 std::string_view setting_type, const std::vector<Cctbx_Row>& cctbx_rows,
                 const std::string& label, std::vector<std::string>& failures) {
    const Spgr_Table_Row& row = spgr_rows[expected_row - 1];
    const Cctbx_Row& c = cctbx_rows[static_cast<std::size_t>(expected_row - 1)];
    const oracle::OracleRow& ops = setting_groups()[static_cast<std::size_t>(expected_row - 1)];
    if (c.row != expected_row || ops.row != expected_row || c.hall != trimmed(row.hall_symbol())) {
        failures.push_back(label + "oracle rows out of step");
        return;
    }
    Space_Group_Data g;
    Set_SpaceGroup(symbol, g, std::nullopt, std::nullopt, option);
    if (g.Group_Number != row.Number || trimmed(g.Hall_Symbol) != c.hall)
        failures.push_back(label + "named " + std::to_string(g.Group_Number) + " \"" + g.Hall_Symbol + "\"");
    if (trimmed(g.Setting_Type) != setting_type) failures.push_back(label + "route " + trimmed(g.Setting_Type));
    compare_with_cctbx(g, c, ops, label, failures);
}

bool hall_only_row(int r) {
    static const std::set<int> rows{211, 213, 215, 375, 429, 457, 463};
    return rows.count(r) != 0;
}

TEST_F(SetSpaceGroupTable, EveryRowFromItsHallSymbol) {
    Init_Spgr_Table();
    wyckoff_compared.clear();
    std::vector<std::string> failures;
    int by_hm = 0;
    for (int r = 1; r <= spgr_table_rows; ++r) {
        const std::string hall = trimmed(spgr_rows[r - 1].hall_symbol());
        const std::string label = "row " + std::to_string(r) + " \"" + hall + "\": ";
        // A Hall symbol held by several rows names the first of them.
        const int first = find_spgr_row_by_hall(hall).value_or(r);
        check_build(hall, "HAL", first, "Generated from Hall symbol", *cctbx_rows, "HAL " + label, failures);
        // Without an option the HM symbols are searched first: a Hall symbol
        // that is also an HM symbol of the table ("P 2", "P 4", "R 3") is
        // that row's group.
        const std::optional<int> hm_row = find_spgr_row_by_symbol(hall);
        if (hm_row) ++by_hm;
        const bool hm_route = hm_row && !hall_only_row(*hm_row);
        check_build(hall, std::nullopt, hm_row.value_or(first),
                    hm_route ? "IT (Generated from Hermann-Mauguin symbol)" : "Generated from Hall symbol",
                    *cctbx_rows, "no option " + label, failures);
    }
    // P 1, A 1, B 1, C 1, I 1, R 1, F 1, P 2, A 2, I 2, P 4, I 4, P -4, I -4,
    // P 3, P 31, P 32, R 3, P 6, P 61, P 65, P 62, P 64, P -6 (counted by grep
    // of the table's Hall symbols among its HM symbols).
    EXPECT_EQ(by_hm, 24);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << joined(failures);
}

TEST_F(SetSpaceGroupTable, EveryRowFromItsHMSymbolAndEveryNumber) {
    Init_Spgr_Table();
    wyckoff_compared.clear();
    std::vector<std::string> failures;
    int hm_parsed = 0;
    for (int r = 1; r <= spgr_table_rows; ++r) {
        const std::string hm = trimmed(spgr_rows[r - 1].hm_symbol());
        // Symbols with a ":" setting suffix and the seven the HM parser does
        // not read as the table's setting are built from their row's Hall symbol.
        const bool parsed = hm.find(':') == std::string::npos && !hall_only_row(r);
        hm_parsed += parsed ? 1 : 0;
        // An HM symbol held by several rows names the first of them.
        const int first = find_spgr_row_by_symbol(hm).value_or(r);
        check_build(hm, std::nullopt, first,
                    parsed ? "IT (Generated from Hermann-Mauguin symbol)" : "Generated from Hall symbol", *cctbx_rows,
                    "HM row " + std::to_string(r) + " \"" + hm + "\": ", failures);
    }
    // 612 rows less the 46 with a ":" suffix and the seven built from their
    // Hall symbols (counted by grep of the table's HM column).
    EXPECT_EQ(hm_parsed, 559);
    for (int number = 1; number <= 230; ++number)
        check_build(std::to_string(number), std::nullopt, find_spgr_row_by_number(number).value_or(1),
                    "Generated from Hall symbol", *cctbx_rows, "number " + std::to_string(number) + ": ", failures);
    // Every row of the Wyckoff table is the orbit list of some table HM symbol
    // and was compared.
    EXPECT_EQ(wyckoff_compared.size(), static_cast<std::size_t>(wyckoff_table_size));
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << joined(failures);
}

// Entries without a mode that look like numbers: a group number is a whole
// number from 1 to 230 written as one; any other number is refused, not cut
// to the group of its integer part ("1.5" was P 1, "2.6e1" P -1). Texts that
// are no table symbol and do not begin with a lattice letter say that the
// symbol cannot be read.
TEST(SetSpaceGroupRoutes, NumberLikeEntries) {
    const std::string out_of_limits = " Number of Space Group out of limits (a whole number from 1 to 230): ";
    const struct {
        const char* text;
        std::string message;
        int number;
    } cases[] = {
        {"26", "", 26},
        {"  230  ", "", 230},
        {"1.5", out_of_limits + "1.5", 0},
        {"12.5", out_of_limits + "12.5", 0},
        {"1e400", out_of_limits + "1e400", 0},
        {"2.6e1", out_of_limits + "2.6e1", 0},
        {"-3", out_of_limits + "-3", 0},
        {"+14", out_of_limits + "+14", 0},
        {"0230", "", 230},
        {"1000", " Number of Space Group out of limits", 0},
        {"nan", " The space-group symbol cannot be read: nan", 0},
        {"Q 9 9", " The space-group symbol cannot be read: Q 9 9", 0},
    };
    for (const auto& c : cases) {
        Space_Group_Data g;
        Set_SpaceGroup(c.text, g);
        EXPECT_EQ(Symmetry_Error() ? std::string(Symmetry_Error_Message()) : std::string(), c.message) << c.text;
        EXPECT_EQ(g.Group_Number, c.number) << c.text;
    }
}

// "B b m b", the International Tables symbol of No. 66 in the setting b,c,a,
// names the table row spelled "B A M B" (which still reads): the same
// operators, those of the Hall symbol -B 2b 2b.
TEST(SetSpaceGroupRoutes, BbmbNamesTheRowOfNumber66) {
    Space_Group_Data table, typed, hall;
    Set_SpaceGroup("B A M B", table);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    Set_SpaceGroup("B b m b", typed);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    Set_SpaceGroup("-B 2b 2b", hall, std::nullopt, std::nullopt, "HAL");
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(typed.Group_Number, 66);
    EXPECT_EQ(typed.General_Multiplicity, 16);
    EXPECT_TRUE(Equal_Space_Groups(typed, table));
    EXPECT_TRUE(Equal_Space_Groups(typed, hall));
    EXPECT_TRUE(Equal_Space_Groups(hall, typed));
}

}  // namespace
}  // namespace kestrel::symmetry
