// SPDX-License-Identifier: GPL-3.0-or-later
// Menus and tool bars of the GUI layer: resources a program registers as
// plain data at start, the root menu, and the command states (enabled,
// checked, text) that the calls below change and the queries answer from the
// model. Depends on gui core.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"

namespace kestrel::gui {

// One entry of a menu: a command (id and text), a popup (id, text and its
// children; a popup enters no message of its own) or a separator. Texts
// carry the access-key ampersand as the program writes them ("&File").
struct Menu_Item {
    int id = 0;
    std::string text = {};
    std::vector<Menu_Item> children = {};  // non-empty: a popup
    bool separator = false;

    static Menu_Item Separator() { return Menu_Item{0, {}, {}, true}; }
};

// A menu bar: its top-level entries in order.
struct Menu_Resource {
    int id = 0;
    std::vector<Menu_Item> items = {};
};

// One button of a tool bar: the command it enters, a short text shown on it
// in place of a bitmap and its tool tip (either may be empty), or a separator.
struct Tool_Bar_Button {
    int id = 0;
    std::string label = {};
    std::string tooltip = {};
    bool separator = false;

    static Tool_Bar_Button Separator() { return Tool_Bar_Button{0, {}, {}, true}; }
};

struct Tool_Bar_Resource {
    int id = 0;
    std::vector<Tool_Bar_Button> buttons = {};
};

// Registers a program's resources by id (a later registration of the same id
// replaces the earlier). Resources are plain data kept for the program's
// life: Gui_End does not forget them, and registering is not recorded.
void Register_Menu(const Menu_Resource& menu);
void Register_Tool_Bar(const Tool_Bar_Resource& tool_bar);

// Makes a registered menu the root window's menu bar (the kit's menu-root
// load); WindowOpen with a menu id does the same. Every command and popup of
// it starts enabled and unchecked with its resource text. An id that was
// never registered ends the program with a message (a fault of the program,
// not of its input).
void Load_Root_Menu(int menu);

// The kit's kinds of menu state and their values.
enum class Menu_State_Kind : int { Item_Enabled = 1, Item_Checked = 2 };

// Sets the state of a command or popup of the root menu and of the tool-bar
// button with the same id (both share one state). kind Item_Enabled takes
// Item_State::Enabled or Disabled, kind Item_Checked takes Checked or
// Unchecked; another pairing, or an id in neither the root menu nor the tool
// bar, is ignored as the kit ignores it (the call is still recorded). A
// disabled command never enters the FIFO, from its menu item or its button;
// a disabled popup closes its children to the user as well.
void WMenuSetState(int item, Menu_State_Kind kind, Item_State value);

// Sets the text of a command or popup of the root menu (an unknown id is
// ignored; the call is still recorded).
void WMenuSetString(int item, std::string_view text);

// The model's state of a command or popup of the root menu or the tool bar:
// false, false and empty for an id in neither. Menu_Item_Text is the menu
// text (a tool-bar-only command has none).
bool Menu_Item_Enabled(int item);
bool Menu_Item_Checked(int item);
std::string Menu_Item_Text(int item);

}  // namespace kestrel::gui
