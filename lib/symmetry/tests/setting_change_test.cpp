// SPDX-License-Identifier: GPL-3.0-or-later
// Setting changes of space groups, checked operator by operator against cctbx's
// change of basis, and the texts of a basis change.
#include "kestrel/symmetry/setting_change.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/symmetry/table_conventions.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry::test_groups {
// Defined with the table-convention tests: a record laid out from all operators.
std::string group_from_ops(const std::vector<oracle::ExactOp>& ops, int number,
                           Space_Group_Data& g);
}  // namespace kestrel::symmetry::test_groups

namespace {

using namespace kestrel::symmetry;
namespace core = kestrel::core;
namespace oracle = kestrel::symmetry::oracle;
using core::Mat3;
using core::Vec3;

std::string trimmed(const std::string& s) {
    return std::string(core::trim_right(s));
}

std::string text_of(int length, auto&& write) {
    std::string t(static_cast<std::size_t>(length), '?');
    write(t);
    return t;
}

// A real matrix written row by row.
constexpr auto rows = &Mat3<float>::from_rows;
using core::transposed;

// The operators of a changed group as exact operators; false when a rotation
// is not integral.
bool exact_ops(const Space_Group_Dyn& g, std::vector<oracle::ExactOp>& out) {
    out.clear();
    for (const Real_Sym_Op& op : g.Operators) {
        Mat3<int> r;
        for (std::size_t e = 0; e < 9; ++e) {
            const float v = op.Rotation_Part.e[e];
            if (!(std::fabs(v - std::round(v)) < 1.0e-4f)) return false;
            r.e[e] = static_cast<int>(std::lround(v));
        }
        out.push_back(oracle::exact(r, op.Translation_Part));
    }
    return true;
}

std::set<std::array<int, 3>> centring_set(const std::vector<Vec3<float>>& vectors) {
    std::set<std::array<int, 3>> s;
    for (const auto& v : vectors) s.insert(oracle::exact(Mat3<int>::identity(), v).t);
    return s;
}

// The reduced operators, their images by the centre (-W, 2c - w), then one block
// per centring vector; the first fault found, empty when laid out so.
std::string layout_fault(const Space_Group_Dyn& g, const std::vector<oracle::ExactOp>& ops) {
    const int r = g.Reduced_Op_Count;
    const int half = g.Centre_Kind == 1 ? r : 2 * r;
    if (g.General_Multiplicity != half * g.Centring_Count ||
        ops.size() != static_cast<std::size_t>(g.General_Multiplicity) ||
        g.Operator_Texts.size() != ops.size() ||
        g.Centring_Vectors.size() != static_cast<std::size_t>(g.Centring_Count))
        return "counts";
    if (ops.empty() || ops[0] != oracle::ExactOp{}) return "identity";
    const auto c2 =
        oracle::exact(Mat3<int>::identity(), {2 * g.Inversion_Centre[0], 2 * g.Inversion_Centre[1],
                                              2 * g.Inversion_Centre[2]})
            .t;
    for (int j = r; j < half; ++j) {
        oracle::ExactOp want = ops[static_cast<std::size_t>(j - r)];
        for (int& e : want.r) e = -e;
        for (std::size_t k = 0; k < 3; ++k) want.t[k] = ((c2[k] - want.t[k]) % 24 + 24) % 24;
        if (ops[static_cast<std::size_t>(j)] != want) return "centric image " + std::to_string(j);
    }
    for (int l = 1; l < g.Centring_Count; ++l) {
        const auto t =
            oracle::exact(Mat3<int>::identity(), g.Centring_Vectors[static_cast<std::size_t>(l)]).t;
        for (int j = 0; j < half; ++j) {
            oracle::ExactOp want = ops[static_cast<std::size_t>(j)];
            for (std::size_t k = 0; k < 3; ++k) want.t[k] = (want.t[k] + t[k]) % 24;
            if (ops[static_cast<std::size_t>(l * half + j)] != want)
                return "block " + std::to_string(l);
        }
    }
    return {};
}

Space_Group_Data group_of(const std::vector<oracle::ExactOp>& ops, int number = 0) {
    Space_Group_Data g;
    EXPECT_EQ(test_groups::group_from_ops(ops, number, g), "");
    return g;
}
Space_Group_Data group_of(std::string_view triplets, int number = 0) {
    const auto ops = oracle::parse_triplet_list(triplets);
    EXPECT_TRUE(ops.has_value()) << triplets;
    return group_of(ops.value_or(std::vector<oracle::ExactOp>{}), number);
}

float fraction(const std::string& s) {
    const std::size_t slash = s.find('/');
    if (slash == std::string::npos) return std::stof(s);
    return std::stof(s.substr(0, slash)) / std::stof(s.substr(slash + 1));
}

std::vector<float> fractions(const std::string& list) {
    std::vector<float> v;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');) v.push_back(fraction(item));
    return v;
}

TEST(SettingChangeTexts, SettingText) {
    const Mat3<float> example = rows({{1, 1, 0}, {0, 0, 1}, {-1, 0, 0}});
    const Vec3<float> half_a{0.5f, 0.0f, 0.0f};
    struct Case {
        const char* name;
        Mat3<float> matrix;
        Vec3<float> origin;
        std::optional<std::string_view> kind;
        int length;
        const char* expected;
    };
    // The rows (1,1,0), (0,0,1), (-1,0,0) with shift (1/2,0,0) read
    // a'=a+b, b'=c, c'=-a; the other texts follow from the same rules by hand.
    const Case cases[] = {
        {"worked example", example, half_a, std::nullopt, 60,
         "a'=a+b, b'=c, c'=-a -> Origin: (1/2,0,0)"},
        {"columns IT", transposed(example), half_a, "IT", 60,
         "a'=a+b, b'=c, c'=-a -> Origin: (1/2,0,0)"},
        {"columns it", transposed(example), half_a, "it", 60,
         "a'=a+b, b'=c, c'=-a -> Origin: (1/2,0,0)"},
        // "It" is not the column convention: the transposed rows are read as rows.
        {"mixed case", transposed(example), half_a, "It", 60,
         "a'=a-c, b'=a, c'=b -> Origin: (1/2,0,0)"},
        {"identity",
         Mat3<float>::identity(),
         {},
         std::nullopt,
         60,
         "a'=a, b'=b, c'=c -> Origin: (0,0,0)"},
        {"fractional rows",
         rows({{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1}}),
         {0.0f, -0.25f, 1.0f / 3.0f},
         std::nullopt,
         60,
         "a'=a/2+b/2, b'=-a/2+b/2, c'=c -> Origin: (0,-1/4,1/3)"},
        {"cut to the caller's length", example, half_a, std::nullopt, 10, "a'=a+b, b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            text_of(c.length, [&](std::string& t) { Setting_Text(c.matrix, c.origin, t, c.kind); }),
            core::fixed(c.expected, static_cast<std::size_t>(c.length)));
    }
}

TEST(SettingChangeTexts, AxesAndTranslationTexts) {
    const Mat3<int> axes = Mat3<int>::from_rows({{1, 1, 0}, {0, 0, 1}, {-1, 0, 0}});
    // The worked examples of the compact texts, and hand-built variants.
    EXPECT_EQ(text_of(30,
                      [&](std::string& t) {
                          Matrix_To_Axes_Text(axes, {0.5f, 0, 0}, t);
                      }),
              core::fixed("(1/2,0,0; a+b,c,-a)", 30));
    EXPECT_EQ(text_of(30,
                      [&](std::string& t) {
                          Matrix_To_Axes_Text(axes, {0.5f, 0, 0}, t, true);
                      }),
              core::fixed("(a+b,c,-a; 1/2,0,0)", 30));
    EXPECT_EQ(
        text_of(30,
                [&](std::string& t) {
                    Matrix_To_Axes_Text(Mat3<int>::identity(), {0.0f, -0.25f, 1.0f / 3.0f}, t);
                }),
        core::fixed("(0,-1/4,1/3; a,b,c)", 30));
    EXPECT_EQ(text_of(8,
                      [&](std::string& t) {
                          Matrix_To_Axes_Text(axes, {0.5f, 0, 0}, t);
                      }),
              "(1/2,0,0");

    EXPECT_EQ(text_of(20,
                      [](std::string& t) {
                          Translation_Fraction_Paren_Text({0.5f, 0.0f, -0.25f}, t);
                      }),
              core::fixed("( 1/2,0,-1/4)", 20));
    // Each "+" becomes a blank: +1/3, +2/3 and +1.
    EXPECT_EQ(text_of(20,
                      [](std::string& t) {
                          Translation_Fraction_Paren_Text({1.0f / 3.0f, 2.0f / 3.0f, 1.0f}, t);
                      }),
              core::fixed("( 1/3, 2/3, 1)", 20));
    EXPECT_EQ(text_of(20,
                      [](std::string& t) {
                          Translation_Fraction_Paren_Text({0, 0, 0}, t);
                      }),
              core::fixed("(0,0,0)", 20));
    EXPECT_EQ(text_of(4,
                      [](std::string& t) {
                          Translation_Fraction_Paren_Text({0.5f, 0, 0}, t);
                      }),
              "( 1/");
}

// Every case of the cctbx fixture (identity, permutations of the axes, the a+b,
// a-b cells, doubling and tripling an edge, origin shifts onto and off the
// inversion centre, centred to primitive cells, hexagonal to rhombohedral and
// back, changes of hand): the same operators (W', w' mod 1), order and lattice.
TEST(SettingChange, AgainstChangeOfBasisOracle) {
    std::ifstream in(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/setting_change_oracle.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::string> failures;
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = oracle::split(line, '\t');
        ASSERT_EQ(f.size(), 9u) << line;
        ++cases;
        const std::string& name = f[0];
        const auto input = oracle::parse_triplet_list(f[5]);
        const auto output = oracle::parse_triplet_list(f[6]);
        const auto lattice = oracle::parse_triplet_list(f[7]);
        ASSERT_TRUE(input && output && lattice) << name;
        const std::vector<float> m = fractions(f[3]), p = fractions(f[4]);
        ASSERT_EQ(m.size(), 9u);
        ASSERT_EQ(p.size(), 3u);
        Mat3<float> matrix;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) matrix(i, j) = m[static_cast<std::size_t>(3 * i + j)];
        const Space_Group_Data group = group_of(*input);
        Space_Group_Dyn result;
        Setting_Change_NonConv(matrix, {p[0], p[1], p[2]}, group, result,
                               f[2] == "IT" ? std::optional<std::string_view>("IT") : std::nullopt);
        if (Symmetry_Error()) {
            failures.push_back(name + ": " + Symmetry_Error_Message());
            continue;
        }
        std::vector<oracle::ExactOp> ops;
        if (!exact_ops(result, ops)) {
            failures.push_back(name + ": non-integral rotation");
            continue;
        }
        if (std::set(ops.begin(), ops.end()) != std::set(output->begin(), output->end()))
            failures.push_back(name + ": operator set");
        if (result.General_Multiplicity != std::stoi(f[8]) || ops.size() != output->size())
            failures.push_back(name + ": order " + std::to_string(result.General_Multiplicity));
        std::set<std::array<int, 3>> want_lattice;
        for (const auto& t : *lattice) want_lattice.insert(t.t);
        if (centring_set(result.Centring_Vectors) != want_lattice)
            failures.push_back(name + ": centrings");
        if (const std::string fault = layout_fault(result, ops); !fault.empty())
            failures.push_back(name + ": layout " + fault);
    }
    EXPECT_EQ(cases, 19);
    std::string all;
    for (const auto& s : failures) all += s + "\n";
    EXPECT_TRUE(failures.empty()) << all;
}

