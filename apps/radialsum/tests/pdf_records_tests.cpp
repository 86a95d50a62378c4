// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern record's sizing and the 64-bit pair code.
#include <gtest/gtest.h>

#include <cstdint>

#include "pdf_records.hpp"

namespace kestrel::radialsum {
namespace {

// Super-cell atom 5, asymmetric-unit atom 2, translation 17 and kind 3:
// 5 + 2 * 2^10 + 17 * 2^20 + 3 * 2^40 = 3298552711173.
TEST(PairCode, PacksTheFourFieldsAndReadsThemBack) {
    std::int64_t code = 0;
    ASSERT_TRUE(Pack_Pair_Code({5, 2, 17, 3}, code));
    EXPECT_EQ(code, 3298552711173LL);
    const Pair_Code_Fields f = Unpack_Pair_Code(code);
    EXPECT_EQ(f.supercell_atom, 5);
    EXPECT_EQ(f.asym_atom, 2);
    EXPECT_EQ(f.translation, 17);
    EXPECT_EQ(f.kind_or_count, 3);
    ASSERT_TRUE(Pack_Pair_Code({1023, 1023, 1048575, 16383}, code));
    EXPECT_EQ(code, (std::int64_t{1} << 54) - 1);
}

// A field too wide for its bits is refused instead of cut (an atom 1024
// would have become atom 0 of another pair).
TEST(PairCode, RefusesAFieldThatDoesNotFit) {
    std::int64_t code = 42;
    for (const Pair_Code_Fields& f : {Pair_Code_Fields{1024, 1, 1, 1}, Pair_Code_Fields{1, 1024, 1, 1},
                                      Pair_Code_Fields{1, 1, 1048576, 1}, Pair_Code_Fields{1, 1, 1, 16384},
                                      Pair_Code_Fields{-1, 1, 1, 1}}) {
        EXPECT_FALSE(Pack_Pair_Code(f, code));
        EXPECT_EQ(code, 42);
    }
}

TEST(PdfPattern, SizingReplacesTheArraysAndRefusesZero) {
    PDF_Pattern p;
    Allocate_PDF_Pattern(p, 3);
    ASSERT_EQ(p.x.size(), 3u);
    p.ycalc[1] = 7.0f;
    Allocate_PDF_Pattern(p, 5);
    EXPECT_EQ(p.npts, 5);
    EXPECT_EQ(p.ycalc, std::vector<float>(5, 0.0f));
    Allocate_PDF_Pattern(p, 0);
    EXPECT_EQ(p.npts, 0);
    EXPECT_EQ(p.yobs.size(), 5u);  // left as they were
}

}  // namespace
}  // namespace kestrel::radialsum
