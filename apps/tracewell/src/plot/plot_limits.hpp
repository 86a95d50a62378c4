// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window of the main window from the loaded profiles: the X limits
// (optionally leaving out the excluded regions at the ends of each profile),
// the Focus command's Y window over the visible points, the layout of the
// reflection tick rows below the data, and the widening of a window of no
// height. Nothing here draws. Depends on plot_state, preferences and
// files/store.
#pragma once

namespace kestrel::tracewell {

// DataXmin, DataXmax, WinXmin, WinXmax from the first and last abscissae of
// every loaded profile, or from their extremes less the excluded regions at
// their ends when Excluded_Out_Of_Limits is set.
void Compute_Plot_Limits();

// The Focus command: WinYmin, WinYmax over the points strictly inside the X
// window, and with a profile-file pattern the tick rows for that range.
void Focus_Y_Range();

// TickUnit, TickTop(1..n) and TickBottom(1..n) of n phases (at most 16) in a
// band of height span: unit span / (8 n + 20), row i from span - (8 i + 9)
// units up to span - (8 i + 2) units. Sets NPhasesTicks to n.
void Lay_Out_Tick_Rows(float span, int n);

// Makes lo..hi a usable window: a reversed one is turned round, one of no
// height is widened by 5 % of its value on each side (0.5 around zero), and
// one with a non-finite end becomes 0..1. True when it changed anything.
bool Widen_Window(float& lo, float& hi);

}  // namespace kestrel::tracewell
