// SPDX-License-Identifier: GPL-3.0-or-later
// The program shell: the root window, menu, tool bar and status bar, the
// message loop, the enabled states, the help and about commands, the
// welcome text, the exit questions; and the job commands behind the menu
// (New, Open, the Edit pages, the map program run, its output, printing).
#pragma once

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
int Edit_Map_Input_Page(int page);
void Run_Map_Calculation();
void View_Map_Output();
void Print_Map_Files();

}  // namespace kestrel::mapforge
