// SPDX-License-Identifier: GPL-3.0-or-later
// Groups built from generators ("GEN") and the names they are given: the
// little groups of cubic groups at many k vectors and random subgroups of a
// few groups, each checked against an exact closure of its generators and
// its Hall symbol against the group that symbol builds.
#include "kestrel/symmetry/set_spacegroup.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/identify_group.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

using oracle::ExactOp;

std::string trimmed(const std::string& s) { return std::string(core::trim(s)); }

std::set<ExactOp> operator_set(const Space_Group_Data& g) {
    std::set<ExactOp> ops;
    for (const Sym_Op& op : g.Operators) ops.insert(oracle::exact(op.Rotation_Part, op.Translation_Part));
    return ops;
}

// Builds the group of the texts and checks it and its name; empty when all
// holds, else what failed.
std::string check_generated(const std::vector<std::string>& texts, Space_Group_Data& g) {
    Set_SpaceGroup(" ", g, std::span<const std::string>(texts), static_cast<int>(texts.size()), "GEN");
    if (Symmetry_Error()) return "error '" + Symmetry_Error_Message() + "'";
    // A successful build leaves no message behind.
    if (!trimmed(Symmetry_Error_Message()).empty()) return "stale message '" + Symmetry_Error_Message() + "'";
    std::vector<ExactOp> generators;
    for (const std::string& t : texts) generators.push_back(*oracle::parse_triplet(t));
    const std::vector<ExactOp> closed = oracle::closure(generators);
    const std::set<ExactOp> ops = operator_set(g);
    if (ops != std::set<ExactOp>(closed.begin(), closed.end()) ||
        ops.size() != static_cast<std::size_t>(g.General_Multiplicity))
        return "operators differ from the closure of the generators";
    const std::string hall = trimmed(g.Hall_Symbol);
    if (hall.empty()) {
        if (g.Group_Number != 0) return "number " + std::to_string(g.Group_Number) + " without a Hall symbol";
        if (trimmed(g.HM_Symbol) != "Unknown") return "HM '" + g.HM_Symbol + "' without a Hall symbol";
        return "";
    }
    // The Hall symbol builds exactly these operators.
    Space_Group_Data by_hall;
    Set_SpaceGroup(hall, by_hall, std::nullopt, std::nullopt, "HAL");
    if (Symmetry_Error()) return "Hall '" + hall + "' does not build: " + Symmetry_Error_Message();
    if (operator_set(by_hall) != ops)
        return "Hall '" + hall + "' (number " + std::to_string(g.Group_Number) + ") builds " +
               std::to_string(by_hall.General_Multiplicity) + " operators, not these " +
               std::to_string(g.General_Multiplicity);
    if (g.Group_Number != 0 && g.Group_Number != by_hall.Group_Number)
        return "number " + std::to_string(g.Group_Number) + " for Hall '" + hall + "'";
    return "";
}

// Operators of the parent whose rotation keeps k modulo the parent's
// reciprocal lattice (k R = k + G, k a row vector, G integral and G.t
// integral for every centring vector t).
std::vector<std::string> little_group_texts(const Space_Group_Data& parent, const std::array<double, 3>& k) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < parent.Operators.size(); ++i) {
        const auto& r = parent.Operators[i].Rotation_Part;
        std::array<double, 3> d{};
        for (int j = 0; j < 3; ++j) {
            for (int l = 0; l < 3; ++l) d[static_cast<std::size_t>(j)] += k[static_cast<std::size_t>(l)] * r(l, j);
            d[static_cast<std::size_t>(j)] -= k[static_cast<std::size_t>(j)];
        }
        const auto integral = [](double x) { return std::fabs(x - std::round(x)) < 1e-6; };
        bool keeps = integral(d[0]) && integral(d[1]) && integral(d[2]);
        for (const auto& t : parent.Centring_Vectors)
            keeps = keeps && integral(d[0] * t[0] + d[1] * t[1] + d[2] * t[2]);
        if (keeps) texts.push_back(trimmed(parent.Operator_Texts[i]));
    }
    return texts;
}

