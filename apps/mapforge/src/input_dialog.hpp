// SPDX-License-Identifier: GPL-3.0-or-later
// The map program's input dialog: eight tab pages over Map_Input and the
// map's title, cell and atoms, and four names of the program state. The
// dialog (116) holds the title field and a tab control whose pages are
// dialogs of their own; each page is served by one routine with five
// actions. Depends on the GUI layer's dialogs and selectors, lib/symmetry's
// setting table, lib/crystal's atoms and lib/formats' messages.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel::mapforge {

// No page: New (page 0). A positive page is the tab's dialog number (102 to
// 118); -1 opens without choosing a tab (the Title command).
void Dialog_Map_Input(std::optional<int> page = std::nullopt);

// Ids of the dialog and its pages, in tab order after the dialog itself.
namespace input_dialog {
inline constexpr int Dialog = 116;
inline constexpr int Title_Field = 1147;
inline constexpr int Tabs = 1002;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Data_Files = 102;
inline constexpr int Cell_Parameters = 103;
inline constexpr int Space_Group = 104;
inline constexpr int Revavuz_Calculations = 106;
inline constexpr int Atoms_List = 118;
inline constexpr int Reflections = 115;
inline constexpr int Search_Peaks = 109;
inline constexpr int Output_Information = 105;
inline constexpr int Page_Order[8] = {Data_Files,   Cell_Parameters, Space_Group,  Revavuz_Calculations,
                                      Atoms_List,   Reflections,     Search_Peaks, Output_Information};
// The push buttons the pages own: Change... (102) and Browse (118, 115).
inline constexpr int Change_Button = 1082;
inline constexpr int Browse_Button = 1271;
}  // namespace input_dialog

// Registers dialog 116 and its eight pages (a later call replaces them;
// Dialog_Map_Input calls it itself).
void Register_Input_Dialog_Resources();

// The page routines. The action's first letter counts, in either case:
// i(nit), w(rite), r(ead), m(odify), b(utton); a page ignores the actions
// it has no work for. field is the field whose change "modify" answers.
// "read" shows the page's message and sets Error_Flag on failure. Called by
// Dialog_Map_Input with the dialog loaded.
void Page_Data_Files(std::string_view action, int field = 0);
void Page_Cell_Parameters(std::string_view action, int field = 0);
void Page_Space_Group(std::string_view action, int field = 0);
void Page_Revavuz_Calculations(std::string_view action, int field = 0);
void Page_Atoms_List(std::string_view action, int field = 0);
void Page_Reflections(std::string_view action, int field = 0);
void Page_Search_Peaks(std::string_view action, int field = 0);
void Page_Output_Information(std::string_view action, int field = 0);

// Puts the resources' start states into the pages of a freshly loaded
// dialog (values the control table cannot carry: ranges, preset numbers,
// the radio button chosen at start).
void Preset_Input_Dialog_Pages();

// Releases the setting table when the space-group page allocated it and
// has not released it yet (the dialog's end).
void Release_Space_Group_Table();

}  // namespace kestrel::mapforge
