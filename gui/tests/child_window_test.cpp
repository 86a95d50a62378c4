// SPDX-License-Identifier: GPL-3.0-or-later
// Child windows with their own tool bar and a status bar in pixels,
// progress-bar fields and the directory listing by pattern, through the
// headless backend: the models, the record lines and the script's "tool ID
// WIN" line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/scratch_dir.hpp"

using namespace kestrel::gui;

namespace {

// Drives the GUI calls in a headless session and checks the outcome from two sides: the models
// read back through getters, and the JSON lines of Headless_Record(), which must match whole, key
// order and blanks included. The session and its windows are shared global state, so the window
// and dialog tests end any earlier session before starting theirs. Resources are registered before
// the window or dialog that names them is opened. Script lines are judged when Get_Message reads
// them, so state set after the opening still decides whether a line is accepted.
bool recorded(std::string_view line) {
    for (const auto& l : Headless_Record())
        if (l == line) return true;
    return false;
}

// Returns the id of the child, 1 in a fresh session, which is the number the scripts write after
// the button id. The root window opens first and gets its own two-part status bar, so a child's
// text landing there would show.
int open_child(std::string_view script) {
    Gui_End();
    Gui_Start_Headless(script, "", true);
    Register_Tool_Bar({9105, {{7001, "Open", ""}, Tool_Bar_Button::Separator(), {7002, "Next", ""}}});
    WindowOpen("main", 800, 500);
    WindowStatusBarParts(2, {5000, -1});
    Child_Window_Options o;
    o.title = "Viewer";
    o.x = 0;
    o.y = 0;
    o.width = 400;
    o.height = 300;
    o.tool_bar = 9105;
    o.status_bar = true;
    return WindowOpenChild(o);
}

TEST(ChildWindow, OwnStatusBarInPixelsBesideTheRootWindows) {
    const int w = open_child("");
    EXPECT_EQ(w, 1);
    EXPECT_TRUE(recorded("{\"call\":\"WindowOpenChild\",\"window\":1,\"title\":\"Viewer\",\"width\":400,\"height\":300,"
                         "\"x\":0,\"y\":0,\"tool_bar\":9105,\"status_bar\":true}"));
    EXPECT_EQ(Child_Tool_Bar(w), 9105);
    // The number of parts follows from the list: four widths give four parts, counted from 1, so
    // part 1 is 750 wide and part 4 holds the -1.
    Child_Status_Bar_Parts(w, {750, 80, 100, -1});
    EXPECT_EQ(Child_Status_Bar_Parts(w), 4);
    EXPECT_EQ(Child_Status_Bar_Width(w, 1), 750);
    EXPECT_EQ(Child_Status_Bar_Width(w, 4), -1);
    Child_Out_Status_Bar(w, 2, "( 1 /   3 )");
    // Part 5 lies past the last of the four: the write is dropped and reading it back gives an
    // empty string, not an error.
    Child_Out_Status_Bar(w, 5, "nowhere");
    EXPECT_EQ(Child_Status_Bar_Text(w, 2), "( 1 /   3 )");
    EXPECT_EQ(Child_Status_Bar_Text(w, 5), "");
    // The root window's bar is its own.
    EXPECT_EQ(Status_Bar_Parts(), 2);
    EXPECT_EQ(Status_Bar_Text(2), "");
    EXPECT_TRUE(recorded("{\"call\":\"Child_Status_Bar_Parts\",\"window\":1,\"count\":4,\"widths\":[750,80,100,-1]}"));
    EXPECT_TRUE(recorded("{\"call\":\"Child_Out_Status_Bar\",\"window\":1,\"part\":2,\"text\":\"( 1 /   3 )\"}"));
    // A window without a status bar keeps none.
    Child_Window_Options bare;
    const int b = WindowOpenChild(bare);
    Child_Status_Bar_Parts(b, {10});
    EXPECT_EQ(Child_Status_Bar_Parts(b), 0);
    WindowCloseChild(w);
    EXPECT_EQ(Child_Status_Bar_Parts(w), 0);
    Gui_End();
}

TEST(ChildWindow, ToolBarButtonsEnterMenuMessagesOfTheChild) {
    const int w = open_child("tool 7002 1\ntool 7001 1\n");
    EXPECT_TRUE(Menu_Item_Enabled(7002));
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Menu);
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.value1, 7002);
    // State is kept per command id, so the menu call disables the tool-bar button too. The
    // script's second line stays unread; fetching it after this would end the program.
    WMenuSetState(7001, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_FALSE(Menu_Item_Enabled(7001));
    // Returns the refusal as text and leaves the program running; the same words end the script
    // when Get_Message meets such a line.
    EXPECT_EQ(Refused_Child_Tool_Command(w, 7001), "tool-bar button 7001 is disabled");
    EXPECT_EQ(Refused_Child_Tool_Command(w, 7003), "tool-bar button 7003 is not on the tool bar of window 1");
    EXPECT_EQ(Refused_Child_Tool_Command(9, 7002), "tool-bar button 7002: window 9 is not open");
    Gui_End();
}

