// SPDX-License-Identifier: GPL-3.0-or-later
// The hard copies of the main plot: "Save Graphic into file..." (dialog 122,
// the graphics formats) and "Print...", each the plot redrawn into the GUI
// layer's hard-copy device with the version stamp; and the wiring of the
// profile exports and the hard copies to their commands. Depends on plot/,
// files/exports and the gui layer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kestrel/gui/hardcopy.hpp"

namespace kestrel::tracewell {

class Command_Handlers;

// Dialog 122 and its radio group (choices 1-6 in table order).
inline constexpr int Graphic_Format_Dialog = 122;
inline constexpr int Graphic_Format_Group = 1020;
inline constexpr int Graphic_Format_Cgm = 1024, Graphic_Format_Metafile = 1285;

// The file a graphics choice (1-6) writes for the name chosen, and its
// format: the driver's extension added when the name has none; choice 3
// writes BMP for a ".bmp" name, PCX for a ".pcx" name and PNG otherwise.
// Nothing, with message, for a choice the build cannot write (the Windows
// metafile).
std::optional<gui::Hardcopy_Format> Graphic_Choice_Format(int choice, std::string& name, std::string& message);

// The current plot (PlotBitmap, as the last redraw left it, with the marks
// of a calculation mode) with the version stamp in its lower right corner,
// written to path; false with message.
// The screen's plot is not touched.
bool Write_Plot_Hardcopy(gui::Hardcopy_Format format, const std::string& path, std::string& message);
// The same for any finished picture in an off-screen bitmap, with or
// without the version stamp (the generic graphics window's plots carry
// none).
bool Write_Bitmap_Hardcopy(int bitmap, bool stamp, gui::Hardcopy_Format format, const std::string& path,
                           std::string& message);

// "Print": on Linux and macOS the PostScript file whose name the user gives
// (proposed as "filename.ps"), on Windows the system's printer. redraw
// draws the picture afresh and answers the bitmap that holds it.
void Print_Picture(const std::function<int()>& redraw, bool stamp);

// The commands (40044, 40122).
void Export_Plot_File();
void Print_Plot();

// Wires 40208, 40209, 40044 and 40122.
void Wire_Export_Commands(Command_Handlers& c);

}  // namespace kestrel::tracewell
