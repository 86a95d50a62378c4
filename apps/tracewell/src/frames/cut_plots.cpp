// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/cut_plots.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "frames/frame_axes.hpp"
#include "frames/frame_state.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"

namespace kestrel::tracewell {

// Turns the viewer's cut data into an XY curve on the selected surface. Plot_Frame_Cuts picks the
// data by display kind, gets padded y limits from Cut_Y_Range, records the geometry through
// store_area and passes the points to draw, which sets up area, frame and range before the curve.
// The intensities are read from Cut_Data() as they stand, so they must be computed before the
// call.
void Cut_Y_Range(const std::vector<float>& values, float& y_min, float& y_max) {
    if (values.empty()) {
        y_min = 0, y_max = 1;
        return;
    }
    const auto [a, b] = std::minmax_element(values.begin(), values.end());
    const float lo = *a, hi = *b;
    // The margin is taken from the larger magnitude but used only on the negative side of each
    // test. Values from -20 to 50 give a margin of 5, so y runs from -25 (-20 - 5) to 55 (1.1 *
    // 50).
    const float margin = 0.1f * std::max(std::fabs(lo), std::fabs(hi));
    y_min = lo >= 0 ? 0.9f * lo : lo - margin;
    y_max = hi >= 0 ? 1.1f * hi : hi + margin;
    if (!(y_max > y_min)) y_min = lo - 1, y_max = hi + 1;
}

namespace {

using opt = std::optional<float>;

void store_area(int set, float x1, float x2, float y1, float y2) {
    Reset_Plot2D_Attrib(set);
    // The ten empty arguments, and the z pair left off the end of the list, keep the 0 and 1 of
    // the reset above. Only the presentation area and its units are set.
    Set_Plot2D_Attrib(set, {opt{}, opt{}, opt{}, opt{}, opt{}, opt{}, opt{}, opt{}, opt{}, opt{}, 0.15f, 0.15f, 0.9f,
                            0.9f, x1, y1, x2, y2});
}

void draw(const char* title, const char* x_title, const std::vector<double>& x, const std::vector<float>& y,
          float x1, float x2, float y1, float y2) {
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, 1, 1);
    gui::IGrAreaClear();
    gui::Pg_Frame(0.15, 0.15, 0.9, 0.9);
    gui::Pg_Data_Range(x1, x2, y1, y2);
    gui::IGrColourN(0, 0, 0);
    gui::WGrTextFont(gui::Gr_Font_Courier, 0, 0.0133, 0.04);
    gui::Pg_Title(title, 'C');
    gui::Pg_X_Legend(x_title, 'C');
    gui::Pg_Y_Legend("Intensity", "CV");
    gui::Pg_X_Scale("NT");
    gui::Pg_Y_Scale("NT");
    gui::Pg_Border();
    gui::Pg_XY_Set set;
    set.x = x;
    set.y.assign(y.begin(), y.end());
    set.line_colour = gui::Colour{0, 0, 255};
    gui::Pg_XY(set);
}

}  // namespace

void Plot_Frame_Cuts() {
    auto& mode = Detector_Mode();
    const Cut_Profile_Data& d = Cut_Data();
    if (mode.display_kind == 0) {
        float x1 = d.points[0][0], x2 = x1;
        for (const auto& p : d.points) x1 = std::min(x1, p[0]), x2 = std::max(x2, p[0]);
        std::vector<float> y(d.intensities.begin(), d.intensities.end());
        float y1 = 0, y2 = 0;
        Cut_Y_Range(y, y1, y2);
        store_area(3, x1, x2, y1, y2);
        // The cut points are equally spaced along the line, hence across
        // the x range; a vertical line is drawn across a unit range.
        float px1 = x1, px2 = x2;
        if (!(px2 > px1)) px1 = x1 - 0.5f, px2 = x1 + 0.5f;
        std::vector<double> x(y.size());
        for (std::size_t k = 0; k < x.size(); ++k)
            x[k] = px1 + (px2 - px1) * static_cast<double>(k) / static_cast<double>(x.size() - 1);
        draw("Cross Section", "Pixels", x, y, px1, px2, y1, y2);
    } else if (mode.display_kind == 1) {
        const auto& y = d.scan_values;
        const int n = static_cast<int>(y.size());
        float y1 = 0, y2 = 0;
        Cut_Y_Range(y, y1, y2);
        const float x1 = 1, x2 = static_cast<float>(std::max(n, 1));
        store_area(2, x1, x2, y1, y2);
        // The scan replaces the shared plot limits, which Plot_Frame_Contour also passes to the
        // map drawing; the cross section leaves them alone.
        mode.plot_limits = {x1, x2, y1, y2};
        std::vector<double> x(y.size());
        // Frames are numbered from 1, so three values are drawn at x = 1, 2 and 3.
        for (int k = 0; k < n; ++k) x[static_cast<std::size_t>(k)] = k + 1;
        // A single frame spans a unit range around it.
        draw("Omega Scan", "Frames", x, y, n > 1 ? x1 : 0.5f, n > 1 ? x2 : 1.5f, y1, y2);
    }
}

}  // namespace kestrel::tracewell
