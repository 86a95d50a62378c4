// SPDX-License-Identifier: GPL-3.0-or-later
// Naming a group by the Hall symbol derived from its operators: every
// setting of the table round trip, groups listed in cctbx's operator order,
// the worked cases, misses and failures.
#include "kestrel/symmetry/identify_group.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/hall_symbol.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

using core::Mat3;
using core::Vec3;

// A record holding what the identification reads: the reduced operators,
// centre kind, lattice letter and centre.
Space_Group_Data record_from_hall(std::string_view hall) {
    int system = 0, centre = 0, lattice = 0, count = 0, generators = 0;
    std::vector<Mat3<int>> rotations(24);
    std::vector<Vec3<float>> translations(24);
    std::string lattice_symbol = "  ";
    Vec3<float> at{};
    Hall_Symbol_To_Generators(system, centre, lattice, count, rotations, translations, lattice_symbol,
                              at, generators, hall);
    Space_Group_Data g;
    g.Centre_Kind = centre;
    g.Inversion_Centre = at;
    g.Lattice_Letter = std::string(1, lattice_symbol[1]);
    g.Reduced_Op_Count = count;
    for (int k = 0; k < count; ++k)
        g.Operators.push_back({rotations[static_cast<std::size_t>(k)], translations[static_cast<std::size_t>(k)]});
    return g;
}

Space_Group_Data record_from_texts(int centre_kind, char letter, const std::vector<std::string>& texts,
                                   Vec3<float> at = {}) {
    Space_Group_Data g;
    g.Centre_Kind = centre_kind;
    g.Inversion_Centre = at;
    g.Lattice_Letter = std::string(1, letter);
    for (const std::string& t : texts) {
        Sym_Op op;
        Read_Sym_Op_Text(t, 1, op.Rotation_Part, &op.Translation_Part);
        g.Operators.push_back(op);
    }
    g.Reduced_Op_Count = static_cast<int>(texts.size());
    return g;
}

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

std::vector<oracle::OracleRow> load_setting_groups() {
    std::string error;
    std::vector<oracle::OracleRow> rows =
        oracle::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt", &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(rows.size(), 612u);
    return rows;
}

std::set<oracle::ExactOp> as_set(const std::vector<oracle::ExactOp>& ops) { return {ops.begin(), ops.end()}; }

class IdentifyGroup : public ::testing::Test {
protected:
    void SetUp() override { Init_Spgr_Table(); }
};

