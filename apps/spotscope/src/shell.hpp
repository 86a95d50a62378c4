// SPDX-License-Identifier: GPL-3.0-or-later
// The program shell: the main window, menu, tool bars and status bar, the
// message loop, the commands, the settings file and the argument.
#pragma once

#include <string>

#include "state.hpp"

namespace kestrel::spotscope {

// The shell's own state.
struct Shell_State {
    bool exit_request = false;
    std::string input_file;        // the input file name as chosen
    std::string file_code;         // the input's base name: exports are <code>.ps, <code>.svg
    std::string editor_file;
    std::string export_base;
    int lattice_bitmap = 0;
    bool dialog_106_open = false;
    bool dialog_112_open = false;
    bool dialog_115_open = false;
    std::string suite_directory, start_directory, settings_path;
};
Shell_State& The_Shell();

int Spotscope_Main(int argc, char** argv);
void Show_Spotscope_Title();
void Spotscope_Loop();
void Show_Cell_Status(const crystal::Crystal_Cell& cell);
void Show_Space_Group_Status(const symmetry::Space_Group_Data& group);
void Show_Hkl_Status(int h, int k, int l);
void Show_Spotscope_About();
void Draw_Start_Caption();

void Spotscope_Command(int command);
void Open_Spotscope_File();
void Redraw_Plane_View();
void Redraw_Lattice_View();

void Read_Spotscope_Settings();
void Take_Spotscope_Argument(int argc, char** argv);
void Write_Spotscope_Settings();

}  // namespace kestrel::spotscope
