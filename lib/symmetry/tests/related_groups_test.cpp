// SPDX-License-Identifier: GPL-3.0-or-later
// The group that the conventional-looking operators of a group form in another
// cell: hand-derived cases, exact conjugation of built groups, cctbx's change of
// basis (the whole group when every operator survives, a subgroup otherwise).
#include "kestrel/symmetry/related_groups.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel::symmetry;
namespace core = kestrel::core;
namespace oracle = kestrel::symmetry::oracle;
using core::Mat3;
using core::Vec3;
using Op_Set = std::set<oracle::ExactOp>;

std::string trimmed(const std::string& s) {
    return std::string(core::trim_right(s));
}

// A real matrix written row by row.
constexpr auto rows = &Mat3<float>::from_rows;

Space_Group_Data built(const std::string& symbol) {
    Space_Group_Data g;
    Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(Symmetry_Error()) << symbol << ": " << Symmetry_Error_Message();
    return g;
}

Op_Set op_set(const Space_Group_Data& g) {
    Op_Set s;
    for (const Sym_Op& op : g.Operators)
        s.insert(oracle::exact(op.Rotation_Part, op.Translation_Part));
    return s;
}

Op_Set op_set(std::string_view triplets) {
    const auto ops = oracle::parse_triplet_list(triplets);
    EXPECT_TRUE(ops.has_value()) << triplets;
    return ops ? Op_Set(ops->begin(), ops->end()) : Op_Set{};
}

// The record is a whole group (closed under products, translations modulo 1)
// whose pure translations are the centring vectors that its lattice letter names.
std::string group_fault(const Space_Group_Data& g) {
    const Op_Set ops = op_set(g);
    if (ops.size() != g.Operators.size() || g.General_Multiplicity != static_cast<int>(ops.size()))
        return "operator count";
    const std::vector<oracle::ExactOp> list(ops.begin(), ops.end());
    const std::vector<oracle::ExactOp> closed = oracle::closure(list);
    if (Op_Set(closed.begin(), closed.end()) != ops) return "not closed";
    std::set<std::array<int, 3>> pure, centrings;
    for (const auto& op : ops)
        if (op.is_identity_rotation()) pure.insert(op.t);
    for (const auto& v : g.Centring_Vectors)
        centrings.insert(oracle::exact(Mat3<int>::identity(), v).t);
    if (pure != centrings || static_cast<int>(centrings.size()) != g.Centring_Count)
        return "centrings";
    for (const auto& v : g.Centring_Vectors)
        if (!Is_Lattice_Translation(v, g.Lattice_Letter))
            return "lattice letter " + g.Lattice_Letter;
    return {};
}