// Each setting built from its own Hall symbol is named by that symbol again.
// Exempt, as the derivation cannot write them: symbols with an origin-shift
// part in parentheses, and the five groups on rhombohedral axes with twofold
// axes, whose three primed twofolds are all selected (four generators, a
// symbol the table does not hold). For every hit, the row found has the same
// operators as the row built (cctbx's sets), so a hit is never a wrong group.
TEST_F(IdentifyGroup, EveryTableSettingRoundTrips) {
    const std::vector<oracle::OracleRow> oracle_rows = load_setting_groups();
    const std::set<std::string> rhombohedral_with_twofolds{"P 3* 2", "P 3* -2", "P 3* -2n", "-P 3* 2",
                                                           "-P 3* 2n"};
    std::vector<std::string> failures;
    int checked = 0, shifted = 0, misses = 0;
    for (int r = 1; r <= spgr_table_rows; ++r) {
        const Spgr_Table_Row& row = spgr_rows[r - 1];
        const std::string hall = trimmed(row.hall_symbol());
        if (hall.find('(') != std::string::npos) {
            ++shifted;
            continue;
        }
        ++checked;
        Space_Group_Data g = record_from_hall(hall);
        g.Group_Number = -7;
        std::string symbol(20, '?');
        Identify_Group_By_Hall_Symbol(g, &symbol);
        const std::string stored = hall[0] == '-' ? hall : " " + hall;
        const std::string label = "row " + std::to_string(r) + " \"" + hall + "\": ";
        if (rhombohedral_with_twofolds.count(hall) != 0) {
            ++misses;
            if (trimmed(g.HM_Symbol) != "Unknown" || g.Group_Number != -7)
                failures.push_back(label + "expected a miss, got " + g.HM_Symbol);
            continue;
        }
        if (symbol != core::fixed(stored, 20) || g.Hall_Symbol != core::fixed(stored, 16)) {
            failures.push_back(label + "derived \"" + symbol + "\"");
            continue;
        }
        const auto hit = find_spgr_row_by_hall_exact(hall);
        if (!hit || g.Group_Number != spgr_rows[*hit - 1].Number ||
            as_set(oracle_rows[static_cast<std::size_t>(*hit - 1)].ops) !=
                as_set(oracle_rows[static_cast<std::size_t>(r - 1)].ops))
            failures.push_back(label + "wrong row, group " + std::to_string(g.Group_Number));
        // A Hall symbol listed on several rows (the long and short symbols of
        // one setting, such as "P M 3" and "P M -3") names the first of them.
        const Spgr_Table_Row& first = spgr_rows[hit.value_or(r) - 1];
        if (hit.value_or(r) > r || g.HM_Symbol != core::fixed(first.hm_symbol(), 20) ||
            g.Table_Setting != std::string(first.setting_code()))
            failures.push_back(label + "symbol fields \"" + g.HM_Symbol + "\" \"" + g.Table_Setting + "\"");
        if (Symmetry_Error()) failures.push_back(label + "error left set: " + Symmetry_Error_Message());
    }
    // 612 rows: the six parenthesised symbols are "P 31 2 (0 0 4)",
    // "P 32 2 (0 0 2)", "P 61 2 (0 0 -1)", "P 65 2 (0 0 1)", "P 62 2 (0 0 -1)"
    // and "P 64 2 (0 0 1)" (counted in the table by grep).
    EXPECT_EQ(shifted, 6);
    EXPECT_EQ(checked, 606);
    EXPECT_EQ(misses, 5);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << [&] {
        std::string s;
        for (const std::string& f : failures) s += f + "\n";
        return s;
    }();
}

// The same groups with their operators as cctbx lists them (one of each
// coset of centrings and inversion, in cctbx's order, the inversion's centre
// taken from the first -1 found): the derivation then often meets other
// representatives and is not bound to reproduce the table's symbol, but
// whatever row it finds must hold the same group.
TEST_F(IdentifyGroup, CctbxOrderedGroupsAreNeverMisnamed) {
    const std::vector<oracle::OracleRow> oracle_rows = load_setting_groups();
    const std::array<int, 9> minus_one{-1, 0, 0, 0, -1, 0, 0, 0, -1};
    std::vector<std::string> failures;
    int hits = 0;
    for (const oracle::OracleRow& o : oracle_rows) {
        std::vector<oracle::ExactOp> centrings;
        for (const oracle::ExactOp& op : o.ops)
            if (op.is_identity_rotation()) centrings.push_back(op);
        const oracle::ExactOp* inversion = nullptr;
        for (const oracle::ExactOp& op : o.ops)
            if (op.r == minus_one) {
                inversion = &op;
                break;
            }
        // Reduced list: an operator is kept unless it equals a kept one times
        // a centring, or times the inversion.
        std::vector<oracle::ExactOp> reduced;
        std::set<oracle::ExactOp> covered;
        for (const oracle::ExactOp& op : o.ops) {
            if (covered.count(op) != 0) continue;
            reduced.push_back(op);
            for (const oracle::ExactOp& c : centrings) {
                covered.insert(oracle::compose(c, op));
                if (inversion != nullptr) covered.insert(oracle::compose(c, oracle::compose(*inversion, op)));
            }
        }
        const bool at_origin = std::any_of(o.ops.begin(), o.ops.end(), [&](const oracle::ExactOp& op) {
            return op.r == minus_one && op.t == std::array<int, 3>{0, 0, 0};
        });
        Space_Group_Data g;
        g.Centre_Kind = inversion == nullptr ? 1 : at_origin ? 2 : 0;
        if (g.Centre_Kind == 0)
            for (int i = 0; i < 3; ++i) g.Inversion_Centre[static_cast<std::size_t>(i)] = inversion->t[static_cast<std::size_t>(i)] / 48.0f;
        const std::string key = o.key;
        g.Lattice_Letter = std::string(1, key[key.find(' ') + 1]);
        for (const oracle::ExactOp& op : reduced) {
            Sym_Op s;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) s.Rotation_Part(i, j) = op.r[static_cast<std::size_t>(3 * i + j)];
                s.Translation_Part[static_cast<std::size_t>(i)] = op.t[static_cast<std::size_t>(i)] / 24.0f;
            }
            g.Operators.push_back(s);
        }
        g.Reduced_Op_Count = static_cast<int>(reduced.size());
        Identify_Group_By_Hall_Symbol(g);
        const auto hit = find_spgr_row_by_hall_exact(core::trim(g.Hall_Symbol));
        if (!hit) continue;
        ++hits;
        if (as_set(oracle_rows[static_cast<std::size_t>(*hit - 1)].ops) != as_set(o.ops))
            failures.push_back("row " + std::to_string(o.row) + " named \"" + g.Hall_Symbol + "\" (row " +
                               std::to_string(*hit) + ")");
    }
    // Most groups are still found (primitive ones list their operators in
    // much the table's order); the count guards against a silent empty loop.
    EXPECT_GT(hits, 200);
    EXPECT_TRUE(failures.empty()) << [&] {
        std::string s;
        for (const std::string& f : failures) s += f + "\n";
        return s;
    }();
}

