// SPDX-License-Identifier: GPL-3.0-or-later
// Subgroups from the lattice and up to two operators: the list of P 21/c
// worked by hand, subgroup identities over several groups, the capacity and
// the membership table.
#include "kestrel/symmetry/subgroups.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <climits>  // for INT_MIN
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

std::set<oracle::ExactOp> operator_set(const Space_Group_Data& g) {
    std::set<oracle::ExactOp> s;
    for (int i = 0; i < g.General_Multiplicity; ++i) {
        const Sym_Op& op = g.Operators[static_cast<std::size_t>(i)];
        s.insert(oracle::exact(op.Rotation_Part, op.Translation_Part));
    }
    return s;
}

Space_Group_Data build(std::string_view symbol) {
    Space_Group_Data g;
    Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(Symmetry_Error()) << symbol << ": " << Symmetry_Error_Message();
    return g;
}

// P 21/c = {1, 2y(0,1/2,1/2), -1, c}: the lattice alone gives P 1 and, with
// the inversion, P -1; the screw gives P 21 and P 21/c; the inversion alone
// repeats P -1 (not kept, no inversion variant); the glide gives P c (its
// inversion variant repeats P 21/c); every pair repeats P 21/c. The glide's
// derived symbol "P -2ybc" (mirror at y = 1/4) is not a table symbol.
TEST(Subgroups, P21cByHand) {
    const Space_Group_Data g = build("P 1 21/c 1");
    std::vector<Space_Group_Data> list(10);
    int count = -1;
    auto storage = std::make_unique<bool[]>(4 * 10);
    core::MatView<bool> membership(storage.get(), 4, 10);
    Subgroups_From_Generator_Pairs(g, list, count, membership);
    ASSERT_EQ(count, 5);
    const std::vector<std::pair<std::string, int>> want{
        {" P 1", 1}, {"-P 1", 2}, {" P 2ybc", 2}, {"-P 2ybc", 4}, {" P -2ybc", 2}};
    for (int s = 0; s < count; ++s) {
        SCOPED_TRACE("subgroup " + std::to_string(s + 1));
        EXPECT_EQ(core::trim_right(list[static_cast<std::size_t>(s)].Hall_Symbol), want[static_cast<std::size_t>(s)].first);
        EXPECT_EQ(list[static_cast<std::size_t>(s)].General_Multiplicity, want[static_cast<std::size_t>(s)].second);
    }
    EXPECT_EQ(list[0].Group_Number, 1);
    EXPECT_EQ(list[1].Group_Number, 2);
    EXPECT_EQ(core::trim(list[2].HM_Symbol), "Unknown");
    EXPECT_EQ(list[3].Group_Number, 14);
    EXPECT_EQ(core::trim(list[4].HM_Symbol), "Unknown");
    // The group lists 1, 2y, -1, c: P -1 holds operators 1 and 3, P 21/c all four.
    const bool p_bar1[4] = {true, false, true, false};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(membership(j, 1), p_bar1[j]) << "operator " << j + 1;
        EXPECT_TRUE(membership(j, 3)) << "operator " << j + 1;
        EXPECT_EQ(membership(j, 5), false) << "column beyond the count";
    }
    // The element after the last kept one holds the last trial that repeated
    // a subgroup; the rest are reset.
    for (std::size_t s = static_cast<std::size_t>(count) + 1; s < list.size(); ++s)
        EXPECT_EQ(list[s].General_Multiplicity, 0) << "element " << s + 1 << " reset";
}