// Exact conjugation by an integral basis change of determinant +-1 (rows of
// m the new basis vectors, so P = m^T and Q = P^-1 = adj(P) det): W' = Q W P,
// w' = Q (w + (W - I) p), translations in 24ths.
Op_Set conjugated(const Op_Set& ops, const std::array<int, 9>& m, const std::array<int, 3>& p24) {
    std::array<int, 9> p{}, q{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p[static_cast<std::size_t>(3 * i + j)] = m[static_cast<std::size_t>(3 * j + i)];
    const auto at = [&](int i, int j) {
        return p[static_cast<std::size_t>(3 * ((i + 3) % 3) + (j + 3) % 3)];
    };
    const int det = p[0] * (p[4] * p[8] - p[5] * p[7]) - p[1] * (p[3] * p[8] - p[5] * p[6]) +
                    p[2] * (p[3] * p[7] - p[4] * p[6]);
    EXPECT_EQ(std::abs(det), 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            q[static_cast<std::size_t>(3 * i + j)] =
                det * (at(j + 1, i + 1) * at(j + 2, i + 2) - at(j + 1, i + 2) * at(j + 2, i + 1));
    const auto mul = [](const std::array<int, 9>& a, const std::array<int, 9>& b) {
        std::array<int, 9> c{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
        return c;
    };
    Op_Set out;
    for (const auto& op : ops) {
        oracle::ExactOp n;
        n.r = mul(mul(q, op.r), p);
        std::array<int, 3> s{};
        for (std::size_t i = 0; i < 3; ++i) {
            s[i] = op.t[i] - p24[i];
            for (std::size_t k = 0; k < 3; ++k) s[i] += op.r[3 * i + k] * p24[k];
        }
        for (std::size_t i = 0; i < 3; ++i) {
            int t = 0;
            for (std::size_t k = 0; k < 3; ++k) t += q[3 * i + k] * s[k];
            n.t[i] = ((t % 24) + 24) % 24;
        }
        out.insert(n);
    }
    return out;
}

// P 21/c in its own cell: the screw and the inversion are kept and the same
// group is rebuilt and named.
TEST(RelatedGroups, SameCellRebuildsTheGroup) {
    const Space_Group_Data old = built("P 21/c");
    Space_Group_Data g;
    g.Group_Number = 99;
    similar_SG(Mat3<float>::identity(), {}, old, g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(g.Group_Number, 14);
    EXPECT_EQ(trimmed(g.HM_Symbol), "P 1 21/C 1");  // the setting table's row of -P 2ybc
    EXPECT_EQ(trimmed(g.Lattice_Letter), "P");
    EXPECT_EQ(g.Centre_Kind, 2);
    EXPECT_EQ(op_set(g), op_set(old));
    EXPECT_EQ(trimmed(g.Setting_Type), "a'=a, b'=b, c'=c -> Origin: (0,0,0)");
    EXPECT_EQ(group_fault(g), "");
}

// The caller's letter: an upper-case letter adds its centring, a lower-case
// one adds none; a letter that names no centring adds none.
TEST(RelatedGroups, CallerLatticeLetter) {
    const Space_Group_Data p21c = built("P 21/c");
    struct Case {
        const char* letter;
        int centrings;
        int number;  // 0: not checked
    };
    // P 21/c with the C translation (1/2,1/2,0) added holds -x+1/2,y+1/2,-z+1/2
    // with x+1/2,y+1/2,z: C 2/c with its origin at (1/4,1/4,0) - a centre of
    // symmetry of C 2/c - so C 1 2/c 1 by hand (group 15).
    const Case cases[] = {{"c", 1, 14}, {"C", 2, 15}, {"Q", 1, 14}, {"Cxyz", 2, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        Space_Group_Data g;
        similar_SG(Mat3<float>::identity(), {}, p21c, g, std::nullopt, c.letter);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(g.Centring_Count, c.centrings);
        if (c.number != 0) EXPECT_EQ(g.Group_Number, c.number);
        EXPECT_EQ(group_fault(g), "");
    }
}

// Cells built by hand from the old group, with the group each must give.
TEST(RelatedGroups, NewCellsAndTheirGroups) {
    struct Case {
        const char* name;
        const char* old_symbol;
        Mat3<float> matrix;
        const char* letter;  // nullptr: found from the new cell
        int number;
        const char* lattice;
        const char* operators;  // "" when not listed
    };
    const Case cases[] = {
        // c doubled: the screw and the glide get the translation (0,1/2,1/4),
        // which the monoclinic window refuses; the inversion alone is left.
        {"glide of 1/4 dropped", "P 21/c", rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}), nullptr, 2, "P",
         "x,y,z;-x,-y,-z"},
        {"P c on a doubled c", "P 1 c 1", rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}), nullptr, 1, "P",
         "x,y,z"},
        // a doubled: (1/2,0,0) names no lattice, so P; the screw (0,1/2,1/2) and the
        // glide are unchanged and P 21/c is rebuilt in the larger cell.
        {"doubled a gives P", "P 21/c", rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), nullptr, 14, "P",
         "x,y,z;-x,y+1/2,-z+1/2;-x,-y,-z;x,-y+1/2,z+1/2"},
        // All edges doubled: the seven half vectors are an unconventional lattice
        // holding the A, B, C and I patterns, hence F; the two-folds keep no
        // translation: F 2 2 2.
        {"Z lattice with A and B is F", "P 2 2 2", rows({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}), nullptr,
         22, "F", ""},
        // F m -3 m on the primitive rhombohedral cell (a' = (b+c)/2, ...): the
        // rotations stay integral with entries -1, 0, 1, all 48 are kept, and the
        // setting table holds no such setting.
        {"unnamed setting", "F m -3 m", rows({{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}),
         nullptr, 0, "P", ""},
        // The three-fold axes carry the C translation (1/2,1/2,0) to (0,1/2,1/2)
        // and (1/2,0,1/2), which the C lattice lacks: three-folds are dropped
        // from the end until the two-folds and C are left, C 2 2 2.
        {"foreign translations", "P 2 3", Mat3<float>::identity(), "C", 21, "C", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Space_Group_Data old = built(c.old_symbol);
        Space_Group_Data g;
        if (c.letter)
            similar_SG(c.matrix, {}, old, g, std::nullopt, c.letter);
        else
            similar_SG(c.matrix, {}, old, g);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(g.Group_Number, c.number);
        EXPECT_EQ(trimmed(g.Lattice_Letter), c.lattice);
        if (*c.operators) EXPECT_EQ(op_set(g), op_set(c.operators));
        EXPECT_EQ(group_fault(g), "");
        if (c.number == 0) {
            // A group the table lacks is named as every generated group is.
            EXPECT_EQ(trimmed(g.HM_Symbol), "Unknown");
            EXPECT_EQ(g.General_Multiplicity, 48);
        }
    }
}

// Unimodular changes that keep every operator conventional: the result is the
// old group conjugated exactly, all operators, centrings and centre included.
TEST(RelatedGroups, WholeGroupUnderUnimodularChanges) {
    struct Case {
        const char* symbol;
        std::array<int, 9> matrix;  // rows: the new basis vectors
        std::array<int, 3> origin;  // in 24ths
        int number;                 // the group type of the result; 0: not checked
    };
    // The numbers by hand: an exchange of axes gives another tabulated setting
    // of the same type, (b, a, -c) is a two-fold of 4/m m m through the origin,
    // (1/2,1/2,1/2) is a site of full symmetry of F m -3 m, and the change of hand
    // turns 43 into 41. A moved origin gives a setting the table may lack.
    const Case cases[] = {
        {"P 21/c", {0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 0, 0}, 14},
        {"P n m a", {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0}, 62},
        {"P n m a", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {6, 0, 12}, 0},
        {"F m -3 m", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {12, 12, 12}, 225},
        {"I 4/m m m", {0, 1, 0, 1, 0, 0, 0, 0, -1}, {0, 0, 0}, 139},
        {"I 41/a m d", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 141},
        {"I 41/a m d", {0, 1, 0, 1, 0, 0, 0, 0, -1}, {0, 0, 0}, 0},
        {"R -3 m", {0, 1, 0, 1, 0, 0, 0, 0, -1}, {0, 0, 0}, 166},
        {"P 63/m m c", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 6}, 0},
        {"P 43 21 2", {-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}, 92},
        {"I a -3 d", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {6, 6, 6}, 0},
    };
    std::vector<std::string> failures;
    for (const Case& c : cases) {
        std::string name = std::string(c.symbol) + " rows";
        for (const int e : c.matrix) name += " " + std::to_string(e);
        name += " origin/24 " + std::to_string(c.origin[0]) + "," + std::to_string(c.origin[1]) +
                "," + std::to_string(c.origin[2]);
        const Space_Group_Data old = built(c.symbol);
        Mat3<float> m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m(i, j) = static_cast<float>(c.matrix[static_cast<std::size_t>(3 * i + j)]);
        const Vec3<float> p{c.origin[0] / 24.0f, c.origin[1] / 24.0f, c.origin[2] / 24.0f};
        Space_Group_Data g;
        similar_SG(m, p, old, g);
        if (Symmetry_Error()) failures.push_back(name + ": " + Symmetry_Error_Message());
        if (op_set(g) != conjugated(op_set(old), c.matrix, c.origin))
            failures.push_back(name + ": operators");
        if (c.number != 0 && g.Group_Number != c.number)
            failures.push_back(name + ": group " + std::to_string(g.Group_Number));
        if (const std::string f = group_fault(g); !f.empty()) failures.push_back(name + ": " + f);
    }
    std::string all;
    for (const auto& s : failures) all += s + "\n";
    EXPECT_TRUE(failures.empty()) << all;
}

float fraction(const std::string& s) {
    const std::size_t slash = s.find('/');
    if (slash == std::string::npos) return std::stof(s);
    return std::stof(s.substr(0, slash)) / std::stof(s.substr(slash + 1));
}

// cctbx's change of basis of the setting-change fixture: where every operator
// stays conventional the result is the whole changed group; in the supercells
// and the cells whose axes mix it is a subgroup of it.
TEST(RelatedGroups, AgainstChangeOfBasisOracle) {
    // Rows whose every operator keeps entries -1, 0, 1, translations 0 or 1/2
    // (1/4 and 3/4 for the tetragonal screw) and axes that stay apart, by hand
    // from the fixture's output operators.
    const std::set<std::string> whole{
        "identity", "identity shift", "cyclic axes", "cyclic axes columns", "swap a b",
        "a+b a-b",  "a-b a+b",        "onto centre", "off centre",          "change of hand"};
    std::ifstream in(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_change_oracle.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::string> failures;
    int whole_rows = 0, rows_read = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = oracle::split(line, '\t');
        ASSERT_EQ(f.size(), 9u) << line;
        ++rows_read;
        const std::string& name = f[0];
        Space_Group_Data old;
        Set_SpaceGroup(f[1], old, std::nullopt, std::nullopt, "HAL");
        if (Symmetry_Error() || op_set(old) != op_set(f[5])) {
            failures.push_back(name + ": the old group " + f[1]);
            continue;
        }
        std::vector<float> e, p;
        std::stringstream ms(f[3]), ps(f[4]);
        for (std::string item; std::getline(ms, item, ',');) e.push_back(fraction(item));
        for (std::string item; std::getline(ps, item, ',');) p.push_back(fraction(item));
        ASSERT_EQ(e.size(), 9u);
        ASSERT_EQ(p.size(), 3u);
        Mat3<float> matrix;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) matrix(i, j) = e[static_cast<std::size_t>(3 * i + j)];
        Space_Group_Data g;
        similar_SG(matrix, {p[0], p[1], p[2]}, old, g,
                   f[2] == "IT" ? std::optional<std::string_view>("IT") : std::nullopt);
        if (Symmetry_Error()) failures.push_back(name + ": " + Symmetry_Error_Message());
        const Op_Set want = op_set(f[6]);
        const Op_Set got = op_set(g);
        if (whole.count(name)) {
            ++whole_rows;
            if (got != want) failures.push_back(name + ": not the whole changed group");
        } else if (!std::includes(want.begin(), want.end(), got.begin(), got.end())) {
            failures.push_back(name + ": not a subgroup of the changed group");
        }
        if (const std::string fault = group_fault(g); !fault.empty())
            failures.push_back(name + ": " + fault);
    }
    EXPECT_EQ(rows_read, 19);
    EXPECT_EQ(whole_rows, static_cast<int>(whole.size()));
    std::string all;
    for (const auto& s : failures) all += s + "\n";
    EXPECT_TRUE(failures.empty()) << all;
}

