// SPDX-License-Identifier: GPL-3.0-or-later
// What a frame viewer and an animated 3-D model need of the existing tool
// bars and timers, through the headless backend: a child window's own tool
// bar of toggle buttons whose check marks the program keeps (one checked of
// a group at a time, read back from the model, its buttons entering Menu
// messages of the child), and a 30 ms timer whose expiries step an
// animation interleaved with the view's pointer messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gui_test_support.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui {
namespace {

constexpr int Frame_Bar = 30107;
constexpr int Contour = 40189, Omega = 40190, Linear = 40183, Root = 40184, Logarithmic = 40185;

void register_frame_bar() {
    Tool_Bar_Resource bar{Frame_Bar, {}};
    for (const auto& [id, tip] : {std::pair{Contour, "Contour Plot"}, std::pair{Omega, "Omega Scan"},
                                  std::pair{40181, "Cross Section Plot"}, std::pair{40182, "3D Plot"},
                                  std::pair{Linear, "Linear intensity scale"},
                                  std::pair{Root, "Root square intensity scale"},
                                  std::pair{Logarithmic, "Logarithimic intensity scale"},
                                  std::pair{40186, "rectangle select"}, std::pair{40187, "line select"}}) {
        Tool_Bar_Button b{id, "", tip};
        b.toggle = true;
        bar.buttons.push_back(b);
    }
    Register_Tool_Bar(bar);
}

// Checks one command of a group and unchecks the others, as a viewer keeps
// its display kind and intensity scale.
void check_only(int on, const std::vector<int>& group) {
    for (int id : group) WMenuSetState(id, Menu_State_Kind::Item_Checked, id == on ? Item_State::Checked : Item_State::Unchecked);
}

TEST(Frame_Bar_Timer, ChildToolBarOfToggleButtonsKeepsItsCheckMarks) {
    register_frame_bar();
    Gui_Start_Headless("tool 40185 1\ntool 40190 1\n");
    WindowOpen("main", 800, 600);
    Child_Window_Options o;
    o.title = "Frames";
    o.width = 1000;
    o.height = 650;
    o.tool_bar = Frame_Bar;
    o.status_bar = true;
    const int frames = WindowOpenChild(o);
    ASSERT_EQ(Child_Tool_Bar(frames), Frame_Bar);
    check_only(Contour, {Contour, Omega});
    check_only(Linear, {Linear, Root, Logarithmic});
    EXPECT_TRUE(Menu_Item_Checked(Contour));
    EXPECT_FALSE(Menu_Item_Checked(Omega));
    EXPECT_TRUE(Menu_Item_Checked(Linear));
    // The user presses two buttons of the child's bar: Menu messages of the
    // child; the program moves the check marks.
    const std::vector<std::pair<int, std::vector<int>>> presses = {{Logarithmic, {Linear, Root, Logarithmic}},
                                                                   {Omega, {Contour, Omega}}};
    for (const auto& [id, group] : presses) {
        const Message m = Get_Message();
        EXPECT_EQ(m.kind, Message_Kind::Menu);
        EXPECT_EQ(m.window, frames);
        EXPECT_EQ(m.value1, id);
        check_only(m.value1, group);
    }
    EXPECT_TRUE(Menu_Item_Checked(Logarithmic));
    EXPECT_FALSE(Menu_Item_Checked(Linear));
    EXPECT_TRUE(Menu_Item_Checked(Omega));
    EXPECT_FALSE(Menu_Item_Checked(Contour));
    Gui_End();
}

// An animation of 4 degrees a tick on a 30 ms timer: three expiries and a
// press between them turn the observer from -45 by 3 * 4 = 12 degrees to
// -33, one draw a tick; the press on the model's window comes in its turn.
TEST(Frame_Bar_Timer, ThirtyMillisecondTimerStepsAnAnimation) {
    Gui_Start_Headless("timer\ntimer\npress 1 1 0.5 0.5\ntimer\n");
    WindowOpen("main", 800, 600);
    const int model = WindowOpenChild("Model 3D", 800, 600);
    ASSERT_EQ(model, 1);  // the script's press names it
    const int view = Gl_Open(model);
    ASSERT_EQ(view, 1);
    Start_Timer(1, 30);
    EXPECT_TRUE(Timer_Running(1));
    EXPECT_EQ(Timer_Interval(1), 30);
    double rotation = -45;
    int ticks = 0, presses = 0;
    while (ticks < 3) {
        const Message m = Get_Message();
        if (m.kind == Message_Kind::Timer && m.value1 == 1) {
            ++ticks;
            rotation += 4;
            Gl_Set_Observer(Gl_Orbit_Point(22.5, rotation, 20), {0, 0, 0});
            Gl_Draw();
        } else if (m.kind == Message_Kind::Mouse_Down && m.window == model) {
            ++presses;
        }
    }
    Stop_Timer(1);
    EXPECT_FALSE(Timer_Running(1));
    EXPECT_EQ(presses, 1);
    EXPECT_DOUBLE_EQ(rotation, -33);
    EXPECT_EQ(test::calls("Gl_Draw").size(), 3u);
    Gui_End();
}

}  // namespace
}  // namespace kestrel::gui