TEST(ChildWindowDeathTest, AScriptCannotPressADisabledButton) {
    // The whole set-up sits inside the statement because the refusal exits with code 1, which may
    // end only the death test's own process.
    EXPECT_EXIT(
        {
            open_child("tool 7001 1\n");
            WMenuSetState(7001, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "tool-bar button 7001 is disabled");
}

// A child window's own menu: its commands enter Menu messages of the child
// ("menu ID WIN"), share the state per id, and are refused when disabled,
// under a disabled popup, popups themselves or not in that menu.
TEST(ChildWindow, OwnMenuCommandsEnterMenuMessagesOfTheChild) {
    Gui_End();
    Gui_Start_Headless("menu 7101 1\nmenu 7103 1\n", "", true);
    Register_Menu({9004, {{7100, "File", {{7101, "Open ..."}, Menu_Item::Separator(),
                                         {7102, "Export as...", {{7103, "PostScript"}}}}},
                          {7110, "Options", {{7111, "Preferences"}}}}});
    WindowOpen("main", 800, 500);
    Child_Window_Options o;
    o.title = "Generic";
    o.width = 400;
    o.height = 300;
    o.menu = 9004;
    const int w = WindowOpenChild(o);
    // The unset x and y are recorded as -1. The menu key is written here but is absent from the
    // line of a child without a menu.
    EXPECT_TRUE(recorded("{\"call\":\"WindowOpenChild\",\"window\":1,\"title\":\"Generic\",\"width\":400,"
                         "\"height\":300,\"x\":-1,\"y\":-1,\"tool_bar\":0,\"status_bar\":false,\"menu\":9004}"));
    EXPECT_EQ(Child_Menu(w), 9004);
    EXPECT_TRUE(Menu_Item_Enabled(7101));
    EXPECT_EQ(Menu_Item_Text(7111), "Preferences");
    for (int id : {7101, 7103}) {
        const Message m = Get_Message();
        EXPECT_EQ(m.kind, Message_Kind::Menu);
        EXPECT_EQ(m.window, w);
        EXPECT_EQ(m.value1, id);
    }
    EXPECT_EQ(Refused_Child_Menu_Command(w, 7102), "menu command 7102 is a popup");
    EXPECT_EQ(Refused_Child_Menu_Command(w, 7999), "menu command 7999 is not in the menu of window 1");
    // 7103 itself stays enabled; it is refused because the popup above it is disabled. 7101 sits
    // beside that popup, so its check further down gives the empty string, which means accepted.
    WMenuSetState(7102, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_EQ(Refused_Child_Menu_Command(w, 7103), "menu command 7103 is under the disabled popup 7102");
    WMenuSetState(7111, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_FALSE(Menu_Item_Enabled(7111));
    EXPECT_EQ(Refused_Child_Menu_Command(w, 7111), "menu command 7111 is disabled");
    EXPECT_EQ(Refused_Child_Menu_Command(w, 7101), "");
    WindowCloseChild(w);
    EXPECT_EQ(Child_Menu(w), 0);
    EXPECT_EQ(Refused_Child_Menu_Command(w, 7101), "menu command 7101: window 1 is not open");
    EXPECT_EQ(Menu_Item_Text(7111), "");
    Gui_End();
}

TEST(ChildWindowDeathTest, AScriptCannotEnterADisabledChildMenuCommand) {
    EXPECT_EXIT(
        {
            Gui_End();
            Gui_Start_Headless("menu 7101 1\n", "", true);
            Register_Menu({9004, {{7100, "File", {{7101, "Open ..."}}}}});
            WindowOpen("main", 800, 500);
            Child_Window_Options o;
            o.menu = 9004;
            WindowOpenChild(o);
            WMenuSetState(7101, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
            Get_Message();
        },
        ::testing::ExitedWithCode(1), "menu command 7101 is disabled");
}

TEST(ProgressBar, RangeAndPositionInTheModelAndTheRecord) {
    Gui_End();
    Gui_Start_Headless("", "", true);
    Register_Dialog({120, "Analizing directory for PRF files", {{1221, Field_Kind::Progress_Bar, ""}}});
    WDialogLoad(120);
    EXPECT_EQ(Dialog_Progress_Minimum(1221), 0);
    EXPECT_EQ(Dialog_Progress_Maximum(1221), 100);
    WDialogRangeProgressBar(1221, 1, 4);
    WDialogPutProgressBar(1221, 3);
    EXPECT_EQ(Dialog_Progress_Value(1221), 3);
    WDialogPutProgressBar(1221, 9);  // shown at the end of the range
    EXPECT_EQ(Dialog_Progress_Value(1221), 4);
    WDialogPutString(1221, "x");     // not a text field: ignored
    EXPECT_TRUE(recorded("{\"call\":\"WDialogRangeProgressBar\",\"dialog\":120,\"field\":1221,\"min\":1,\"max\":4}"));
    EXPECT_TRUE(recorded("{\"call\":\"WDialogPutProgressBar\",\"dialog\":120,\"field\":1221,\"value\":3}"));
    // The record holds the clamped position 4, not the 9 that was passed.
    EXPECT_TRUE(recorded("{\"call\":\"WDialogPutProgressBar\",\"dialog\":120,\"field\":1221,\"value\":4}"));
    EXPECT_TRUE(recorded("{\"call\":\"WDialogPutString\",\"dialog\":120,\"field\":1221,\"ignored\":true}"));
    Gui_End();
}

TEST(DirectoryEntries, NamesOfMatchingRegularFilesInNameOrder) {
    kestrel::testing::Scratch_Dir s{"dir_entries"};
    // Created out of order, so the result shows the sorting. The pattern does not pick up the dot
    // file although its name ends in .prf.
    for (const char* n : {"b.prf", "a.prf", "c.kvt", ".hidden.prf"}) std::ofstream(s.path() / n) << "x\n";
    std::filesystem::create_directories(s.path() / "d.prf");
    EXPECT_EQ(IOsDirEntries(s.path().string(), "*.prf"), (std::vector<std::string>{"a.prf", "b.prf"}));
    EXPECT_EQ(IOsDirInfo(s.path().string(), "*.prf"), 2);
    EXPECT_EQ(IOsDirEntries(s.path().string(), "*.kvt"), (std::vector<std::string>{"c.kvt"}));
    // A missing directory and one without matches both give an empty list; only the error flag
    // tells them apart.
    EXPECT_TRUE(IOsDirEntries((s.path() / "missing").string(), "*").empty());
    EXPECT_TRUE(Os_Error().flag);
}

}  // namespace
