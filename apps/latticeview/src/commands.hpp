// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's commands of the menu and the two tool bars other than those
// that load a scene or end the program: save, save as, close, picture
// export, the editor and the magnetic list in child windows, the manual, the
// about box, the colours and every show or hide switch; and the close
// request of a child window. Each changes the scene only through the
// routines that own it. Depends on the scene, the writer and the GUI layer.
#pragma once

#include <string>

namespace kestrel::latticeview {

// Command identifiers (menu items and tool-bar buttons).
inline constexpr int Command_New = 40002;
inline constexpr int Command_New_File = 40115;
inline constexpr int Command_Close = 40006;
inline constexpr int Command_Save = 40004;
inline constexpr int Command_Save_File = 40119;
inline constexpr int Command_Save_As = 40005;
inline constexpr int Command_Save_As_File = 40120;
inline constexpr int Command_Export_Graphics = 40028;
inline constexpr int Command_About = 40009;
inline constexpr int Command_Manual = 40024;
inline constexpr int Command_List_Moments = 40017;
inline constexpr int Command_Magnetic_Atoms = 40020;
inline constexpr int Command_Polyhedra = 40018;
inline constexpr int Command_Edit_Scene = 40121;
inline constexpr int Command_Cell_Colour = 40101;
inline constexpr int Command_Multiple_Cells = 40102;
inline constexpr int Command_Hide_Cell = 40103;
inline constexpr int Command_Single_Cell = 40104;
inline constexpr int Command_Show_Axes = 40105;
inline constexpr int Command_Hide_Atoms = 40106;
inline constexpr int Command_Hide_Axes = 40107;
inline constexpr int Command_Background = 40108;
inline constexpr int Command_Hide_Bonds = 40109;
inline constexpr int Command_Show_Atoms = 40110;
inline constexpr int Command_Hide_H_Atoms = 40111;
inline constexpr int Command_Show_Bonds = 40112;
inline constexpr int Command_Show_Moments = 40113;
inline constexpr int Command_Hide_Moments = 40114;
inline constexpr int Command_Show_H_Atoms = 40116;

inline constexpr const char* Save_Title = "Save Latticeview files";
inline constexpr const char* Save_Filter = "Latticeview Input File|*.qsc;*.gni|";
inline constexpr const char* Export_Title = "Save as Bitmap";
inline constexpr const char* Export_Filter = "Bitmap file|*.bmp|";
inline constexpr const char* Close_Question = "Do you want to save the changes ?";
inline constexpr const char* Magnetic_List_Title = "Latticeview Magnetic list";
inline constexpr const char* Edit_Title_Prefix = "Edition of file: ";

// What the window hands the commands: its current scene file (changed by
// Save as), its drawing area's view, and where status texts go.
struct Command_Context {
    std::string& file_name;
    int gl = 0;
    int status_dialog = 0, status_field = 0;
};

// The commands' own state. The editor's flag File_Being_Edited is the
// scene's file_being_edited, which the writer reads.
struct Commands_State {
    bool editor_open = false;
    int editor_window = 0;    // the editor's child window (0: none)
    int list_window = 0;      // the magnetic list's child window (0: none)
    int last_child = 0;       // the child window opened last
    std::string private_dir;  // the process's own temporary directory (made on first use)
};
Commands_State& The_Commands();
// Back to the state of a program just started (the private directory and
// what it holds removed).
void Reset_Commands();

// Carries out command id; false for an identifier that is not one of these
// commands (the caller's own, or one that only redraws).
bool Run_Viewer_Command(int id, Command_Context& context);

// The close request of a child window: the window named is closed; when it
// was the editor, File_Being_Edited and the editor-open flag are cleared.
// False when window is no child of these commands.
bool Child_Close_Request(int window);

// The process's private temporary directory (mode 0700), made on first
// use; empty when none can be made.
std::string Private_Temporary_Directory();

// The magnetic list file in the private directory.
std::string Magnetic_List_File();

}  // namespace kestrel::latticeview
