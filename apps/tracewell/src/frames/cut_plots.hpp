// SPDX-License-Identifier: GPL-3.0-or-later
// The one-dimensional plots of the detector-frame viewer, drawn on the
// selected surface: the cross section along the drawn line (display kind
// 0) and the omega scan of the current numor (display kind 1), from
// Cut_Data(). Writes attribute set 3 or 2 and, for the scan, the viewer's
// plot limits. Depends on frames/frame_state, frames/frame_axes, gui pg.
#pragma once

#include <vector>

namespace kestrel::tracewell {

// The y range of a plot of values: 0.9 times the smallest to 1.1 times the
// largest for positive values; a margin of a tenth of the largest
// magnitude below a negative smallest and above a negative largest; a range
// that is still empty (all values 0) becomes v - 1 .. v + 1, and no values
// give 0 .. 1.
void Cut_Y_Range(const std::vector<float>& values, float& y_min, float& y_max);

// Draws the plot of the viewer's display kind (0 cross section, 1 omega
// scan; another kind draws nothing) on the selected surface.
void Plot_Frame_Cuts();

}  // namespace kestrel::tracewell
