// SPDX-License-Identifier: GPL-3.0-or-later
// The detector-frame viewer's window as a user opens and leaves it: the
// headless program runs "Tracewell 2D", the viewer's window opens with its
// side dialog and frame pane, shows its title screen (again on expose and
// resize before anything is read), ignores what is not its own, and on close
// returns the main window to its empty state with its title screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "frames/frame_mode.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/resources.hpp"
#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

int count_with(const Program_Run& r, const std::vector<std::string>& parts, std::size_t from = 0) {
    int n = 0;
    for (std::size_t i = from; i < r.record.size(); ++i)
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const std::string& p) { return r.record[i].find(p) != std::string::npos; }))
            ++n;
    return n;
}

std::size_t index_of(const Program_Run& r, const std::string& part, std::size_t from = 0) {
    for (std::size_t i = from; i < r.record.size(); ++i)
        if (r.record[i].find(part) != std::string::npos) return i;
    return r.record.size();
}

TEST(FrameYearList, StartsWithTheBlankItemAndStopsAtItsCapacity) {
    struct Case {
        int year;
        std::size_t size;
        const char* last;
    };
    // 1973 .. year after "----": year - 1973 + 2 items, at most 100 (1973 .. 2071).
    for (const Case& c : {Case{1973, 2, "1973"}, Case{2026, 55, "2026"}, Case{2071, 100, "2071"},
                          Case{2072, 100, "2071"}, Case{2150, 100, "2071"}, Case{1960, 1, "----"}}) {
        const auto list = Frame_Year_List(c.year);
        EXPECT_EQ(list.size(), c.size) << c.year;
        EXPECT_EQ(list.front(), "----");
        EXPECT_EQ(list.back(), c.last) << c.year;
    }
    EXPECT_EQ(Frame_Year_List(2026)[1], "1973");
}

using Frame_Mode_Program = Program_Test;

TEST_F(Frame_Mode_Program, OpensWithItsTitleScreenAndLeavesTheMainWindowEmpty) {
    // Window 1 is the viewer's (the first child); its frame pane is the
    // record's canvas of window 1.
    const auto r = run({}, {"menu 40169", "expose 1", "resize 1", "close 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;

    const std::size_t open = index_of(r, "\"call\":\"WindowOpenChild\"");
    ASSERT_LT(open, r.record.size());
    EXPECT_NE(r.record[open].find("\"title\":\"Graphics in 2D\",\"width\":1000,\"height\":650"), std::string::npos);
    // The side dialog in the panel, the frame pane beside it (the headless
    // panel is 320 pixels wide).
    EXPECT_EQ(count_with(r, {"\"call\":\"Window_Split_Dialog\",\"window\":1,\"dialog\":165", "\"width\":680,\"height\":650"}), 1);
    // The status bar's four parts: 4500, 2500, 1500 ten-thousandths of the
    // 1000-pixel window, and the rest.
    EXPECT_EQ(count_with(r, {"Child_Status_Bar_Parts", "\"widths\":[450,250,150,-1]"}), 1);
    // Only the instrument list and its file fields are usable at first: the
    // 18 fields of a numor shown and the search, directory, range and view
    // fields are switched off; the instrument list never is.
    for (int id : {1620, 1626, 1627, 1628, 1579, 1578, 1582, 1583, 1584, 1648, 1649, 1650, 1651, 1652, 1653, 1654,
                   2023, 2017, 2019, 2021, 1585, 2022, 2016, 2018, 2020, 2024, 1586, 1587, 1588, 1641, 1589, 1596,
                   1591, 1590})
        EXPECT_EQ(count_with(r, {"WDialogFieldState", "\"field\":" + std::to_string(id) + ",", "disabled"}), 1) << id;
    EXPECT_EQ(count_with(r, {"WDialogFieldState", "\"field\":1577,"}), 0);
    EXPECT_EQ(count_with(r, {"WDialogColour", "\"field\":1592", "[255,0,0]"}), 1);
    EXPECT_EQ(count_with(r, {"WDialogPutOption", "\"field\":1627", "\"option\":8"}), 1);

    // The title screen on entry, on the expose and on the resize: three
    // times, in blue on the grey of the pane, centred at half the width.
    const std::string subtitle = "\"text\":\"2D/3D Image Visualisation of 2D-detectors\"";
    EXPECT_EQ(count_with(r, {subtitle, "\"colour\":[0,0,255]", "\"justify\":\"C\"", "\"first\":[600,400]"}), 3);
    EXPECT_EQ(count_with(r, {"\"kind\":\"rectangle\"", "\"colour\":[192,192,192]"}), 3);

    // Leaving: the message once, the window closed, then the main window's
    // own title screen in its empty mode.
    const std::size_t leaving = index_of(r, "\" Leaving 2D mode\"");
    ASSERT_LT(leaving, r.record.size());
    EXPECT_EQ(count_with(r, {"\" Leaving 2D mode\""}), 1);
    EXPECT_NE(r.record[leaving].find("\"title\":\"Information Message\""), std::string::npos);
    const std::size_t closed = index_of(r, "\"call\":\"WindowCloseChild\",\"window\":1", leaving);
    ASSERT_LT(closed, r.record.size());
    EXPECT_GT(count_with(r, {"\"call\":\"WindowOutStatusBar\"", "\"part\":5", "\"text\":\"none\""}, closed), 0);
    EXPECT_EQ(count_with(r, {"\"text\":\"a Powder Diffraction graphic tool\""}, closed), 1);
}

TEST_F(Frame_Mode_Program, CanBeEnteredAgainAfterLeaving) {
    const auto r = run({}, {"menu 40169", "close 1", "menu 40169", "close 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(count_with(r, {"\"call\":\"WindowOpenChild\"", "\"title\":\"Graphics in 2D\""}), 2);
    EXPECT_EQ(count_with(r, {"\" Leaving 2D mode\""}), 2);
    // Each entry starts its dialog afresh: the range fields are off again.
    EXPECT_EQ(count_with(r, {"WDialogFieldState", "\"field\":1584,", "disabled"}), 2);
}

// "Tracewell 2D" leaves the detector-frame-mode flag set once the viewer
// returns; Reset clears it with the loaded profiles.
TEST(Tracewell_2D_Command, SetsTheFrameModeFlagThatResetClears) {
    Plot() = Plot_State{};
    gui::Gui_Start_Headless("close 1\n");
    Set_Default_Preferences();
    Register_Main_Window_Resources();
    Register_Frame_Mode_Resources();
    Tracewell_2D_Command();
    EXPECT_TRUE(Plot().DetectorFrameMode);
    Reset_Profiles();
    EXPECT_FALSE(Plot().DetectorFrameMode);
    gui::Gui_End();
    Plot() = Plot_State{};
}

}  // namespace
}  // namespace kestrel::tracewell