// Every subgroup found is a subgroup (its operators among the group's, its
// order dividing the group's) and they are pairwise distinct; the list
// starts with the lattice's own group.
TEST(Subgroups, SubgroupIdentities) {
    for (const char* symbol : {"C 1 2/c 1", "P n m a", "P 4/m", "R -3 m", "I 41/a", "P 63/m"}) {
        SCOPED_TRACE(symbol);
        const Space_Group_Data g = build(symbol);
        const std::set<oracle::ExactOp> all = operator_set(g);
        std::vector<Space_Group_Data> list(200);
        int count = 0;
        Subgroups_From_Generator_Pairs(g, list, count);
        ASSERT_GT(count, 1);
        ASSERT_LT(count, 200);
        EXPECT_EQ(list[0].General_Multiplicity, g.Centring_Count);
        std::set<std::set<oracle::ExactOp>> seen;
        for (int s = 0; s < count; ++s) {
            const std::set<oracle::ExactOp> ops = operator_set(list[static_cast<std::size_t>(s)]);
            EXPECT_EQ(g.General_Multiplicity % static_cast<int>(ops.size()), 0) << "subgroup " << s + 1;
            for (const oracle::ExactOp& op : ops)
                EXPECT_TRUE(all.count(op)) << "subgroup " << s + 1 << " " << oracle::format_triplet(op);
            EXPECT_TRUE(seen.insert(ops).second) << "subgroup " << s + 1 << " repeated";
        }
        // The whole group is among them whenever two operators (and the
        // lattice and inversion) generate it, as they do for these groups.
        EXPECT_TRUE(seen.count(all)) << "the group itself";
    }
}

// A full list stops the search with exactly its size and leaves the
// membership table as the caller gave it; an empty list finds nothing.
TEST(Subgroups, Capacity) {
    const Space_Group_Data g = build("P 1 21/c 1");
    std::vector<Space_Group_Data> list(3);
    int count = -1;
    auto storage = std::make_unique<bool[]>(4 * 3);
    for (int i = 0; i < 12; ++i) storage[static_cast<std::size_t>(i)] = true;
    Subgroups_From_Generator_Pairs(g, list, count, core::MatView<bool>(storage.get(), 4, 3));
    EXPECT_EQ(count, 3);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(storage[static_cast<std::size_t>(i)]);
    EXPECT_EQ(core::trim_right(list[2].Hall_Symbol), " P 2ybc");

    std::vector<Space_Group_Data> none;
    Subgroups_From_Generator_Pairs(g, none, count);
    EXPECT_EQ(count, 0);
}

// Counts beyond what the record holds are taken no further than its texts:
// a Reduced_Op_Count of 10^6 or a multiplicity of 10^9 gives the subgroups of
// the operators that are there, the same as the true counts; other counts
// that cannot be a group's end the search all the same.
TEST(Subgroups, CountsBeyondTheRecord) {
    const Space_Group_Data g = build("C 1 2/m 1");
    std::vector<Space_Group_Data> list(64);
    int expected = 0;
    Subgroups_From_Generator_Pairs(g, list, expected);
    ASSERT_GT(expected, 0);
    const struct {
        const char* name;
        void (*patch)(Space_Group_Data&);
        bool same;  // the same subgroups as the true record
    } cases[] = {
        {"reduced 10^6", [](Space_Group_Data& h) { h.Reduced_Op_Count = 1000000; }, true},
        {"reduced 2^31-1", [](Space_Group_Data& h) { h.Reduced_Op_Count = 0x7fffffff; }, true},
        {"multiplicity 10^9", [](Space_Group_Data& h) { h.General_Multiplicity = 1000000000; }, true},
        {"reduced -5", [](Space_Group_Data& h) { h.Reduced_Op_Count = -5; }, false},
        {"centrings 2^31-1", [](Space_Group_Data& h) { h.Centring_Count = 0x7fffffff; }, false},
        {"centrings -2^31", [](Space_Group_Data& h) { h.Centring_Count = INT_MIN; }, false},
        {"centre kind -7", [](Space_Group_Data& h) { h.Centre_Kind = -7; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Space_Group_Data h = g;
        c.patch(h);
        int count = -1;
        Subgroups_From_Generator_Pairs(h, list, count);
        if (c.same)
            EXPECT_EQ(count, expected);
        else
            EXPECT_GE(count, 1);
    }
}

}  // namespace
}  // namespace kestrel::symmetry
