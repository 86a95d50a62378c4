// SPDX-License-Identifier: GPL-3.0-or-later
// Exact rationals: lowest terms, the four operations, and overflow reported
// as an invalid number instead of a wrapped one.
#include "kestrel/core/rational.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrel::core {
namespace {

TEST(Rational, LowestTermsAndArithmetic) {
    EXPECT_EQ(make_rational(6, -4), (Rational{-3, 2}));
    EXPECT_EQ(make_rational(0, -7), (Rational{0, 1}));
    EXPECT_FALSE(is_valid(make_rational(1, 0)));
    const Rational third = make_rational(1, 3), half = make_rational(1, 2);
    // 1/3 + 1/2 = 5/6, 1/3 - 1/2 = -1/6, 1/3 * 1/2 = 1/6, (1/3) / (1/2) = 2/3.
    EXPECT_EQ(third + half, (Rational{5, 6}));
    EXPECT_EQ(third - half, (Rational{-1, 6}));
    EXPECT_EQ(third * half, (Rational{1, 6}));
    EXPECT_EQ(third / half, (Rational{2, 3}));
    EXPECT_EQ(-third, (Rational{-1, 3}));
    EXPECT_FALSE(is_valid(third / Rational{0, 1}));
}

TEST(Rational, OverflowIsReportedAndPassedOn) {
    const Rational big{INT64_MAX, 1};
    Rational out{7, 1};
    EXPECT_FALSE(rational_mul(big, Rational{2, 1}, out));
    EXPECT_EQ(out, (Rational{7, 1}));  // unchanged
    EXPECT_FALSE(rational_add(big, big, out));
    const Rational bad = big + big;
    EXPECT_FALSE(is_valid(bad));
    EXPECT_FALSE(is_valid(bad * Rational{0, 1}));  // an invalid operand stays invalid
    EXPECT_FALSE(is_valid(-Rational{INT64_MIN, 1}));
    // Cross-cancelling keeps exact products of large but cancelling values.
    EXPECT_EQ((Rational{INT64_MAX, 3} * Rational{3, INT64_MAX}), (Rational{1, 1}));
}

}  // namespace
}  // namespace kestrel::core
