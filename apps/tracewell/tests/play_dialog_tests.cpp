// SPDX-License-Identifier: GPL-3.0-or-later
// The Playing dialog's tables in-process: the speed positions' intervals,
// the temperature texts, and the fault stop without profiles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/store.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/play_dialog.hpp"

namespace kestrel::tracewell {
namespace {

// 10000 div position, by hand: 0.2 files/s at the left end, 10 at the right.
TEST(Play_Dialog, SpeedPositionsGiveTheirIntervals) {
    struct Case {
        int position, ms;
    } const cases[] = {{2, 5000}, {3, 3333}, {7, 1428}, {10, 1000}, {33, 303}, {99, 101}, {100, 100},
                       // Outside the track bar's range: its nearer end.
                       {1, 5000}, {0, 5000}, {-4, 5000}, {101, 100}};
    for (const Case& c : cases) EXPECT_EQ(Play_Interval(c.position), c.ms) << c.position;
}

// F8.2 of the temperature and of the temperature minus 273.16, by hand
// (300 - 273.16 = 26.84; 10 - 273.16 = -263.16); asterisks when F8.2
// cannot hold the value.
TEST(Play_Dialog, TemperatureTexts) {
    struct Case {
        float kelvin;
        bool first;
        const char* text;
    } const cases[] = {
        {300.0f, true, "  300.00 K      26.84 C"},
        {300.0f, false, "  300.00 K       26.84 C"},
        {10.0f, false, "   10.00 K     -263.16 C"},
        {273.16f, true, "  273.16 K       0.00 C"},
        {1.5f, true, "    1.50 K    -271.66 C"},
        {123456.0f, false, "******** K    ******** C"},
    };
    for (const Case& c : cases) EXPECT_EQ(Play_Temperature_Text(c.kelvin, c.first), c.text) << c.kelvin;
}

TEST(Play_Dialog, WithoutProfilesAFaultStop) {
    EXPECT_EXIT(
        {
            gui::Gui_Start_Headless("");
            Store() = Profile_Store{};
            Play_Profiles_Dialog();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Fault /pwk_dialogs/Play_Profiles_Dialog/001 no profile loaded");
}

}  // namespace
}  // namespace kestrel::tracewell
