// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/numor_records.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kestrel::instrument;

// Holds the reset functions of the numor records to their contract: texts become blanks of full
// width, numbers become zero and the optional matrices are dropped, then allocated again only for
// usable sizes. The first test resets single records that carry old data, the second whole lists,
// where the count also resizes the list.
TEST(NumorRecords, ResetClearsEverythingAndSizesOnlyWithFrames) {
    Numor_Powder_Record r;
    r.Numor = 7;
    r.Title = "x";
    r.Monitor = 3;
    r.Counts.emplace(2, 2);
    Init_Powder_Numor(r);
    EXPECT_EQ(r.Numor, 0);
    EXPECT_EQ(r.Title, std::string(32, ' '));
    EXPECT_EQ(r.Instrument, std::string(12, ' '));
    EXPECT_EQ(r.Monitor, 0.0f);
    EXPECT_FALSE(r.Counts);
    EXPECT_FALSE(r.Per_Frame_Values);

    // No frame count: the sizes are stored, nothing is allocated.
    Init_Powder_Numor(r, 3, 100);
    EXPECT_EQ(r.N_Angles, 3);
    EXPECT_EQ(r.N_Pixels, 100);
    EXPECT_FALSE(r.Counts);
    EXPECT_FALSE(r.Per_Frame_Values);

    Init_Powder_Numor(r, 3, 100, 2);
    ASSERT_TRUE(r.Counts && r.Per_Frame_Values);
    EXPECT_EQ(r.Counts->rows(), 100);
    EXPECT_EQ(r.Counts->cols(), 2);
    EXPECT_EQ(r.Per_Frame_Values->rows(), 3);
    EXPECT_EQ(r.Per_Frame_Values->cols(), 2);
    EXPECT_EQ((*r.Counts)(99, 1), 0.0f);

    Numor_Sxtal_Record s;
    s.File_Name = "a";
    s.Selected_Frames.emplace(3, 1);
    // Each matrix depends on its own sizes: 5 pixels by 1 frame gives Counts, while 0 angles
    // leaves Per_Frame_Values unset.
    Init_SXTAL_Numor(s, 0, 5, 1);
    EXPECT_EQ(s.File_Name, std::string(512, ' '));
    EXPECT_FALSE(s.Selected_Frames);
    EXPECT_FALSE(s.Per_Frame_Values);  // zero angles: not allocated
    ASSERT_TRUE(s.Counts);
    EXPECT_EQ(s.Counts->rows(), 5);
}

TEST(NumorRecords, ListResetTakesPixelsBeforeAngles) {
    std::vector<Numor_Powder_Record> list(3);
    list[0].Counts.emplace(4, 4);
    // A negative count must empty the list, not turn into a huge unsigned size.
    Init_Powder_Numor_List(-2, std::nullopt, std::nullopt, std::nullopt, list);
    EXPECT_TRUE(list.empty());
    // The pixels come before the angles here, the reverse of Init_Powder_Numor. Both are ints, so
    // a swap compiles; the unequal 10 and 2 expose it.
    Init_Powder_Numor_List(5, 10, 2, 1, list);
    ASSERT_EQ(list.size(), 5u);
    for (const auto& r : list) {
        EXPECT_EQ(r.N_Pixels, 10);
        EXPECT_EQ(r.N_Angles, 2);
        ASSERT_TRUE(r.Counts);
        EXPECT_EQ(r.Counts->rows(), 10);
        ASSERT_TRUE(r.Per_Frame_Values);
        EXPECT_EQ(r.Per_Frame_Values->rows(), 2);
    }
    std::vector<Numor_Sxtal_Record> sx;
    Init_SXTAL_Numor_List(2, 0, 0, 0, sx);
    ASSERT_EQ(sx.size(), 2u);
    EXPECT_FALSE(sx[1].Counts);
}

}  // namespace
