// SPDX-License-Identifier: GPL-3.0-or-later
// The reciprocal-metric coefficients of a cell against cctbx
// (tools/engine/reciprocal_metric_reference.py): the six terms in the
// profile's order and the 1/d^2 they give for one reflection.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrel/engine/job/profile_tables.hpp"

using namespace kestrel::engine;

// Each data row holds thirteen numbers: six cell values, the six expected terms, then 1/d^2 for
// the reflection (1 2 3).
TEST(Reciprocal_Metric_Coefficients, AgreeWithCctbx) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/reciprocal_metric.txt");
    ASSERT_TRUE(in) << "reciprocal_metric.txt";
    std::string line;
    int cells = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Bars only separate columns; as spaces they let the stream extraction below run straight
        // across the row.
        for (char& c : line)
            if (c == '|') c = ' ';
        std::istringstream s(line);
        std::array<float, 6> cell{};
        std::array<double, 6> expected{};
        double dstar_sq = 0.0;
        for (float& v : cell) s >> v;
        for (double& v : expected) s >> v;
        s >> dstar_sq;
        // One check after all the reads is enough, since a failed extraction leaves the stream
        // failed.
        ASSERT_TRUE(s) << line;
        std::array<float, 6> terms{};
        ASSERT_TRUE(Reciprocal_Metric_Coefficients(cell, terms)) << line;
        // Cross terms can be zero, so the tolerance follows the largest diagonal term instead of
        // each term's own size.
        const double scale = std::max({expected[0], expected[1], expected[2]});
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(terms[i], expected[i], 2e-6 * scale) << line << " term " << i;
        // These indices weight the six terms by 1, 4, 9, 6, 3 and 2, all different, so swapping
        // two unequal terms changes the sum.
        const int h = 1, k = 2, l = 3;
        // The cross terms already contain their factor 2, so none is applied here.
        const double q = terms[0] * h * h + terms[1] * k * k + terms[2] * l * l + terms[3] * k * l +
                         terms[4] * h * l + terms[5] * h * k;
        EXPECT_NEAR(q, dstar_sq, 1e-5 * dstar_sq) << line;
        ++cells;
    }
    // Fails if rows are lost, which the loop alone would not notice.
    EXPECT_EQ(cells, 8);
}

TEST(Reciprocal_Metric_Coefficients, HandValuesAndACellWithoutVolume) {
    std::array<float, 6> t{};
    ASSERT_TRUE(Reciprocal_Metric_Coefficients({5, 5, 5, 90, 90, 90}, t));
    EXPECT_FLOAT_EQ(t[0], 0.04f);  // 1/a^2, not a
    // Hexagonal axes: 2 G*12 equals G*11 = 4 / (3 a^2).
    ASSERT_TRUE(Reciprocal_Metric_Coefficients({4, 4, 6, 90, 90, 120}, t));
    EXPECT_NEAR(t[0], 4.0 / 48.0, 1e-7);
    EXPECT_NEAR(t[5], t[0], 1e-7);
    // A refused cell must leave the previous hexagonal terms untouched.
    const std::array<float, 6> before = t;
    EXPECT_FALSE(Reciprocal_Metric_Coefficients({0, 5, 5, 90, 90, 90}, t));
    EXPECT_EQ(t, before);
}
