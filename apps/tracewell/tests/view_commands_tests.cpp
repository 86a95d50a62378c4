// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that change what is shown: the window moves of the second
// tool bar (each by its formula, worked by hand on a 10..20 x 100..200
// window over profiles spanning 5..40), their fault outside the modes that
// offer them, and Copy profile.
#include <gtest/gtest.h>

#include "files/store.hpp"
#include "plot/plot_state.hpp"
#include "shell/view_commands.hpp"

namespace kestrel::tracewell {
namespace {

void two_profiles() {
    Store() = Profile_Store{};
    Plot() = Plot_State{};
    for (int i = 1; i <= 2; ++i) {
        auto& p = Store().Pattern(i);
        p.npts = 2;
        p.x = {i == 1 ? 5.0f : 8.0f, i == 1 ? 30.0f : 40.0f};
        p.y = {1, 2};
        p.xmin = p.x.front();
        p.xmax = p.x.back();
        Store().Record(i).File_Name = i == 1 ? "first.prf" : "second.dat";
    }
    Store().Profile_Count = 2;
    Plot_State& w = Plot();
    w.WinXmin = 10;
    w.WinXmax = 20;
    w.WinYmin = 100;
    w.WinYmax = 200;
}

TEST(ViewCommands, EachWindowMoveByItsFormula) {
    // W = 10, H = 100 before the move.
    struct Case {
        int id;
        float xmin, xmax, ymin, ymax;
    } const cases[] = {
        {40106, 9, 19, 100, 200},   // Left: both X by -0.1 W
        {40109, 11, 21, 100, 200},  // Right: both X by +0.1 W
        {40118, 10, 20, 95, 195},   // Go Up: both Y by -0.05 H
        {40119, 10, 20, 105, 205},  // Go Down: both Y by +0.05 H
        {40136, 9.5, 20.5, 100, 200},  // Contract: Xmin -0.05 W, Xmax +0.05 W
        {40137, 10.5, 19.5, 100, 200},  // Expand: Xmin +0.05 W, Xmax -0.05 W
        {40133, 5, 15, 100, 200},   // All left: Xmin the smallest abscissa, width kept
        {40116, 30, 40, 100, 200},  // Right end: Xmax the largest abscissa, width kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        two_profiles();
        ASSERT_TRUE(Move_Window(c.id));
        EXPECT_FLOAT_EQ(Plot().WinXmin, c.xmin);
        EXPECT_FLOAT_EQ(Plot().WinXmax, c.xmax);
        EXPECT_FLOAT_EQ(Plot().WinYmin, c.ymin);
        EXPECT_FLOAT_EQ(Plot().WinYmax, c.ymax);
    }
    two_profiles();
    EXPECT_FALSE(Move_Window(40021));
    // Two Left clicks on a window from 10 to 20 give 8 to 18.
    Move_Window(40106);
    Move_Window(40106);
    EXPECT_FLOAT_EQ(Plot().WinXmin, 8);
    EXPECT_FLOAT_EQ(Plot().WinXmax, 18);
}

TEST(ViewCommands, AWindowMoveOutsideTheModesThatOfferItIsAFault) {
    two_profiles();
    Plot().PlotMode = "graph3d";
    EXPECT_EXIT(Window_Move_Command(40106), ::testing::ExitedWithCode(1),
                "/Fault: /pwk_win_root/ihand_winroot/035 Op. not permitted");
    EXPECT_EXIT(Window_Move_Command(40118), ::testing::ExitedWithCode(1),
                "/Fault: /pwk_win_root/ihand_winroot/035 Op. not permited");
}

TEST(ViewCommands, CopyProfileAppendsACopyOfTheFirst) {
    two_profiles();
    auto& third = Store().Pattern(3);
    third.npts = 1;
    third.x = {1};
    third.y = {1};
    Store().Record(3).File_Name = "third.dat";
    Store().Profile_Count = 3;
    std::string message;
    ASSERT_TRUE(Copy_First_Profile(message));
    ASSERT_EQ(Store().Profile_Count, 4);
    const auto& copy = Store().Pattern(4);
    EXPECT_EQ(copy.title.rfind("Copy of first.prf", 0), 0u);
    EXPECT_EQ(copy.x, Store().Pattern(1).x);
    EXPECT_NE(copy.x.data(), Store().Pattern(1).x.data());  // its own array
    EXPECT_EQ(Store().Record(4).File_Name, "<copy>");
    EXPECT_EQ(Store().Record(4).Kind, "COPY");
    EXPECT_EQ(Store().Record(1).File_Name, "first.prf");  // the first unchanged
    // A full store refuses the copy with the loaders' message.
    Store().Profile_Count = Max_Profiles;
    EXPECT_FALSE(Copy_First_Profile(message));
    EXPECT_EQ(message, "The maximum number of profiles has been attained!");
    EXPECT_EQ(Store().Profile_Count, Max_Profiles);
}

}  // namespace
}  // namespace kestrel::tracewell
