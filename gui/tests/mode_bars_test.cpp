// SPDX-License-Identifier: GPL-3.0-or-later
// A window's title changed after opening, the key-and-button state of
// pointer messages, and a mode's own menu and tool bars swapped in and out,
// through the headless backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_support.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::gui;
using kestrel::gui::test::calls;

namespace {

bool recorded(const std::string& line) {
    for (const auto& l : Headless_Record())
        if (l == line) return true;
    return false;
}

// The main window's bars (menu 30001, tool bar 30101 of the support) and a
// mode's two bars; 40005 is on the main bar and on the mode's second one.
void register_mode_bars() {
    test::register_menus();
    Register_Tool_Bar({30102, {{40072, "", "Contour 2D", false, true}, {40075, "", "Contour 3D", false, true},
                               Tool_Bar_Button::Separator(), {40033, "", "Exit on Graphics part"}}});
    Register_Tool_Bar({30103, {{40006, "", "Defining Perspective of Graphics"}, {40005, "", "Search"}}});
}

}  // namespace

// The title is the model's at once, untrimmed; a window not open is
// ignored and named so in the record.
TEST(WindowTitleChange, ModelAndRecordFollowTheCall) {
    Gui_Start_Headless("");
    WindowOpen("Mapforge Program", 400, 300);
    const int child = WindowOpenChild("Spot", 400, 400);
    const std::string map_title = "Mapforge Program: Fe3O4 at 10 K" + std::string(49, ' ');
    WindowTitle(Root_Window, map_title);
    WindowTitle("HKL 2  -1  0");  // the current window: the child
    WindowTitle(7, "nobody");
    EXPECT_EQ(Window_Title(Root_Window), map_title);
    EXPECT_EQ(Window_Title(child), "HKL 2  -1  0");
    EXPECT_EQ(Window_Title(7), "");
    EXPECT_TRUE(recorded("{\"call\":\"WindowTitle\",\"window\":" + std::to_string(child) +
                         ",\"title\":\"HKL 2  -1  0\"}"));
    EXPECT_TRUE(recorded("{\"call\":\"WindowTitle\",\"window\":7,\"title\":\"nobody\",\"ignored\":true}"));
    WindowCloseChild(child);
    EXPECT_EQ(Window_Title(child), "");
    Gui_End();
}

// Each pointer line's optional KEYS becomes value2 of its message; without
// it value2 stays 0, as before. A switched-off line notes its keys.
TEST(PointerKeys, ScriptLinesCarryTheKeyAndButtonState) {
    Gui_Start_Headless(
        "press 102 1 0.5 0.5 4\n"
        "move 102 0.6 0.5 5\n"
        "move 102 0.7 0.5 6\n"
        "move 102 0.8 0.5 16\n"
        "release 102 1 0.8 0.5 0\n"
        "move 102 0.1 0.1\n"
        "press 102 3 0.2 0.2\n"
        "move 102 0.3 0.3 5\n"
        "menu 40009\n");
    WindowOpen("Pointer", 400, 300);
    struct Case {
        Message_Kind kind;
        int value1, value2;
    };
    const std::vector<Case> cases = {
        {Message_Kind::Mouse_Down, 1, Pointer_Left_Button},
        {Message_Kind::Mouse_Move, 0, Pointer_Left_Button | Pointer_Ctrl},
        {Message_Kind::Mouse_Move, 0, Pointer_Left_Button | Pointer_Shift},
        {Message_Kind::Mouse_Move, 0, Pointer_Right_Button},
        {Message_Kind::Mouse_Up, 1, 0},
        {Message_Kind::Mouse_Move, 0, 0},
        {Message_Kind::Mouse_Down, 3, 0},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Message m = Get_Message();
        EXPECT_EQ(m.kind, cases[k].kind) << k;
        EXPECT_EQ(m.value1, cases[k].value1) << k;
        EXPECT_EQ(m.value2, cases[k].value2) << k;
        EXPECT_EQ(m.window, 102) << k;
    }
    WMessageEnable(Message_Kind::Mouse_Move, false);
    EXPECT_EQ(Get_Message().kind, Message_Kind::Menu);
    EXPECT_TRUE(recorded("{\"call\":\"move\",\"window\":102,\"keys\":5,\"x\":0.3,\"y\":0.3,\"queued\":false}"));
    EXPECT_TRUE(recorded("{\"call\":\"Get_Message\",\"kind\":\"move\",\"window\":102,\"value1\":0,\"value2\":6,"
                         "\"x\":0.7,\"y\":0.5}"));
    Gui_End();
}

TEST(PointerKeys, StateOutsideTheBitsEndsTheScript) {
    for (const char* line : {"move 1 0.5 0.5 32\n", "press 1 1 0.5 0.5 -1\n", "release 1 1 0.5 0.5 4 4\n",
                             "glmove 101 1001 3 4 x\n"})
        EXPECT_EXIT(Gui_Start_Headless(line), testing::ExitedWithCode(1), "keys") << line;
}