TEST(RelatedGroups, FailuresAndCapacities) {
    const Space_Group_Data p1 = built("P 1");
    struct Case {
        const char* name;
        Mat3<float> matrix;
        std::string_view error;
    };
    // 8 x 8 x 4 cells of P 1 hold 256 lattice points, more than the lattice
    // table's 192; 8 x 8 x 3 hold 192.
    const Case cases[] = {
        {"singular", rows({{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}),
         "Inversion Matrix Failed on: similar_SG"},
        {"not finite", rows({{NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}}), Related_Not_Finite},
        {"256 lattice points", rows({{8, 0, 0}, {0, 8, 0}, {0, 0, 4}}),
         Related_Too_Many_Translations},
        {"192 lattice points", rows({{8, 0, 0}, {0, 8, 0}, {0, 0, 3}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Space_Group_Data g;
        g.Group_Number = 99;
        similar_SG(c.matrix, {}, p1, g);
        EXPECT_EQ(Symmetry_Error(), !c.error.empty());
        if (c.error.empty()) {
            EXPECT_EQ(g.Group_Number, 1);
            continue;
        }
        EXPECT_EQ(Symmetry_Error_Message(), c.error);
        EXPECT_EQ(g.Group_Number, 0);
        EXPECT_TRUE(g.Operators.empty());
        EXPECT_EQ(g.Setting_Type, std::string(90, ' '));
    }

    // The flag is cleared on entry, the message is not.
    Set_Symmetry_Error(" earlier message");
    Space_Group_Data g;
    similar_SG(Mat3<float>::identity(), {}, p1, g);
    EXPECT_FALSE(Symmetry_Error());

    // A triclinic record listing n pure translations k/4 as its reduced
    // operators keeps n - 1 generators: 60 fit, 61 do not.
    for (const int n : {61, 62}) {
        SCOPED_TRACE(n);
        Space_Group_Data many;
        core::assign_fixed(many.Crystal_System, "Triclinic");
        many.Centre_Kind = 1;
        many.Centring_Count = 1;
        many.Centring_Vectors.assign(1, Vec3<float>{});
        for (int k = 0; k < n; ++k)
            many.Operators.push_back(Sym_Op{Mat3<int>::identity(),
                                            {(k % 4) / 4.0f, (k / 4 % 4) / 4.0f, (k / 16) / 4.0f}});
        many.Reduced_Op_Count = many.General_Multiplicity = n;
        similar_SG(Mat3<float>::identity(), {}, many, g, std::nullopt, "P");
        if (n == 62) {
            EXPECT_EQ(Symmetry_Error_Message(), Related_Too_Many_Generators);
            EXPECT_TRUE(g.Operators.empty());
        } else {
            EXPECT_NE(Symmetry_Error_Message(), Related_Too_Many_Generators);
        }
    }
}

}  // namespace
