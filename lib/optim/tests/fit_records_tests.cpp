// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/fit_records.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kestrel::optim;

TEST(FitMatrix, GrowingKeepsTheLeadingBlock) {
    Fit_Matrix m;
    m.reserve_order(2);
    // Four distinct values reveal a swapped row and column or a block misplaced by the growth.
    m(0, 0) = 1; m(1, 0) = 2; m(0, 1) = 3; m(1, 1) = 4;
    m.reserve_order(3);
    ASSERT_EQ(m.order(), 3);
    EXPECT_EQ(m(0, 0), 1); EXPECT_EQ(m(1, 0), 2); EXPECT_EQ(m(0, 1), 3); EXPECT_EQ(m(1, 1), 4);
    // An element added by growing from order 2 to 3 reads as zero.
    EXPECT_EQ(m(2, 2), 0);
    m.reserve_order(1);  // never shrinks
    EXPECT_EQ(m.order(), 3);
    EXPECT_EQ(m(1, 1), 4);
}

}  // namespace
