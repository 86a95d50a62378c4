// SPDX-License-Identifier: GPL-3.0-or-later
// Latticeview's window and its message loop: the main window with its menu,
// two tool bars and dialog 101 (the OpenGL drawing area, the mouse-mode
// buttons, the re-centre button, the continuous-reading box and the status
// line) as its client area; the splash; the start-up on the command line's
// scene file; the commands that load a scene or end the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::latticeview {

inline constexpr const char* Window_Title = "Latticeview Ver-2.0";
inline constexpr int Main_Menu = 30001;
inline constexpr int File_Tool_Bar = 30102;
inline constexpr int Display_Tool_Bar = 30101;
inline constexpr int Main_Dialog = 101;
inline constexpr int Splash_Dialog = 119;

// Controls of dialog 101.
inline constexpr int Field_Drawing_Area = 1001;
inline constexpr int Radio_Rotate = 1002;
inline constexpr int Radio_Zoom = 1003;
inline constexpr int Radio_Pan = 1004;
inline constexpr int Button_Recentre = 1005;
inline constexpr int Field_Status = 1006;
inline constexpr int Check_Continuous = 1208;

// The commands this window carries out itself.
inline constexpr int Command_Open = 40003;
inline constexpr int Command_Open_File = 40117;
inline constexpr int Command_Reload = 40118;
inline constexpr int Command_Exit = 40007;

// Timers: the splash's wait and the polling of the file in continuous mode.
inline constexpr int Splash_Timer = 1;
inline constexpr int Continuous_Timer = 2;
inline constexpr int Splash_Milliseconds = 2000;
inline constexpr int Continuous_Milliseconds = 200;

inline constexpr const char* Open_Title = "Open Latticeview files";
inline constexpr const char* Open_Filter = "Latticeview Input File (*.qsc or *.gni))|*.qsc;*.gni|";
inline constexpr const char* Continuous_Status = "READ CONTINUOUS";

// The scene file named by the command line's first argument: a double quote
// at either end removed, leading blanks dropped, ".qsc" appended when
// neither ".qsc" nor ".gni" occurs in it in any case. Empty for no argument.
std::string Scene_File_Argument(const std::vector<std::string>& args);

// Registers the menu, the tool bars and the dialogs.
void Register_Viewer_Resources();

// The program: start-up, the loop until Exit or the main window's close.
int Latticeview_Main(const std::vector<std::string>& args);

}  // namespace kestrel::latticeview
