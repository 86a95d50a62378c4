// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between the International Tables setting and the four tabulation
// settings, checked against cctbx's change of basis of every standard group.
#include "kestrel/symmetry/table_conventions.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry::test_groups {

namespace oracle = kestrel::symmetry::oracle;
using core::Vec3;

// A complete group record from all its operators (identity first), laid out as
// the builder of the library lays it out: the reduced set, the inversion half
// (-R, 2c - t), then one block per centring vector. Empty message on success.
std::string group_from_ops(const std::vector<oracle::ExactOp>& ops, int number,
                           Space_Group_Data& g) {
    g = Space_Group_Data{};
    if (ops.empty() || !ops[0].is_identity_rotation() || ops[0].t != std::array<int, 3>{})
        return "the list does not start with the identity";
    std::vector<std::array<int, 3>> centrings;
    for (const auto& op : ops)
        if (op.is_identity_rotation()) centrings.push_back(op.t);
    const std::array<int, 9> minus_one{-1, 0, 0, 0, -1, 0, 0, 0, -1};
    int kind = 1;
    std::array<int, 3> twice_centre{};  // 2c in 24ths
    for (const auto& op : ops)
        if (op.r == minus_one) {
            if (std::find(centrings.begin(), centrings.end(), op.t) != centrings.end()) {
                kind = 2;
                twice_centre = {};
                break;
            }
            if (kind == 1) {
                kind = 0;
                twice_centre = op.t;
            }
        }
    const auto negated = [](std::array<int, 9> r) {
        for (int& e : r) e = -e;
        return r;
    };
    std::vector<oracle::ExactOp> reduced;
    for (const auto& op : ops) {
        const bool known =
            std::any_of(reduced.begin(), reduced.end(), [&](const oracle::ExactOp& k) {
                return k.r == op.r || (kind != 1 && k.r == negated(op.r));
            });
        if (!known) reduced.push_back(op);
    }
    std::vector<oracle::ExactOp> list = reduced;
    if (kind != 1)
        for (const auto& op : reduced) {
            oracle::ExactOp inv{negated(op.r), {}};
            for (std::size_t k = 0; k < 3; ++k)
                inv.t[k] = ((twice_centre[k] - op.t[k]) % 24 + 24) % 24;
            list.push_back(inv);
        }
    const std::size_t block = list.size();
    for (std::size_t l = 1; l < centrings.size(); ++l)
        for (std::size_t j = 0; j < block; ++j) {
            oracle::ExactOp op = list[j];
            for (std::size_t k = 0; k < 3; ++k) op.t[k] = (op.t[k] + centrings[l][k]) % 24;
            list.push_back(op);
        }
    if (std::set<oracle::ExactOp>(list.begin(), list.end()) !=
            std::set<oracle::ExactOp>(ops.begin(), ops.end()) ||
        list.size() != ops.size())
        return "the operators are not laid out as a group";

    g.Group_Number = number;
    core::assign_fixed(g.HM_Symbol, "X 1 2 3");
    core::assign_fixed(g.Hall_Symbol, "X 1");
    for (const auto& t : centrings)
        g.Centring_Vectors.push_back(Vec3<float>{t[0] / 24.0f, t[1] / 24.0f, t[2] / 24.0f});
    g.Centring_Count = static_cast<int>(centrings.size());
    std::string letter(1, ' ');
    Lattice_Symbol_Of_Centrings(
        g.Centring_Count - 1, std::span<const Vec3<float>>(g.Centring_Vectors).subspan(1), letter);
    core::assign_fixed(g.Lattice_Letter, letter);
    core::assign_fixed(g.Lattice_Symbol, (kind == 1 ? " " : "-") + letter);
    g.Centre_Kind = kind;
    g.Inversion_Centre = {twice_centre[0] / 48.0f, twice_centre[1] / 48.0f,
                          twice_centre[2] / 48.0f};
    g.Reduced_Op_Count = static_cast<int>(reduced.size());
    g.General_Multiplicity = static_cast<int>(list.size());
    for (const auto& op : list) {
        Sym_Op s;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                s.Rotation_Part(i, j) = op.r[static_cast<std::size_t>(3 * i + j)];
            s.Translation_Part[static_cast<std::size_t>(i)] =
                op.t[static_cast<std::size_t>(i)] / 24.0f;
        }
        g.Operators.push_back(s);
        g.Operator_Texts.push_back(std::string(50, ' '));
        Int_Sym_Op_To_Text(s.Rotation_Part, s.Translation_Part, g.Operator_Texts.back());
    }
    return {};
}

