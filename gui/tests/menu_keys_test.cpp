// SPDX-License-Identifier: GPL-3.0-or-later
// Shortcut keys and status texts of menu items through the headless
// backend: the loaded menu records them, a script's key line enters the
// command that carries the key, refused as a menu line is.
#include <gtest/gtest.h>

#include <string>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::gui;

namespace {

constexpr int Keys_Menu = 30095;

// Open with Ctrl+O at the top of File, Help's item with F1 inside a popup
// (the key reaches a command at any depth), Exit with a status text only.
void register_menu() {
    Menu_Item open{40007, "&Open"};
    open.accelerator = "Ctrl+O";
    open.status = "Open a data file";
    Menu_Item exit_item{40113, "E&xit"};
    exit_item.status = "Leave the program";
    Menu_Item help{40006, "Program Help"};
    help.accelerator = "F1";
    Register_Menu({Keys_Menu,
                   {{40001, "&File", {open, Menu_Item::Separator(), exit_item}},
                    {40004, "&Help", {{40040, "More", {help}}, {40005, "About"}}}}});
}

bool recorded(const std::string& line) {
    for (const auto& l : Headless_Record())
        if (l == line) return true;
    return false;
}

}  // namespace

// The loaded menu lists its keys and status texts; each key line gives the
// Menu message of its command as the menu line of that command does.
TEST(MenuKeys, KeyLinesEnterTheCommandThatCarriesTheKey) {
    register_menu();
    Gui_Start_Headless("key Ctrl+O\nmenu 40007\nkey f1\n");
    WindowOpen({.title = "Keys", .menu = Keys_Menu});
    EXPECT_TRUE(recorded(
        "{\"call\":\"Load_Root_Menu\",\"menu\":30095,"
        "\"accelerators\":[{\"item\":40007,\"key\":\"Ctrl+O\"},{\"item\":40006,\"key\":\"F1\"}],"
        "\"status\":[{\"item\":40007,\"text\":\"Open a data file\"},{\"item\":40113,\"text\":\"Leave the program\"}]}"));
    EXPECT_EQ(Menu_Item_Accelerator(40007), "Ctrl+O");
    EXPECT_EQ(Menu_Item_Status(40113), "Leave the program");
    EXPECT_EQ(Menu_Item_Accelerator(40113), "");
    EXPECT_EQ(Accelerator_Command("CTRL+o"), 40007);
    EXPECT_EQ(Accelerator_Command("Ctrl+P"), 0);
    const Message by_key = Get_Message();
    const Message by_menu = Get_Message();
    EXPECT_EQ(by_key.kind, Message_Kind::Menu);
    EXPECT_EQ(by_key.window, Root_Window);
    EXPECT_EQ(by_key.value1, 40007);
    EXPECT_EQ(by_key.kind, by_menu.kind);
    EXPECT_EQ(by_key.value1, by_menu.value1);
    EXPECT_EQ(by_key.value2, by_menu.value2);
    const Message help = Get_Message();
    EXPECT_EQ(help.kind, Message_Kind::Menu);
    EXPECT_EQ(help.value1, 40006);
    EXPECT_TRUE(recorded("{\"call\":\"key\",\"key\":\"Ctrl+O\",\"item\":40007}"));
    EXPECT_TRUE(recorded("{\"call\":\"key\",\"key\":\"f1\",\"item\":40006}"));
    Gui_End();
}

// A menu without keys keeps its short line (the existing records).
TEST(MenuKeys, MenuWithoutKeysOrTextsKeepsItsShortRecord) {
    Register_Menu({30096, {{40001, "&File", {{40002, "&Open"}}}}});
    Gui_Start_Headless("");
    WindowOpen({.title = "Plain", .menu = 30096});
    EXPECT_TRUE(recorded("{\"call\":\"Load_Root_Menu\",\"menu\":30096}"));
    EXPECT_EQ(Accelerator_Command("Ctrl+O"), 0);
    Gui_End();
}

// The user cannot press the key of a greyed command, nor of one under a
// greyed popup, nor a key no command carries; a key line needs its key.
TEST(MenuKeys, KeysOfDisabledCommandsAndUnknownKeysEndTheProgram) {
    register_menu();
    EXPECT_EXIT(
        {
            Gui_Start_Headless("key Ctrl+O\n");
            WindowOpen({.title = "Keys", .menu = Keys_Menu});
            WMenuSetState(40007, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
            Get_Message();
        },
        testing::ExitedWithCode(1), "key\" Ctrl\\+O: menu command 40007 is disabled");
    EXPECT_EXIT(
        {
            Gui_Start_Headless("key F1\n");
            WindowOpen({.title = "Keys", .menu = Keys_Menu});
            WMenuSetState(40040, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
            Get_Message();
        },
        testing::ExitedWithCode(1), "under the disabled popup 40040");
    EXPECT_EXIT(
        {
            Gui_Start_Headless("key Ctrl+S\n");
            WindowOpen({.title = "Keys", .menu = Keys_Menu});
            Get_Message();
        },
        testing::ExitedWithCode(1), "no command of the root menu has the accelerator \"Ctrl\\+S\"");
    EXPECT_EXIT(Gui_Start_Headless("key\n"), testing::ExitedWithCode(1), "takes one key text");
}