struct Little_Group_Case {
    const char* parent;
    std::array<double, 3> k;
    // Order of the little group's operators (with the parent's centrings):
    // by hand, 48 / (arms of the star) times the centrings, the arms being
    // the distinct images k R modulo the reciprocal lattice.
    int order;
};

// Little groups of P m -3 m, F m -3 m, I m -3 m and F d -3 m / F d -3 c
// (origin 1) at special and general k: each built whole, without an error,
// and named only by a Hall symbol that builds it. k = (0.1, 0, 0) gives 4mm
// along x (6 arms, 48 / 6 = 8 operators), not P 2 1 1; F d -3 m:1 at L
// gives -3m along [111] with the inversion off the origin (4 arms,
// 12 x 4 centrings = 48 operators).
TEST(GenNaming, LittleGroupsOfCubicGroupsAreBuiltAndNamedTruly) {
    const Little_Group_Case cases[] = {
        {"P m -3 m", {0, 0, 0}, 48},          {"P m -3 m", {0.5, 0, 0}, 16},
        {"P m -3 m", {0.5, 0.5, 0}, 16},      {"P m -3 m", {0.5, 0.5, 0.5}, 48},
        {"P m -3 m", {0.1, 0, 0}, 8},         {"P m -3 m", {0, 0.1, 0}, 8},
        {"P m -3 m", {0, 0, 0.1}, 8},         {"P m -3 m", {0.1, 0.1, 0}, 4},
        {"P m -3 m", {0.1, 0.1, 0.1}, 6},     {"P m -3 m", {0.1, 0.2, 0}, 2},
        {"P m -3 m", {0.5, 0.1, 0.1}, 4},     {"P m -3 m", {0.5, 0.5, 0.1}, 8},
        {"P m -3 m", {0.1, 0.5, 0}, 4},       {"P m -3 m", {0.1, 0.2, 0.3}, 1},
        {"F m -3 m", {0, 0, 0}, 192},         {"F m -3 m", {0.5, 0.5, 0.5}, 48},
        {"F m -3 m", {0.1, 0, 0}, 32},        {"F m -3 m", {0.1, 0.1, 0.1}, 24},
        {"I m -3 m", {0, 0, 0}, 96},          {"I m -3 m", {0, 0, 0.1}, 16},
        {"I m -3 m", {0.5, 0.5, 0.5}, 48}, {"F d -3 m:1", {0.5, 0.5, 0.5}, 48},
        {"F d -3 c:1", {0.5, 0.5, 0.5}, 48},  {"F d -3 m:1", {0.1, 0.1, 0.1}, 24},
        {"-F 4vw 2vw 3", {0.5, 0.5, 0.5}, 48},
    };
    for (const Little_Group_Case& c : cases) {
        const std::string where = std::string(c.parent) + " k = (" + std::to_string(c.k[0]) + ", " +
                                  std::to_string(c.k[1]) + ", " + std::to_string(c.k[2]) + ")";
        SCOPED_TRACE(where);
        Space_Group_Data parent;
        Set_SpaceGroup(c.parent, parent);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        const std::vector<std::string> texts = little_group_texts(parent, c.k);
        ASSERT_EQ(static_cast<int>(texts.size()), c.order);
        Space_Group_Data g;
        EXPECT_EQ(check_generated(texts, g), "");
        EXPECT_EQ(g.General_Multiplicity, c.order);
        // Each of these the notation writes (with explicit axes where the
        // table has no such setting).
        EXPECT_NE(trimmed(g.Hall_Symbol), "");
    }
}