// The operators of a record as exact operators, translations modulo 1.
std::vector<oracle::ExactOp> exact_ops(const Space_Group_Data& g) {
    std::vector<oracle::ExactOp> out;
    for (const auto& op : g.Operators)
        out.push_back(oracle::exact(op.Rotation_Part, op.Translation_Part));
    return out;
}

std::set<std::array<int, 3>> centring_set(const std::vector<Vec3<float>>& vectors) {
    std::set<std::array<int, 3>> s;
    for (const auto& v : vectors) s.insert(oracle::exact(core::Mat3<int>::identity(), v).t);
    return s;
}

// Whether the list is the reduced set and inversion half followed by one block
// per centring vector, in the order of Centring_Vectors; names the first fault.
std::string layout_fault(const Space_Group_Data& g) {
    const std::vector<oracle::ExactOp> ops = exact_ops(g);
    if (g.Centring_Count < 1 ||
        g.Centring_Vectors.size() != static_cast<std::size_t>(g.Centring_Count))
        return "centring count";
    if (ops.size() != static_cast<std::size_t>(g.General_Multiplicity) ||
        g.Operator_Texts.size() != ops.size())
        return "operator count";
    if (ops.empty() || ops[0] != oracle::ExactOp{}) return "first operator";
    const std::size_t block = ops.size() / static_cast<std::size_t>(g.Centring_Count);
    if (block * static_cast<std::size_t>(g.Centring_Count) != ops.size()) return "block size";
    const auto c = centring_set(g.Centring_Vectors);
    std::vector<std::array<int, 3>> order;
    for (const auto& v : g.Centring_Vectors)
        order.push_back(oracle::exact(core::Mat3<int>::identity(), v).t);
    for (std::size_t l = 0; l < order.size(); ++l)
        for (std::size_t j = 0; j < block; ++j) {
            oracle::ExactOp want = ops[j];
            for (std::size_t k = 0; k < 3; ++k) want.t[k] = (want.t[k] + order[l][k]) % 24;
            if (ops[l * block + j] != want) return "block " + std::to_string(l);
        }
    return {};
}

const std::map<int, std::vector<oracle::ExactOp>>& standard_groups() {
    static const auto groups = [] {
        std::string error;
        const auto rows = oracle::load_oracle_file(
            std::string(KESTREL_SYMMETRY_TEST_DATA) + "/standard_groups.txt", &error);
        EXPECT_EQ(error, "");
        std::map<int, std::vector<oracle::ExactOp>> m;
        for (const auto& r : rows) m[r.row] = r.ops;
        return m;
    }();
    return groups;
}

}  // namespace kestrel::symmetry::test_groups

namespace {

using namespace kestrel::symmetry;
using namespace kestrel::symmetry::test_groups;
using kestrel::core::Vec3;
namespace core = kestrel::core;

std::string trimmed(const std::string& s) {
    return std::string(core::trim_right(s));
}

Space_Group_Data standard(int number) {
    Space_Group_Data g;
    const std::string fault = group_from_ops(standard_groups().at(number), number, g);
    EXPECT_EQ(fault, "") << "group " << number;
    return g;
}

struct Converted {
    std::string text, inverse;
};
Converted convert(const char* from, const char* to, Space_Group_Data& g) {
    Converted c;
    Convert_Group_Convention(from, to, g, c.text, c.inverse);
    return c;
}

// One row of the cctbx fixture.
struct Oracle_Case {
    bool refused = false;
    bool unimodular = false;  // determinant of the map +-1
    int order = 0;
    std::set<oracle::ExactOp> ops;
    std::set<std::array<int, 3>> centrings;
};

std::map<std::pair<int, std::string>, Oracle_Case> load_convention_oracle(std::string& error) {
    std::map<std::pair<int, std::string>, Oracle_Case> out;
    std::ifstream in(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/table_conventions_oracle.txt");
    if (!in) error = "cannot open table_conventions_oracle.txt";
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string item; std::getline(ss, item, '\t');) f.push_back(item);
        while (f.size() < 7) f.push_back("");
        Oracle_Case c;
        c.refused = f[3] == "refused";
        c.unimodular = f[2] == "1" || f[2] == "-1";
        if (!c.refused) {
            c.order = std::stoi(f[4]);
            const auto ops = oracle::parse_triplet_list(f[5]);
            const auto lattice = oracle::parse_triplet_list(f[6]);
            if (!ops || !lattice) {
                error = "bad line " + std::to_string(line_number);
                return out;
            }
            c.ops.insert(ops->begin(), ops->end());
            for (const auto& t : *lattice) c.centrings.insert(t.t);
        }
        out[{std::stoi(f[0]), f[1]}] = c;
    }
    return out;
}