TEST(SettingChange, RecordFieldsAndSymbols) {
    // P 21/c (-P 2ybc), inversion at the origin.
    const Space_Group_Data p21c = group_of("x,y,z;-x,y+1/2,-z+1/2;-x,-y,-z;x,-y+1/2,z+1/2", 14);
    Space_Group_Dyn g;
    Setting_Change_NonConv(Mat3<float>::identity(), {}, p21c, g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(trimmed(g.HM_Symbol), "X123");  // the old symbol "X 1 2 3" without blanks
    EXPECT_EQ(trimmed(g.Hall_Symbol), "From:X 1");
    EXPECT_EQ(trimmed(g.Setting_Type), "a'=a, b'=b, c'=c -> Origin: (0,0,0) det:   1.00");
    EXPECT_EQ(g.Group_Number, 14);
    EXPECT_EQ(g.Centre_Kind, 2);
    EXPECT_EQ(trimmed(g.Centrosymmetry_Text), "Centric, -1 at (0,0,0)");
    EXPECT_EQ(trimmed(g.Lattice_Letter), "P");
    EXPECT_EQ(g.Lattice_Symbol, "-P");
    EXPECT_EQ(g.Bravais_Lattice, Centring_Texts[0]);
    EXPECT_NE(trimmed(g.General_Hall_Symbol), "");

    // Moving the origin to (1/4,0,0): the centre is at x' = -1/4, that is 1/4
    // modulo the half translations of the inversions. Not the identity matrix
    // and a named group: "From:" and the old symbol.
    Setting_Change_NonConv(Mat3<float>::identity(), {0.25f, 0.0f, 0.0f}, p21c, g);
    EXPECT_EQ(g.Centre_Kind, 0);
    EXPECT_EQ(trimmed(g.Centrosymmetry_Text), "Centric, -1 at (1/4,0,0)");
    EXPECT_EQ(trimmed(g.HM_Symbol), "X123");
    Setting_Change_NonConv(rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}), {}, p21c, g);
    EXPECT_EQ(trimmed(g.HM_Symbol), "From:X 1 2 3");
    EXPECT_EQ(trimmed(g.Setting_Type), "a'=b, b'=a, c'=-c -> Origin: (0,0,0) det:   1.00");
    Space_Group_Data unnamed = p21c;
    unnamed.Group_Number = 0;
    Setting_Change_NonConv(rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}), {}, unnamed, g);
    EXPECT_EQ(trimmed(g.HM_Symbol), "From:X123");

    // P 1 (n, n, n with P the identity): the only generator is the lattice letter.
    const Space_Group_Data p1 = group_of("x,y,z", 1);
    Setting_Change_NonConv(Mat3<float>::identity(), {}, p1, g);
    EXPECT_EQ(trimmed(g.General_Hall_Symbol), "P");
    EXPECT_EQ(g.Centrosymmetry_Text, core::fixed("Acentric", 80));

    // Doubling a: one candidate (1/2,0,0), an unconventional lattice Z.
    Setting_Change_NonConv(rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {}, p1, g);
    ASSERT_FALSE(Symmetry_Error());
    EXPECT_EQ(trimmed(g.Lattice_Letter), "Z");
    EXPECT_EQ(g.Centring_Count, 2);
    EXPECT_EQ(g.General_Multiplicity, 2);
    EXPECT_EQ(g.Bravais_Lattice, Centring_Texts[7]);
    EXPECT_EQ(lattice_state().Lattice_Type_Letter, "Z");
    EXPECT_EQ(lattice_state().Lattice_Translation_Count, 2);
    EXPECT_EQ(trimmed(g.Setting_Type), "a'=2a, b'=b, c'=c -> Origin: (0,0,0) det:   2.00");

    // A non-conventional cell of P 4: Q W P for the four-fold with P = diag(2,1,1)
    // is (0,-1/2,0; 2,0,0; 0,0,1) by hand. No Hall symbol exists for it.
    const Space_Group_Data p4 = group_of("x,y,z;-y,x,z;-x,-y,z;y,-x,z", 75);
    Setting_Change_NonConv(rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {}, p4, g);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(trimmed(g.Operator_Texts[1]), "-y/2,2x,z");
    EXPECT_EQ(g.General_Multiplicity, 8);
    EXPECT_EQ(g.General_Hall_Symbol, std::string(90, ' '));
}

