// SPDX-License-Identifier: GPL-3.0-or-later
// The data-line shortcut of the free XY reader against the line reader it
// stands in for: every line it takes must give the bits that FindFMT with
// "ffff" and the read under the built format give.
#include "../src/pattern_reading.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace core = kestrel::core;
using kestrel::instrument::detail::plain_reals;

namespace {

// The line reader's values, or false when it refuses the line.
bool reader_values(const std::string& text, float (&v)[4]) {
    std::string line = text;
    line.resize(180, ' ');
    std::string format(48, ' ');
    core::FindFMT(0, line, "ffff", format);
    if (core::line_reader_state().Status != 0) return false;
    const core::Fmt_Target t[4] = {&v[0], &v[1], &v[2], &v[3]};
    return core::format_read(line, core::Format(std::string(core::trim_right(format))), t) == 0;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(PatternPlainReals, TakesOnlyLinesTheLineReaderReadsTheSame) {
    // Forms the line reader takes (signs, a lone point, exponents, more than
    // four numbers) and lines left to it (a tab, a comma, a sign alone, a d
    // exponent, letters, a sign directly after a number).
    const char* lines[] = {"1 2",          "-1 +2",        "1. .5",       "-.5 1.5e3",  "1.5E-3 1e5",
                           "1.5e+03 4",    "12.5   -7",    "1 2 3 4 x",   "1 2 3 4 5 6", ". 4",
                           "-0 0.0",       "1e38 1e-38",   "3.4028236e38", "1e-45 7e-46", "16777217 33554435",
                           "1\t2",         "1,2",          "- 2",         "1.5d3 2",     "1e 2",
                           "1-2 3",        "0x10 1",       "inf 2",       "1 2 x",       "1.5.5 2"};
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        float quick[4], slow[4] = {-9, -9, -9, -9};
        const bool taken = plain_reals(text, quick);
        const bool read = reader_values(text, slow);
        if (!taken) continue;
        ASSERT_TRUE(read);
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(quick[k], slow[k])) << k << ": " << quick[k] << " vs " << slow[k];
    }
    // Lines the shortcut must leave to the line reader: the reader splits or
    // refuses them.
    for (const char* text : {"1\t2", "1,2", "- 2", "1.5d3 2", "1-2 3", "1 2 x"}) {
        float v[4];
        EXPECT_FALSE(plain_reals(text, v)) << text;
    }
}

TEST(PatternPlainReals, RandomDecimalsRoundAsTheFieldReader) {
    // Random mantissas of 1 to 20 digits with a point anywhere and exponents
    // from -50 to 50: the float nearest to each, bit for bit. A line with a
    // number beyond a float is refused by the line reader (a number too large
    // for its field), so the shortcut must leave it to the reader too.
    std::mt19937_64 gen(2026);
    int taken_lines = 0;
    std::uniform_int_distribution<int> ndigits(1, 20), exponent(-50, 50), digit(0, 9), coin(0, 3);
    for (int trial = 0; trial < 20000; ++trial) {
        std::string line;
        for (int f = 0; f < 3; ++f) {
            const int n = ndigits(gen);
            std::string number = coin(gen) == 0 ? "-" : "";
            const int point = std::uniform_int_distribution<int>(0, n)(gen);
            for (int i = 0; i < n; ++i) {
                if (i == point) number += '.';
                number += static_cast<char>('0' + digit(gen));
            }
            if (coin(gen) == 1) number += "e" + std::to_string(exponent(gen));
            line += number + "  ";
        }
        float quick[4], slow[4];
        const bool taken = plain_reals(line, quick);
        ASSERT_EQ(taken, reader_values(line, slow)) << line;
        if (!taken) continue;
        ++taken_lines;
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(same_bits(quick[k], slow[k])) << line << " field " << k;
    }
    // Most lines fit a float: a field goes beyond it only with an exponent
    // (one field in four) that puts it above 10^38, which leaves 17551 of
    // the 20000 lines of this seed to the shortcut.
    EXPECT_GT(taken_lines, 17000) << taken_lines;
}