const char* const codes[4] = {"ML", "KO", "BC", "ZA"};

// What must hold of a group converted to a tabulation (or refused), against the
// fixture; the text of every fault.
std::vector<std::string> check_against(const Space_Group_Data& before,
                                       const Space_Group_Data& after, const Oracle_Case& want,
                                       bool unimodular) {
    std::vector<std::string> faults;
    if (want.refused) {
        if (!Symmetry_Error()) faults.push_back("not refused");
        if (after.General_Multiplicity != before.General_Multiplicity ||
            exact_ops(after) != exact_ops(before) || after.Setting_Type != before.Setting_Type ||
            after.Centring_Vectors != before.Centring_Vectors)
            faults.push_back("refusal changed the group");
        return faults;
    }
    if (Symmetry_Error()) faults.push_back("error " + Symmetry_Error_Message());
    const auto ops = exact_ops(after);
    if (std::set<oracle::ExactOp>(ops.begin(), ops.end()) != want.ops)
        faults.push_back("operator set");
    if (after.General_Multiplicity != want.order ||
        ops.size() != static_cast<std::size_t>(want.order))
        faults.push_back("order " + std::to_string(after.General_Multiplicity));
    // The lattice fields follow the converted operators, whether or not the cell
    // changes: the fixture's lattice, one block of operators per centring vector,
    // and the letter that names those vectors.
    if (centring_set(after.Centring_Vectors) != want.centrings) faults.push_back("centrings");
    if (const std::string f = layout_fault(after); !f.empty()) faults.push_back("layout: " + f);
    std::string letter(1, ' ');
    Lattice_Symbol_Of_Centrings(after.Centring_Count - 1,
                                std::span<const Vec3<float>>(after.Centring_Vectors)
                                    .subspan(after.Centring_Vectors.empty() ? 0 : 1),
                                letter);
    if (after.Lattice_Letter != letter || after.Lattice_Symbol.substr(1) != letter)
        faults.push_back("lattice letter " + after.Lattice_Letter);
    // A change that keeps the cell keeps the number of operators.
    if (unimodular && after.General_Multiplicity != before.General_Multiplicity)
        faults.push_back("order changed");
    return faults;
}

