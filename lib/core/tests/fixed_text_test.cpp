// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/views.hpp"

#include <gtest/gtest.h>

namespace kc = kestrel::core;

TEST(FixedText, TrimmedLengthCountsOnlyBlanks) {
    EXPECT_EQ(kc::len_trim(""), 0u);
    EXPECT_EQ(kc::len_trim("   "), 0u);
    // The leading blank counts: the length runs up to the last nonblank character, here position
    // 3.
    EXPECT_EQ(kc::len_trim(" ab  "), 3u);
    EXPECT_EQ(kc::len_trim("a\t"), 2u);  // a tab is an ordinary character
}

TEST(FixedText, AssignmentCutsOrPads) {
    EXPECT_EQ(kc::fixed("abc", 5), "abc  ");
    EXPECT_EQ(kc::fixed("abcdef", 3), "abc");
    // The destination's size is the field width, so the old x's must give way to blanks.
    std::string dst(4, 'x');
    kc::assign_fixed(dst, "ab");
    EXPECT_EQ(dst, "ab  ");
    kc::assign_fixed(dst, dst.substr(1));  // aliasing source
    EXPECT_EQ(dst, "b   ");
    EXPECT_EQ(kc::adjustl("  ab "), "ab   ");
    EXPECT_TRUE(kc::equal_padded("ab", "ab   "));
    EXPECT_FALSE(kc::equal_padded(" ab", "ab"));
}

TEST(Views, MatrixSectionsShareStorage) {
    kc::Matrix<float> m(3, 2);
    // Each value encodes its indices, so 21 can only be row 2, column 1.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) m(i, j) = static_cast<float>(10 * i + j);
    // Column-major storage: element (1,0) is the second in memory.
    EXPECT_EQ(m.data()[1], 10.0f);
    kc::MatView<const float> v(m);
    // Row 2 sits at offsets 2 and 5 in memory, so its view has to step by the column height, 3.
    kc::VecView<const float> row = v.row(2);
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[1], 21.0f);
    float c[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // A C array is stored row by row, yet (1, 2) must still mean c[1][2].
    kc::MatView<float> cv(c);
    EXPECT_EQ(cv(1, 2), 6.0f);
    EXPECT_EQ(cv.col(1)[1], 5.0f);
}
