// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of operator products reduced to the cell: hand-worked products on
// records and texts, the group identity that products of two operators of a
// space group are its operators again, and unreadable texts.
#include "kestrel/symmetry/op_products.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "kestrel/core/fixed_text.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

namespace oracle = kestrel::symmetry::oracle;
using V = core::Vec3<float>;

Sym_Op read_op(std::string_view text) {
    Sym_Op op;
    Read_Sym_Op_Text(text, 1, op.Rotation_Part, &op.Translation_Part);
    EXPECT_FALSE(Symmetry_Error()) << text;
    return op;
}

// Products worked by hand: A B applies B first, t = R_A t_B + t_A.
TEST(OpProducts, RecordProductsAndReduction) {
    struct Case {
        const char* a;
        const char* b;
        const char* rotation;  // the rotation of the product, as a text
        V raw, reduced;
    };
    const Case cases[] = {
        // Two 2_1 screws along c: translation 1/2 + 1/2 = 1, reduced to 0.
        {"-x,-y,z+1/2", "-x,-y,z+1/2", "x,y,z", {0, 0, 1}, {0, 0, 0}},
        // -x,y,-z applied to (1/2, 1/2, 0) gives (-1/2, 1/2, 0).
        {"-x,y,-z", "x+1/2,y+1/2,z", "-x,y,-z", {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
        // The identity first factor: B with its translation reduced.
        {"x,y,z", "-y,x-y,z-2/3", "-y,x-y,z", {0, 0, -2.0f / 3}, {0, 0, 1.0f / 3}},
        {"x,y,z", "x+5/4,y-1/4,z+3", "x,y,z", {1.25f, -0.25f, 3}, {0.25f, 0.75f, 0}},
        // 4+ along c after a 3-fold along [111]: (-y,x,z)(z,x,y) = (-x,z,y).
        {"-y+1/4,x,z", "z,x+1/2,y", "-x,z,y", {-0.25f, 0, 0}, {0.75f, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " * " + c.b);
        const Sym_Op a = read_op(c.a), b = read_op(c.b);
        const Sym_Op rotation = read_op(c.rotation);
        for (const std::optional<bool> reduce : {std::optional<bool>{}, std::optional<bool>{true},
                                                 std::optional<bool>{false}}) {
            const Sym_Op p = Compose_Sym_Op_Reduced(a, b, reduce);
            const V& expected = reduce.value_or(true) ? c.reduced : c.raw;
            EXPECT_EQ(p.Rotation_Part, rotation.Rotation_Part);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(p.Translation_Part[i], expected[i], 1e-6) << "component " << i;
        }
    }
}

TEST(OpProducts, TextProducts) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<bool> reduce;
        const char* product;
    };
    const Case cases[] = {
        {"-x,-y,z+1/2         ", "-x,-y,z+1/2", std::nullopt, "x,y,z"},
        {"-x,-y,z+1/2         ", "-x,-y,z+1/2", false, "x,y,z+1"},
        {"-x,y,-z             ", "x+1/2,y+1/2,z", true, "-x+1/2,y+1/2,-z"},
        {"-x,y,-z             ", "x+1/2,y+1/2,z", false, "-x-1/2,y+1/2,-z"},
        {"x,y,z               ", "y,-x+y,-z+5/6", std::nullopt, "y,-x+y,-z+5/6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " * " + c.b);
        const std::string p = Compose_Sym_Op_Texts(c.a, c.b, c.reduce);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(p, core::fixed(c.product, std::string_view(c.a).size()));
    }
    // The result has the length of the first text and is cut to it.
    EXPECT_EQ(Compose_Sym_Op_Texts("-x,y,-z", "x+1/2,y+1/2,z"), "-x+1/2,");
}

// Group identity: in P 61 22 (cctbx's operators in standard_groups.txt) every
// product of two operators, reduced to the cell, is an operator of the group.
TEST(OpProducts, ProductsStayInTheGroup) {
    std::string error;
    const auto rows = oracle::load_oracle_file(
        std::string(KESTREL_SYMMETRY_TEST_DATA) + "/standard_groups.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<std::string> failures;
    int groups = 0;
    for (const auto& row : rows) {
        if (row.row != 178 && row.row != 227) continue;  // P 61 2 2, F d -3 m
        ++groups;
        const std::set<oracle::ExactOp> group(row.ops.begin(), row.ops.end());
        std::vector<std::string> texts;
        std::vector<Sym_Op> ops;
        for (const auto& e : row.ops) {
            texts.push_back(oracle::format_triplet(e));
            ops.push_back(read_op(texts.back()));
        }
        for (std::size_t i = 0; i < ops.size(); ++i)
            for (std::size_t j = 0; j < ops.size(); ++j) {
                const Sym_Op p = Compose_Sym_Op_Reduced(ops[i], ops[j]);
                bool in_cell = true;
                for (float c : p.Translation_Part) in_cell = in_cell && c >= 0.0f && c < 1.0f;
                if (!in_cell || !group.count(oracle::exact(p.Rotation_Part, p.Translation_Part)))
                    failures.push_back(std::to_string(row.row) + ": " + texts[i] + " * " + texts[j]);
            }
    }
    EXPECT_EQ(groups, 2);
    std::string all;
    for (std::size_t i = 0; i < failures.size() && i < 20; ++i) all += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << all;
}

// An unreadable text leaves the reader's error, also when it is the first
// text and the second one reads well.
TEST(OpProducts, UnreadableTextIsReported) {
    const char* cases[][2] = {{"-x,q,z", "x,y,z"}, {"x,y,z", "-x,q,z"}, {"", "x,y,z"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " * " + c[1]);
        Compose_Sym_Op_Texts(c[0], c[1]);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_FALSE(Symmetry_Error_Message().empty());
    }
    // Clear again once both texts read.
    Compose_Sym_Op_Texts("x,y,z", "x,y,z");
    EXPECT_FALSE(Symmetry_Error());
}

}  // namespace
}  // namespace kestrel::symmetry