TEST(TableConventions, TrivialRoutesAndErrors) {
    struct Case {
        const char* from;
        const char* to;
        int number;
        const char* error;    // expected message, "" for none
        const char* setting;  // expected Setting_Type, nullptr when untouched
    };
    // Messages and the Setting_Type text as the conversion defines them.
    const Case cases[] = {
        {"IT", "IT", 14, "", "Changed from IT to IT"},
        {"ml", "ML", 14, "", "Changed from ML to ML"},
        {"  ", "ML", 14, " Blank Option", nullptr},
        {"IT", "", 14, " Blank Option", nullptr},
        {"IT", "ML", 0, " Space Group Not Defined...", nullptr},
        {"IT", "ML", 231, " Space Group Not Defined...", nullptr},
        // No table text: the blank text reads as a zero rotation.
        {"IT", "QQ", 14, "Inversion Matrix Failed", "Changed from IT to QQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " group " + std::to_string(c.number));
        Space_Group_Data g = standard(14);
        g.Group_Number = c.number;
        const Space_Group_Data before = g;
        const Converted out = convert(c.from, c.to, g);
        EXPECT_EQ(Symmetry_Error(), std::string(c.error) != "");
        EXPECT_EQ(Symmetry_Error_Message(), c.error);
        EXPECT_EQ(exact_ops(g), exact_ops(before));
        EXPECT_EQ(g.Setting_Type, c.setting ? core::fixed(c.setting, 90) : before.Setting_Type);
        EXPECT_EQ(out.text, std::string(35, ' '));
        EXPECT_EQ(out.inverse, std::string(35, ' '));
    }
}

TEST(TableConventions, Group3ToMillerLoveAndBack) {
    Space_Group_Data g = standard(3);
    const Space_Group_Data before = g;
    Converted out = convert("it", "ml", g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    // The ML text of group 3 is z,x,y: x' = z, y' = x, z' = y, so the two-fold
    // -x,y,-z becomes -x',-y',z' (by hand), and the inverse map is y,z,x.
    EXPECT_EQ(trimmed(out.text), "z,x,y");
    EXPECT_EQ(trimmed(out.inverse), "y,z,x");
    EXPECT_EQ(trimmed(g.Operator_Texts[1]), "-x,-y,z");
    EXPECT_EQ(trimmed(g.Setting_Type), "Changed from IT to ML");
    out = convert("ML", "IT", g);
    EXPECT_EQ(trimmed(out.text), "z,x,y");
    EXPECT_EQ(trimmed(out.inverse), "y,z,x");
    EXPECT_EQ(exact_ops(g), exact_ops(before));
}

TEST(TableConventions, UnknownTargetOnlyRoundsTranslations) {
    Space_Group_Data g = standard(4);
    g.Operators[1].Translation_Part = {0.0f, 0.51f, -0.26f};
    const Converted out = convert("ML", "Q", g);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(out.text, std::string(35, ' '));
    EXPECT_EQ(trimmed(out.inverse), "x,y,z");
    // 24 * 0.51 = 12.24 -> 12/24; 24 * -0.26 = -6.24 -> -6/24, reduced to 18/24.
    EXPECT_EQ(trimmed(g.Operator_Texts[1]), "-x,y+1/2,-z+3/4");
}

// A m m 2 (group 38) to the ML axes x' = -z, y' = y, z' = x (a unimodular map):
// the A centring (0,1/2,1/2) becomes (-1/2,1/2,0) = (1/2,1/2,0) by hand, so the converted
// record is C-centred throughout; back to IT it is A-centred again.
TEST(TableConventions, UnimodularChangeRenamesTheLattice) {
    Space_Group_Data g = standard(38);
    const Space_Group_Data before = g;
    ASSERT_EQ(trimmed(g.Lattice_Letter), "A");
    const Converted out = convert("IT", "ML", g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(trimmed(out.text), "-z,y,x");  // the convention table's ML text of group 38
    std::set<std::array<int, 3>> pure;
    for (const auto& op : exact_ops(g))
        if (op.is_identity_rotation()) pure.insert(op.t);
    // (1/2,1/2,0) in 24ths.
    const std::set<std::array<int, 3>> c_lattice{{0, 0, 0}, {12, 12, 0}};
    EXPECT_EQ(pure, c_lattice);
    EXPECT_EQ(centring_set(g.Centring_Vectors), c_lattice);
    EXPECT_EQ(g.Centring_Count, 2);
    EXPECT_EQ(trimmed(g.Lattice_Letter), "C");
    EXPECT_EQ(g.Lattice_Symbol, std::string(1, before.Lattice_Symbol[0]) + "C");
    EXPECT_EQ(g.Bravais_Lattice, Centring_Texts[3]);
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "C");
    EXPECT_TRUE(Is_Lattice_Translation(g.Centring_Vectors[1], g.Lattice_Letter));
    EXPECT_EQ(layout_fault(g), "");
    EXPECT_EQ(g.General_Multiplicity, before.General_Multiplicity);

    convert("ML", "IT", g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(exact_ops(g), exact_ops(before));
    EXPECT_EQ(g.Centring_Vectors, before.Centring_Vectors);
    EXPECT_EQ(g.Lattice_Letter, before.Lattice_Letter);
    EXPECT_EQ(g.Lattice_Symbol, before.Lattice_Symbol);
    EXPECT_EQ(g.Bravais_Lattice, Centring_Texts[1]);
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "A");
}

// Group 22 (F 2 2 2) to its Bradley-Cracknell cell x' = x+y+z, y' = -x-y+z,
// z' = x-y-z, of determinant 4: the primitive cell, one lattice point, four
// operators; and back.
TEST(TableConventions, CellChangeOfFaceCentredGroup) {
    Space_Group_Data g = standard(22);
    const Space_Group_Data before = g;
    const Converted out = convert("IT", "BC", g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(out.text, core::fixed(" x+y+z,-x-y+z,x-y-z", 35));  // the table's field, blank first
    // Solved by hand: z = (x'+y')/2, x = (x'+z')/2, y = -(y'+z')/2.
    EXPECT_EQ(trimmed(out.inverse), "x/2+z/2,-y/2-z/2,x/2+y/2");
    EXPECT_EQ(g.General_Multiplicity, 4);
    EXPECT_EQ(g.Centring_Count, 1);
    EXPECT_EQ(trimmed(g.Lattice_Letter), "P");
    EXPECT_EQ(g.Lattice_Symbol, std::string(1, before.Lattice_Symbol[0]) + "P");
    EXPECT_EQ(g.Bravais_Lattice, Centring_Texts[0]);
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "P");
    EXPECT_EQ(g.Reduced_Op_Count, before.Reduced_Op_Count);

    convert("BC", "IT", g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    // The same operators, the centring blocks now in the lattice module's order.
    const auto ops = exact_ops(g), old_ops = exact_ops(before);
    EXPECT_EQ(std::set(ops.begin(), ops.end()), std::set(old_ops.begin(), old_ops.end()));
    EXPECT_EQ(layout_fault(g), "");
    EXPECT_EQ(centring_set(g.Centring_Vectors), centring_set(before.Centring_Vectors));
    EXPECT_EQ(trimmed(g.Lattice_Letter), "F");
    EXPECT_EQ(g.Bravais_Lattice, Centring_Texts[6]);
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 4);
}

// Changes that give no space group in the new cell are refused and change
// nothing, the current lattice included.
TEST(TableConventions, UnsoundCellChangesAreRefused) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int number;
        std::string_view message;
    };
    // Found with exact fractions: for the groups 146..167 the KO map's new basis
    // vectors (-1/3,1/3,0), ... are not translations of the R lattice; group 155
    // taken as if it were in the BC setting gets rotations such as 1/3 entries.
    const Case cases[] = {
        {"R 3 to KO", "IT", "KO", 146, Convention_Not_A_Lattice_Cell},
        {"R 3 c to ZA", "IT", "ZA", 161, Convention_Not_A_Lattice_Cell},
        {"R 3 2 from BC", "BC", "IT", 155, Convention_Non_Integral_Rotations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Space_Group_Data g = standard(c.number);
        const Space_Group_Data before = g;
        Lattice_Centring_From_Symbol("C");
        convert(c.from, c.to, g);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
        EXPECT_EQ(exact_ops(g), exact_ops(before));
        EXPECT_EQ(g.Setting_Type, before.Setting_Type);
        EXPECT_EQ(g.Centring_Vectors, before.Centring_Vectors);
        EXPECT_EQ(lattice_state().Lattice_Type_Letter, "C");
    }

    // A record that is not a group: a translation by 1/24 seen in the cell of
    // F 2 2 2 (x = (x'+z')/2, ...) needs 48ths.
    Space_Group_Data g = standard(22);
    g.Operators.resize(1);
    g.Operators.push_back(Sym_Op{core::Mat3<int>::identity(), {1.0f / 24.0f, 0.0f, 0.0f}});
    g.General_Multiplicity = 2;
    g.Reduced_Op_Count = 2;
    const Space_Group_Data before = g;
    convert("BC", "IT", g);
    EXPECT_EQ(Symmetry_Error_Message(), Convention_Fine_Translations);
    EXPECT_EQ(exact_ops(g), exact_ops(before));

    // F 2 2 2 with its lattice and one two-fold but not the two-fold's centred
    // copies: five operators cannot fill a cell of a quarter of the volume.
    g = standard(22);
    std::vector<Sym_Op> partial;
    for (const Sym_Op& op : g.Operators)
        if (op.Rotation_Part == core::Mat3<int>::identity()) partial.push_back(op);
    partial.push_back(g.Operators[1]);
    g.Operators = partial;
    g.General_Multiplicity = 5;
    convert("IT", "BC", g);
    EXPECT_EQ(Symmetry_Error_Message(), Convention_Inconsistent_Group);
    EXPECT_EQ(g.General_Multiplicity, 5);
}

// Every standard group to every tabulation: cctbx's change of basis as a set of
// operators, the order and the lattice of the new cell; back to IT gives the
// group again, and going on to each other tabulation agrees with converting
// there directly.
TEST(TableConventions, AllGroupsAgainstChangeOfBasisOracle) {
    std::string error;
    const auto table = load_convention_oracle(error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(table.size(), 920u);
    std::vector<std::string> failures;
    int refused = 0, cell_changes = 0;
    for (int n = 1; n <= 230; ++n) {
        const Space_Group_Data original = standard(n);
        for (const char* x : codes) {
            const auto& want = table.at({n, x});
            Space_Group_Data g = original;
            convert("IT", x, g);
            const bool unimodular = want.unimodular;
            refused += want.refused;
            cell_changes += !unimodular && !want.refused;
            const std::string name = std::to_string(n) + " IT->" + x + ": ";
            for (const auto& f : check_against(original, g, want, unimodular))
                failures.push_back(name + f);
            if (want.refused) continue;

            Space_Group_Data back = g;
            convert(x, "IT", back);
            const auto ops = exact_ops(back);
            const auto& standard_ops = standard_groups().at(n);
            if (Symmetry_Error() ||
                std::set<oracle::ExactOp>(ops.begin(), ops.end()) !=
                    std::set<oracle::ExactOp>(standard_ops.begin(), standard_ops.end()) ||
                back.General_Multiplicity != original.General_Multiplicity ||
                centring_set(back.Centring_Vectors) != centring_set(original.Centring_Vectors))
                failures.push_back(name + "back to IT");

            for (const char* y : codes) {
                if (std::string(x) == y) continue;
                Space_Group_Data h = g;
                convert(x, y, h);
                const auto& direct = table.at({n, y});
                for (const auto& f : check_against(g, h, direct, unimodular && direct.unimodular))
                    failures.push_back(std::to_string(n) + " " + x + "->" + y + ": " + f);
            }
        }
    }
    // 7 rhombohedral groups x KO and ZA; 81 centred groups with BC cells of
    // determinant 2, 3 or 4.
    EXPECT_EQ(refused, 14);
    EXPECT_EQ(cell_changes, 81);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: "
                                  << (failures.empty() ? "" : failures.front()) << "\n"
                                  <<
        [&] {
            std::string all;
            for (std::size_t i = 0; i < std::min<std::size_t>(failures.size(), 40); ++i)
                all += failures[i] + "\n";
            return all;
        }();
}

// Each built group to every tabulation and back: the order changes by the
// determinant of the map and the way back gives the group again; a change that
// is refused leaves the group as it was.
TEST(TableConventions, BuiltGroupsRoundTrip) {
    std::vector<std::string> failures;
    for (int n = 1; n <= 230; ++n) {
        Space_Group_Data group;
        Set_SpaceGroup(std::to_string(n), group);
        if (Symmetry_Error()) {
            failures.push_back(std::to_string(n) + ": " + Symmetry_Error_Message());
            continue;
        }
        std::vector<oracle::ExactOp> want;
        for (const Sym_Op& op : group.Operators)
            want.push_back(oracle::exact(op.Rotation_Part, op.Translation_Part));
        for (const char* code : {"ML", "KO", "BC", "ZA"}) {
            const std::string name = std::to_string(n) + " " + code;
            Space_Group_Data g = group;
            std::string text, inverse;
            Convert_Group_Convention("IT", code, g, text, inverse);
            if (Symmetry_Error()) {
                if (g.General_Multiplicity != group.General_Multiplicity)
                    failures.push_back(name + ": refusal");
                continue;
            }
            kestrel::core::Mat3<int> r;
            Read_Sym_Op_Text(text, 1, r);
            const int det = std::abs(core::Determinant_Int_3x3(r));
            if (g.General_Multiplicity * det != group.General_Multiplicity)
                failures.push_back(name + ": order " + std::to_string(g.General_Multiplicity));
            Convert_Group_Convention(code, "IT", g, text, inverse);
            std::vector<oracle::ExactOp> back;
            for (const Sym_Op& op : g.Operators)
                back.push_back(oracle::exact(op.Rotation_Part, op.Translation_Part));
            if (Symmetry_Error() ||
                std::set(back.begin(), back.end()) != std::set(want.begin(), want.end()) ||
                back.size() != want.size())
                failures.push_back(name + ": back to IT");
        }
    }
    std::string all;
    for (const auto& s : failures) all += s + "\n";
    EXPECT_TRUE(failures.empty()) << all;
}

}  // namespace
