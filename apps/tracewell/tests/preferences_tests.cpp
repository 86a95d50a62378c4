// SPDX-License-Identifier: GPL-3.0-or-later
// The default preferences: every colour given as an RGB triple is checked
// against red + 256 green + 65536 blue worked out by hand, and the twelve
// profile styles repeat their six colours.
#include <gtest/gtest.h>

#include "plot/preferences.hpp"

namespace kestrel::tracewell {
namespace {

// The tests in this suite share one preferences object, which Set_Default_Preferences() refills in
// place. Each test calls it before its checks, so a value checked here does not depend on which
// test ran earlier.
TEST(DefaultPreferences, ContourPaletteDecodesToItsTriples) {
    Set_Default_Preferences();
    // The stored integers of the twenty level colours and the triples they
    // stand for, each decoded by hand: blue = v / 65536, green = (v mod
    // 65536) / 256, red = v mod 256; e.g. 12517376 = 191 * 65536, RGB(0, 0,
    // 191); 16717591 = 255 * 65536 + 23 * 256 + 23, RGB(23, 23, 255).
    struct Row {
        std::int32_t stored;
        int r, g, b;
    };
    // Row order is level order: index k holds level k + 1, so moving a row changes which level it
    // is checked against.
    const Row palette[20] = {
        {12517376, 0, 0, 191},     {16449536, 0, 0, 251},    {16717591, 23, 23, 255},
        {16727614, 62, 62, 255},   {12092191, 31, 131, 184}, {14069838, 78, 176, 214},
        {16744576, 128, 128, 255}, {14605827, 3, 222, 222},  {14024295, 103, 254, 213},
        {11138314, 10, 245, 169},  {8451338, 10, 245, 128},  {2226192, 16, 248, 33},
        {1236615, 135, 222, 18},   {3536839, 199, 247, 53},  {60138, 234, 234, 0},
        {65535, 255, 255, 0},      {4079359, 255, 62, 62},   {3947775, 255, 60, 60},
        {255, 255, 0, 0},          {223, 223, 0, 0},
    };
    const Plotter_Preferences& p = Preferences();
    for (int k = 0; k < 20; ++k) {
        const Row& r = palette[k];
        // Checks the table against itself before the program is checked against it. A mistyped
        // triple fails only here, a changed default fails only the next check, and a mistyped
        // stored integer fails both.
        EXPECT_EQ(r.r + 256 * r.g + 65536 * r.b, r.stored)
            << "level " << k + 1;  // the two sources agree
        EXPECT_EQ(p.Contour_Palette[static_cast<std::size_t>(k)], r.stored) << "level " << k + 1;
    }
    EXPECT_EQ(p.Contour_Type, 1);
    EXPECT_EQ(p.Contour_Levels, 20);
    // This is the default as stored; the dialog lowers it to 20 on opening, so 30 holds only until
    // Apply has stored the lower value.
    EXPECT_EQ(p.Contour_Granularity, 30);
}

TEST(DefaultPreferences, ProfileStylesRepeatAfterSix) {
    // The reference is taken before the reset and read after it, which works because the reset
    // changes this same object.
    Plotter_Preferences& p = Preferences();
    // Spoils the first style past the six colours, index 6. None of these numbers is 255, so a
    // reset that skipped this entry would fail the colour checks below.
    p.Multi_Line_Styles[6] = Line_Style{123, 4, 5, 456, 7, 9, 0};
    Set_Default_Preferences();
    // red, blue, yellow, green, magenta, cyan: 255; 255 * 65536 = 16711680;
    // 255 + 255 * 256 = 65535; 255 * 256 = 65280; 255 + 255 * 65536 =
    // 16711935; 255 * 256 + 255 * 65536 = 16776960.
    const std::int32_t colours[6] = {255, 16711680, 65535, 65280, 16711935, 16776960};
    // The remainder wraps the colours: k = 7 gives 1, so style 8 must be blue like style 2.
    for (int k = 0; k < 12; ++k) {
        const Line_Style& s = p.Multi_Line_Styles[static_cast<std::size_t>(k)];
        EXPECT_EQ(s.Line_Colour, colours[k % 6]) << "style " << k + 1;
        EXPECT_EQ(s.Marker_Colour, s.Line_Colour) << "style " << k + 1;
        EXPECT_EQ(s.Line_Type, 0);
        EXPECT_EQ(s.Line_Pitch, 1);
        EXPECT_EQ(s.Marker_Type, 2);  // circle
        EXPECT_EQ(s.Marker_Size, 5);
        EXPECT_EQ(s.Match_Colour, 1);
    }
    // Profile 7 (style ((7 - 1) mod 12) + 1 = 7) is drawn like profile 1:
    // red circles of size 5.
    const Line_Style& seventh = p.Multi_Line_Styles[6];
    EXPECT_EQ(seventh.Line_Colour, 255);
    EXPECT_EQ(seventh.Marker_Type, 2);
    EXPECT_EQ(seventh.Marker_Size, 5);
}

TEST(DefaultPreferences, ColoursOfThePlotsAndWhatStays) {
    Plotter_Preferences& p = Preferences();
    // Plants values before the reset in two groups. The window size and title background must
    // survive it, while the three flags are set opposite to their defaults, so a reset that left
    // them alone would be caught.
    p.Main_Width = 1000;
    p.Main_Height = 700;
    p.Title_Back_Colour = 1;
    p.Always_Save_Context = true;
    p.Use_Internal_Editor = false;
    p.QuickView_Show_Excluded = false;
    Set_Default_Preferences();
    // The window size and the title-screen colours are the configuration's.
    EXPECT_EQ(p.Main_Width, 1000);
    EXPECT_EQ(p.Main_Height, 700);
    EXPECT_EQ(p.Title_Back_Colour, 1);
    EXPECT_FALSE(p.Always_Save_Context);
    EXPECT_TRUE(p.Use_Internal_Editor);
    struct Row {
        const char* name;
        std::int32_t value;
        int r, g, b;
    };
    // Each value is copied when the table is built, so the table must come after the reset or it
    // would hold the old colours. The name is there to identify the failing row, since all rows
    // share the same three checks.
    const Row rows[] = {
        {"Graph2D_Background", p.Graph2D_Background, 150, 200, 150},
        {"Graph2D_Foreground", p.Graph2D_Foreground, 235, 235, 235},
        {"Title_Colour", p.Title_Colour, 128, 0, 64},
        {"XLegend_Colour", p.XLegend_Colour, 0, 64, 128},
        {"YLegend_Colour", p.YLegend_Colour, 0, 64, 128},
        {"XScale_Colour", p.XScale_Colour, 0, 0, 0},
        {"Ycalc_Colour", p.Ycalc_Colour, 0, 0, 0},
        {"Ydif_Colour", p.Ydif_Colour, 0, 0, 255},
        {"Refl_Colour", p.Refl_Colour, 0, 128, 0},
        {"Excluded_Colour", p.Excluded_Colour, 192, 192, 192},
        {"Contour_Background", p.Contour_Background, 214, 214, 214},
        {"Contour_Foreground", p.Contour_Foreground, 255, 255, 202},
        {"Contour_Zmin_Colour", p.Contour_Zmin_Colour, 50, 50, 235},
        {"Contour_Zmax_Colour", p.Contour_Zmax_Colour, 235, 50, 50},
        {"Graph3D_Background", p.Graph3D_Background, 220, 200, 253},
        {"Surface3D_Background", p.Surface3D_Background, 193, 193, 132},
        {"Surface3D_Lattice", p.Surface3D_Lattice, 198, 255, 198},
        {"Surface3D_Zmin_Colour", p.Surface3D_Zmin_Colour, 128, 0, 0},
        {"Surface3D_Zmax_Colour", p.Surface3D_Zmax_Colour, 255, 255, 0},
        {"QuickView_Background", p.QuickView_Background, 164, 202, 246},
        {"QuickView_Foreground", p.QuickView_Foreground, 255, 255, 255},
        {"QuickView_Excluded_Colour", p.QuickView_Excluded_Colour, 192, 192, 192},
    };
    for (const Row& r : rows) {
        const std::int32_t v = r.value;
        // Unpacks red, green and blue in turn. For 16173732 the remainder by 256 is 164; dividing
        // by 256 gives 63178, whose remainder is 202; dividing by 65536 gives 246.
        EXPECT_EQ(v % 256, r.r) << r.name;
        EXPECT_EQ(v / 256 % 256, r.g) << r.name;
        // Blue takes no remainder, so a value with anything above its 24 colour bits fails here
        // instead of being masked.
        EXPECT_EQ(v / 65536, r.b) << r.name;
    }
    // Planted as false above, so true shows that the reset wrote it.
    EXPECT_TRUE(p.QuickView_Show_Excluded);
    EXPECT_EQ(p.YLegend_Position, 7);
    EXPECT_EQ(p.Title_Size, 20);
    EXPECT_EQ(p.Legend_Size, 10);
    EXPECT_EQ(p.Graph2D_Title_Multi, "Plot multi file");
    EXPECT_EQ(p.Graph2D_Title_Single, "");  // blank: the graph shows the profile's title
    EXPECT_TRUE(p.Excluded_Match);
    EXPECT_FALSE(p.Excluded_Out_Of_Limits);
    EXPECT_TRUE(p.Hide_Negative);
}

}  // namespace
}  // namespace kestrel::tracewell
