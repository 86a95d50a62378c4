// SPDX-License-Identifier: GPL-3.0-or-later
// Set_Axis_Legends: the twelve words of the x-space table with their
// legends and menu changes, typed again from the table (the Latin-1 bytes
// 181, micro, and 197, angstrom, as single bytes), and the words outside it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plot_test_support.hpp"
#include "shell/axis_legends.hpp"

namespace kestrel::tracewell::test {
namespace {

const int xspace_items[] = {40042, 40043, 40017, 40089, 40081, 40087, 40088};

struct Legend_Case {
    const char* word;
    bool mode;
    const char* x;
    const char* y;
    int checked;            // 0 none
    std::set<int> enabled;  // of the five reset items 40017 40089 40081 40087 40088
};

const Legend_Case cases[] = {
    {"2theta", false, "2theta (deg)", "Intensity (arb. units)", 40042, {40087, 40017, 40089, 40081}},
    {"TOF", false, "TOF (\xB5sec)", "Intensity (arb. units)", 40043, {40088, 40017, 40089, 40081}},
    {"mono", false, "sin(theta)/lambda", "Fcalc. - Fobs.", 0, {}},
    {"d-space   ", false, "d-spacing (\xC5)", "Intensity (arb. units)", 40017, {40017, 40089, 40081}},
    {"q-space", false, "Q (\xC5-1)", "Intensity (arb. units)", 40089, {40017, 40089, 40081}},
    {"s-space", false, "s (\xC5-1)", "Intensity (arb. units)", 40081, {40017, 40089, 40081}},
    {"Lambda", false, "Lambda", "F(Lambda)", 0, {}},
    {"Energy", false, "Energy", "F(Energy).", 0, {}},
    {"Frequency", false, "Frequency", "F(Frequency)", 0, {}},
    {"Temperature", false, "Temperature", "F(Temperature)", 0, {}},
    {"Time", false, "Time", "F(time)", 0, {}},
    {"Distance", false, "Distance(R) (Angstroms)", "G(R)", 0, {}},
    {"Distance", true, "Distance(R) (Angstroms)", "G(R) x 1000", 0, {}},
};

using Axis_Legends = Plot_Window_Test;

TEST_F(Axis_Legends, every_word_of_the_table) {
    for (const auto& c : cases) {
        for (int id : xspace_items) {  // a menu left all checked and enabled
            gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
            gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Checked);
        }
        if (c.mode)
            Set_Axis_Legends(c.word, "PRF");
        else
            Set_Axis_Legends(c.word);
        std::string word = c.word;
        word.erase(word.find_last_not_of(' ') + 1);
        EXPECT_EQ(Plot().XSpace, word);
        EXPECT_EQ(Plot().XLegend, c.x) << c.word;
        EXPECT_EQ(Plot().YLegend, c.y) << c.word;
        for (int id : xspace_items) {
            // The two change commands keep their check marks; the others
            // are unchecked and the row's own checked.
            const bool checked = id == c.checked || id == 40087 || id == 40088;
            EXPECT_EQ(gui::Menu_Item_Checked(id), checked) << c.word << ", item " << id;
            // 2theta and Time (TOF) are never greyed here.
            const bool enabled = id == 40042 || id == 40043 || c.enabled.count(id) > 0;
            EXPECT_EQ(gui::Menu_Item_Enabled(id), enabled) << c.word << ", item " << id;
        }
    }
    // The signs are single bytes: "TOF (" 5, the micro sign 1, "sec)" 4.
    Set_Axis_Legends("TOF");
    ASSERT_EQ(Plot().XLegend.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(Plot().XLegend[5]), 181);
    Set_Axis_Legends("d-space");
    EXPECT_EQ(static_cast<unsigned char>(Plot().XLegend[11]), 197);  // after the 11 of "d-spacing ("
}

// A word outside the table (case counts) resets the menu, becomes the
// x-space and leaves the legends; a given X legend replaces the row's, is
// cut to 30 characters and ignored for a word outside the table.
TEST_F(Axis_Legends, words_outside_the_table_and_a_given_x_legend) {
    Set_Axis_Legends("2theta");
    Set_Axis_Legends("D-space");
    EXPECT_EQ(Plot().XSpace, "D-space");
    EXPECT_EQ(Plot().XLegend, "2theta (deg)");
    EXPECT_EQ(Plot().YLegend, "Intensity (arb. units)");
    EXPECT_FALSE(gui::Menu_Item_Checked(40042));
    EXPECT_FALSE(gui::Menu_Item_Enabled(40087));
    Set_Axis_Legends("mono", std::nullopt, std::string_view("Own abscissa   "));
    EXPECT_EQ(Plot().XLegend, "Own abscissa");
    Set_Axis_Legends("Distance", "PRF", std::string_view("r (A) of a title longer than thirty characters"));
    EXPECT_EQ(Plot().XLegend, "r (A) of a title longer than t");  // its first 30 characters
    Set_Axis_Legends("Pixels", std::nullopt, std::string_view("ignored"));
    EXPECT_EQ(Plot().XLegend, "r (A) of a title longer than t");
}

}  // namespace
}  // namespace kestrel::tracewell::test
