// SPDX-License-Identifier: GPL-3.0-or-later
// Every route of Set_SpaceGroup returns a group or a message: user generators
// whose centrings or inversion only products give, translations in eighths,
// symbols that no parser reads, and every symbol body with every lattice
// letter, against cctbx and the exact closure of the test oracle.
#include "kestrel/symmetry/set_spacegroup.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

using oracle::ExactOp;

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

// The built operators exactly; a duplicate shows as a set smaller than the list.
std::set<ExactOp> op_set(const Space_Group_Data& g) {
    std::set<ExactOp> ops;
    for (int i = 0; i < g.General_Multiplicity && i < static_cast<int>(g.Operators.size()); ++i)
        ops.insert(oracle::exact(g.Operators[static_cast<std::size_t>(i)].Rotation_Part,
                                 g.Operators[static_cast<std::size_t>(i)].Translation_Part));
    return ops;
}

// Empty when the record is a group: no operator twice, closed.
std::string group_fault(const Space_Group_Data& g) {
    const std::set<ExactOp> ops = op_set(g);
    if (ops.empty()) return "no operators";
    if (static_cast<int>(ops.size()) != g.General_Multiplicity) return "an operator listed twice";
    const std::vector<ExactOp> closed = oracle::closure(std::vector<ExactOp>(ops.begin(), ops.end()), 2048);
    if (closed.size() != ops.size()) return "not closed";
    return "";
}

Space_Group_Data from_generators(const std::vector<std::string>& texts) {
    Space_Group_Data g;
    Set_SpaceGroup("", g, std::span<const std::string>(texts), static_cast<int>(texts.size()), "GEN");
    return g;
}

std::set<ExactOp> closure_of(const std::vector<std::string>& texts) {
    std::vector<ExactOp> gens;
    for (const std::string& t : texts) {
        const auto op = oracle::parse_triplet(t);
        EXPECT_TRUE(op) << t;
        if (op) gens.push_back(*op);
    }
    const std::vector<ExactOp> all = oracle::closure(gens);
    return {all.begin(), all.end()};
}

