// SPDX-License-Identifier: GPL-3.0-or-later
// The generic graphics window: a child window with menu 30004 and tool bar
// 30108 that draws ".gdf" and ".seq" files (Generic_Graph()) by their plot
// type, with its own message loop, which takes every message of the program
// until the window is left; its commands (Open, Reload, Close, Exit; Print,
// the two exports and Preferences stay greyed: they belong to the hard-copy
// and preferences work), the title screen, and the wiring of the main
// window's commands 40179 and 40155. Depends on files/ (generic data, the
// two readers, start-up texts), plot/ (generic plots, redraw), shell/
// (dispatch, dialog 175), lib/formats and gui.
#pragma once

#include <optional>
#include <string>

#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

inline constexpr int Generic_Menu_Id = 30004;
inline constexpr int Generic_Tool_Bar_Id = 30108;
inline constexpr int Generic_Open = 40200, Generic_Reload = 40198, Generic_Close = 40203, Generic_Print = 40201,
                     Generic_Export_Ps = 40195, Generic_Export_Emf = 40196, Generic_Exit = 40205,
                     Generic_Preferences = 40206;
inline constexpr const char* Generic_Window_Title = "Generic Graphics on Tracewell";

// Registers menu 30004 and tool bar 30108.
void Register_Generic_Resources();

// Opens the window: absent, the title screen; true, Open at once (drawn
// when it succeeds); false, neither. Then serves the messages until the
// window is left (Exit, or its close request).
void Generic_Graphics_Window(std::optional<bool> ask_for_file = std::nullopt);

// The file an export of kind "ps" or "emf" writes for the name chosen:
// everything after the last dot of the file's own name replaced by the
// kind, or "." and the kind appended when that name has no dot.
std::string Generic_Export_Name(const std::string& name, const std::string& kind);
// "Export Graphics as...": the current plot to a file of that kind after the
// save selector (cancelled, or a blank name: nothing written). This build
// writes PostScript ("ps"); "emf" is not written.
void Export_Generic_Graphics(const std::string& kind);

// One command of the window: status 0 done, 1 no file chosen or read, -1
// the window closed by Exit.
void Generic_Graphics_Mode(int command, int& status);
// Asks for a ".gdf" or ".seq" file and reads it; status 0 on success, 1
// on cancel or failure.
void Open_Generic_File(int& status);
// Draws the current plot by its plot type (nothing for another word, or
// for a description that no read made drawable), and the title screen.
void Draw_Generic_Plot();
void Draw_Generic_Title_Screen();

// The four characters from the name's last ".", lower-cased (empty
// without one).
std::string Generic_Extension(const std::string& name);

// The generic window's drawing pane (0 while closed) and its bitmap.
int Generic_Canvas();

// Wires 40179 ("Tracewell Generic Graphs") and 40155 ("View result of
// sequential refinements") and registers the window's resources.
void Wire_Generic_Window_Commands(Command_Handlers& commands);

}  // namespace kestrel::tracewell
