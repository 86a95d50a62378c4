// SPDX-License-Identifier: GPL-3.0-or-later
// What the pointer read-out draws over the picture of the main window for
// the reflections under the pointer: their ticks redrawn highlighted (those
// of the displayed profile file, or the generated hkl marks) and a small
// framed box of their labels beside the pointer. Drawn on the window only,
// never into PlotBitmap, so that the next put of the bitmap erases them.
// Depends on plot_state, calc_marks, files/store and gui gr.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kestrel::tracewell {

// Redraws, in red and 3 pixels wide, the ticks of the displayed profile
// file's reflections refl (1-based reflection numbers, in order), each over
// the whole tick row of its phase. Nothing for an empty list.
void Highlight_Prf_Reflections(std::span<const int> refl);

// Redraws, in magenta and 3 pixels wide, the generated marks (1-based mark
// numbers) from the window's bottom WinYmin to the top of each mark.
void Highlight_HKLGen_Reflections(std::span<const int> marks);

// The box of lines (the first the lowest), width characters wide, whose
// lower left corner is at the pointer position (gx, gy) in the graphics
// units of the main window's pane (0..1 across it, as the pointer messages
// give it): 6 page units per character, 20 per line. Nothing without lines.
void Draw_Info_Box(double gx, double gy, int width, const std::vector<std::string>& lines);

}  // namespace kestrel::tracewell
