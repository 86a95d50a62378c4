// SPDX-License-Identifier: GPL-3.0-or-later
// The window of the OpenGL 3-D model of a series: menu 30002, the status
// bar, its own message loop (drag to turn, wheel to move in and out, the
// 30 ms animation timer, the render methods, the light and view panels
// (dialogs 130, 123, with their picture of the two views), the scale dialog
// 131, the two colours, smoothing, the ".w3d" save, the PostScript print
// with the version stamp, the web site, "Info model" (dialog 132) and
// "About..." (dialog 103)) and, on leaving, the main window's plot mode
// restored. The main window's command 40022 "OpenGL 3D model" builds the
// grid and opens it. Depends on plot/model3d, plot/intensity_grid,
// plot/plot_modes, shell/launch_commands, shell/dispatch and gui.
#pragma once

#include <string>
#include <vector>

#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

inline constexpr int Model3D_Menu_Id = 30002;
inline constexpr int Model3D_Command = 40022;
inline constexpr int Model3D_Save_As = 40032, Model3D_Save_W3d = 40223, Model3D_Print = 40039, Model3D_Exit = 40041,
                     Model3D_Render_First = 40050, Model3D_Render_Last = 40055, Model3D_Light = 40046,
                     Model3D_View = 40047, Model3D_Scale = 40062, Model3D_LowPass = 40061,
                     Model3D_Material_Colour = 40063, Model3D_Edge_Colour = 40048, Model3D_Play_High = 40040,
                     Model3D_Play_Medium = 40060, Model3D_Play_Low = 40071, Model3D_Clockwise = 40073,
                     Model3D_Anti_Clockwise = 40074, Model3D_Stop = 40059, Model3D_Web = 40065,
                     Model3D_Info = 40078, Model3D_About = 40066;
inline constexpr int Model3D_Timer = 1;
inline constexpr const char* Model3D_Mode_Fault = "Fault: /pwk_3dmodel/Model3D_Main/019";

// Registers menu 30002.
void Register_Model3D_Resources();

// The web browser's words followed by the suite's address, one argument
// each (never one command line).
std::vector<std::string> Model3D_Web_Argv();

// Puts the main window back into the plot mode named (multi,
// graph2dcontour or graph_2dcontour, graph3d, graph3dsurf); another name is
// an internal fault that ends the program with a failure status.
void Model3D_Restore_Mode(const std::string& mode);

// Opens the model window on the grid built, serves it until it is left.
void Model3D_Main();

// Wires command 40022: build the grid over the window's abscissae and all
// loaded profiles, then Model3D_Main (a refusal shows "ERROR: " + why).
void Wire_Model3D_Commands(Command_Handlers& commands);

}  // namespace kestrel::tracewell
