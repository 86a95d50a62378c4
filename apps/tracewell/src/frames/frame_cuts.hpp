// SPDX-License-Identifier: GPL-3.0-or-later
// The one-dimensional data of the detector-frame viewer: the intensities of
// the map along the drawn line (bilinear, through the pattern module's
// Interp_Bilinear) and the omega scan of the current numor (the counts of
// each frame). Reads and fills the viewer's state (frame_state.hpp).
#pragma once

#include "frames/frame_state.hpp"

namespace kestrel::tracewell {

// Intensity of the map at (x, y) in map units: the first cell whose closed
// interval holds the coordinate along each axis, and the position inside
// that cell as the fractions, so that a grid point gives its own value and
// non-unit axes (reciprocal space) interpolate as pixel axes do. Points
// outside the axes take the value on the nearest edge of the grid.
// 0 for a map without cells.
float Map_Bilinear_At(const Plot2D_Map& map, float x, float y);

// The cut intensities (display kind 0) or the scan values (display kind 1)
// for the instruments S5, S7W and S5new; any other instrument or kind leaves
// them as they were. The omega scan reads at most the frames the current
// numor holds: a frames count beyond them is cut to them and the reason left
// in Cut_Data().message, as is a missing current numor (empty scan) or a map
// too small for the cut (intensities kept).
void Compute_Frame_Cut();

}  // namespace kestrel::tracewell