struct Named_Case {
    const char* what;
    int centre_kind;
    char letter;
    std::vector<std::string> ops;
    Vec3<float> centre;
    const char* symbol;  // the 20-character text, trimmed on the right
    int number;          // 0: not in the table
};

// Hand-derived by the notation's rules: the axis of each twofold from its
// matrix, its translation in letters (n a b c d u v w tried in turn).
TEST_F(IdentifyGroup, WorkedCases) {
    const std::vector<Named_Case> cases{
        {"P 21/c: -P and the twofold along y with (0,1/2,1/2) = bc", 2, 'P',
         {"x,y,z", "-x,y+1/2,-z+1/2"}, {}, "-P 2ybc", 14},
        {"P 21 21 21: twofolds z ac and x ab; the y axis is not selected", 1, 'P',
         {"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2"}, {}, " P 2ac 2ab", 19},
        {"identity alone, acentric", 1, 'P', {"x,y,z"}, {}, " P 1", 1},
        {"identity alone, centric at the origin", 2, 'P', {"x,y,z"}, {}, "-P 1", 2},
        {"P 2/m with the mirror kept in place of the twofold: one minus sign removed", 2, 'P',
         {"x,y,z", "x,-y,z"}, {}, "-P 2y", 10},
        {"P m m 2 as two mirrors: the acentric group keeps both minus signs", 1, 'P',
         {"x,y,z", "-x,-y,z", "x,-y,z", "-x,y,z"}, {}, " P 2 -2", 25},
        {"P 2 along z with an origin shift of a/4: not tabled", 1, 'P', {"x,y,z", "-x+1/2,-y,z"}, {},
         " P 2a", 0},
        {"C-centred monoclinic, twofold along y", 1, 'C', {"x,y,z", "-x,y,-z"}, {}, " C 2y", 5},
    };
    for (const Named_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Space_Group_Data g = record_from_texts(c.centre_kind, c.letter, c.ops, c.centre);
        g.Group_Number = 999;
        std::string symbol(20, ' ');
        Identify_Group_By_Hall_Symbol(g, &symbol);
        EXPECT_EQ(core::trim_right(symbol), c.symbol);
        EXPECT_EQ(g.Hall_Symbol, core::fixed(c.symbol, 16));
        if (c.number == 0) {
            EXPECT_EQ(trimmed(g.HM_Symbol), "Unknown");
            EXPECT_EQ(g.Table_Setting, "User-");
            EXPECT_EQ(g.Group_Number, 999);
        } else {
            EXPECT_EQ(g.Group_Number, c.number);
        }
    }
}

