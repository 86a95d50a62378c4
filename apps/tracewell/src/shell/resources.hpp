// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's resources as plain data: menu 30001 (popups, commands,
// separators, sub-menus), the tool bars 30101-30104 of the main window and
// 30105 of the quick-view window, the string table of tool tips and the
// clipboard dialog; built
// into the GUI layer's resources and registered at start. Depends on gui.
#pragma once

#include <span>
#include <string>

#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"

namespace kestrel::tracewell {

inline constexpr int Main_Menu_Id = 30001;
inline constexpr int Tool_Bar_None_Mode = 30101;    // plot mode "none" and at start
inline constexpr int Tool_Bar_Single_Mode = 30102;  // "single" and the calculation modes
inline constexpr int Tool_Bar_Multi_Mode = 30103;   // "multi" and the grid modes
inline constexpr int Tool_Bar_View_Moves = 30104;   // second bar of "single" and "multi"
inline constexpr int Tool_Bar_Quick_View = 30105;   // the quick-view window's bar

// The clipboard dialog that the reflection picks fill: its text field and
// push buttons.
inline constexpr int Clipboard_Dialog_Id = 128;
inline constexpr int Clipboard_Text_Field = 1264;
inline constexpr int Clipboard_Clear_Button = 1266;
inline constexpr int Clipboard_Close_Button = 1267;
inline constexpr int Clipboard_Dialog = Clipboard_Dialog_Id;
// The reflection generator's window (a dialog).
inline constexpr int HKLGen_Dialog_Id = 156;

// One line of the menu's transcription, in menu order. depth 1 is the menu
// bar; the rows after a popup of depth d with depth d + 1 are its entries.
// A popup's id is the layer's handle of it (no command enters with it).
enum class Menu_Row_Kind { Popup, Command, Separator };
struct Menu_Row {
    int depth;
    Menu_Row_Kind kind;
    int id;
    const char* text;
};

// The rows of menu 30001.
std::span<const Menu_Row> Main_Menu_Rows();

// The buttons of tool bar `bar` (30101-30105) in order, 0 marking a
// separator; empty for another id.
std::span<const int> Tool_Bar_Buttons(int bar);

// The string table's tool tip of a tool-bar command; nullptr when the table
// has none for it.
const char* Tool_Tip(int id);

// The tool tip a button shows: its string-table text, else the text of the
// menu item of the same command without its access-key ampersand, else empty.
std::string Button_Tip(int id);

// The resources built from the tables.
gui::Menu_Resource Main_Menu_Resource();
gui::Tool_Bar_Resource Tool_Bar_Resource(int bar);

// The clipboard dialog 128, caption "Tracewell ClipBoard".
gui::Dialog_Resource Clipboard_Dialog_Resource();

// Registers menu 30001, tool bars 30101-30105 and dialog 128 with the GUI
// layer.
void Register_Main_Window_Resources();

}  // namespace kestrel::tracewell
