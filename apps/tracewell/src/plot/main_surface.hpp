// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a drawing target: its client size, the off-screen
// bitmap PlotBitmap that every complete picture is drawn into, and putting
// that bitmap on the window. The window's drawing surface is the pane named
// by Plot_State::Main_Pane (0 while the window has none: the bitmap is then
// drawn but put nowhere). Depends on plot_state, preferences and gui gr.
#pragma once

namespace kestrel::tracewell {

// Makes the main window current and its drawing surface the target.
void Main_Surface_Select();
// The client size in pixels: the pane's, or the preferred window size.
void Main_Client_Size(int& width, int& height);
// Destroys PlotBitmap, creates it again at the client size and makes it the
// drawing target.
void Recreate_Plot_Bitmap();
// Selects the main window and puts PlotBitmap on it at (0, 0).
void Put_Plot_Bitmap();

}  // namespace kestrel::tracewell