// A mode takes the menu bar away and shows two bars of its own; the
// restore brings back the main menu with its states, texts and inserted
// command and the main tool bar, whatever the mode did to a command both
// show (40005).
TEST(RootBarsSwap, ModeBarsReplaceTheMainOnesAndRestoreKeepsTheirStates) {
    register_mode_bars();
    Gui_Start_Headless("tool 40072\n");
    WindowOpen(test::root_options());
    WMenuSetState(40043, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    WMenuSetState(40010, Menu_State_Kind::Item_Checked, Item_State::Checked);
    WMenuSetString(40003, "Editor 2");
    WMenuItemInsert(40003, 40145, "Plotter");

    Swap_Root_Bars(0, {30102, 30103});
    EXPECT_EQ(Root_Bars_Swapped(), 1);
    EXPECT_EQ(Tool_Bar_In_Slot(1), 30102);
    EXPECT_EQ(Tool_Bar_In_Slot(2), 30103);
    EXPECT_EQ(Menu_Item_Text(40003), "");
    EXPECT_EQ(Menu_Item_Text(40145), "");
    EXPECT_FALSE(Tool_Button_Shown(40003));
    EXPECT_TRUE(Tool_Button_Shown(40072));
    EXPECT_NE(Refused_Menu_Command(40009, false), "");  // no menu bar at all
    EXPECT_NE(Refused_Menu_Command(40003, true), "");   // the main bar's button is gone
    WMenuSetState(40006, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    WMenuSetState(40072, Menu_State_Kind::Item_Checked, Item_State::Checked);
    WMenuSetState(40005, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_TRUE(Menu_Item_Checked(40072));
    EXPECT_FALSE(Menu_Item_Enabled(40006));
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Menu);
    EXPECT_EQ(m.value1, 40072);

    Restore_Root_Bars();
    EXPECT_EQ(Root_Bars_Swapped(), 0);
    EXPECT_EQ(Tool_Bar_In_Slot(1), 30101);
    EXPECT_EQ(Tool_Bar_In_Slot(2), 0);
    EXPECT_EQ(Menu_Item_Text(40003), "Editor 2");
    EXPECT_EQ(Menu_Item_Text(40145), "Plotter");
    EXPECT_FALSE(Menu_Item_Enabled(40043));
    EXPECT_TRUE(Menu_Item_Checked(40010));
    EXPECT_TRUE(Menu_Item_Enabled(40005));  // as at the swap
    EXPECT_FALSE(Tool_Button_Shown(40072));
    EXPECT_EQ(Refused_Menu_Command(40145, false), "");
    EXPECT_EQ(Refused_Menu_Command(40003, true), "");
    Restore_Root_Bars();  // nothing left to undo

    EXPECT_TRUE(recorded("{\"call\":\"Swap_Root_Bars\",\"menu\":0,\"tool_bars\":[30102,30103,0,0],\"depth\":1}"));
    EXPECT_TRUE(recorded("{\"call\":\"Restore_Root_Bars\",\"menu\":30001,\"tool_bars\":[30101,0,0,0],\"depth\":0}"));
    EXPECT_TRUE(recorded(
        "{\"call\":\"Restore_Root_Bars\",\"menu\":30001,\"tool_bars\":[30101,0,0,0],\"depth\":0,\"ignored\":true}"));
    Gui_End();
}

// Swaps nest: a mode's own sub-mode with the main menu, then back to the
// mode's bars with the states set in the mode, then to the main ones.
TEST(RootBarsSwap, SwapsNestAndEachRestoreUndoesTheLast) {
    register_mode_bars();
    Gui_Start_Headless("");
    WindowOpen(test::root_options());
    Swap_Root_Bars(0, {30102});
    WMenuSetState(40075, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    Swap_Root_Bars(30001, {0, 0, 0, 30103});
    EXPECT_EQ(Root_Bars_Swapped(), 2);
    EXPECT_EQ(Menu_Item_Text(40009), "&Exit");
    EXPECT_EQ(Tool_Bar_In_Slot(Tool_Bar_Second), 30103);
    Restore_Root_Bars();
    EXPECT_EQ(Tool_Bar_In_Slot(1), 30102);
    EXPECT_EQ(Menu_Item_Text(40009), "");
    EXPECT_FALSE(Menu_Item_Enabled(40075));
    Restore_Root_Bars();
    EXPECT_EQ(Menu_Item_Text(40009), "&Exit");
    EXPECT_EQ(Tool_Bar_In_Slot(1), 30101);
    // Closing the root window forgets what a swap kept.
    Swap_Root_Bars(0, {30102});
    WindowClose();
    EXPECT_EQ(Root_Bars_Swapped(), 0);
    Gui_End();
}

TEST(RootBarsSwap, UnregisteredBarsAndMenuLinesWithoutAMenuEndTheProgram) {
    register_mode_bars();
    EXPECT_EXIT(
        {
            Gui_Start_Headless("");
            WindowOpen(test::root_options());
            Swap_Root_Bars(0, {30102, 39999});
        },
        testing::ExitedWithCode(1), "tool bar 39999 is not registered");
    EXPECT_EXIT(
        {
            Gui_Start_Headless("menu 40009\n");
            WindowOpen(test::root_options());
            Swap_Root_Bars(0, {30102});
            Get_Message();
        },
        testing::ExitedWithCode(1), "no menu bar");
}
