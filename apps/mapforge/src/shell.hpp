// SPDX-License-Identifier: GPL-3.0-or-later
// The program shell: the root window, menu, tool bar and status bar, the
// message loop, the enabled states, the help and about commands, the
// welcome text, the exit questions; and the job commands behind the menu
// (New, Open, the Edit pages, the map program run, its output, printing).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrel/gui/core.hpp"

namespace kestrel::mapforge {

int Mapforge_Main(int argc, char** argv);
void Init_Mapforge_Defaults();
void Open_Mapforge_Window();
void Show_Mapforge_About();
void Show_Mapforge_Help();
void Draw_Welcome_Text();
void Reset_Section_View();
void Set_Map_Viewport();
void Save_Menu_States();
void Restore_Menu_States();

void Load_Map_Input_By_Type();
void New_Map_Input();
void Open_Map_File();
// Loads the named file as File > Open loads the one chosen (an input read
// into the dialog's settings with Edit and Calculations enabled, a map read),
// without the selector.
void Open_Named_File(const std::string& path);
// The file loaded, by its kind (the input, the binary map, the ASC or MAP
// text map), and status-bar part 2 showing "File: " and that name.
std::string Loaded_File_Name();
void Show_Loaded_File(const std::string& name = Loaded_File_Name());
// 1 when the page was confirmed with a change, else 0.
int Edit_Map_Input_Page(int page);
void Run_Map_Calculation();
void View_Map_Output();
void Print_Map_Files();

// The input dialog New and the Edit pages open: Dialog_Map_Input unless a
// test puts a stand-in here.
std::function<void(std::optional<int>)>& Input_Dialog_Step();

// A MAP text map (Loaded_Kind 3): Binary_Map_File becomes Ascii_Map_File
// up to its first '.' and "bin", and the map is converted into that binary
// map (Error_Flag with the reader's message on failure).
void Convert_Map_Text();

// The date of status-bar part 3: "Date: " and dd-mm-yyyy, each number
// right-aligned and blank-filled ("Date:  7- 3-2026").
std::string Status_Date_Text(int day, int month, int year);

// The command of a menu item or tool-bar button (the main loop's table);
// true when it ended the program (the exit sequence ran).
bool Mapforge_Command(int id);
// One message of the main loop; true when it ended the program.
bool Mapforge_Message(const gui::Message& message);
// The exit questions, the directory file, the windows closed.
void Exit_Mapforge();

// Sets the load hooks of the binary-map reader to the shell's steps.
void Install_Map_Load_Hooks();

}  // namespace kestrel::mapforge
