// SPDX-License-Identifier: GPL-3.0-or-later
// The completion table with rotation elements near and beyond the bound of
// its fast arithmetic (-64..63): lattice P gives what the general
// arithmetic gives for lattice Z without centrings (no reduction, and with
// null translations the same equivalence).
#include "kestrel/symmetry/closure.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kestrel::symmetry {
namespace {

using core::Mat3;

// The mirror diag(1, -1, 1) conjugated by the shear x + k y: its (0, 1)
// element is -2k, of order 2 for any k.
Mat3<int> sheared_mirror(int k) { return Mat3<int>::from_rows({{1, -2 * k, 0}, {0, -1, 0}, {0, 0, 1}}); }

struct Completed {
    Closure_Outcome outcome;
    int n;
    std::array<Seitz_12, Closure_Table_Capacity> table;
};

Completed complete(const std::vector<Mat3<int>>& generators, int lattice) {
    Completed c{Closure_Outcome::complete, 1, {}};
    c.table[0] = make_seitz(Mat3<int>::identity(), {0, 0, 0});
    for (const Mat3<int>& g : generators) c.table[static_cast<std::size_t>(c.n++)] = make_seitz(g, {0, 0, 0});
    c.outcome = complete_closure_table(c.table, c.n, lattice, {});
    return c;
}

TEST(ClosureTableBounds, FastAndGeneralArithmeticAgree) {
    const std::vector<std::vector<Mat3<int>>> cases{
        {sheared_mirror(10)},
        {sheared_mirror(31)},
        {sheared_mirror(32)},  // -64: at the bound
        {sheared_mirror(50)},
        {sheared_mirror(127)},
        // Products of two such mirrors are shears of infinite order, whose
        // powers pass the bound on the way to the table's end.
        {sheared_mirror(1), sheared_mirror(2)},
        {sheared_mirror(10), sheared_mirror(20)},
        {sheared_mirror(20), sheared_mirror(40)},
        {sheared_mirror(100), sheared_mirror(1)},
        // A matrix of infinite order whose powers grow as Fibonacci numbers.
        {Mat3<int>::from_rows({{1, 1, 0}, {1, 0, 0}, {0, 0, -1}}), sheared_mirror(0)},
        // A finite group: the fourfold and a mirror.
        {Mat3<int>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), sheared_mirror(0)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Completed fast = complete(cases[i], 1);
        const Completed general = complete(cases[i], 8);
        EXPECT_EQ(fast.outcome, general.outcome);
        ASSERT_EQ(fast.n, general.n);
        for (int k = 0; k < std::min(fast.n, Closure_Table_Capacity); ++k)
            EXPECT_EQ(fast.table[static_cast<std::size_t>(k)], general.table[static_cast<std::size_t>(k)]) << k;
    }
    EXPECT_EQ(complete({sheared_mirror(50)}, 1).n, 2);
    EXPECT_EQ(complete({sheared_mirror(10), sheared_mirror(20)}, 1).outcome, Closure_Outcome::not_finite);
    EXPECT_EQ(complete({Mat3<int>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), sheared_mirror(0)}, 1).n, 8);
}

}  // namespace
}  // namespace kestrel::symmetry
