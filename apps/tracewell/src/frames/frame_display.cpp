// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frame_display.hpp"

#include <algorithm>
#include <cstdio>

#include "frames/frame_axes.hpp"
#include "frames/recspace.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

// Prepares the map for the current view and has it drawn. Plot_Frame_Contour sets the contour
// title and refills the map, from the reciprocal-space volume or through Fill_Detector_Map, before
// calling Show_Frame_Axes, which reads both from shared state. The plot limits are taken from the
// viewer's state and are not computed here, so they must already suit the view.
std::string Frame_Detector_Title(bool projection, int numor, int frame) {
    if (projection) return "2D contour plot of projection for all frames";
    char b[64];
    std::snprintf(b, sizeof b, "2D contour plot, Numor: %7d  Frame: %3d", numor, frame);
    return b;
}

void Fill_Detector_Map(const instrument::Numor_Sxtal_Record* num, int n_h, int n_v, bool projection, int frame,
                       int scale, Plot2D_Map& map) {
    n_h = std::max(n_h, 0), n_v = std::max(n_v, 0);
    map.columns = n_h, map.rows = n_v;
    map.n_cells = n_h * n_v;
    // Every cell is set to 0, not just resized, because the counts below are added to what is
    // there.
    map.cells.assign(static_cast<std::size_t>(map.n_cells), 0.0f);
    map.x_axis.resize(static_cast<std::size_t>(n_h));
    map.y_axis.resize(static_cast<std::size_t>(n_v));
    for (int c = 1; c <= n_h; ++c) map.x_axis[static_cast<std::size_t>(c - 1)] = static_cast<float>(c);
    for (int r = 1; r <= n_v; ++r) map.y_axis[static_cast<std::size_t>(r - 1)] = static_cast<float>(r);
    if (num && num->Counts) {
        const auto& counts = *num->Counts;
        const long long frames = std::min<long long>(num->N_Frames, counts.cols());
        // Pixels a frame holds: never read past the counts.
        const long long pixels = std::min<long long>({static_cast<long long>(counts.rows()), static_cast<long long>(map.n_cells)});
        // A single frame uses the same loop with equal ends, and the loop bounds discard a bad
        // number: of 10 frames, frame 0 runs from 1 to 0 and frame 12 from 12 to 10, so neither
        // adds anything.
        const long long f1 = projection ? 1 : frame, f2 = projection ? frames : frame;
        for (long long f = std::max(f1, 1LL); f <= std::min(f2, frames); ++f)
            for (long long p = 0; p < pixels; ++p)
                map.cells[static_cast<std::size_t>(p)] += static_cast<float>(counts(p, f - 1));
    }
    // Scaling comes after the sum, since the logarithm or root of a total is not the total of the
    // logarithms or roots.
    Apply_Intensity_Scale(map.cells, scale);
}

void Plot_Frame_Contour() {
    auto& mode = Detector_Mode();
    auto& title = Preferences().Contour_Title;
    if (mode.reciprocal_space) {
        const RecSpace_Volume& v = RecSpace();
        float value = 0;
        const int s = mode.current_frame;
        const auto& q = v.q[mode.view_axis == View_Axis::L ? 2 : mode.view_axis == View_Axis::K ? 1 : 0];
        // In this view current_frame is the slice number, counted from 1; outside the list the
        // title shows 0.
        if (s >= 1 && s <= static_cast<int>(q.size())) value = q[static_cast<std::size_t>(s - 1)];
        title = RecSpace_Plot_Title(mode.view_axis, mode.projection, value);
        Extract_RecSpace_Slice();
    } else {
        const instrument::Numor_Sxtal_Record* r = Current_Numor_Record();
        title = Frame_Detector_Title(mode.projection, r ? r->Numor : 0, mode.current_frame);
        Fill_Detector_Map(r, mode.horizontal_pixels, mode.vertical_pixels, mode.projection, mode.current_frame,
                          mode.Intensity_Scale, Frame_Map());
    }
    // The limits are passed on by value, so Draw_Frame_Axes can store them back into this same
    // array.
    const auto& l = mode.plot_limits;
    Show_Frame_Axes(l[0], l[1], l[2], l[3]);
    mode.plot_drawn = true;
}

}  // namespace kestrel::tracewell
