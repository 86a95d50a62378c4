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
// A command may carry a shortcut key, `accelerator`, written as Qt's
// portable key texts are ("Ctrl+O", "F1", "Ctrl+Shift+S"; empty: none):
// pressing it enters the same Menu message as choosing the item, and is
// refused as choosing it is (disabled, under a disabled popup). `status` is
// a text shown in the status bar while the pointer is over the item.
struct Menu_Item {
    int id = 0;
    std::string text = {};
    std::vector<Menu_Item> children = {};  // non-empty: a popup
    bool separator = false;
    std::string accelerator = {};
    std::string status = {};

    static Menu_Item Separator() { return Menu_Item{0, {}, {}, true}; }
};

// A menu bar: its top-level entries in order.
struct Menu_Resource {
    int id = 0;
    std::vector<Menu_Item> items = {};
};

// One button of a tool bar: the command it enters, a short text shown on it
// in place of a bitmap and its tool tip (either may be empty), or a
// separator. A toggle button shows the checked state of its command
// (WMenuSetState with Item_Checked) as a pressed-in button; any button whose
// command is checked shows it so. bitmap names a 16 x 16 image file shown on
// the button; without one (or when it cannot be read) a button without a
// label shows a generated icon with its id's last digits.
struct Tool_Bar_Button {
    int id = 0;
    std::string label = {};
    std::string tooltip = {};
    bool separator = false;
    bool toggle = false;
    std::string bitmap = {};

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

// The tool-bar slots of the root window: slot 1 is the top bar, slot 4 the
// second bar below it (slots 2 and 3 are rows between them). WindowOpen with
// a tool bar loads it into slot 1.
inline constexpr int Tool_Bar_Top = 1, Tool_Bar_Second = 4, Tool_Bar_Slots = 4;

// Loads a registered tool bar into a slot of the root window, replacing the
// bar there; tool_bar 0 removes the bar of the slot. Each button shows the
// state its command id holds (enabled, checked), kept across swaps: a
// command greyed while its bar was away is still greyed when the bar comes
// back. An id that was never registered, or a slot outside 1..4, ends the
// program with a message (a fault of the program).
void Load_Tool_Bar(int tool_bar, int slot = Tool_Bar_Top);

// The tool bar loaded in a slot (0: none, or a slot outside 1..4).
int Tool_Bar_In_Slot(int slot);

// True when a button of command item is on a loaded tool bar.
bool Tool_Button_Shown(int item);

// Makes a registered menu the root window's menu bar (the kit's menu-root
// load); WindowOpen with a menu id does the same. Every command and popup of
// it starts enabled and unchecked with its resource text. An id that was
// never registered ends the program with a message (a fault of the program,
// not of its input).
void Load_Root_Menu(int menu);

// The kit's kinds of menu state and their values.
enum class Menu_State_Kind : int { Item_Enabled = 1, Item_Checked = 2 };

// Sets the state of a command or popup of the root menu and of every
// tool-bar button with the same id (all share one state). kind Item_Enabled
// takes Item_State::Enabled or Disabled, kind Item_Checked takes Checked or
// Unchecked; another pairing, or an id in neither the root menu nor any
// registered tool bar, is ignored as the kit ignores it (the call is still
// recorded). A command of a registered bar that is not loaded keeps the
// state for when its bar is loaded. A
// disabled command never enters the FIFO, from its menu item or its button;
// a disabled popup closes its children to the user as well.
void WMenuSetState(int item, Menu_State_Kind kind, Item_State value);

// Sets the text of a command or popup of the root menu (an unknown id is
// ignored; the call is still recorded).
void WMenuSetString(int item, std::string_view text);

// Inserts command item with text into the root menu right after command
// anchor, in the popup that holds anchor (the menu bar for a top-level
// anchor). The new command starts enabled and unchecked, and enters Menu
// messages as the resource's commands do; it lives until the next
// Load_Root_Menu. An anchor not in the root menu, an item id 0 or one the
// root menu already holds is ignored (the call is still recorded, with
// "ignored":true in the headless record).
void WMenuItemInsert(int anchor, int item, std::string_view text);

// ---- A mode's own bars ----------------------------------------------------
// Replaces the root window's menu bar and all its tool-bar slots at once,
// for a mode of the program that shows bars of its own (a plot mode): menu
// the registered menu then shown (0: no menu bar at all, and the script's
// "menu" lines are refused), tool_bars[k] the registered bar of slot k + 1
// (0 or missing: none). The new menu's commands start enabled and
// unchecked; the new bars' buttons show the states their commands hold.
// What was shown before is kept: the menu with every command's enabled and
// checked state and text, the commands WMenuItemInsert put into it, and the
// bar of each slot. Restore_Root_Bars puts all of it back as it was at the
// swap, whatever the mode did to its own commands (a command of both keeps
// the state it had at the swap). Swaps nest: each restore undoes the last
// swap still undone. An unregistered menu or bar, or more bars than slots,
// ends the program with a message; a call while the root window is not open,
// or a restore without a swap, is ignored (recorded with "ignored":true).
// Closing the root window forgets the kept bars.
void Swap_Root_Bars(int menu, const std::vector<int>& tool_bars);
void Restore_Root_Bars();
// The number of swaps still to undo.
int Root_Bars_Swapped();

// The model's state of a command or popup of the root menu or a loaded tool
// bar: false, false and empty for an id in neither. Menu_Item_Text is the menu
// text (a tool-bar-only command has none).
bool Menu_Item_Enabled(int item);
bool Menu_Item_Checked(int item);
std::string Menu_Item_Text(int item);

// The shortcut key and the status text a command of the root menu carries
// from its resource (empty for none, or an id not in the root menu).
std::string Menu_Item_Accelerator(int item);
std::string Menu_Item_Status(int item);

// The command of the root menu whose accelerator is key (compared without
// regard to case: "ctrl+o" is "Ctrl+O"); 0 when none has it or no menu is
// shown. Whether the user may enter it is Refused_Menu_Command's answer.
int Accelerator_Command(std::string_view key);

}  // namespace kestrel::gui
