// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's main-window resources as plain data: menu 30001 and tool bar
// 30101 with their tips, the about box 113 and the "running" box 107, the
// three status-bar parts, and the enable matrix of the main-menu items:
// what each event of the program does to which item.
#pragma once

#include <string_view>
#include <vector>

#include "kestrel/gui/menu.hpp"

namespace kestrel::mapforge {

inline constexpr int Main_Menu = 30001;
inline constexpr int Main_Tool_Bar = 30101;
inline constexpr int About_Dialog = 113;
inline constexpr int Running_Dialog = 107;
inline constexpr const char* Mapforge_Version = "04.06";
inline constexpr const char* Mapforge_Version_Date = "March - 2007";

// Command identifiers of the main menu and tool bar.
namespace cmd {
inline constexpr int File = 40001, Run = 40005, Output = 40008, Exit = 40007, Edit_Atoms = 40009,
                     Edit_Title = 40010, Edit = 40011, Edit_Reflections = 40012, Edit_Cell = 40013,
                     Edit_Space_Group = 40014, Edit_Procedure = 40015, About = 40016, Edit_Data_Files = 40017,
                     Edit_List = 40019, Edit_Peaks = 40020, Calculations = 40021, Plot = 40022, Help_Menu = 40023,
                     Quit = 40024, New = 40025, Open = 40026, Save = 40027, Print = 40028, Help = 40029;
}  // namespace cmd

gui::Menu_Resource Mapforge_Menu();
gui::Tool_Bar_Resource Mapforge_Tool_Bar();
// The tip (string-table text) of a tool-bar button; empty for another id.
std::string_view Tool_Tip(int id);

// Registers the menu, the tool bar and the dialogs 107 and 113.
void Register_Mapforge_Resources();

// The events that change the enabled state of the main-menu items.
enum class Menu_Event {
    Start,
    New_Completed,
    Input_Read,          // Open read an input file
    Map_Read,            // Open read a map file
    Title_Changed,       // the Title page confirmed with a change
    Page_Changed,        // any other Edit page confirmed with a change
    Calculation_Started, // the map program was started and ended well
    Map_Loaded_Input,    // Read_Map_Binary completed for an input file
    Map_Loaded_Map,      // Read_Map_Binary completed for a map file
    Map_Reset,           // Open reset the map to take another file
};
enum class Rule : signed char { Keep = 0, Enable = 1, Disable = -1 };
struct Enable_Rule {
    Menu_Event event;
    int item;
    Rule rule;
};
const std::vector<Enable_Rule>& Enable_Matrix();
// Applies the rules of one event to the menu and the tool bar.
void Apply_Menu_Event(Menu_Event event);

}  // namespace kestrel::mapforge
