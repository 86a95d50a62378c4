// SPDX-License-Identifier: GPL-3.0-or-later
// The detector-frame viewer's map display: the map of the current view
// (the counts of the current frame, or of all frames, of the current numor
// in the detector view; a slice or projection of the hkl volume in the
// reciprocal-space view), its title, and its drawing by Draw_Frame_Axes on
// the selected surface. Depends on frames/frame_state, frames/recspace,
// frames/frame_axes and the plotter's preferences.
#pragma once

#include <string>

#include "frames/frame_state.hpp"
#include "kestrel/instrument/numor_records.hpp"

namespace kestrel::tracewell {

// "2D contour plot of projection for all frames", or "2D contour plot,
// Numor: " with the numor in 7 characters, "  Frame: " and the frame in 3.
std::string Frame_Detector_Title(bool projection, int numor, int frame);

// Fills map (n_h columns, n_v rows, pixel-number axes 1..n) with the counts
// of frame (from 1) of num, or of the sum of all its frames, pixel
// (r - 1) n_h + c of a frame going to cell (c, r); then the intensity
// scale. Frames shorter than n_h x n_v pixels, and frames beyond those the
// record holds, add only what they hold; a frame outside 1..frames adds
// nothing.
void Fill_Detector_Map(const instrument::Numor_Sxtal_Record* num, int n_h, int n_v, bool projection, int frame,
                       int scale, Plot2D_Map& map);

// The viewer's redraw in contour mode: the map and the contour title of the
// current view, then Show_Frame_Axes with the current plot limits (on the
// frame pane when it is open, else on the selected surface); sets the
// plot-drawn flag.
void Plot_Frame_Contour();

}  // namespace kestrel::tracewell