// A hit fills the identification fields from the row (the row's asymmetric
// unit in 24ths, the class texts by number) and leaves the error clear.
TEST_F(IdentifyGroup, HitFillsTheRowFields) {
    Space_Group_Data g = record_from_hall("-P 2ybc");
    Set_Symmetry_Error(" earlier error");
    Identify_Group_By_Hall_Symbol(g);
    EXPECT_FALSE(Symmetry_Error());
    const auto r = find_spgr_row_by_hall_exact("-P 2ybc");
    ASSERT_TRUE(r);
    const Spgr_Table_Row& row = spgr_rows[*r - 1];
    EXPECT_EQ(g.HM_Symbol, core::fixed(row.hm_symbol(), 20));
    EXPECT_EQ(trimmed(g.Laue_Class), "2/m");
    EXPECT_EQ(trimmed(g.Point_Group), "2/m");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(g.Asym_Unit(i, 0), row.Asu_Bounds[i] / 24.0f);
        EXPECT_FLOAT_EQ(g.Asym_Unit(i, 1), row.Asu_Bounds[3 + i] / 24.0f);
    }
    // Fields the identification does not own are not touched.
    EXPECT_EQ(g.Crystal_System, std::string(12, ' '));
    EXPECT_EQ(g.Operators.size(), 2u);
}

// A miss keeps the error state as it was; the symbol text is cut to the
// caller's length.
TEST_F(IdentifyGroup, MissKeepsTheErrorAndCutsTheSymbol) {
    Space_Group_Data g = record_from_texts(1, 'P', {"x,y,z", "-x+1/2,-y,z"});
    Set_Symmetry_Error(" earlier error");
    std::string shortened(3, '?');
    Identify_Group_By_Hall_Symbol(g, &shortened);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), " earlier error");
    EXPECT_EQ(shortened, " P ");
    Clear_Symmetry_Error();
}

// Failures write nothing: a fifth generator (the rhombohedral group with its
// four generators, given an inversion off the origin) and a reduced list
// longer than any space group's.
TEST_F(IdentifyGroup, FailuresLeaveTheRecord) {
    Space_Group_Data g = record_from_hall("P 3* 2");
    g.Centre_Kind = 0;
    g.Inversion_Centre = {0.25f, 0.25f, 0.25f};
    g.Hall_Symbol = core::fixed("before", 16);
    std::string symbol = "untouched";
    Identify_Group_By_Hall_Symbol(g, &symbol);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), " Error in generators");
    EXPECT_EQ(trimmed(g.Hall_Symbol), "before");
    EXPECT_EQ(symbol, "untouched");

    Space_Group_Data big = record_from_texts(1, 'P', std::vector<std::string>(25, "x,y,z"));
    Clear_Symmetry_Error();
    Identify_Group_By_Hall_Symbol(big);
    EXPECT_EQ(Symmetry_Error_Message(), " Too many reduced operators to identify the group");
    big.Reduced_Op_Count = 3;
    big.Operators.resize(2);
    Clear_Symmetry_Error();
    Identify_Group_By_Hall_Symbol(big);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(big.Hall_Symbol, std::string(16, ' '));
    Clear_Symmetry_Error();
}