// P 4 m m with its four-fold axis along x, from three of its operators: the
// eight operators, and a name that is P 4 m m's or none, never P 2 1 1's.
TEST(GenNaming, FourFoldAlongXIsNotNamedAsATwoFold) {
    const std::vector<std::string> texts{"x,-z,y", "x,-y,z", "x,z,y"};
    Space_Group_Data g;
    EXPECT_EQ(check_generated(texts, g), "");
    EXPECT_EQ(g.General_Multiplicity, 8);
    EXPECT_TRUE(g.Group_Number == 0 || g.Group_Number == 99) << g.Group_Number;
}

// The naming routine itself, as the other builders call it: a four-fold
// along x alone is Hall's "P 4x" (rotation x,-z,y is the 4x row of Hall's
// table), which no table row holds, where the rules that select axes along
// z would write "P 2x", the symbol of P 2 1 1.
TEST(GenNaming, NamingRoutineWritesTheFourFoldAlongX) {
    Space_Group_Data g;
    g.Centre_Kind = 1;
    g.Lattice_Letter = "P";
    for (const char* text : {"x,y,z", "x,-z,y", "x,-y,-z", "x,z,-y"}) {
        Sym_Op op;
        Read_Sym_Op_Text(text, 1, op.Rotation_Part, &op.Translation_Part);
        g.Operators.push_back(op);
    }
    g.Reduced_Op_Count = 4;
    Clear_Symmetry_Error();
    Identify_Group_By_Hall_Symbol(g);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(trimmed(g.Hall_Symbol), "P 4x");
    EXPECT_EQ(g.Group_Number, 0);
    EXPECT_EQ(trimmed(g.HM_Symbol), "Unknown");
}

// Subgroups generated by one to three operators drawn at random (fixed
// seed) from groups of several systems, centrings and origins.
TEST(GenNaming, RandomSubgroupsAreNamedTruly) {
    const char* parents[] = {"P m -3 m", "F d -3 m:1", "I a -3 d", "P 6/m m m", "-R 3 2\"c",
                             "R -3 m:R", "I 4bw 2bw -1bw", "P 4 2 -1ab", "-C 2bc 2", "P 21/c"};
    std::mt19937 random(20261227u);
    for (const char* symbol : parents) {
        Space_Group_Data parent;
        Set_SpaceGroup(symbol, parent);
        ASSERT_FALSE(Symmetry_Error()) << symbol << ": " << Symmetry_Error_Message();
        std::uniform_int_distribution<std::size_t> pick(0, parent.Operator_Texts.size() - 1);
        std::uniform_int_distribution<int> how_many(1, 3);
        for (int trial = 0; trial < 30; ++trial) {
            std::vector<std::string> texts;
            for (int n = how_many(random); n > 0; --n) texts.push_back(trimmed(parent.Operator_Texts[pick(random)]));
            std::string where = std::string(symbol) + ":";
            for (const std::string& t : texts) where += " " + t;
            Space_Group_Data g;
            EXPECT_EQ(check_generated(texts, g), "") << where;
        }
    }
}

// Every route leaves the message blank when it succeeds, also after a
// build whose Wyckoff step read coordinate triplets.
TEST(GenNaming, SuccessfulBuildsLeaveNoMessage) {
    const std::vector<std::string> gamma{"-y,x,z", "z,x,y", "-x,-y,-z"};
    struct Build {
        const char* symbol;
        const char* option;
    };
    const Build builds[] = {{"P m -3 m", "HMS"}, {"-P 4 2 3", "HAL"}, {"221", "ITC"}, {" ", "GEN"}, {"I a -3 d", nullptr}};
    for (const Build& b : builds) {
        SCOPED_TRACE(b.symbol);
        Set_Symmetry_Error(" an earlier failure");
        Space_Group_Data g;
        if (b.option != nullptr)
            Set_SpaceGroup(b.symbol, g, std::span<const std::string>(gamma), 3, b.option);
        else
            Set_SpaceGroup(b.symbol, g);
        ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_GT(g.Orbit_Count, 0);
        EXPECT_EQ(trimmed(Symmetry_Error_Message()), "");
    }
}

}  // namespace
}  // namespace kestrel::symmetry
