// SPDX-License-Identifier: GPL-3.0-or-later
// The program shell: the main window, menu, tool bars and status bar, the
// message loop, the commands, the settings file and the argument.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kestrel/gui/hardcopy.hpp"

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
    // The settings: the system kind ("WIND" or "UNIX"), the directory the
    // settings file named, the directory and file of the argument.
    std::string system_kind = "UNIX";
    std::string last_directory;
    std::string argument_directory;
    std::string argument_file;     // a gni file named on the command line, opened at start
    std::string argument_missing;  // an argument naming nothing that exists
    int canvas = 0;                // the main window's drawing pane
    std::vector<int> editor_windows;  // the open editor windows
    std::size_t console_shown = 0;    // console lines already in the info window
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
// OK, Cancel or Exit of a modeless dialog: unloads it; closing 106 hides
// the cell grids and lets every cell move with the mouse again.
void Close_Modeless_Dialog(int dialog);
// Unloads the modeless dialogs (106, 112, 115) that are open: Close and a
// new file end them, since they act on the crystal shown.
void Unload_Modeless_Dialogs();
void Open_Spotscope_File();
void Redraw_Plane_View();
// The two vectors spanning the plane of the current plane view: the
// principal view's axes, or for the user's zone its integer basis.
std::array<Vec3<float>, 2> Current_Plane_Axes();
void Redraw_Lattice_View();

// The shell's part of the reset: Reset_Viewed_State, both dialog-open
// flags, the lattice bitmap handle.
void Reset_Shell_State();
// Reads path (the file chosen by Open or named on the command line) as the
// input: the Open command after its file selector.
void Open_Input_File(const std::string& path);
// The status texts of parts 2 and 6.
std::string Cell_Status_Text(const crystal::Crystal_Cell& cell);
std::string Space_Group_Status_Text(const symmetry::Space_Group_Data& group);
std::string Hkl_Status_Text(int h, int k, int l);
// The texts of grid 1043's columns 5 and 6 for one plane.
std::string Plane_Basis_Text(const Vec3<int>& h1, const Vec3<int>& h2);
std::string Zone_Axis_Text(const Vec3<int>& uvw);
// Selects the main pane and draws the plane view in units fitted to it.
void Draw_Plane_View();
// Shows what a successful read loaded: the plane view when the input gives
// no diffractometer geometry and no planes, else the lattice view.
void Show_Loaded_Crystal();
// Shows the console lines written since the last call in the info window.
void Show_Console_Report();
// Writes the plane view as a hard copy of the main pane into path, drawn by
// draw (Draw_View_Frame); false with message set when it failed.
bool Write_Plot_File(gui::Hardcopy_Format format, const std::string& path, std::string& message,
                     const std::function<void()>& draw = {});
// The export file's name for an extension: the input's directory and file
// code; empty when no file is loaded.
std::string Export_File_Name(std::string_view extension);

// The settings file: its path for reading or writing on this system
// (empty when it has none: HOME not set).
std::string Settings_File_Path(bool writing);
void Read_Spotscope_Settings();
void Take_Spotscope_Argument(int argc, char** argv);
void Write_Spotscope_Settings();

}  // namespace kestrel::spotscope
