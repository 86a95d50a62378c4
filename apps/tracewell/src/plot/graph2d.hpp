// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's two-dimensional graph: every shown profile against its
// scattering variable with frame, title, axis legends, scales and legend,
// and, when a profile-file pattern is displayed, its calculated profile,
// difference curve, background and reflection tick rows. Drawn into
// PlotBitmap through pg and gr and then put on the main window. Depends on
// plot_state, preferences, files/store and the gui layer.
#pragma once

#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/pg.hpp"

namespace kestrel::tracewell {

// Draws profiles 1..n in the data window xmin..xmax, ymin..ymax. A window of
// no width or height is widened first (Widen_Window). A displayed profile
// file whose index is below 1 or above n is a program fault.
void plot_graph2d(int n, float xmin, float xmax, float ymin, float ymax);

// The profile carries a calculated profile of its points: y_calc allocated
// and as long as the points drawn. The per-slot flag of the store alone does
// not say so, since it stays with its slot when records move.
bool Holds_Calculated_Curve(const instrument::Diffraction_Pattern& pattern);

// The left end (user units of the target, as Pg_Key takes it) of a key of
// these entries that starts at x: moved left so that the key's box ends
// inside the graph frame, and with the font shrunk (WGrTextFont) when the
// names are too long for the frame's width even then.
double Key_Inside_Frame(double x, const std::vector<gui::Pg_Key_Entry>& entries);

}  // namespace kestrel::tracewell
