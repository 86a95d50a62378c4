// SPDX-License-Identifier: GPL-3.0-or-later
// A window split into a dialog panel and a drawing pane, and a tool bar
// attached to an open child window, through the headless backend: the
// models, the record lines and the script lines acting on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::gui;

namespace {

constexpr int Side_Dialog = 165;

std::size_t count_of(std::string_view line) {
    const auto& r = Headless_Record();
    return static_cast<std::size_t>(std::count(r.begin(), r.end(), std::string(line)));
}

// A viewer window of 1000 x 650 pixels (child 1) and a side dialog with a
// button, a text, a tick and a list, as the frame viewer has.
int open_viewer(std::string_view script) {
    Gui_End();
    Gui_Start_Headless(script, "", true);
    Register_Dialog({Side_Dialog,
                     "Side",
                     {{1301, Field_Kind::Push_Button, "Load"},
                      {1302, Field_Kind::String, "Numor:"},
                      {1303, Field_Kind::Check_Box, "Keep"},
                      {1304, Field_Kind::Drop_List, "Space:", 0, 0, {}, {"detector", "reciprocal"}}}});
    WindowOpen("main", 800, 500);
    Child_Window_Options o;
    o.title = "Graphics in 2D";
    o.width = 1000;
    o.height = 650;
    o.status_bar = true;
    return WindowOpenChild(o);
}

TEST(SplitDialog, FreshPaneIdsRecordAndASecondCallReturnsThem) {
    const int w = open_viewer("");
    // The dialog is loaded here (it was not), and served from the panel.
    const Pane_Pair p = Window_Split_Dialog(w, Side_Dialog);
    // The layer's first pane ids after a start: First_Pane (101) for the
    // panel and the next one for the drawing pane, as a split gives.
    EXPECT_EQ(p.upper, First_Pane);
    EXPECT_EQ(p.lower, First_Pane + 1);
    // 1000 - 320 (the headless panel's width) = 680 wide, the whole height.
    const std::string line = "{\"call\":\"Window_Split_Dialog\",\"window\":1,\"dialog\":165,\"panel\":101,"
                             "\"pane\":102,\"width\":680,\"height\":650}";
    EXPECT_EQ(count_of(line), 1u);
    EXPECT_EQ(count_of("{\"call\":\"WDialogLoad\",\"dialog\":165}"), 1u);
    EXPECT_EQ(Pane_Width(p.lower), 680);
    EXPECT_EQ(Pane_Height(p.lower), 650);
    EXPECT_EQ(Pane_Width(p.upper), 0);  // nothing is drawn on the panel
    EXPECT_EQ(Current_Dialog(), Side_Dialog);
    const Dialog_Model* d = Loaded_Dialog(Side_Dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->shown);
    EXPECT_EQ(d->mode, Dialog_Mode::Modeless);
    EXPECT_EQ(d->panel, p.upper);

    const Pane_Pair again = Window_Split_Dialog(w, Side_Dialog);
    EXPECT_EQ(again.upper, p.upper);
    EXPECT_EQ(again.lower, p.lower);
    EXPECT_EQ(count_of(line), 1u);
    // Another window's split takes the ids after these.
    const int other = WindowOpenChild(Child_Window_Options{});
    EXPECT_EQ(WindowSplit(other).upper, First_Pane + 2);
    Gui_End();
}

// The script acts on the panel's dialog as on any shown modeless dialog;
// its messages carry the dialog's id, the pane's pointer messages its id
// and the position in graphics units.
TEST(SplitDialog, PanelDialogAndPaneMessages) {
    const int w = open_viewer("button 1301\n"
                              "set 1302 1234\n"
                              "check 1303 1\n"
                              "choose 1304 2\n"
                              "press 102 1 0.5 0.25\n"
                              "move 102 0.75 0.5\n"
                              "button 1301 165\n"
                              "close 165\n");
    WDialogLoad(Side_Dialog);
    const Pane_Pair p = Window_Split_Dialog(w, Side_Dialog);
    ASSERT_EQ(p.lower, 102);
    struct Expected {
        Message_Kind kind;
        int window, value1;
        double x, y;
    };
    const Expected want[] = {
        {Message_Kind::Push_Button, Side_Dialog, 1301, 0, 0},
        {Message_Kind::Field_Changed, Side_Dialog, 1304, 0, 0},
        {Message_Kind::Mouse_Down, 102, 1, 0.5, 0.25},
        {Message_Kind::Mouse_Move, 102, 0, 0.75, 0.5},
        {Message_Kind::Push_Button, Side_Dialog, 1301, 0, 0},
        {Message_Kind::Close_Request, Side_Dialog, 0, 0, 0},
    };
    for (const Expected& e : want) {
        const Message m = Get_Message();
        EXPECT_EQ(m.kind, e.kind);
        EXPECT_EQ(m.window, e.window);
        EXPECT_EQ(m.value1, e.value1);
        EXPECT_DOUBLE_EQ(m.x, e.x);
        EXPECT_DOUBLE_EQ(m.y, e.y);
    }
    // The entries went into the model before their messages.
    EXPECT_EQ(WDialogGetString(1302), "1234");
    EXPECT_TRUE(WDialogGetCheckBox(1303));
    EXPECT_EQ(WDialogGetOption(1304), 2);
    Gui_End();
}

// Closing the window takes the dialog out of its panel: still loaded, no
// longer shown, so its buttons are refused; unloading it afterwards, or
// unloading first and closing afterwards, is sound.
TEST(SplitDialog, CloseAndUnloadInEitherOrder) {
    int w = open_viewer("");
    Window_Split_Dialog(w, Side_Dialog);
    EXPECT_EQ(Refused_Push_Button(Side_Dialog, 1301), "");
    WindowCloseChild(w);
    const Dialog_Model* d = Loaded_Dialog(Side_Dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->shown);
    EXPECT_EQ(d->panel, 0);
    EXPECT_EQ(Refused_Push_Button(Side_Dialog, 1301), "push button 1301: dialog 165 is not shown");
    WDialogSelect(Side_Dialog);
    WDialogUnload();
    EXPECT_EQ(Loaded_Dialog(Side_Dialog), nullptr);

    w = open_viewer("");
    const Pane_Pair p = Window_Split_Dialog(w, Side_Dialog);
    WDialogUnload();
    EXPECT_EQ(Loaded_Dialog(Side_Dialog), nullptr);
    EXPECT_EQ(Pane_Width(p.lower), 680);  // the drawing pane stays
    WindowCloseChild(w);
    Gui_End();
}

TEST(SplitDialogDeathTest, AnUnregisteredDialogEndsTheProgram) {
    EXPECT_EXIT(
        {
            const int w = open_viewer("");
            Window_Split_Dialog(w, 999);
        },
        ::testing::ExitedWithCode(1), "dialog 999 is not registered");
}

// A tool bar attached to a child opened without one: recorded, its buttons
// then enter Menu messages of the child ("tool ID WIN"), a replacement
// takes the other bar's buttons away, 0 takes the bar away.
TEST(AttachToolBar, ToolLinesTakenOnlyWhileTheBarIsAttached) {
    const int w = open_viewer("tool 7002 1\n");
    Register_Tool_Bar({9107, {{7001, "Zoom", "", false, true}, Tool_Bar_Button::Separator(), {7002, "Cut", ""}}});
    Register_Tool_Bar({9108, {{7003, "3D", ""}}});
    EXPECT_EQ(Refused_Child_Tool_Command(w, 7002), "tool-bar button 7002: window 1 has no tool bar");
    // A state set before the bar comes is the state it shows.
    WMenuSetState(7001, Menu_State_Kind::Item_Checked, Item_State::Checked);
    Child_Attach_Tool_Bar(w, 9107);
    EXPECT_EQ(count_of("{\"call\":\"Child_Attach_Tool_Bar\",\"window\":1,\"tool_bar\":9107}"), 1u);
    EXPECT_EQ(Child_Tool_Bar(w), 9107);
    EXPECT_TRUE(Menu_Item_Checked(7001));
    EXPECT_EQ(Refused_Child_Tool_Command(w, 7002), "");
    const Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Menu);
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.value1, 7002);

    Child_Attach_Tool_Bar(w, 9108);
    EXPECT_EQ(Refused_Child_Tool_Command(w, 7002), "tool-bar button 7002 is not on the tool bar of window 1");
    EXPECT_EQ(Refused_Child_Tool_Command(w, 7003), "");
    Child_Attach_Tool_Bar(w, 0);
    EXPECT_EQ(Child_Tool_Bar(w), 0);
    EXPECT_EQ(Refused_Child_Tool_Command(w, 7003), "tool-bar button 7003: window 1 has no tool bar");
    // The root window and a window not open: ignored, still recorded.
    Child_Attach_Tool_Bar(Root_Window, 9107);
    Child_Attach_Tool_Bar(7, 9107);
    EXPECT_EQ(count_of("{\"call\":\"Child_Attach_Tool_Bar\",\"window\":7,\"tool_bar\":9107,\"ignored\":true}"), 1u);
    EXPECT_EQ(count_of("{\"call\":\"Child_Attach_Tool_Bar\",\"window\":0,\"tool_bar\":9107,\"ignored\":true}"), 1u);
    Gui_End();
}

TEST(AttachToolBarDeathTest, AToolLineBeforeTheBarIsAttachedEndsTheProgram) {
    EXPECT_EXIT(
        {
            const int w = open_viewer("tool 7002 1\n");
            Register_Tool_Bar({9107, {{7002, "Cut", ""}}});
            Get_Message();
            Child_Attach_Tool_Bar(w, 9107);
        },
        ::testing::ExitedWithCode(1), "tool-bar button 7002: window 1 has no tool bar");
}

TEST(AttachToolBarDeathTest, AnUnregisteredBarEndsTheProgram) {
    EXPECT_EXIT(
        {
            const int w = open_viewer("");
            Child_Attach_Tool_Bar(w, 9999);
        },
        ::testing::ExitedWithCode(1), "tool bar 9999 is not registered");
}

}  // namespace
