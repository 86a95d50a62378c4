// SPDX-License-Identifier: GPL-3.0-or-later
// read_plain_real: the plain numbers it takes, the texts it leaves to the
// full readers, and its values against the C library's correctly rounded
// strtod / strtof on random decimals of every length (the exact short path
// and the long path alike).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "kestrel/core/format.hpp"

namespace core = kestrel::core;

TEST(Read_Plain_Real, TakesPlainNumbersAndLeavesTheRest) {
    struct Case {
        const char* text;
        bool plain;
        double value;
    } cases[] = {
        {"12", true, 12.0},          {"-0.5", true, -0.5},        {"6.", true, 6.0},
        {"1.5e3", true, 1500.0},     {"0.00125", true, 0.00125},  {"007", true, 7.0},
        {"+1", false, 0.0},          {"1.5D3", false, 0.0},       {".5", false, 0.0},
        {"-.5", false, 0.0},         {"1,5", false, 0.0},         {"", false, 0.0},
        {"-", false, 0.0},           {"1e", false, 0.0},          {"inf", false, 0.0},
        {"1e400", false, 0.0},       {"1 2", false, 0.0},         {"2.5x", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double d = -7.0;
        EXPECT_EQ(core::read_plain_real(c.text, d), c.plain);
        if (c.plain) EXPECT_EQ(d, c.value);
        else EXPECT_EQ(d, -7.0);  // untouched
    }
    float f = 0.0f;
    EXPECT_TRUE(core::read_plain_real("-0", f));
    EXPECT_TRUE(std::signbit(f));
}

TEST(Read_Plain_Real, RoundsAsTheCLibraryDoes) {
    std::mt19937_64 rng(20261228);
    std::uniform_int_distribution<int> ndig(1, 20), npoint(0, 20), coin(0, 3), digit(0, 9);
    int checked = 0;
    for (int n = 0; n < 200000; ++n) {
        std::string t = coin(rng) == 0 ? "-" : "";
        const int digits = ndig(rng), point = npoint(rng);
        for (int k = 0; k < digits; ++k) {
            if (k == point && k > 0) t += '.';
            t += static_cast<char>('0' + digit(rng));
        }
        if (coin(rng) == 0) t += "e" + std::to_string(static_cast<int>(rng() % 41) - 20);
        double d = 0.0;
        ASSERT_TRUE(core::read_plain_real(t, d)) << t;
        // The same text through the C library's correctly rounded readers.
        EXPECT_EQ(d, std::strtod(t.c_str(), nullptr)) << t;
        // Floats within their normal range (values beyond it are refused and
        // left to the full readers).
        if (d == 0.0 || (std::fabs(d) > 1e-30 && std::fabs(d) < 1e30)) {
            float f = 0.0f;
            ASSERT_TRUE(core::read_plain_real(t, f)) << t;
            EXPECT_EQ(f, std::strtof(t.c_str(), nullptr)) << t;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 200000);
}