// Generators whose centring, inversion or whole group only their products
// give, and translations in eighths. The expected group is the exact closure
// of the same texts; its pure translations are the centrings, and the
// reduced count is the order over centrings and inversion.
TEST(BuildFromGenerators, CentringsAndInversionFromProducts) {
    // order: the general multiplicity of the group in International Tables
    // (F d d 2 16, R 3 m 18, I 2 3 24, I 41/a m d 32, F d -3 m 192, and 2,
    // 2, 8 for P -1, P 2 and I 4 in shifted settings).
    struct Case {
        const char* name;
        std::vector<std::string> generators;
        const char* system;
        std::size_t order;
    };
    const std::vector<Case> cases{
        // F d d 2 in a shifted setting: 16 operators in cctbx.
        {"F d d 2 shifted", {"-x+3/4,-y+1/4,z+1/2", "x-1/2,y+1/2,z", "-x+3/2,y-1/4,z-1/4"}, "Orthorhombic", 16},
        {"F d d 2 from C and two d glides", {"x+1/2,y+1/2,z", "x+1/4,-y+1/4,z+1/4", "-x+1/4,y+3/4,z+3/4"},
         "Orthorhombic", 16},
        // The squares of the glides are the B and A centrings.
        {"F d d 2 from two d glides", {"x+1/4,-y+1/4,z+1/4", "-x+1/4,y+1/4,z+1/4"}, "Orthorhombic", 16},
        // The square of the mirror with (2/3,1/3,1/3) is the R centring.
        {"R 3 m hexagonal axes", {"-y,x-y,z", "-y+2/3,-x+1/3,z+1/3"}, "Trigonal", 18},
        {"I 2 3 shifted", {"z,x,y", "-x+1/2,-y,z+1/2", "x+1/2,y+1/2,z+1/2"}, "Cubic", 24},
        // The cube of the three-fold is the I centring.
        {"I 2 3 centring implied", {"z+1/2,x+1/2,y+1/2", "-x,-y,z"}, "Cubic", 24},
        // I 41/a m d and F d -3 m (origin 2, shifted by 1/8) with the
        // inversion and the centring implied.
        {"I 41/a m d", {"-y+1/4,x+3/4,z+1/4", "-x+1/2,y,-z", "-y+1/4,-x+1/4,z+3/4"}, "Tetragonal", 32},
        {"F d -3 m", {"-y+3/4,x+1/4,z+1/4", "-z+3/4,-x+3/4,-y+3/4"}, "Cubic", 192},
        // The inversion written with a whole cell is the inversion at the origin.
        {"inversion through a cell edge", {"-x,-y+1,-z"}, "Triclinic", 2},
        // A two-fold at x = 1/16 is held exactly, not moved to x = 1/12.
        {"eighth of a cell", {"-x+1/8,-y,z"}, "Monoclinic", 2},
        {"eighths with a centring", {"-y+1/8,x+3/8,z+1/4", "x+1/2,y+1/2,z+1/2"}, "Tetragonal", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Space_Group_Data g = from_generators(c.generators);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        const std::set<ExactOp> want = closure_of(c.generators);
        EXPECT_EQ(want.size(), c.order);
        EXPECT_EQ(op_set(g), want);
        EXPECT_EQ(g.General_Multiplicity, static_cast<int>(want.size()));
        int centrings = 0;
        bool inversion = false, inversion_at_origin = false;
        for (const ExactOp& op : want) {
            centrings += op.is_identity_rotation() ? 1 : 0;
            if (op.r == std::array<int, 9>{-1, 0, 0, 0, -1, 0, 0, 0, -1}) {
                inversion = true;
                inversion_at_origin = inversion_at_origin || op.t == std::array<int, 3>{0, 0, 0};
            }
        }
        EXPECT_EQ(g.Centring_Count, centrings);
        EXPECT_EQ(g.Reduced_Op_Count, static_cast<int>(want.size()) / centrings / (inversion ? 2 : 1));
        EXPECT_EQ(g.Centre_Kind, inversion_at_origin ? 2 : inversion ? 0 : 1);
        EXPECT_EQ(trimmed(g.Crystal_System), c.system);
        EXPECT_EQ(group_fault(g), "");
    }
    // x,y,z and -x+1/8,-y,z are no table setting: not named P 1 1 2.
    const Space_Group_Data eighth = from_generators({"-x+1/8,-y,z"});
    EXPECT_EQ(trimmed(eighth.HM_Symbol), "Unknown");
}

TEST(BuildFromGenerators, TranslationsOffTheGridAreRefused) {
    struct Case {
        std::vector<std::string> generators;
        const char* message;
    };
    const std::vector<Case> cases{
        {{"-x+1/5,y,-z"}, " Translation not a multiple of 1/24 in generator 1: -x+1/5,y,-z"},
        {{"-x,-y,z", "x+1/7,y,z"}, " Translation not a multiple of 1/24 in generator 2: x+1/7,y,z"},
        {{"-x+0.3,y,-z"}, " Translation not a multiple of 1/24 in generator 1: -x+3/10,y,-z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Space_Group_Data g = from_generators(c.generators);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
        EXPECT_EQ(g.General_Multiplicity, 0);
    }
}

// A fixed list is taken as it stands when it is a group up to the lattice
// of its letter, and refused otherwise.
TEST(BuildFromFixedList, GroupsUpToTheirLatticeOrAMessage) {
    struct Case {
        const char* letter;
        std::vector<std::string> ops;
        const char* message;  // "" when built
    };
    const std::vector<Case> cases{
        // I 2/m without its centring copies: a group modulo the I lattice.
        {"I", {"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z"}, ""},
        // 2/m without the inversion: 2y times m_z is -1.
        {"P", {"x,y,z", "-x,y,-z", "x,y,-z"}, " Not a space group (fixed operator list): not closed under multiplication"},
        {"P", {"x,y,z", "-x,-y,z", "-x,-y,z+1"}, " Not a space group (fixed operator list): an operator given twice"},
        // The pure translation 0.3 becomes a centring of its own.
        {"P", {"x,y,z", "x+0.3,y,z"}, " Not a space group (fixed operator list): a centring off the 24ths"},
        // The I letter given with a C translation: C times the shifted 2z is
        // 2z at the origin, which differs from the listed one by C, not I.
        {"I", {"x,y,z", "-x+1/2,-y+1/2,z", "x+1/2,y+1/2,z"}, " Not a space group (fixed operator list): not closed under multiplication"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Space_Group_Data g;
        Set_SpaceGroup(c.letter, g, std::span<const std::string>(c.ops), static_cast<int>(c.ops.size()), "FIX");
        EXPECT_EQ(Symmetry_Error_Message(), std::string(c.message));
        EXPECT_EQ(Symmetry_Error(), *c.message != '\0');
        EXPECT_EQ(g.General_Multiplicity, *c.message ? 0 : static_cast<int>(c.ops.size()));
    }
}

// Symbols that are neither a table HM symbol nor a Hall symbol fall to the
// Hall parser, which names them in its message. (The explicit default
// suffixes ":H" and ":2" of the table's symbols name those symbols.)
TEST(BuildFromSymbols, SymbolsNoParserReadsAreRefused) {
    const char* symbols[] = {"P21/c", "Fm-3m", "R 3 2:q", "P 2/m 2/m 2/m", "P212121", "C2/c",
                             "I4/mmm", "R3c", "P 21/c:H", "F m -3 m:2", "P 21/c 1 1 1 1 1 1 1 1"};
    for (const char* s : symbols) {
        SCOPED_TRACE(s);
        Space_Group_Data g;
        Set_SpaceGroup(s, g);
        EXPECT_TRUE(Symmetry_Error());
        std::string upper(s);
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(Symmetry_Error_Message().find(upper.substr(0, 16)), std::string::npos) << Symmetry_Error_Message();
        EXPECT_EQ(g.General_Multiplicity, 0);
    }
}

// FNV-1a over the twelve integers of each operator, summed: the fingerprint
// tools/symmetry/derive_lattice_sweep_oracle.py writes.
std::uint64_t fingerprint(const std::set<ExactOp>& ops) {
    std::uint64_t total = 0;
    for (const ExactOp& op : ops) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        const auto feed = [&h](int v) {
            const auto u = static_cast<std::uint32_t>(v);
            for (int b = 0; b < 4; ++b) h = (h ^ ((u >> (8 * b)) & 0xffu)) * 0x100000001b3ull;
        };
        for (int v : op.r) feed(v);
        for (int v : op.t) feed(v);
        total += h;
    }
    return total;
}

// Every Hall body of the table with each lattice letter: a group equal to
// cctbx's, or refused with a message (cctbx then takes in the centrings the
// rotations imply: "C 3" is order 12 there, a non-group with the C lattice).
TEST(BuildFromSymbols, EveryHallBodyWithEveryLatticeLetter) {
    std::ifstream in(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/lattice_sweep_oracle.txt");
    ASSERT_TRUE(in) << "lattice_sweep_oracle.txt";
    std::vector<std::string> failures;
    int rows = 0, built = 0, refused = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = oracle::split(line, '\t');
        ASSERT_EQ(f.size(), 3u) << line;
        ++rows;
        Space_Group_Data g;
        Set_SpaceGroup(f[0], g, std::nullopt, std::nullopt, "HAL");
        if (Symmetry_Error()) {
            ++refused;
            if (trimmed(Symmetry_Error_Message()).empty()) failures.push_back(f[0] + ": blank message");
            continue;
        }
        ++built;
        const std::string fault = group_fault(g);
        if (!fault.empty()) {
            failures.push_back(f[0] + ": " + fault);
            continue;
        }
        const std::set<ExactOp> ops = op_set(g);
        std::ostringstream hex;
        hex << std::hex;
        hex.width(16);
        hex.fill('0');
        hex << fingerprint(ops);
        if (f[1] != std::to_string(ops.size()) || f[2] != hex.str())
            failures.push_back(f[0] + ": order " + std::to_string(ops.size()) + " against cctbx's " + f[1]);
    }
    // 2401 symbols (343 bodies with their sign, times seven letters; counted
    // by the script); every table setting among them builds.
    EXPECT_EQ(rows, 2401);
    EXPECT_GE(built, 612);
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}

// Every HM symbol of the table with each lattice letter: a group, or refused
// with a message.
TEST(BuildFromSymbols, EveryHMBodyWithEveryLatticeLetter) {
    std::vector<std::string> failures;
    std::set<std::string> seen;
    int refused = 0;
    for (int r = 0; r < spgr_table_rows; ++r) {
        const std::string hm = trimmed(spgr_rows[r].hm_symbol());
        if (hm.find(':') != std::string::npos) continue;
        for (char letter : std::string("PABCIRF")) {
            const std::string symbol = letter + hm.substr(1);
            if (!seen.insert(symbol).second) continue;
            Space_Group_Data g;
            Set_SpaceGroup(symbol, g, std::nullopt, std::nullopt, "HMS");
            if (Symmetry_Error()) {
                ++refused;
                if (trimmed(Symmetry_Error_Message()).empty()) failures.push_back(symbol + ": blank message");
                continue;
            }
            const std::string fault = group_fault(g);
            if (!fault.empty()) failures.push_back(symbol + ": " + fault);
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}

// Random generating subsets of every operator of twenty settings the table
// lacks give cctbx's whole group.
TEST(BuildFromGenerators, RandomGeneratingSubsetsOfNonStandardSettings) {
    std::string error;
    const std::vector<oracle::OracleRow> rows = oracle::load_oracle_file(
        std::string(KESTREL_SYMMETRY_TEST_DATA) + "/generator_settings_oracle.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rows.size(), 20u);
    std::mt19937 rng(2024);
    std::vector<std::string> failures;
    for (const oracle::OracleRow& row : rows) {
        const std::set<ExactOp> want(row.ops.begin(), row.ops.end());
        for (int trial = 0; trial < 4; ++trial) {
            // Operators drawn at random until they generate the whole group.
            std::vector<ExactOp> subset;
            std::vector<std::string> texts;
            while (oracle::closure(subset).size() < want.size()) {
                const ExactOp& op = row.ops[rng() % row.ops.size()];
                subset.push_back(op);
                texts.push_back(oracle::format_triplet(op));
            }
            const Space_Group_Data g = from_generators(texts);
            const std::string label = row.key + " from " + std::to_string(texts.size()) + " generators";
            if (Symmetry_Error())
                failures.push_back(label + ": " + Symmetry_Error_Message());
            else if (op_set(g) != want || g.General_Multiplicity != static_cast<int>(want.size()))
                failures.push_back(label + ": " + std::to_string(g.General_Multiplicity) + " operators");
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}

// Every field of two records, orbits included; empty when equal.
std::string record_difference(const Space_Group_Data& a, const Space_Group_Data& b) {
    const auto same_ops = [](const std::vector<Sym_Op>& x, const std::vector<Sym_Op>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].Rotation_Part != y[i].Rotation_Part || x[i].Translation_Part != y[i].Translation_Part)
                return false;
        return true;
    };
    if (a.Group_Number != b.Group_Number || a.HM_Symbol != b.HM_Symbol || a.Hall_Symbol != b.Hall_Symbol ||
        a.General_Hall_Symbol != b.General_Hall_Symbol || a.Crystal_System != b.Crystal_System ||
        a.Laue_Class != b.Laue_Class || a.Point_Group != b.Point_Group || a.Table_Setting != b.Table_Setting ||
        a.Setting_Type != b.Setting_Type || a.Hexagonal != b.Hexagonal || a.Lattice_Letter != b.Lattice_Letter ||
        a.Lattice_Symbol != b.Lattice_Symbol || a.Centring_Count != b.Centring_Count ||
        a.Centring_Vectors != b.Centring_Vectors || a.Bravais_Lattice != b.Bravais_Lattice ||
        a.Centrosymmetry_Text != b.Centrosymmetry_Text || a.Centre_Kind != b.Centre_Kind ||
        a.Inversion_Centre != b.Inversion_Centre || a.Reduced_Op_Count != b.Reduced_Op_Count ||
        a.General_Multiplicity != b.General_Multiplicity || a.Generator_Count != b.Generator_Count ||
        !same_ops(a.Operators, b.Operators) || a.Operator_Texts != b.Operator_Texts ||
        a.Orbit_Count != b.Orbit_Count || a.Asym_Unit != b.Asym_Unit)
        return "scalar fields, texts or operators";
    for (std::size_t k = 0; k < a.Orbits.size(); ++k) {
        const Wyckoff_Orbit& x = a.Orbits[k];
        const Wyckoff_Orbit& y = b.Orbits[k];
        if (x.Multiplicity != y.Multiplicity || x.Site != y.Site || x.Position_Count != y.Position_Count ||
            x.Representative != y.Representative || x.Positions != y.Positions)
            return "orbit " + std::to_string(k);
    }
    return "";
}

// The explicit generators of every number, closed, give cctbx's group of a
// table row of that number.
TEST(BuildFromTableGenerators, EveryNumberAgainstCctbx) {
    std::string error;
    const std::vector<oracle::OracleRow> rows =
        oracle::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_groups.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<std::string> failures;
    int compared = 0;
    for (int number = 1; number <= 230; ++number) {
        const std::optional<int> row = find_spgr_row_by_number(std::span<const Spgr_Table_Row>(spgr_rows), number);
        ASSERT_TRUE(row) << number;
        Space_Group_Data g;
        Set_SpaceGroup(std::to_string(number), g, std::nullopt, std::nullopt, "ITC");
        const std::string label = "number " + std::to_string(number);
        if (Symmetry_Error()) {
            failures.push_back(label + ": " + Symmetry_Error_Message());
            continue;
        }
        // The table generators of the 24 groups with two origins give the
        // second origin: any setting row of the number may match.
        ++compared;
        const std::set<ExactOp> got = op_set(g);
        bool matched = false;
        for (int r = *row; r <= spgr_table_rows && spgr_rows[r - 1].Number == number && !matched; ++r) {
            const std::vector<ExactOp>& want = rows[static_cast<std::size_t>(r - 1)].ops;
            matched = got == std::set<ExactOp>(want.begin(), want.end()) &&
                      g.General_Multiplicity == static_cast<int>(want.size());
        }
        if (!matched) failures.push_back(label + ": " + std::to_string(g.General_Multiplicity) + " operators, no row's group");
    }
    EXPECT_EQ(compared, 230);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}

// Random symbols on every route and random generator texts: each build is a
// group or a message, never a crash, a hang or a blank message.
TEST(BuildRandomInput, GroupOrMessage) {
    std::mt19937 rng(4711);
    const std::string symbol_alphabet = "PABCIRFpn -12346/mcdab:xyz'\"*()0";
    const std::string op_alphabet = "xyz+-/123468,";
    std::vector<std::string> failures;
    int built = 0;
    const char* options[] = {nullptr, "HAL", "HMS", "ITC"};
    for (int iter = 0; iter < 3000; ++iter) {
        Space_Group_Data g;
        std::string label;
        if (iter % 2 == 0) {
            std::string symbol(1 + rng() % 14, ' ');
            for (char& c : symbol) c = symbol_alphabet[rng() % symbol_alphabet.size()];
            const char* option = options[rng() % 4];
            label = "\"" + symbol + "\" " + (option ? option : "");
            if (option)
                Set_SpaceGroup(symbol, g, std::nullopt, std::nullopt, option);
            else
                Set_SpaceGroup(symbol, g);
        } else {
            // Mostly well-formed triplets with random coefficients and fractions.
            std::vector<std::string> texts(1 + rng() % 4);
            const char* rows[] = {"x", "-x", "y", "-y", "z", "-z", "x-y", "-x+y"};
            const char* fractions[] = {"", "+1/2", "+1/4", "-1/4", "+1/3", "+2/3", "+1/8", "+5/6", "+1/6"};
            for (std::string& t : texts) {
                if (rng() % 10 == 0) {
                    t.assign(1 + rng() % 12, ' ');
                    for (char& c : t) c = op_alphabet[rng() % op_alphabet.size()];
                } else {
                    t = std::string(rows[rng() % 8]) + fractions[rng() % 9] + "," + rows[rng() % 8] +
                        fractions[rng() % 9] + "," + rows[rng() % 8] + fractions[rng() % 9];
                }
                label += t + ";";
            }
            Set_SpaceGroup("", g, std::span<const std::string>(texts), static_cast<int>(texts.size()), "GEN");
        }
        if (Symmetry_Error()) {
            if (trimmed(Symmetry_Error_Message()).empty()) failures.push_back(label + ": blank message");
            continue;
        }
        ++built;
        const std::string fault = group_fault(g);
        if (!fault.empty()) failures.push_back(label + ": " + fault);
    }
    // A floor only: the property must be exercised by some builds.
    EXPECT_GT(built, 20);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}

// A record filled again (its storage reused) equals a record filled fresh,
// whatever it held before: another group, a failed build, hand-made values.
TEST(BuildRecord, FilledAgainEqualsFilledFresh) {
    const std::vector<std::string> p21c{"-x,y+1/2,-z+1/2", "-x,-y,-z"};
    const auto build = [&](Space_Group_Data& g, const char* symbol) {
        if (std::string(symbol) == "GEN")
            Set_SpaceGroup("", g, std::span<const std::string>(p21c), 2, "GEN");
        else
            Set_SpaceGroup(symbol, g);
    };
    const char* sequence[] = {"F m -3 m", "P 1", "I 41/a m d", "GEN", "C -3", "P 6/m m m", "-P 2ybc", "230"};
    Space_Group_Data reused;
    reused.Orbits[25].Positions[47] = "left by hand";
    reused.Orbits[3].Site = "x";
    reused.Setting_Type = "short";
    for (const char* symbol : sequence) {
        SCOPED_TRACE(symbol);
        build(reused, symbol);
        const std::string message = Symmetry_Error_Message();
        Space_Group_Data fresh;
        build(fresh, symbol);
        EXPECT_EQ(Symmetry_Error_Message(), message);
        EXPECT_EQ(record_difference(reused, fresh), "");
    }
}

// The builder rewrites only the orbit entries the build before left away
// from their defaults (the record's mark): every pair of groups with more,
// fewer or longer orbits, or a failure, built into a record filled by the
// first, into a copy of it and into one moved from, equals a fresh build;
// as does a record changed by hand whose mark is then forgotten.
TEST(BuildRecord, RebuildAfterCopyMoveAndForgottenMark) {
    const char* groups[] = {"F m -3 m", "P 1", "I 41/a m d", "P 21/c", "C -3", "P 6/m m m", "R -3 c", "F d d d"};
    for (const char* first : groups)
        for (const char* second : groups) {
            SCOPED_TRACE(std::string(first) + " then " + second);
            Space_Group_Data fresh;
            Set_SpaceGroup(second, fresh);
            Space_Group_Data filled;
            Set_SpaceGroup(first, filled);
            Space_Group_Data copy = filled;
            Space_Group_Data moved_to = std::move(filled);
            Set_SpaceGroup(second, filled);  // moved from
            Set_SpaceGroup(second, copy);
            Set_SpaceGroup(second, moved_to);
            EXPECT_EQ(record_difference(filled, fresh), "");
            EXPECT_EQ(record_difference(copy, fresh), "");
            EXPECT_EQ(record_difference(moved_to, fresh), "");
        }
    Space_Group_Data edited;
    Set_SpaceGroup("P 1", edited);
    edited.Orbits[25].Positions[47] = "left by hand";
    edited.Orbits[0].Positions[47][0] = 'x';
    edited.orbit_fill = Orbit_Fill_Mark{};
    Set_SpaceGroup("P 21/c", edited);
    Space_Group_Data fresh;
    Set_SpaceGroup("P 21/c", fresh);
    EXPECT_EQ(record_difference(edited, fresh), "");
}

}  // namespace
}  // namespace kestrel::symmetry