TEST(SettingChange, FailuresAndCapacities) {
    const Space_Group_Data p1 = [] {
        Space_Group_Data g;
        EXPECT_EQ(test_groups::group_from_ops({oracle::ExactOp{}}, 1, g), "");
        return g;
    }();
    struct Case {
        const char* name;
        Mat3<float> matrix;
        std::string_view error;  // "" when the change is made
        int centrings;           // of the new cell when made
        const char* det_text;    // the end of Setting_Type when made
    };
    // A cell n times as large holds n lattice points of P 1: 192 fit the table,
    // 256 do not. Edges five times as long with det -125 hold 125 points, found
    // from the old basis vectors alone (no supercell search below 1); edges of a
    // fifth hold one. -125.00 and -192.00 do not fit F6.2; -0.008 rounds to -0.01.
    const Case cases[] = {
        {"singular", rows({{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}),
         "Inversion Matrix Failed on: Setting_Change_NonConv", 0, ""},
        {"192 lattice points", rows({{8, 0, 0}, {0, 8, 0}, {0, 0, 3}}), "", 192, " det: 192.00"},
        {"256 lattice points", rows({{8, 0, 0}, {0, 8, 0}, {0, 0, 4}}),
         Setting_Change_Too_Many_Translations, 0, ""},
        {"huge determinant", rows({{1.0e12f, 0, 0}, {0, 1.0e12f, 0}, {0, 0, 1.0e12f}}),
         Setting_Change_Too_Many_Translations, 0, ""},
        // A change of hand gets no supercell search: the old basis vectors seen in
        // the new cell generate its 256 points and overflow the lattice module.
        {"det -256", rows({{-8, 0, 0}, {0, 8, 0}, {0, 0, 4}}),
         "Centring vectors exceed the capacity of the array", 0, ""},
        {"det -192", rows({{-8, 0, 0}, {0, 8, 0}, {0, 0, 3}}), "", 192, " det: ******"},
        {"not finite", rows({{NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}}), Setting_Change_Not_Finite, 0, ""},
        {"fifths", rows({{-0.2f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.2f}}), "", 1, " det:  -0.01"},
        {"det -125", rows({{-5, 0, 0}, {0, 5, 0}, {0, 0, 5}}), "", 125, " det: ******"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Space_Group_Dyn g;
        g.Group_Number = 99;
        Setting_Change_NonConv(c.matrix, {}, p1, g);
        EXPECT_EQ(Symmetry_Error_Message(), c.error);
        if (!c.error.empty()) {
            EXPECT_EQ(g.Group_Number, 0);
            EXPECT_TRUE(g.Operators.empty());
            EXPECT_EQ(g.General_Multiplicity, 0);
            EXPECT_EQ(g.Setting_Type, std::string(90, ' '));
            continue;
        }
        EXPECT_EQ(g.Centring_Count, c.centrings);
        EXPECT_EQ(g.General_Multiplicity, c.centrings);
        EXPECT_TRUE(trimmed(g.Setting_Type).ends_with(c.det_text)) << g.Setting_Type;
    }
    // The 192 translations of the 8 x 8 x 3 cell are all distinct.
    Space_Group_Dyn g;
    Setting_Change_NonConv(rows({{8, 0, 0}, {0, 8, 0}, {0, 0, 3}}), {}, p1, g);
    EXPECT_EQ(centring_set(g.Centring_Vectors).size(), 192u);
}

// The candidate centring vectors that the setting change and the related
// groups share: the old centrings and the columns of Q first, then the supercell
// search over the range each caller gives.
TEST(SettingChange, CentringCandidates) {
    const Space_Group_Data p1 = group_of("x,y,z", 1);
    const Space_Group_Data body = group_of("x,y,z;x+1/2,y+1/2,z+1/2", 1);
    const float h = 0.5f;
    struct Case {
        const char* name;
        const Space_Group_Data* group;
        Mat3<float> q;  // P^-1
        double range;
        bool fits;
        std::vector<Vec3<float>> expected;
    };
    // By hand: for a and b doubled Q = diag(1/2,1/2,1), whose columns give
    // (1/2,0,0) and (0,1/2,0); the search over 0..3 in i and j first finds a new
    // point at (1,1,0) -> (1/2,1/2,0). The body centring is seen as it is through
    // Q = I. A range of 300 asks for 300 lattice points.
    const Case cases[] = {
        {"a, b doubled, no search", &p1, rows({{h, 0, 0}, {0, h, 0}, {0, 0, 1}}), 0.0, true,
         {{h, 0, 0}, {0, h, 0}}},
        {"a, b doubled, range 1", &p1, rows({{h, 0, 0}, {0, h, 0}, {0, 0, 1}}), 1.0, true,
         {{h, 0, 0}, {0, h, 0}}},
        {"a, b doubled, range 4", &p1, rows({{h, 0, 0}, {0, h, 0}, {0, 0, 1}}), 4.0, true,
         {{h, 0, 0}, {0, h, 0}, {h, h, 0}}},
        {"old centring", &body, Mat3<float>::identity(), 0.0, true, {{h, h, h}}},
        {"beyond the list", &p1, rows({{h, 0, 0}, {0, h, 0}, {0, 0, 1}}), 300.0, false, {}},
        {"infinite range", &p1, Mat3<float>::identity(), INFINITY, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Centring_Candidates list;
        EXPECT_EQ(Collect_Centring_Candidates(*c.group, c.q, c.range, list), c.fits);
        if (!c.fits) continue;
        ASSERT_EQ(list.Count, static_cast<int>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(list.Vectors[i][k], c.expected[i][k], 1.0e-6f) << i;
    }
}

// Groups built from their numbers: the identity change keeps every group, and
// the primitive cell of each centred lattice keeps the rotations integral and
// divides the order by the number of lattice points.
TEST(SettingChange, BuiltGroups) {
    const float h = 0.5f, t = 1.0f / 3.0f;
    const std::map<char, Mat3<float>> primitive{
        {'A', rows({{1, 0, 0}, {0, h, h}, {0, -h, h}})},
        {'B', rows({{h, 0, h}, {0, 1, 0}, {-h, 0, h}})},
        {'C', rows({{h, h, 0}, {-h, h, 0}, {0, 0, 1}})},
        {'I', rows({{-h, h, h}, {h, -h, h}, {h, h, -h}})},
        {'F', rows({{0, h, h}, {h, 0, h}, {h, h, 0}})},
        {'R', rows({{2 * t, t, t}, {-t, t, t}, {-t, -2 * t, t}})},
    };
    std::vector<std::string> failures;
    for (int n = 1; n <= 230; ++n) {
        const std::string name = "group " + std::to_string(n);
        Space_Group_Data group;
        Set_SpaceGroup(std::to_string(n), group);
        if (Symmetry_Error()) {
            failures.push_back(name + ": " + Symmetry_Error_Message());
            continue;
        }
        std::vector<oracle::ExactOp> want;
        for (const Sym_Op& op : group.Operators)
            want.push_back(oracle::exact(op.Rotation_Part, op.Translation_Part));
        Space_Group_Dyn same;
        Setting_Change_NonConv(Mat3<float>::identity(), {}, group, same);
        std::vector<oracle::ExactOp> ops;
        if (Symmetry_Error() || !exact_ops(same, ops) ||
            std::set(ops.begin(), ops.end()) != std::set(want.begin(), want.end()) ||
            centring_set(same.Centring_Vectors) != centring_set(group.Centring_Vectors) ||
            !layout_fault(same, ops).empty())
            failures.push_back(name + ": identity change");
        const char letter = group.Lattice_Letter[0];
        const auto cell = primitive.find(letter);
        if (cell == primitive.end()) continue;
        Space_Group_Dyn prim;
        Setting_Change_NonConv(cell->second, {}, group, prim);
        if (Symmetry_Error() || !exact_ops(prim, ops) || prim.Centring_Count != 1 ||
            prim.General_Multiplicity * group.Centring_Count != group.General_Multiplicity ||
            std::set(ops.begin(), ops.end()).size() != ops.size())
            failures.push_back(name + ": primitive cell of " + letter);
    }
    std::string all;
    for (const auto& s : failures) all += s + "\n";
    EXPECT_TRUE(failures.empty()) << all;
}

}  // namespace