// Spellings of table settings that differ from the table's symbol by a
// centring representative or an origin shift written otherwise (cctbx's own
// symbol table writes them so; the numbers are cctbx's): the group built is
// named by its operators, with the table row's name and orbits, whichever
// route reads the symbol: the record is the row's.
TEST_F(IdentifyGroup, SpellingsOfTableSettingsAreNamedByTheirOperators) {
    const struct {
        const char* hall;
        int number;
    } cases[] = {
        {"A 2 -2b", 39},         {"A 2 -2ab", 41},        {"-C 2ac 2", 64},        {"-C 2a 2", 67},
        {"C 2 2 -1ac", 68},      {"-C 2a 2ac", 68},       {"P 31 2 (0 0 4)", 151}, {"P 32 2 (0 0 2)", 153},
        {"P 61 2 (0 0 5)", 178}, {"P 62 2 (0 0 4)", 180}, {"P 64 2 (0 0 2)", 181}, {"F -4a 2 3", 219},
        {"-F 4a 2 3", 226},      {"F 4d 2 3 -1ad", 228},  {"-F 4ud 2vw 3", 228},
    };
    for (const auto& c : cases) {
        for (const std::optional<std::string_view> option : {std::optional<std::string_view>{}, std::optional<std::string_view>{"HAL"}}) {
            SCOPED_TRACE(::testing::Message() << c.hall << (option ? " HAL" : ""));
            Space_Group_Data g;
            Set_SpaceGroup(c.hall, g, std::nullopt, std::nullopt, option);
            ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
            EXPECT_EQ(g.Group_Number, c.number);
            // The row found builds the same group: the same name, classes
            // and special orbits as the row's own symbol gives.
            const std::optional<int> row = find_spgr_row_by_operators(g);
            ASSERT_TRUE(row.has_value());
            Space_Group_Data t;
            Set_SpaceGroup(core::trim_right(spgr_rows[*row - 1].hall_symbol()), t, std::nullopt, std::nullopt, "HAL");
            ASSERT_FALSE(Symmetry_Error());
            EXPECT_EQ(t.Group_Number, c.number);
            EXPECT_EQ(g.HM_Symbol, t.HM_Symbol);
            EXPECT_EQ(g.Hall_Symbol, t.Hall_Symbol);
            EXPECT_EQ(g.Laue_Class, t.Laue_Class);
            EXPECT_EQ(g.Point_Group, t.Point_Group);
            EXPECT_EQ(g.Table_Setting, t.Table_Setting);
            EXPECT_EQ(g.Orbit_Count, t.Orbit_Count);
            EXPECT_GT(g.Orbit_Count, 0);
            for (int k = 0; k < std::min(g.Orbit_Count, t.Orbit_Count); ++k)
                EXPECT_EQ(g.Orbits[static_cast<std::size_t>(k)].Multiplicity,
                          t.Orbits[static_cast<std::size_t>(k)].Multiplicity);
        }
    }
}

// Generators whose Hall symbol by Hall's rules is not the table's (P 31 1 2
// and P 61 2 2 carry a shift there): the built group is named by its operators.
TEST_F(IdentifyGroup, GeneratorsOfShiftedTableSymbolsAreNamed) {
    const struct {
        std::vector<std::string> generators;
        int number;
    } cases[] = {
        {{"-y,x-y,z+1/3", "-y,-x,-z+2/3"}, 151},
        {{"-y,x-y,z+2/3", "-y,-x,-z+1/3"}, 153},
        {{"x-y,x,z+1/6", "-y,-x,-z+5/6"}, 178},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generators[0]);
        Space_Group_Data g;
        Set_SpaceGroup("", g, c.generators, static_cast<int>(c.generators.size()), "GEN");
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(g.Group_Number, c.number);
        EXPECT_NE(trimmed(g.HM_Symbol), "Unknown");
    }
}

// The finder leaves the module error and the current lattice as they were,
// and names nothing that is not a whole table setting.
TEST_F(IdentifyGroup, OperatorFinderIsPure) {
    Space_Group_Data g;
    Set_SpaceGroup("-F 4a 2 3", g, std::nullopt, std::nullopt, "HAL");
    ASSERT_EQ(g.Group_Number, 226);
    Space_Group_Data p;
    Set_SpaceGroup("P 4x", p, std::nullopt, std::nullopt, "HAL");  // no table setting
    ASSERT_FALSE(Symmetry_Error());
    EXPECT_EQ(p.Group_Number, 0);
    Set_Symmetry_Error(" kept");
    const Lattice_State before = lattice_state();
    EXPECT_EQ(find_spgr_row_by_operators(p), std::nullopt);
    EXPECT_TRUE(find_spgr_row_by_operators(g).has_value());
    Space_Group_Data half = g;
    half.General_Multiplicity /= 2;  // a subset is not the group
    EXPECT_EQ(find_spgr_row_by_operators(half), std::nullopt);
    Space_Group_Data twice = g;
    twice.Operators[1] = twice.Operators[0];  // an operator listed twice
    EXPECT_EQ(find_spgr_row_by_operators(twice), std::nullopt);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), " kept");
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, before.Lattice_Type_Letter);
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, before.Lattice_Translation_Count);
    Clear_Symmetry_Error();
}

}  // namespace
}  // namespace kestrel::symmetry
